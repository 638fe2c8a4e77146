#pragma once
// Motion-planning grids: a rectangle of the room in equal cells, each free
// (0) or blocked (-1), kept by id in the grid table. Cell (i, j), column i
// from the left and row j from the top, is entry i x (vertical count) + j.
#include <cstdint>

struct RValue;

class CMotionGrid {
 public:
  // Every cell free. Counts must be non-negative with a product that fits
  // 32 bits (MotionGrid_Create checks); a failed allocation leaves no cells.
  CMotionGrid(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth,
              int32_t cellHeight);
  virtual ~CMotionGrid();
  CMotionGrid(const CMotionGrid&) = delete;
  CMotionGrid& operator=(const CMotionGrid&) = delete;

  void ClearAll();
  int32_t& Cell(int32_t i, int32_t j) { return m_Cells[static_cast<int64_t>(i) * m_Vertical + j]; }

  int32_t m_Left;
  int32_t m_Top;
  int32_t m_CellWidth;
  int32_t m_CellHeight;
  int32_t m_Horizontal;
  int32_t m_Vertical;
  int32_t* m_Cells = nullptr;
  int32_t m_CellCount = 0;
};

// The grid table: a count and an array of grid pointers, null for an empty
// slot.
struct MotionGridTable {
  CMotionGrid** grids = nullptr;
  int32_t count = 0;
};
extern MotionGridTable g_MotionGrids;

// The grid goes to the lowest empty slot, or to one slot appended; its id.
// -1 when the counts are negative, their product does not fit 32 bits or
// memory runs out.
int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth,
                          int32_t cellHeight);
// Null for an id outside the table or an empty slot.
CMotionGrid* MotionGrid_Get(int32_t id);
// Deletes the grid of a valid id and empties its slot.
void MotionGrid_Destroy(int32_t id);
// Deletes every grid and frees the table (shutdown).
void MotionGrid_FreeAll();

// The copies between a grid and a ds_grid of the same size, row by row (y
// outer, x inner). ToDsGrid stores -1.0 or 0.0 in each ds_grid cell.
void MotionGrid_ToDsGrid(int32_t gridId, int32_t dsGridId);
// Without a function a cell is free exactly when the ds_grid value, as a
// real, is 0. With one (hasFunction), the function, when it is a method, is
// called with (value, x, y) and the cell is blocked when its result is true;
// a function that is no method is not called and its unset result blocks
// nothing. A script exception pending from a call ends the copy.
void MotionGrid_FromDsGrid(int32_t gridId, int32_t dsGridId, bool hasFunction, const RValue* function);

#pragma once
// Motion-planning grids: a rectangle of the room in equal cells, each free
// (0) or blocked (-1), kept by id in the grid table. Cell (i, j), column i
// from the left and row j from the top, is entry i x (vertical count) + j.
#include <cstdint>

class CInstance;
class CPath;
struct RValue;

// One vertex of the grid's debug drawing (the primitive vertex format).
struct MotionGridVertex {
  float x, y, z;
  uint32_t colour;
};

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
  // Blocks the cells the instance's box covers; with precise (or a rotated
  // rectangle sprite and no mask) only the cells its shape touches.
  void AddInstance(CInstance* instance, bool precise);
  // A shortest route of cells from start to goal written into path (exact
  // start, the centres between, exact goal); false, the path untouched, when
  // either end is outside or blocked or no route exists. Diagonal moves never
  // cut a corner. Afterwards the cells hold only 0 and -1 again.
  bool FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal);
  // Six vertices per cell (two triangles): red for a blocked cell, green
  // otherwise, with alpha in the top byte; a and b are the filled
  // rectangle's edge adjustments. Writes at most capacity vertices and
  // returns how many the whole grid needs.
  int32_t DrawVertices(MotionGridVertex* out, int32_t capacity, float a, float b, uint32_t alpha, float depth) const;
  // Sends DrawVertices to the primitive sink (nothing without one).
  void Draw() const;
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

// Where the grid's debug drawing goes (the graphics layer fills it): vertex
// count and vertices of a triangle list, untextured.
struct MotionGridDrawSink {
  void (*triangles)(const MotionGridVertex* vertices, int32_t count) = nullptr;
  float edgeX = 0.0f, edgeY = 0.0f;  // the filled rectangle's edge adjustments
  float depth = 0.0f;                // the current drawing depth
};
extern MotionGridDrawSink g_MotionGridDraw;

// The grid table: a count and an array of grid pointers, null for an empty
// slot.
struct MotionGridTable {
  CMotionGrid** grids = nullptr;
  int32_t count = 0;
};
extern MotionGridTable g_MotionGrids;

// The grid goes to the lowest empty slot, or to one slot appended; its id.
// -1 when a count is negative, a cell size is not above 0,
// the cell count does not fit 32 bits or memory runs out.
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
// a function that is no method is not called: its unset result is
// reported once and every cell is freed. A script exception pending from a call ends the copy.
void MotionGrid_FromDsGrid(int32_t gridId, int32_t dsGridId, bool hasFunction, const RValue* function);

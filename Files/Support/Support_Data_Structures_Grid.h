#pragma once
// The ds_grid table: script-visible two-dimensional value grids reached by
// index. Cells are stored row by row (cell x + width * y); a new grid holds
// the real 0 in every cell.
#include <cstdint>

#include "Files/Code/RValue.h"

class DsReference;

class CDsGrid {
 public:
  CDsGrid(int32_t width, int32_t height);
  ~CDsGrid();
  CDsGrid(const CDsGrid&) = delete;
  CDsGrid& operator=(const CDsGrid&) = delete;

  // Stores a copy of the value; cells outside the grid are ignored (false).
  bool Set(int32_t x, int32_t y, const RValue* value);
  // Null outside the grid.
  const RValue* Get(int32_t x, int32_t y) const;
  // Releases every cell and the cell array.
  void FreeCells();

  int32_t m_Width = 0;
  int32_t m_Height = 0;
  RValue* m_Cells = nullptr;
  DsReference* m_Holder = nullptr;  // collector holder that stores are charged to; may be null
};

// Makes a grid in the first free slot; the result is its index as a real, or
// -1 when it could not be stored. Negative sizes count as 0.
void CreateDsGrid(RValue* result, int32_t width, int32_t height);
// The grid at an index; null for a free slot or an index out of range.
CDsGrid* DsGrid_Get(int32_t index);
// Destroys the grid and frees its slot; false for a free slot.
bool DestroyDsGrid(int32_t index);
// Destroys every grid (the table keeps its length).
void DsGrids_FreeAll();

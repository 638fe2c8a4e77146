#pragma once
// The ds_grid table: script-visible two-dimensional value grids reached by
// index. Cells are stored row by row (cell x + width * y); a new grid holds
// the number 0 in every cell. A width or height below 1 means no cells.
//
// Regions: a rectangle's corners may come in either order and are cut to
// the grid; a disk (cx, cy, r) covers the cells whose centre distance is at
// most r. Walks go column by column: x outer, y inner, both ascending.
#include <cstdint>

#include "Files/Code/RValue.h"

class DsReference;

// The combine operation of the set, add and multiply families.
enum DsGridOp : int32_t { DS_GRID_SET = 1, DS_GRID_ADD = 2, DS_GRID_MULTIPLY = 3 };

// The most cells one grid may have.
constexpr int64_t kDsGridMaxCells = int64_t{1} << 27;

// Whether the checked handlers of the switchable builtins are installed
// (krl_release_mode); while set the grid code checks indexes and the min and
// max queries warn about mixed strings and numbers.
extern bool g_CheckedBuiltins;

void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value);

class CDsGrid {
 public:
  CDsGrid(int32_t width, int32_t height);
  ~CDsGrid();
  CDsGrid(const CDsGrid&) = delete;
  CDsGrid& operator=(const CDsGrid&) = delete;

  // Every cell released; then the new size with every cell 0. False (no
  // cells, sizes 0) when the size is too large or memory runs out.
  bool Resize(int32_t width, int32_t height);
  // Keeps the cells inside both the old and the new size.
  bool ResizeKeep(int32_t width, int32_t height);
  // Stores a copy of the value; cells outside the grid are ignored (false).
  bool Set(int32_t x, int32_t y, const RValue* value);
  // Null outside the grid.
  const RValue* Get(int32_t x, int32_t y) const;
  bool Inside(int32_t x, int32_t y) const {
    return static_cast<uint32_t>(x) < static_cast<uint32_t>(m_Width) &&
           static_cast<uint32_t>(y) < static_cast<uint32_t>(m_Height);
  }
  // Every cell receives a copy of the value.
  void Clear(const RValue* value);
  void Assign(const CDsGrid* source);
  // Releases every cell and the cell array; sizes become 0.
  void FreeCells();

  // A single cell; outside the grid prints the out-of-bounds message.
  void OpCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value);
  void OpRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value);
  void OpDisk(int32_t op, double cx, double cy, double r, const RValue* value);
  // Combines a source rectangle into this grid at (xpos, ypos); the source
  // may be this grid.
  void OpGridRegion(int32_t op, const CDsGrid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t xpos,
                    int32_t ypos);

  double GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  double GetDiskSum(double cx, double cy, double r) const;
  double GetDiskMean(double cx, double cy, double r) const;
  // A copy of the extreme cell into `result`; untouched for an empty region.
  void GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const;
  void GetDiskMax(RValue* result, double cx, double cy, double r) const;
  void GetDiskMin(RValue* result, double cx, double cy, double r) const;

  // The first equal cell in walk order: exists 1/0, its x or y or -1.
  int32_t ValueExists(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    return FindRect(x1, y1, x2, y2, value, false) >= 0 ? 1 : 0;
  }
  int32_t ValueX(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    return FindRect(x1, y1, x2, y2, value, false);
  }
  int32_t ValueY(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) const {
    return FindRect(x1, y1, x2, y2, value, true);
  }
  int32_t ValueDiskExists(double cx, double cy, double r, const RValue* value) const {
    return FindDisk(cx, cy, r, value, false) >= 0 ? 1 : 0;
  }
  int32_t ValueDiskX(double cx, double cy, double r, const RValue* value) const {
    return FindDisk(cx, cy, r, value, false);
  }
  int32_t ValueDiskY(double cx, double cy, double r, const RValue* value) const {
    return FindDisk(cx, cy, r, value, true);
  }

  void Shuffle();
  // Reorders the rows by the cells of one column (+1 ascending, -1 descending).
  void Sort(int32_t column, int32_t direction);

  int32_t m_Width = 0;
  int32_t m_Height = 0;
  RValue* m_Cells = nullptr;
  DsReference* m_Holder = nullptr;  // collector holder that stores are charged to; may be null

 private:
  RValue* CellAt(int32_t x, int32_t y) const { return &m_Cells[x + static_cast<int64_t>(m_Width) * y]; }
  // Calls visit(x, y) over a rectangle or a disk in walk order; stops when
  // visit answers false.
  template <class Visit>
  void WalkRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) const;
  template <class Visit>
  void WalkDisk(double cx, double cy, double r, Visit visit) const;
  template <class Walk>
  void Extreme(RValue* result, bool wantMax, const char* warning, Walk walk) const;
  void Store(RValue* cell, const RValue* value);
  // The x (or y) of the first cell equal to the value, or -1.
  int32_t FindRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, bool wantY) const;
  int32_t FindDisk(double cx, double cy, double r, const RValue* value, bool wantY) const;
};

// Makes a grid in the first free slot; the result is a ds_grid reference to
// it. Negative or too large sizes report "ds_grid_create :: invalid ds_grid
// size (%d, %d)" and give the reference to index -1.
void CreateDsGrid(RValue* result, int32_t width, int32_t height);
// The grid at an index; null for a free slot or an index out of range.
CDsGrid* DsGrid_Get(int32_t index);
// Destroys the grid and frees its slot; false for a free slot.
bool DestroyDsGrid(int32_t index);
// Destroys every grid (the table keeps its length).
void DsGrids_FreeAll();

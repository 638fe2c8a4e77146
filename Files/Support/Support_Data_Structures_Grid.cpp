/*
 * Keeps two-dimensional grids of RValue cells in a table and does the bulk work on them: combining
 * values into cells, rectangles and disks, summing, searching, shuffling and sorting. Region calls
 * on a single grid go through WalkRect or WalkDisk, which clip the region and pass cell
 * coordinates to a small callback; writing callbacks end in DsGrid_ApplyOp. The writers call
 * DsHolder_Ensure before they store, so that the holder already exists when the stores are charged
 * to it. The number of cells is worked out from m_Width and m_Height, so these must change
 * together with m_Cells. Sort hands its settings to the comparison through globals and cannot be
 * nested.
 */
#include "Files/Support/Support_Data_Structures_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"

bool g_CheckedBuiltins = true;

namespace {

bool IsString(const RValue* v) { return GetRValueKind(v) == VALUE_STRING; }
bool IsStructOrMethod(const RValue* v) { return GetRValueKind(v) == VALUE_OBJECT; }

// A number read from a cell for add and multiply.
double AsNumber(const RValue* v) { return GetRValueKind(v) == VALUE_REAL ? v->val : RValueToReal(v); }

// Stores made while it lives are charged to the holder (when there is one).
class HolderScope {
 public:
  explicit HolderScope(DsReference* holder) : holder_(holder) {
    // The pointer is taken once, at construction, so DsHolder_Ensure has to run before the scope
    // opens. A scope opened on null pushes nothing and therefore pops nothing.
    if (holder_ != nullptr) PushContextStack(holder_);
  }
  ~HolderScope() {
    if (holder_ != nullptr) PopContextStack();
  }
  HolderScope(const HolderScope&) = delete;
  HolderScope& operator=(const HolderScope&) = delete;

 private:
  DsReference* holder_;
};

// A cell read as a number argument would be: others count 0 and report.
double CellNumber(const RValue* cell) {
  if (GetRValueKind(cell) == VALUE_REAL) return cell->val;
  // QVGR takes a mutable value while the cell is const, so it gets a bitwise copy. The copy owns
  // nothing and must not be freed, since the cell still holds the same content.
  RValue copy = *cell;
  return QVGR(&copy, 0);
}

// The number arrives by value, so it has been worked out before the old content is freed. That
// lets a caller compute it from the very cell being overwritten.
void SetNumber(RValue* cell, double d) {
  FreeRValue(cell);
  SetRValueReal(cell, d);
}

}  // namespace

// Combines value into the cell and leaves the result there. Add depends on the kinds: "ab" with
// "cd" gives "abcd", 3 with 4 gives 7, and 3 with "cd" gives "cd" because the kinds differ.
// Multiply leaves the cell alone when either side is a string. An op outside the three known ones
// changes nothing.
void DsGrid_ApplyOp(int32_t op, RValue* cell, const RValue* value) {
  switch (op) {
    case DS_GRID_SET: AssignRValue(cell, value); return;
    case DS_GRID_ADD:
      if (cell->kind == VALUE_STRING && value->kind == VALUE_STRING) {
        // Joined without a length limit.
        const char* a = RValueStringOrEmpty(cell);
        const char* b = RValueStringOrEmpty(value);
        const size_t la = strlen(a);
        const size_t lb = strlen(b);
        // The text is built in its own block before the cell is freed, because a may point into
        // the cell's string, and so may b when value is the same cell. "ab" and "cd" need 2 + 2 +
        // 1 = 5 bytes; copying lb + 1 bytes below brings the terminator along.
        char* joined = static_cast<char*>(MemoryManager::CheckedAlloc(la + lb + 1, __FILE__, __LINE__, false));
        if (joined == nullptr) return;
        memcpy(joined, a, la);
        memcpy(joined + la, b, lb + 1);
        FreeRValue(cell);
        CreateRValueString(cell, joined);
        MemoryManager::Free(joined);
        return;
      }
      // A string against a non-string, or an object on either side, has no sum, so the new value
      // replaces the cell.
      if (IsStructOrMethod(cell) || IsStructOrMethod(value) || IsString(cell) != IsString(value)) {
        AssignRValue(cell, value);
        return;
      }
      SetNumber(cell, AsNumber(cell) + AsNumber(value));
      return;
    case DS_GRID_MULTIPLY:
      if (IsString(cell) || IsString(value)) return;
      SetNumber(cell, AsNumber(value) * AsNumber(cell));
      return;
    default: return;
  }
}

CDsGrid::CDsGrid(int32_t width, int32_t height) { Resize(width, height); }

CDsGrid::~CDsGrid() {
  // The cells are released before the holder their stores were charged to.
  FreeCells();
  DsHolder_Release(m_Holder);
}

// Relies on m_Width and m_Height describing the array exactly, which is why the resizing methods
// set them only once the matching array is in place.
void CDsGrid::FreeCells() {
  if (m_Cells != nullptr) {
    const int64_t cells = static_cast<int64_t>(m_Width) * m_Height;
    for (int64_t i = 0; i < cells; ++i) FreeRValue(&m_Cells[i]);
    MemoryManager::Free(m_Cells);
  }
  m_Cells = nullptr;
  m_Width = 0;
  m_Height = 0;
}

bool CDsGrid::Resize(int32_t width, int32_t height) {
  // The old cells go first, so a refused size or a failed allocation leaves an empty grid of size
  // 0 by 0, not the old one. ResizeKeep behaves differently here.
  FreeCells();
  if (width < 1 || height < 1) {
    // No cells; the sizes stay as given.
    m_Width = width;
    m_Height = height;
    return true;
  }
  // Multiplied in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and slip under the limit.
  const int64_t cells = static_cast<int64_t>(width) * height;
  if (cells > kDsGridMaxCells) return false;
  // Zero-filled cells are the number 0.
  m_Cells = static_cast<RValue*>(
      MemoryManager::CheckedAlloc(static_cast<uint64_t>(cells) * sizeof(RValue), __FILE__, __LINE__, true));
  if (m_Cells == nullptr) return false;
  m_Width = width;
  m_Height = height;
  return true;
}

// Builds the new array beside the old one and switches over at the end, so a false return leaves
// the grid unchanged. Going from 4 by 3 to 2 by 5 keeps the 2 by 3 corner; cell (1, 2) moves from
// slot 1 + 4 * 2 = 9 to slot 1 + 2 * 2 = 5, and the new rows are 0.
bool CDsGrid::ResizeKeep(int32_t width, int32_t height) {
  const bool hasCells = width >= 1 && height >= 1;
  const int64_t cells = hasCells ? static_cast<int64_t>(width) * height : 0;
  if (cells > kDsGridMaxCells) return false;
  RValue* fresh = nullptr;
  if (cells > 0) {
    fresh = static_cast<RValue*>(
        MemoryManager::CheckedAlloc(static_cast<uint64_t>(cells) * sizeof(RValue), __FILE__, __LINE__, true));
    if (fresh == nullptr) return false;
    // Without old cells there is nothing to keep, whatever the stored sizes say.
    const int32_t keepW = m_Cells != nullptr ? std::min(width, m_Width) : 0;
    const int32_t keepH = m_Cells != nullptr ? std::min(height, m_Height) : 0;
    for (int32_t y = 0; y < keepH; ++y)
      for (int32_t x = 0; x < keepW; ++x)
        DsStoreValue(&fresh[x + static_cast<int64_t>(width) * y], CellAt(x, y), m_Holder);
  }
  // Kept cells were stored as values of their own, so releasing all the old ones is correct here.
  // The members change only now because CellAt needs the old width while copying.
  FreeCells();
  m_Cells = fresh;
  m_Width = width;
  m_Height = height;
  return true;
}

// Makes the holder on demand, then stores; m_Holder stays null while no stored value has needed
// one.
void CDsGrid::Store(RValue* cell, const RValue* value) {
  if (DsNeedsHolder(value)) DsHolder_Ensure(m_Holder, DS_KIND_GRID, this);
  DsStoreValue(cell, value, m_Holder);
}

bool CDsGrid::Set(int32_t x, int32_t y, const RValue* value) {
  // The m_Cells test is not redundant. Inside compares as unsigned, and Resize keeps a size such
  // as -1 as given, which then reads as 4294967295 and lets x = 5 through even though there are no
  // cells.
  if (!Inside(x, y) || m_Cells == nullptr || value == nullptr) return false;
  Store(CellAt(x, y), value);
  return true;
}

const RValue* CDsGrid::Get(int32_t x, int32_t y) const {
  if (!Inside(x, y) || m_Cells == nullptr) return nullptr;
  return CellAt(x, y);
}

void CDsGrid::Clear(const RValue* value) {
  if (m_Cells == nullptr) return;
  for (int32_t x = 0; x < m_Width; ++x)
    for (int32_t y = 0; y < m_Height; ++y) Store(CellAt(x, y), value);
}

void CDsGrid::Assign(const CDsGrid* source) {
  // Assigning a grid to itself has to stop here, because Resize would release the cells about to
  // be copied.
  if (source == nullptr || source == this) return;
  // Sizes are taken over even when the source has no cells. If the allocation fails, this grid
  // ends up empty.
  if (!Resize(source->m_Width, source->m_Height)) return;
  if (source->m_Holder != nullptr) DsHolder_Ensure(m_Holder, DS_KIND_GRID, this);
  if (m_Cells == nullptr) return;
  const int64_t cells = static_cast<int64_t>(m_Width) * m_Height;
  for (int64_t i = 0; i < cells; ++i) DsStoreValue(&m_Cells[i], &source->m_Cells[i], m_Holder);
}

template <class Visit>
void CDsGrid::WalkRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, Visit visit) const {
  // Also protects against sizes stored without any cells.
  if (m_Cells == nullptr) return;
  const int32_t xa = std::max(std::min(x1, x2), 0);
  const int32_t xb = std::min(std::max(x1, x2), m_Width - 1);
  const int32_t ya = std::max(std::min(y1, y2), 0);
  const int32_t yb = std::min(std::max(y1, y2), m_Height - 1);
  for (int32_t x = xa; x <= xb; ++x)
    for (int32_t y = ya; y <= yb; ++y)
      if (!visit(x, y)) return;
}

template <class Visit>
void CDsGrid::WalkDisk(double cx, double cy, double r, Visit visit) const {
  // Written as a negated comparison so that a radius that is not a number is refused together with
  // negative ones. Radius 0 is allowed and can match a single cell.
  if (m_Cells == nullptr || !(r >= 0)) return;
  // Bounds in doubles first: a huge centre or radius must not overflow.
  const double xa = std::max(std::floor(cx - r), 0.0);
  const double xb = std::min(std::ceil(cx + r), static_cast<double>(m_Width - 1));
  const double ya = std::max(std::floor(cy - r), 0.0);
  const double yb = std::min(std::ceil(cy + r), static_cast<double>(m_Height - 1));
  // Negated as well, so a centre that is not a number ends here. Past this point both bounds lie
  // within the grid, which makes the casts to int32_t below well defined.
  if (!(xa <= xb) || !(ya <= yb)) return;
  for (int32_t x = static_cast<int32_t>(xa); x <= static_cast<int32_t>(xb); ++x)
    for (int32_t y = static_cast<int32_t>(ya); y <= static_cast<int32_t>(yb); ++y) {
      const double dx = x - cx;
      const double dy = y - cy;
      const double d2 = dx * dx + dy * dy;
      const double r2 = r * r;
      // Squares of huge distances overflow; compare the distances then.
      const bool inside = std::isfinite(d2) && std::isfinite(r2) ? d2 <= r2 : std::hypot(dx, dy) <= r;
      if (inside && !visit(x, y)) return;
    }
}

// Unlike the region calls, which clip silently, a position outside the grid is reported; gridIndex
// serves only that message.
void CDsGrid::OpCell(int32_t gridIndex, int32_t op, int32_t x, int32_t y, const RValue* value) {
  if (!Inside(x, y) || m_Cells == nullptr) {
    ReleaseConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", gridIndex, x, y, m_Width,
                           m_Height);
    return;
  }
  if (DsNeedsHolder(value)) DsHolder_Ensure(m_Holder, DS_KIND_GRID, this);
  HolderScope scope(m_Holder);
  DsGrid_ApplyOp(op, CellAt(x, y), value);
}

void CDsGrid::OpRegion(int32_t op, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value) {
  // The holder is made once for the whole region, even when clipping leaves no cell to write.
  if (DsNeedsHolder(value)) DsHolder_Ensure(m_Holder, DS_KIND_GRID, this);
  HolderScope scope(m_Holder);
  WalkRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    DsGrid_ApplyOp(op, CellAt(x, y), value);
    return true;
  });
}

void CDsGrid::OpDisk(int32_t op, double cx, double cy, double r, const RValue* value) {
  if (DsNeedsHolder(value)) DsHolder_Ensure(m_Holder, DS_KIND_GRID, this);
  HolderScope scope(m_Holder);
  WalkDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    DsGrid_ApplyOp(op, CellAt(x, y), value);
    return true;
  });
}

// Clips the source rectangle to the source grid, then shifts and trims it so that the target stays
// inside this grid. Cells are combined one at a time straight into the target, so the order of the
// walk matters when source and target overlap.
void CDsGrid::OpGridRegion(int32_t op, const CDsGrid* source, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                           int32_t xpos, int32_t ypos) {
  if (source == nullptr || source->m_Cells == nullptr || m_Cells == nullptr) return;
  // 64-bit arithmetic: positions near the 32-bit limits must not wrap.
  int64_t sx0 = std::max(std::min(x1, x2), 0);
  int64_t sx1 = std::min(std::max(x1, x2), source->m_Width - 1);
  int64_t sy0 = std::max(std::min(y1, y2), 0);
  int64_t sy1 = std::min(std::max(y1, y2), source->m_Height - 1);
  int64_t dx = xpos;
  int64_t dy = ypos;
  // A negative target position drops the leading source cells that would land outside. With xpos =
  // -2 and sx0 = 0 the copy starts at source column 2 and target column 0.
  if (xpos < 0) {
    sx0 -= xpos;
    dx = 0;
  }
  if (ypos < 0) {
    sy0 -= ypos;
    dy = 0;
  }
  // Trims the far end. With width 5, dx = 3 and source columns 0 to 3 the last target would be 6,
  // so sx1 becomes 0 - 3 + 4 = 1 and columns 0 and 1 land on 3 and 4.
  if (dx - sx0 + sx1 > m_Width - 1) sx1 = sx0 - dx + m_Width - 1;
  if (dy - sy0 + sy1 > m_Height - 1) sy1 = sy0 - dy + m_Height - 1;
  if (sx0 > sx1 || sy0 > sy1) return;
  if (m_Holder == nullptr && source->m_Holder != nullptr) DsHolder_Ensure(m_Holder, DS_KIND_GRID, this);
  HolderScope scope(m_Holder);
  // When the target lies further along an axis than the source, that axis is walked from its high
  // end. In an overlapping move within one grid, a source cell is then read before it is
  // overwritten, as with memmove.
  const bool xDown = sx0 < dx;
  const bool yDown = sy0 < dy;
  for (int64_t i = 0; i <= sx1 - sx0; ++i) {
    const int64_t sx = xDown ? sx1 - i : sx0 + i;
    for (int64_t j = 0; j <= sy1 - sy0; ++j) {
      const int64_t sy = yDown ? sy1 - j : sy0 + j;
      const int64_t tx = dx + sx - sx0;
      const int64_t ty = dy + sy - sy0;
      if (tx < 0 || ty < 0 || tx >= m_Width || ty >= m_Height || sx >= source->m_Width || sy >= source->m_Height)
        continue;
      const RValue* from = source->CellAt(static_cast<int32_t>(sx), static_cast<int32_t>(sy));
      if (source == this) {
        // The cell may be replaced by the op; combine a copy.
        RValue copy;
        // AssignRValue works on an existing value, so the local one is given a defined state
        // first.
        SetRValueUndefined(&copy);
        AssignRValue(&copy, from);
        DsGrid_ApplyOp(op, CellAt(static_cast<int32_t>(tx), static_cast<int32_t>(ty)), &copy);
        FreeRValue(&copy);
      } else {
        DsGrid_ApplyOp(op, CellAt(static_cast<int32_t>(tx), static_cast<int32_t>(ty)), from);
      }
    }
  }
}

double CDsGrid::GetSum(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0;
  WalkRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    sum += CellNumber(CellAt(x, y));
    return true;
  });
  return sum;
}

// Divides by the number of visited cells, whatever they hold. A region without cells gives 0 and
// no division by zero.
double CDsGrid::GetMean(int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  double sum = 0;
  int64_t n = 0;
  WalkRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    sum += CellNumber(CellAt(x, y));
    ++n;
    return true;
  });
  return n > 0 ? sum / static_cast<double>(n) : 0;
}

// Takes only cells that are numbers and skips others silently, while the rectangle sum passes them
// through CellNumber.
double CDsGrid::GetDiskSum(double cx, double cy, double r) const {
  double sum = 0;
  WalkDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    const RValue* cell = CellAt(x, y);
    if (GetRValueKind(cell) == VALUE_REAL) sum += cell->val;
    return true;
  });
  return sum;
}

// Skipped cells are left out of the count too: 2, 4 and a string give 6 / 2 = 3.
double CDsGrid::GetDiskMean(double cx, double cy, double r) const {
  double sum = 0;
  int64_t n = 0;
  WalkDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    const RValue* cell = CellAt(x, y);
    if (GetRValueKind(cell) != VALUE_REAL) return true;
    sum += cell->val;
    ++n;
    return true;
  });
  return n > 0 ? sum / static_cast<double>(n) : 0;
}

template <class Walk>
void CDsGrid::Extreme(RValue* result, bool wantMax, const char* warning, Walk walk) const {
  const RValue* current = nullptr;
  bool mixed = false;
  walk([&](int32_t x, int32_t y) {
    const RValue* cell = CellAt(x, y);
    if (current == nullptr) {
      current = cell;
      return true;
    }
    // Comparing against the best cell so far is enough to find a mix: until the first cell of the
    // other sort turns up, the cells seen are all strings or all non-strings.
    if (g_CheckedBuiltins && IsString(current) != IsString(cell)) mixed = true;
    const int32_t c = RValueCompare(current, cell, DsPrecision());
    if (wantMax ? c < 0 : c > 0) current = cell;
    return true;
  });
  if (current == nullptr) return;
  if (mixed) ReleaseConsole->Output("%s", warning);
  AssignRValue(result, current);
}

void CDsGrid::GetMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(result, true, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n",
          [&](auto visit) { WalkRect(x1, y1, x2, y2, visit); });
}
void CDsGrid::GetMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2) const {
  Extreme(result, false, "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n",
          [&](auto visit) { WalkRect(x1, y1, x2, y2, visit); });
}
void CDsGrid::GetDiskMax(RValue* result, double cx, double cy, double r) const {
  Extreme(result, true, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n",
          [&](auto visit) { WalkDisk(cx, cy, r, visit); });
}
void CDsGrid::GetDiskMin(RValue* result, double cx, double cy, double r) const {
  Extreme(result, false, "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n",
          [&](auto visit) { WalkDisk(cx, cy, r, visit); });
}

// Gives one coordinate per call, so a caller wanting both x and y searches twice. Coordinates are
// never negative, which leaves -1 free to mean not found.
int32_t CDsGrid::FindRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, bool wantY) const {
  int32_t found = -1;
  WalkRect(x1, y1, x2, y2, [&](int32_t x, int32_t y) {
    if (RValueCompare(CellAt(x, y), value, DsPrecision()) != 0) return true;
    found = wantY ? y : x;
    return false;
  });
  return found;
}

int32_t CDsGrid::FindDisk(double cx, double cy, double r, const RValue* value, bool wantY) const {
  int32_t found = -1;
  WalkDisk(cx, cy, r, [&](int32_t x, int32_t y) {
    if (RValueCompare(CellAt(x, y), value, DsPrecision()) != 0) return true;
    found = wantY ? y : x;
    return false;
  });
  return found;
}

void CDsGrid::Shuffle() {
  if (m_Cells == nullptr) return;
  // Eight random swaps per cell, so a 2 by 3 grid gets 48 rounds.
  const int64_t rounds = 8 * static_cast<int64_t>(m_Width) * m_Height;
  for (int64_t i = 0; i < rounds; ++i) {
    // Four numbers are drawn each round, even when the round swaps nothing. Changing their number
    // or order changes the shuffle that a given random sequence produces.
    const int32_t a = static_cast<int32_t>(Random_NextInt(m_Width));
    const int32_t c = static_cast<int32_t>(Random_NextInt(m_Width));
    const int32_t b = static_cast<int32_t>(Random_NextInt(m_Height));
    const int32_t d = static_cast<int32_t>(Random_NextInt(m_Height));
    if (a == c && b == d) continue;
    // Whole values swap places: the grid keeps the same references.
    const RValue swap = *CellAt(a, b);
    *CellAt(a, b) = *CellAt(c, d);
    *CellAt(c, d) = swap;
  }
}

namespace {

// qsort passes no context to its comparison, so Sort leaves the grid, column and direction here.
// Two sorts must not run at the same time.
const CDsGrid* g_SortGrid = nullptr;
int32_t g_SortColumn = 0;
int32_t g_SortDirection = 1;

// Compares two row numbers by their cells in the sort column. Sort has checked the column, and the
// row numbers come from 0 to rows - 1, so Get finds a cell.
int GridSortCompare(const void* a, const void* b) {
  const int32_t ra = *static_cast<const int32_t*>(a);
  const int32_t rb = *static_cast<const int32_t*>(b);
  return RValueCompare(g_SortGrid->Get(g_SortColumn, ra), g_SortGrid->Get(g_SortColumn, rb), DsPrecision()) *
         g_SortDirection;
}

}  // namespace

// Sorts a list of row numbers first and moves the cells afterwards, so each row is moved once at
// most. Rows that compare equal may end in any order, because qsort is not stable.
void CDsGrid::Sort(int32_t column, int32_t direction) {
  if (column < 0 || column >= m_Width || m_Cells == nullptr) return;
  const int32_t rows = m_Height;
  auto* order = static_cast<int32_t*>(
      MemoryManager::CheckedAlloc(sizeof(int32_t) * static_cast<uint64_t>(rows), __FILE__, __LINE__, false));
  const int64_t cells = static_cast<int64_t>(m_Width) * rows;
  auto* aside = static_cast<RValue*>(
      MemoryManager::CheckedAlloc(sizeof(RValue) * static_cast<uint64_t>(cells), __FILE__, __LINE__, false));
  // Either allocation may have failed alone, so whichever succeeded is given back and the grid
  // stays unsorted.
  if (order == nullptr || aside == nullptr) {
    if (order != nullptr) MemoryManager::Free(order);
    if (aside != nullptr) MemoryManager::Free(aside);
    return;
  }
  for (int32_t r = 0; r < rows; ++r) order[r] = r;
  g_SortGrid = this;
  g_SortColumn = column;
  g_SortDirection = direction < 0 ? -1 : 1;
  qsort(order, static_cast<size_t>(rows), sizeof(int32_t), GridSortCompare);
  g_SortGrid = nullptr;
  // Rows move as whole values, so no reference is counted twice.
  memcpy(aside, m_Cells, sizeof(RValue) * static_cast<size_t>(cells));
  // order[r] names the old row that belongs at row r. With width 3 and order[0] = 2, row 0 is
  // filled from aside[6] to aside[8]. Rows are read from the copy because their old places may
  // already be overwritten.
  for (int32_t r = 0; r < rows; ++r)
    if (order[r] != r)
      memcpy(CellAt(0, r), &aside[static_cast<int64_t>(m_Width) * order[r]],
             sizeof(RValue) * static_cast<size_t>(m_Width));
  MemoryManager::Free(aside);
  MemoryManager::Free(order);
}

void CreateDsGrid(RValue* result, int32_t width, int32_t height) {
  // The result starts as a reference to index -1, so the early returns below leave it in that
  // state without further work.
  if (result != nullptr) {
    FreeRValue(result);
    SetRValueRef(result, RefKind::DsGrid, -1);
  }
  const int64_t cells = static_cast<int64_t>(width) * height;
  // A size of 0 passes and makes a grid without cells.
  if (width < 0 || height < 0 || cells > kDsGridMaxCells) {
    QVError("ds_grid_create :: invalid ds_grid size (%d, %d)", width, height);
    return;
  }
  const int32_t index = DsTables.grids.ReserveIndex();
  if (index < 0) return;
  auto* grid = new CDsGrid(width, height);
  // The constructor cannot return a failure, so missing cells for a size that needs them show that
  // the allocation failed. The slot is filled only after this test.
  if (width > 0 && height > 0 && grid->m_Cells == nullptr) {
    delete grid;
    QVError("ds_grid_create :: invalid ds_grid size (%d, %d)", width, height);
    return;
  }
  DsTables.grids.slots[index] = grid;
  if (result != nullptr) SetRValueRef(result, RefKind::DsGrid, index);
}

CDsGrid* DsGrid_Get(int32_t index) { return DsTables.grids.Find(index); }

bool DestroyDsGrid(int32_t index) {
  CDsGrid* grid = DsTables.grids.Take(index);
  delete grid;
  return grid != nullptr;
}

void DsGrids_FreeAll() {
  // The length is read anew each round but taking a grid leaves it alone; deleting the null of a
  // free slot does nothing.
  for (int32_t i = 0; i < DsTables.grids.length; ++i) delete DsTables.grids.Take(i);
}

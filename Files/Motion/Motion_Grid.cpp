/*
 * Keeps grids of cells that are blocked (-1) or free (0), finds shortest paths across them, draws
 * them and copies them to and from data-structure grids. FindPath floods outwards from the start,
 * writing step numbers above 0 into the cells, then walks from the goal back down those numbers to
 * build the path. It removes the numbers before it returns, so between searches the cells hold
 * only their blocked or free state. Cells are stored column by column, index i * height + j. Grids
 * are reached by number through a global table whose emptied slots are reused, and the searches
 * share one queue.
 */
#include "Files/Motion/Motion_Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Option/Option_Main.h"
#include "Files/Path/Path_Class.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Platform/MemoryManager.h"

// Owns the grids; a null entry is a free number.
MotionGridTable g_MotionGrids;
MotionGridDrawSink g_MotionGridDraw;

namespace {

// The search's FIFO of cell indices, shared by every grid (the search is not
// re-entrant). Its capacity is a power of two and only grows.
struct SearchQueue {
  int32_t* cells = nullptr;
  uint32_t capacity = 0;
  uint32_t head = 0;
  uint32_t size = 0;

  // Keeps the buffer, so later searches reuse what earlier ones grew.
  void Reset() { head = size = 0; }
  // False only when the queue is full and cannot grow; the entries already queued are then intact.
  bool Push(int32_t cell) {
    if (size == capacity && !Grow()) return false;
    // The mask wraps the index because the capacity is a power of two: with 4096 cells, head 4090
    // and size 10 the new entry goes to 4100 & 4095 = 4. A capacity of 0 never gets here, since
    // Grow runs first.
    cells[(head + size) & (capacity - 1)] = cell;
    ++size;
    return true;
  }
  // The queue must hold an entry; the search tests size before each call.
  int32_t Pop() {
    const int32_t cell = cells[head];
    head = (head + 1) & (capacity - 1);
    --size;
    return cell;
  }

 private:
  bool Grow() {
    const uint32_t grown = capacity == 0 ? 4096u : capacity * 2u;
    auto* fresh = static_cast<int32_t*>(
        MemoryManager::Alloc(static_cast<uint64_t>(grown) * sizeof(int32_t), __FILE__, __LINE__, false));
    if (fresh == nullptr) return false;
    // Unrolls the ring in queue order, so head can restart at 0. A plain copy would leave wrapped
    // entries in the wrong places under the larger mask.
    for (uint32_t k = 0; k < size; ++k) fresh[k] = cells[(head + k) & (capacity - 1)];
    if (cells != nullptr) MemoryManager::Free(cells);
    cells = fresh;
    capacity = grown;
    head = 0;
    return true;
  }
};
SearchQueue g_SearchQueue;

// A cell number derived from a box or a point, clamped to [lo, hi] before it
// is converted (truncated as the conversion would); NaN gives lo.
int32_t ClampedCell(float v, int32_t lo, int32_t hi) {
  if (std::isnan(v)) return lo;
  // Clamping comes first because converting a float outside the integer's range is undefined. It
  // is done in double, which holds each 32-bit limit exactly where a float may not.
  return static_cast<int32_t>(std::clamp(static_cast<double>(v), static_cast<double>(lo), static_cast<double>(hi)));
}

// A cell's edge in room pixels: origin + size x index, in 64 bits.
float CellEdge(int32_t origin, int32_t size, int64_t index) {
  return static_cast<float>(static_cast<int64_t>(origin) + static_cast<int64_t>(size) * index);
}

}  // namespace

CMotionGrid::CMotionGrid(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth,
                         int32_t cellHeight)
    : m_Left(left),
      m_Top(top),
      m_CellWidth(cellWidth),
      m_CellHeight(cellHeight),
      m_Horizontal(horizontal),
      m_Vertical(vertical) {
  const int64_t count = static_cast<int64_t>(horizontal) * vertical;
  // A grid with no cells keeps its sizes and a null array; the methods that touch cells test for
  // that or have nothing to loop over.
  if (count <= 0) return;
  m_Cells = static_cast<int32_t*>(
      MemoryManager::Alloc(static_cast<uint64_t>(count) * sizeof(int32_t), __FILE__, __LINE__, true));
  if (m_Cells == nullptr) {
    // With no array, sizes of 0 keep loops over the grid from reaching a cell.
    m_Horizontal = 0;
    m_Vertical = 0;
    return;
  }
  // MotionGrid_Create refuses counts above INT32_MAX, so the narrowing keeps the value.
  m_CellCount = static_cast<int32_t>(count);
}

CMotionGrid::~CMotionGrid() {
  if (m_Cells != nullptr) MemoryManager::Free(m_Cells);
}

// Frees blocked cells too, as zero is the free state.
void CMotionGrid::ClearAll() {
  if (m_Cells != nullptr) memset(m_Cells, 0, static_cast<size_t>(m_CellCount) * sizeof(int32_t));
}

// Blocks the cells the instance's bounding box covers or, when precise, only those among them that
// its collision test hits. Cells are never freed here, so calls for several instances add up.
void CMotionGrid::AddInstance(CInstance* instance, bool precise) {
  if (m_CellWidth <= 0 || m_CellHeight <= 0 || m_Cells == nullptr) return;
  // Shrinks the box a little so that one ending exactly on a cell edge leaves the next cell alone.
  // With 32-pixel cells and a right side of 64, the last column is 1; in compatibility mode, 64 /
  // 32 gives 2.
  const float e = GameOptions.boundingBoxCompatibility ? 0.0f : 0.0001f;
  // A stale box would mark the cells of an earlier position.
  if ((instance->i_flags & INSTANCE_BBOX_DIRTY) != 0) instance->Compute_BoundingBox(true);
  const float* box = instance->i_bbox;
  // A box past the 32-bit range still covers the cells it covers.
  const int32_t i1 = ClampedCell((box[0] + e - m_Left) / m_CellWidth, 0, m_Horizontal);
  // The first index may reach one past the grid and the last one before it, so a box lying well
  // outside gives first > last and marks nothing.
  const int32_t i2 = ClampedCell((box[2] - e - m_Left) / m_CellWidth, -1, m_Horizontal - 1);
  const int32_t j1 = ClampedCell((box[1] + e - m_Top) / m_CellHeight, 0, m_Vertical);
  const int32_t j2 = ClampedCell((box[3] - e - m_Top) / m_CellHeight, -1, m_Vertical - 1);
  // The comparisons are written negated so that a NaN side also returns. Rows need no such test,
  // since an empty row range just skips the inner loop.
  if (i1 > i2 || !(box[0] <= box[2]) || !(box[1] <= box[3])) return;
  // An instance without a mask of its own takes the precise test when its sprite's collision kind
  // is 2, even if the caller did not ask for it.
  if (!precise && instance->i_maskindex < 0) {
    const CSprite* sprite = Sprite_Get(instance->i_spriteindex);
    precise = sprite != nullptr && sprite->m_collisionKind == 2;
  }
  for (int32_t i = i1; i <= i2; ++i) {
    for (int32_t j = j1; j <= j2; ++j) {
      int32_t& cell = Cell(i, j);
      if (!precise) {
        cell = -1;
        continue;
      }
      // Already blocked, so the costlier collision test could change nothing.
      if (cell == -1) continue;
      // The rectangle ends on the cell's last pixel: cell 0 of a 32-pixel grid at 0 runs from 0 to
      // 31, and the neighbour starts at 32.
      const float x1 = CellEdge(m_Left, m_CellWidth, i);
      const float y1 = CellEdge(m_Top, m_CellHeight, j);
      const float x2 = CellEdge(m_Left, m_CellWidth, int64_t{i} + 1) - 1.0f;
      const float y2 = CellEdge(m_Top, m_CellHeight, int64_t{j} + 1) - 1.0f;
      if (instance->CollisionRectangle(x1, y1, x2, y2, true)) cell = -1;
    }
  }
}

// A breadth-first search, so the first arrival at the goal uses the fewest steps, a diagonal
// counting as one. False leaves the path as it was: it is cleared only after the goal is reached.
bool CMotionGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diagonal) {
  if (path == nullptr || m_Cells == nullptr || m_CellWidth <= 0 || m_CellHeight <= 0) return false;
  // Cells of the two points in 64 bits: a grid may span the 32-bit range.
  const int64_t is64 = (int64_t{xs} - m_Left) / m_CellWidth, js64 = (int64_t{ys} - m_Top) / m_CellHeight;
  const int64_t ig64 = (int64_t{xg} - m_Left) / m_CellWidth, jg64 = (int64_t{yg} - m_Top) / m_CellHeight;
  const int32_t w = m_Horizontal, h = m_Vertical;
  auto inside64 = [w, h](int64_t i, int64_t j) { return i >= 0 && i < w && j >= 0 && j < h; };
  if (!inside64(is64, js64) || !inside64(ig64, jg64)) return false;
  const auto is = static_cast<int32_t>(is64), js = static_cast<int32_t>(js64);
  const auto ig = static_cast<int32_t>(ig64), jg = static_cast<int32_t>(jg64);
  auto inside = [w, h](int32_t i, int32_t j) { return i >= 0 && i < w && j >= 0 && j < h; };
  // Both ends must be free. Cells still hold only 0 or -1 here, so returning needs no clean-up.
  if (Cell(is, js) == -1 || Cell(ig, jg) == -1) return false;
  // Treats places outside the grid as blocked, which spares the search any edge tests.
  auto value = [this, &inside](int32_t i, int32_t j) { return inside(i, j) ? Cell(i, j) : -1; };

  const int32_t start = is * h + js, goal = ig * h + jg;
  // Numbering begins at 1 because 0 means free and unvisited.
  m_Cells[start] = 1;
  SearchQueue& queue = g_SearchQueue;
  // A search that found its goal early leaves entries behind.
  queue.Reset();
  bool found = false;
  // Without memory for the queue the search ends as not found, and the clean-up below still runs.
  bool room = queue.Push(start);
  while (room && queue.size > 0) {
    const int32_t c = queue.Pop();
    if (c == goal) {
      found = true;
      break;
    }
    // Undoes the column-by-column index: with height 10, cell 37 is column 3, row 7.
    const int32_t i = c / h, j = c % h;
    const int32_t d = m_Cells[c] + 1;
    // Equal to 0 means free and not yet reached, so a numbered cell is never entered again.
    const bool up = value(i, j - 1) == 0, down = value(i, j + 1) == 0;
    const bool left = value(i - 1, j) == 0, right = value(i + 1, j) == 0;
    bool upLeft = false, upRight = false, downLeft = false, downRight = false;
    if (diagonal) {
      // A diagonal step needs both straight neighbours open as well, so a path does not cut across
      // a blocked corner. These flags are read before the loop below numbers those neighbours;
      // testing inside it would see them as already visited.
      upLeft = up && left && value(i - 1, j - 1) == 0;
      upRight = up && right && value(i + 1, j - 1) == 0;
      downLeft = down && left && value(i - 1, j + 1) == 0;
      downRight = down && right && value(i + 1, j + 1) == 0;
    }
    struct Step {
      bool open;
      int32_t di, dj;
    } const steps[] = {{left, -1, 0},     {right, 1, 0},    {up, 0, -1},       {down, 0, 1},
                       {downLeft, -1, 1}, {upLeft, -1, -1}, {downRight, 1, 1}, {upRight, 1, -1}};
    for (const Step& s : steps) {
      if (!s.open) continue;
      const int32_t n = (i + s.di) * h + (j + s.dj);
      // Numbered when queued, not when taken out, so a cell enters the queue once at most.
      m_Cells[n] = d;
      if (!queue.Push(n)) {
        room = false;
        break;
      }
    }
  }

  if (found) {
    path->Clear();
    path->m_kind = 0;
    path->m_closed = false;
    // Points go in unbuilt; the reversal below builds the samples once.
    path->AppendPointUnbuilt(static_cast<float>(xg), static_cast<float>(yg), 100.0f);
    // The walk starts at the goal because only the way down the numbers is certain to lead to the
    // start; going up could end in a branch that misses the goal.
    int32_t i = ig, j = jg;
    while (i != is || j != js) {
      // The next cell back is the one numbered one lower. In an open row from column 0 to column 2
      // the cells hold 1, 2 and 3, so the walk looks for 2, then 1. Short of the start, v is at
      // least 1 and cannot match a free or blocked cell.
      const int32_t v = Cell(i, j) - 1;
      auto blocked = [&](int32_t ci, int32_t cj) { return value(ci, cj) == -1; };
      struct Back {
        int32_t di, dj;
      } const backs[] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
      // The first four moves are straight and the last four diagonal, so a straight move wins when
      // both would do.
      const int32_t choices = diagonal ? 8 : 4;
      bool stepped = false;
      for (int32_t k = 0; k < choices; ++k) {
        const int32_t ni = i + backs[k].di, nj = j + backs[k].dj;
        if (!inside(ni, nj)) continue;
        // Applies the corner rule again: a diagonal neighbour may hold the right number although
        // the flood reached it another way.
        if (k >= 4 && (blocked(i, nj) || blocked(ni, j))) continue;
        if (Cell(ni, nj) != v) continue;
        i = ni;
        j = nj;
        stepped = true;
        break;
      }
      if (!stepped) break;  // cannot happen on a flood the search made
      // The start cell's centre is left out, as the exact start point is added after the loop. The
      // goal's own cell is likewise represented by the exact goal point.
      if (i != is || j != js) {
        path->AppendPointUnbuilt(CellEdge(m_Left, m_CellWidth, i) + static_cast<float>(m_CellWidth) * 0.5f,
                                 CellEdge(m_Top, m_CellHeight, j) + static_cast<float>(m_CellHeight) * 0.5f, 100.0f);
      }
    }
    path->AppendPointUnbuilt(static_cast<float>(xs), static_cast<float>(ys), 100.0f);
    // The points were gathered from goal to start.
    path->Reverse();
    if (path->m_pointCount < 2) path->Rebuild();
  }
  // Runs whether or not a path was found. Numbers left behind would look like visited cells to the
  // next search, while the -1 of blocked cells has to stay.
  for (int32_t k = 0; k < m_CellCount; ++k) {
    if (m_Cells[k] > 0) m_Cells[k] = 0;
  }
  return found;
}

// Returns the number of vertices the whole grid needs, six per cell, even when fewer fit into out;
// nothing is written past capacity.
int32_t CMotionGrid::DrawVertices(MotionGridVertex* out, int32_t capacity, float a, float b, uint32_t alpha,
                                  float depth) const {
  int32_t n = 0;
  for (int32_t i = 0; i < m_Horizontal; ++i) {
    for (int32_t j = 0; j < m_Vertical; ++j) {
      float x1 = CellEdge(m_Left, m_CellWidth, i);
      float x2 = CellEdge(m_Left, m_CellWidth, int64_t{i} + 1) + a;
      float y1 = CellEdge(m_Top, m_CellHeight, j);
      float y2 = CellEdge(m_Top, m_CellHeight, int64_t{j} + 1) + b;
      // A negative a or b larger than the cell would turn the rectangle over, so its edges are put
      // back in order.
      if (x2 < x1) std::swap(x1, x2);
      if (y2 < y1) std::swap(y1, y2);
      // Moves an edge on a whole number on by a hundredth of a: a 32-pixel cell at 0 with a = 1
      // ends at 33.01 instead of 33.
      if (x2 == std::floor(x2)) x2 += a * 0.01f;
      if (y2 == std::floor(y2)) y2 += b * 0.01f;
      // Negative cells are blocked and take the first colour. The alpha fills the top byte, so it
      // has to be within 0 to 255.
      const uint32_t colour = ((m_Cells[i * m_Vertical + j] < 0) ? 0x0000FFu : 0x008000u) | (alpha << 24);
      // Two triangles that share the diagonal from (x1, y1) to (x2, y2).
      const float corners[6][2] = {{x1, y1}, {x2, y1}, {x2, y2}, {x2, y2}, {x1, y2}, {x1, y1}};
      for (const auto& c : corners) {
        if (n < capacity) out[n] = MotionGridVertex{c[0], c[1], depth, colour};
        ++n;
      }
    }
  }
  return n;
}

void CMotionGrid::Draw() const {
  if (g_MotionGridDraw.triangles == nullptr || m_Cells == nullptr) return;
  const int64_t needed = static_cast<int64_t>(m_CellCount) * 6;
  // Vertex counts are passed as 32-bit numbers, so a larger grid is not drawn.
  if (needed > INT32_MAX) return;
  auto* vertices = static_cast<MotionGridVertex*>(
      MemoryManager::Alloc(static_cast<uint64_t>(needed) * sizeof(MotionGridVertex), __FILE__, __LINE__, false));
  if (vertices == nullptr) return;
  const int32_t count = DrawVertices(vertices, static_cast<int32_t>(needed), g_MotionGridDraw.edgeX,
                                     g_MotionGridDraw.edgeY, g_DrawAlpha & 0xFFu, g_MotionGridDraw.depth);
  // The buffer is freed right after this call, so the callback can use the vertices only while it
  // runs.
  g_MotionGridDraw.triangles(vertices, count);
  MemoryManager::Free(vertices);
}

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth,
                          int32_t cellHeight) {
  const int64_t count = static_cast<int64_t>(horizontal) * vertical;
  // Zero columns or rows are accepted and give a valid grid without cells. Cell sizes must be
  // positive because positions are divided by them.
  if (horizontal < 0 || vertical < 0 || cellWidth <= 0 || cellHeight <= 0 || count > INT32_MAX) return -1;
  auto* grid = new CMotionGrid(left, top, horizontal, vertical, cellWidth, cellHeight);
  // A missing array is an error only when cells were asked for.
  if (count > 0 && grid->m_Cells == nullptr) {
    delete grid;
    return -1;
  }
  MotionGridTable& t = g_MotionGrids;
  // Takes the lowest free number: with 0, 1 and 2 in use and 1 destroyed, the next grid becomes 1.
  // A number kept after a destroy may therefore come to mean another grid.
  for (int32_t id = 0; id < t.count; ++id) {
    if (t.grids[id] == nullptr) {
      t.grids[id] = grid;
      return id;
    }
  }
  void* grown = MemoryManager::Realloc(t.grids, sizeof(CMotionGrid*) * (static_cast<uint64_t>(t.count) + 1), __FILE__,
                                       __LINE__, false);
  // The old table is still in place, so only the new grid has to go.
  if (grown == nullptr) {
    delete grid;
    return -1;
  }
  t.grids = static_cast<CMotionGrid**>(grown);
  t.grids[t.count] = grid;
  return t.count++;
}

// Null for a number out of range and for a destroyed grid alike, so callers need one test.
CMotionGrid* MotionGrid_Get(int32_t id) {
  if (id < 0 || id >= g_MotionGrids.count) return nullptr;
  return g_MotionGrids.grids[id];
}

void MotionGrid_Destroy(int32_t id) {
  CMotionGrid* grid = MotionGrid_Get(id);
  if (grid == nullptr) return;
  delete grid;
  // The slot stays in the table, empty, so the other grids keep their numbers.
  g_MotionGrids.grids[id] = nullptr;
}

void MotionGrid_FreeAll() {
  MotionGridTable& t = g_MotionGrids;
  // Deleting the null of an empty slot does nothing.
  for (int32_t id = 0; id < t.count; ++id) delete t.grids[id];
  if (t.grids != nullptr) MemoryManager::Free(t.grids);
  t = MotionGridTable{};
  if (g_SearchQueue.cells != nullptr) MemoryManager::Free(g_SearchQueue.cells);
  // Dropping pointer and capacity together makes the next search allocate afresh.
  g_SearchQueue = SearchQueue{};
}

void MotionGrid_ToDsGrid(int32_t gridId, int32_t dsGridId) {
  CMotionGrid* grid = MotionGrid_Get(gridId);
  CDsGrid* ds = DsGrid_Get(dsGridId);
  if (grid == nullptr || ds == nullptr) {
    QVError("Invalid source or destination grid");
    return;
  }
  // Sizes must match exactly, as cells are copied one to one.
  if (ds->m_Width != grid->m_Horizontal || ds->m_Height != grid->m_Vertical) {
    QVError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    return;
  }
  for (int32_t y = 0; y < grid->m_Vertical; ++y) {
    for (int32_t x = 0; x < grid->m_Horizontal; ++x) {
      RValue number;
      // The raw value is passed on, so a blocked cell arrives as -1 and a free one as 0.
      SetRValueReal(&number, static_cast<double>(grid->Cell(x, y)));
      ds->Set(x, y, &number);
    }
  }
}

// Without a function, zero frees a cell and anything else blocks it. With one, the function is
// called row by row with the value, x and y, and a true result blocks the cell.
void MotionGrid_FromDsGrid(int32_t gridId, int32_t dsGridId, bool hasFunction, const RValue* function) {
  CMotionGrid* grid = MotionGrid_Get(gridId);
  CDsGrid* ds = DsGrid_Get(dsGridId);
  if (grid == nullptr || ds == nullptr) {
    QVError("ds_grid_to_mp_grid :: Invalid source or destination grid");
    return;
  }
  if (ds->m_Width != grid->m_Horizontal || ds->m_Height != grid->m_Vertical) {
    QVError("ds_grid_to_mp_grid :: Error, grid sizes do not match");
    return;
  }
  for (int32_t y = 0; y < grid->m_Vertical; ++y) {
    for (int32_t x = 0; x < grid->m_Horizontal; ++x) {
      const RValue* value = ds->Get(x, y);
      if (!hasFunction) {
        const double d = GetRValueKind(value) == VALUE_REAL ? value->val : RValueToReal(value);
        grid->Cell(x, y) = d == 0.0 ? 0 : -1;  // NaN blocks
        continue;
      }
      RValue result;
      SetRValueUnset(&result);
      // Starts as the status for no method, so a null function takes the same way out as one that
      // cannot be called.
      int status = 1;
      if (function != nullptr) {
        RValue args[3];
        // The argument needs a defined kind before a value is assigned over it.
        SetRValueUndefined(&args[0]);
        AssignRValue(&args[0], value);
        SetRValueReal(&args[1], x);
        SetRValueReal(&args[2], y);
        status = CallBoundMethod(nullptr, nullptr, &result, function, 3, args);
        // Only the first argument may hold something to release; the other two are plain numbers.
        FreeRValue(&args[0]);
        // The function may destroy or resize either grid: what it left is
        // looked up again, and the conversion ends with a grid that went.
        if (MotionGrid_Get(gridId) != grid || DsGrid_Get(dsGridId) != ds || ds->m_Width != grid->m_Horizontal ||
            ds->m_Height != grid->m_Vertical) {
          FreeRValue(&result);
          return;
        }
      }
      if (status == 2) {
        FreeRValue(&result);
        // Stops the conversion; cells written so far keep their new values.
        return;
      }
      if (status == 1) {
        // No method: its unset result is reported once and frees every cell.
        RValueToBool(&result);
        grid->ClearAll();
        return;
      }
      // Reached only after the grids were looked up again, so the reference is taken from a grid
      // that still exists.
      grid->Cell(x, y) = RValueToBool(&result) ? -1 : 0;
      FreeRValue(&result);
    }
  }
}

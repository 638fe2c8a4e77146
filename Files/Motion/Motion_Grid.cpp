#include "Files/Motion/Motion_Grid.h"

#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Platform/MemoryManager.h"

MotionGridTable g_MotionGrids;

CMotionGrid::CMotionGrid(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth,
                         int32_t cellHeight)
    : m_Left(left),
      m_Top(top),
      m_CellWidth(cellWidth),
      m_CellHeight(cellHeight),
      m_Horizontal(horizontal),
      m_Vertical(vertical) {
  const int64_t count = static_cast<int64_t>(horizontal) * vertical;
  if (count <= 0) return;
  m_Cells = static_cast<int32_t*>(
      MemoryManager::Alloc(static_cast<uint64_t>(count) * sizeof(int32_t), __FILE__, __LINE__, true));
  if (m_Cells == nullptr) {
    m_Horizontal = 0;
    m_Vertical = 0;
    return;
  }
  m_CellCount = static_cast<int32_t>(count);
}

CMotionGrid::~CMotionGrid() {
  if (m_Cells != nullptr) MemoryManager::Free(m_Cells);
}

void CMotionGrid::ClearAll() {
  if (m_Cells != nullptr) memset(m_Cells, 0, static_cast<size_t>(m_CellCount) * sizeof(int32_t));
}

int32_t MotionGrid_Create(int32_t left, int32_t top, int32_t horizontal, int32_t vertical, int32_t cellWidth,
                          int32_t cellHeight) {
  const int64_t count = static_cast<int64_t>(horizontal) * vertical;
  if (horizontal < 0 || vertical < 0 || count > INT32_MAX) return -1;
  auto* grid = new CMotionGrid(left, top, horizontal, vertical, cellWidth, cellHeight);
  if (count > 0 && grid->m_Cells == nullptr) {
    delete grid;
    return -1;
  }
  MotionGridTable& t = g_MotionGrids;
  for (int32_t id = 0; id < t.count; ++id) {
    if (t.grids[id] == nullptr) {
      t.grids[id] = grid;
      return id;
    }
  }
  void* grown = MemoryManager::Realloc(t.grids, sizeof(CMotionGrid*) * (static_cast<uint64_t>(t.count) + 1), __FILE__,
                                       __LINE__, false);
  if (grown == nullptr) {
    delete grid;
    return -1;
  }
  t.grids = static_cast<CMotionGrid**>(grown);
  t.grids[t.count] = grid;
  return t.count++;
}

CMotionGrid* MotionGrid_Get(int32_t id) {
  if (id < 0 || id >= g_MotionGrids.count) return nullptr;
  return g_MotionGrids.grids[id];
}

void MotionGrid_Destroy(int32_t id) {
  CMotionGrid* grid = MotionGrid_Get(id);
  if (grid == nullptr) return;
  delete grid;
  g_MotionGrids.grids[id] = nullptr;
}

void MotionGrid_FreeAll() {
  MotionGridTable& t = g_MotionGrids;
  for (int32_t id = 0; id < t.count; ++id) delete t.grids[id];
  if (t.grids != nullptr) MemoryManager::Free(t.grids);
  t = MotionGridTable{};
}

void MotionGrid_ToDsGrid(int32_t gridId, int32_t dsGridId) {
  CMotionGrid* grid = MotionGrid_Get(gridId);
  CDsGrid* ds = DsGrid_Get(dsGridId);
  if (grid == nullptr || ds == nullptr) {
    QVError("Invalid source or destination grid");
    return;
  }
  if (ds->m_Width != grid->m_Horizontal || ds->m_Height != grid->m_Vertical) {
    QVError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
    return;
  }
  for (int32_t y = 0; y < grid->m_Vertical; ++y) {
    for (int32_t x = 0; x < grid->m_Horizontal; ++x) {
      RValue number;
      SetRValueReal(&number, static_cast<double>(grid->Cell(x, y)));
      ds->Set(x, y, &number);
    }
  }
}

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
      int status = 1;
      if (function != nullptr) {
        RValue args[3];
        SetRValueUndefined(&args[0]);
        AssignRValue(&args[0], value);
        SetRValueReal(&args[1], x);
        SetRValueReal(&args[2], y);
        status = CallBoundMethod(nullptr, nullptr, &result, function, 3, args);
        FreeRValue(&args[0]);
      }
      if (status == 2) {
        FreeRValue(&result);
        return;
      }
      grid->Cell(x, y) = RValueToBool(&result) ? -1 : 0;
      FreeRValue(&result);
    }
  }
}

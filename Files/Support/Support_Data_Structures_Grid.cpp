#include "Files/Support/Support_Data_Structures_Grid.h"

#include <cstring>

#include "Platform/MemoryManager.h"

DsGridTableRecord DsGrids;

CDsGrid::CDsGrid(int32_t width, int32_t height) {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (cells > 0) {
    m_Cells = static_cast<RValue*>(MemoryManager::CheckedAlloc(cells * sizeof(RValue), __FILE__, __LINE__, true));
    if (m_Cells == nullptr) return;
  }
  // Zero-filled cells are the real 0.
  m_Width = width;
  m_Height = height;
}

CDsGrid::~CDsGrid() { FreeCells(); }

bool CDsGrid::Set(int32_t x, int32_t y, const RValue* value) {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || value == nullptr) return false;
  AssignRValue(&m_Cells[x + static_cast<int64_t>(m_Width) * y], value);
  return true;
}

const RValue* CDsGrid::Get(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height) return nullptr;
  return &m_Cells[x + static_cast<int64_t>(m_Width) * y];
}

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

void CreateDsGrid(RValue* result, int32_t width, int32_t height) {
  int32_t index = 0;
  while (index < DsGrids.count && DsGrids.grids[index] != nullptr) ++index;
  if (index == DsGrids.count) {
    const int32_t grown = DsGrids.count > 0 ? DsGrids.count * 2 : 8;
    auto* table = static_cast<CDsGrid**>(MemoryManager::Realloc(
        DsGrids.grids, sizeof(CDsGrid*) * static_cast<uint64_t>(grown), __FILE__, __LINE__, false));
    if (table == nullptr) {
      index = -1;
    } else {
      memset(table + DsGrids.count, 0, sizeof(CDsGrid*) * static_cast<size_t>(grown - DsGrids.count));
      DsGrids.grids = table;
      DsGrids.count = grown;
    }
  }
  if (index >= 0) DsGrids.grids[index] = new CDsGrid(width, height);
  if (result != nullptr) {
    FreeRValue(result);
    result->val = index;
    result->flags = 0;
    result->kind = VALUE_REAL;
  }
}

CDsGrid* DsGrid_Get(int32_t index) {
  if (index < 0 || index >= DsGrids.count) return nullptr;
  return DsGrids.grids[index];
}

bool DestroyDsGrid(int32_t index) {
  CDsGrid* grid = DsGrid_Get(index);
  if (grid == nullptr) return false;
  DsGrids.grids[index] = nullptr;
  delete grid;
  return true;
}

void DsGrids_FreeAll() {
  for (int32_t i = 0; i < DsGrids.count; ++i) delete DsGrids.grids[i];
  MemoryManager::Free(DsGrids.grids);
  DsGrids.grids = nullptr;
  DsGrids.count = 0;
}

#include "Files/Support/Support_Data_Structures_Grid.h"

#include <cstring>

#include "Files/Support/Support_Data_Structures.h"
#include "Platform/MemoryManager.h"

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

CDsGrid::~CDsGrid() {
  FreeCells();
  DsHolder_Release(m_Holder);
}

bool CDsGrid::Set(int32_t x, int32_t y, const RValue* value) {
  if (x < 0 || y < 0 || x >= m_Width || y >= m_Height || value == nullptr) return false;
  if (DsNeedsHolder(value)) DsHolder_Ensure(m_Holder, DS_KIND_GRID, this);
  DsStoreValue(&m_Cells[x + static_cast<int64_t>(m_Width) * y], value, m_Holder);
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
  const int32_t index = DsTables.grids.ReserveIndex();
  if (index >= 0) DsTables.grids.slots[index] = new CDsGrid(width, height);
  if (result != nullptr) {
    FreeRValue(result);
    SetRValueReal(result, index);
  }
}

CDsGrid* DsGrid_Get(int32_t index) { return DsTables.grids.Find(index); }

bool DestroyDsGrid(int32_t index) {
  CDsGrid* grid = DsTables.grids.Take(index);
  delete grid;
  return grid != nullptr;
}

void DsGrids_FreeAll() {
  for (int32_t i = 0; i < DsTables.grids.length; ++i) delete DsTables.grids.Take(i);
}

// Motion benchmark: grid searches on 100 x 100 and 500 x 500 grids (a
// quarter of the cells blocked at random, diagonal moves allowed), and the
// save and load of 10,000 instance records.
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Motion/Motion_Grid.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Path/Path_Class.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The generator's seed is fixed at 7, so a given side gets the same blocked cells on each run and
// timings can be compared between runs.
void GridSearch(int32_t side, int32_t runs) {
  CMotionGrid grid(0, 0, side, side, 16, 16);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> cell(0, 3);
  // The distribution includes both ends, 0 to 3, so one value in four blocks a cell with -1.
  for (int32_t k = 0; k < grid.m_CellCount; ++k) grid.m_Cells[k] = cell(rng) == 0 ? -1 : 0;
  // The two corners hold the start and the goal; left to chance, either could be blocked.
  grid.Cell(0, 0) = grid.Cell(side - 1, side - 1) = 0;
  CPath path;
  int32_t found = 0;
  const auto start = std::chrono::steady_clock::now();
  // Positions are in room units, at cell centres: with side 100 the goal is 1592, and 1592 / 16 =
  // 99.5 falls in cell 99, the last.
  for (int32_t r = 0; r < runs; ++r) found += grid.FindPath(&path, 8, 8, side * 16 - 8, side * 16 - 8, true);
  const double t = Seconds(start);
  printf("mp_grid_path %dx%d: %.3f ms per search (%d of %d found, %d points)\n", side, side, t * 1000.0 / runs, found,
         runs, path.m_pointCount);
}

void SaveLoad(int32_t count) {
  std::vector<CInstance*> instances;
  for (int32_t k = 0; k < count; ++k) {
    auto* i = new CInstance(100000 + k, -1);
    i->i_x = static_cast<float>(k);
    i->i_flags = INSTANCE_ALIVE;
    instances.push_back(i);
  }
  IBuffer buffer(0, BUFFER_GROW, 1);
  auto start = std::chrono::steady_clock::now();
  for (CInstance* i : instances) i->SaveToBuffer(&buffer);
  const double save = Seconds(start);
  // Saving leaves the position after the last record, so loading must go back to the first.
  buffer.Seek(BUFFER_SEEK_START, 0);
  start = std::chrono::steady_clock::now();
  int32_t loaded = 0;
  // Loading keeps the saving order, so each instance reads back its own record.
  for (CInstance* i : instances) loaded += i->LoadFromBuffer(&buffer, false);
  const double load = Seconds(start);
  printf("%d instances: save %.2f ms, load %.2f ms (%d bytes, %d loaded)\n", count, save * 1000, load * 1000,
         buffer.usedSize, loaded);
}

}  // namespace

int main() {
  GridSearch(100, 200);
  GridSearch(500, 10);
  SaveLoad(10000);
  return 0;
}

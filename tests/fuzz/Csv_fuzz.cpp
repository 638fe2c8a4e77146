// The CSV reader behind load_csv: a grid with at most one row per line, of
// texts that together hold no more bytes than the file. The input is the
// file.
#include <cstdio>
#include <cstring>
#include <string>

#include "FuzzTarget.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Stream.h"
#include "support/ObjectTestSupport.h"

namespace {

void ResetCsvState() {
  DsGrids_FreeAll();
  objtest::ResetObjectLayer();
}

}  // namespace

KOVRA_FUZZ_TARGET(csv) {
  const fuzz::Folders& folders = fuzz::ScratchFolders();
  const std::string path = folders.game + "in.csv";
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(data, 1, size, f);
  fclose(f);
  size_t lines = 1;
  for (size_t i = 0; i < size; ++i) lines += data[i] == '\n' || data[i] == '\r' || data[i] == '\0';

  fuzz::Guarded([&] {
    const int32_t index = LoadCsv("in.csv");
    if (index < 0) return;
    const CDsGrid* grid = DsGrid_Get(index);
    FUZZ_CHECK(grid != nullptr);
    FUZZ_CHECK(grid->m_Width >= 0 && grid->m_Height >= 0 && static_cast<size_t>(grid->m_Height) <= lines);
    size_t total = 0;
    for (int32_t y = 0; y < grid->m_Height; ++y) {
      for (int32_t x = 0; x < grid->m_Width; ++x) {
        const RValue* cell = grid->Get(x, y);
        FUZZ_CHECK(cell != nullptr);
        if (GetRValueKind(cell) != VALUE_STRING || cell->pRefString == nullptr) continue;
        const char* text = cell->pRefString->Text();
        total += strlen(text);
      }
    }
    FUZZ_CHECK(total <= size);
  });
  ResetCsvState();
}

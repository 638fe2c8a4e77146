// Unpacking a tilemap's packed cells: runs and literal blocks, both ends of
// the destination and of the stream, and the size-mismatch report.
#include "Files/Room/Room_Tiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ConsoleCapture.h"

namespace {

TEST(TilemapCells, PacketsAreCutAtTheLastCellAndAtTheEndOfTheStream) {
  const uint8_t runs[] = {0x82, 7, 0, 0, 0, 0x01, 9, 0, 0, 0, 0x83, 5, 0, 0, 0};
  const uint8_t mixed[] = {0x83, 5, 0, 0, 0, 0x02, 6, 0, 0, 0, 7, 0, 0, 0};
  const uint8_t longRun[] = {0x01, 1, 0, 0, 0, 0x01, 2, 0, 0, 0, 0x89, 3, 0, 0, 0};
  const uint8_t empty[] = {0x00, 0x00, 0x81, 4, 0, 0, 0};
  struct Case {
    const char* what;
    const uint8_t* stream;
    uint64_t length;
    int32_t cells;
    std::vector<uint32_t> tiles;
    std::string report;  // "" none
  } cases[] = {
      {"whole", runs, sizeof runs, 8, {7, 7, 7, 9, 5, 5, 5, 5}, ""},
      {"a run then a literal block", mixed, sizeof mixed, 6, {5, 5, 5, 5, 6, 7}, ""},
      {"the destination ends inside a run",
       runs,
       sizeof runs,
       5,
       {7, 7, 7, 9, 5},
       "size mismatch got 8 expected 5 - sz=-3\n"},
      {"a run of 10 with 4 cells left",
       longRun,
       sizeof longRun,
       6,
       {1, 2, 3, 3, 3, 3},
       "size mismatch got 12 expected 6 - sz=-6\n"},
      {"the last run's word cut short",
       runs,
       sizeof runs - 2,
       8,
       {7, 7, 7, 9},
       "size mismatch got 4 expected 8 - sz=4\n"},
      {"a literal block cut short",
       mixed,
       sizeof mixed - 3,
       6,
       {5, 5, 5, 5, 6},
       "size mismatch got 5 expected 6 - sz=1\n"},
      {"headers of no cells", empty, sizeof empty, 2, {4, 4}, ""},
      {"three bytes", runs, 3, 8, {}, "size mismatch got 0 expected 8 - sz=8\n"},
      {"no bytes", runs, 0, 8, {}, "size mismatch got 0 expected 8 - sz=8\n"},
      {"no cells", runs, sizeof runs, 0, {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test::ConsoleCapture console;
    std::vector<uint32_t> out(static_cast<size_t>(c.cells) + 2, 0xEEEEEEEEu);
    const int32_t n = Tilemap_UnpackCells(c.stream, c.length, out.data(), c.cells);
    EXPECT_EQ(std::vector<uint32_t>(out.begin(), out.begin() + n), c.tiles);
    EXPECT_EQ(out[static_cast<size_t>(c.cells)], 0xEEEEEEEEu) << "nothing past the destination";
    EXPECT_EQ(console.All(), c.report);
  }
}

}  // namespace

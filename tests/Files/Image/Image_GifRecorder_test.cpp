// The GIF recorder: slots, canvas and background, frames on the fixed
// palette and through the quantiser, and the encoded file read back with
// giflib's own decoder.
#include "Files/Image/Image_GifRecorder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Platform/MemoryManager.h"
#include "support/ConvertTestSupport.h"

namespace {

// Red sits in the low byte and blue in the third, with alpha forced to 255: Rgb(200, 30, 90) is
// 0xFF5A1EC8.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; }

// A decoded GIF, freed with the object.
struct Decoded {
  // giflib keeps this object's address as its user data and reads through it, so a Decoded must
  // stay in place and must not be copied, since the destructor closes the handle. The bytes are
  // moved in before the body runs, because DGifOpen already reads the header and screen size. If
  // opening fails gif stays null, and if a later block fails only slurped stays false.
  explicit Decoded(std::vector<uint8_t> bytes) : data(std::move(bytes)) {
    int error = 0;
    gif = DGifOpen(this, &Read, &error);
    if (gif != nullptr) slurped = DGifSlurp(gif) == GIF_OK;
  }
  ~Decoded() {
    int error = 0;
    if (gif != nullptr) DGifCloseFile(gif, &error);
  }
  // Hands out at most what is left, so a truncated file gives giflib a short count, which it
  // treats as a read error, instead of a read past the vector.
  static int Read(GifFileType* g, GifByteType* out, int n) {
    Decoded* self = static_cast<Decoded*>(g->UserData);
    const size_t left = self->data.size() - self->at;
    const size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
    memcpy(out, self->data.data() + self->at, take);
    self->at += take;
    return static_cast<int>(take);
  }
  std::vector<uint8_t> data;
  size_t at = 0;
  GifFileType* gif = nullptr;
  bool slurped = false;
};

// Copies the used part of the buffer rather than its whole capacity, so the bytes outlive a later
// buffer_delete. A missing buffer gives an empty vector.
std::vector<uint8_t> BufferBytes(int32_t index) {
  IBuffer* b = Buffer_GetByIndex(index);
  if (b == nullptr) return {};
  return std::vector<uint8_t>(b->data, b->data + b->usedSize);
}

class GifRecorderTest : public ::testing::Test {
 protected:
  // Each test starts from an empty table; the process's own comes back.
  void SetUp() override {
    // The table is global, so it is set aside here and put back in TearDown; slot numbers in the
    // tests can then be counted from 0.
    saved_ = g_GifRecorders;
    g_GifRecorders = GifRecorderTable{};
  }
  void TearDown() override {
    // Saving is what ends a recording, so recordings a test left open are closed this way and
    // their buffers deleted. Free slots give -1 and are skipped. This has to come before the
    // arrays are freed, since Gif_SaveBuffer looks the slot up in them.
    for (int32_t i = 0; i < g_GifRecorders.count; ++i) {
      const int32_t index = Gif_SaveBuffer(i);
      if (index >= 0) buffer_delete(index);
    }
    MemoryManager::Free(g_GifRecorders.slots);
    MemoryManager::Free(g_GifRecorders.bufferSerials);
    g_GifRecorders = saved_;
  }
  // Saves into a buffer and returns its bytes (the buffer deleted).
  std::vector<uint8_t> Saved(int32_t gif) {
    // Ends the recording: the slot is free afterwards, so anything wanted from Gif_Get must be
    // read before this call.
    const int32_t index = Gif_SaveBuffer(gif);
    EXPECT_GE(index, 0);
    std::vector<uint8_t> bytes = BufferBytes(index);
    buffer_delete(index);
    return bytes;
  }

 private:
  GifRecorderTable saved_;
};

TEST_F(GifRecorderTest, SlotsAreTheFirstFreeAndGrowByDoubling) {
  EXPECT_EQ(Gif_Open(64, 32, false, 0), 0);
  EXPECT_EQ(Gif_Open(64, 32, false, 0), 1);
  EXPECT_EQ(Gif_Open(64, 32, false, 0), 2);
  // The count is the size of the table, not the number of open recordings: three are open and slot
  // 3 exists but is empty.
  EXPECT_EQ(g_GifRecorders.count, 4);
  Saved(0);
  EXPECT_FALSE(Gif_IsValid(0));
  EXPECT_EQ(Gif_SaveBuffer(0), -1);
  EXPECT_EQ(Gif_Open(64, 32, false, 0), 0);
  // One below the table, one just past its four slots, and one inside it that no recording has
  // taken.
  for (int32_t bad : {-1, 4, 3}) EXPECT_FALSE(Gif_IsValid(bad)) << bad;
}

TEST_F(GifRecorderTest, CanvasOutsideTheGifLimitsIsRefusedWithoutTakingABuffer) {
  test::ErrorConsoleCapture console;
  // Reserving an index and freeing it at once shows which one comes next. Getting the same answer
  // after the refusals proves that none of them kept a buffer.
  const int32_t before = Buffer_ReserveIndex();
  Buffer_FreeIndex(before);
  // Past 2^26 pixels in all, though each side is allowed.
  const struct {
    int32_t w, h;
  } cases[] = {{0, 32}, {64, 0}, {-5, 32}, {65536, 1}, {1, 65536}, {46341, 46341}, {8192, 8193}, {65535, 65535}};
  // 65536 is one more than the 16 bits a GIF has for a side. 46341 x 46341 is 2147488281, just
  // past a signed 32-bit integer, so the product has to be taken wider. 8192 x 8193 is over 2^26
  // by a single row.
  for (const auto& c : cases) EXPECT_EQ(Gif_Open(c.w, c.h, false, 0), -1) << c.w << " x " << c.h;
  EXPECT_NE(console.Text().find("gif_open"), std::string::npos);
  const int32_t after = Buffer_ReserveIndex();
  Buffer_FreeIndex(after);
  EXPECT_EQ(after, before);
  const int32_t edge = Gif_Open(65535, 1, false, 0);
  EXPECT_GE(edge, 0);
  // The refusals have already filled the console, so only the text added after this point is
  // compared for the largest canvas.
  const size_t seen = console.Text().size();
  EXPECT_GE(Gif_Open(8192, 8192, false, 0), 0) << "2^26 pixels";
  EXPECT_EQ(console.Text().substr(seen), "");
}

TEST_F(GifRecorderTest, BackgroundIsTheFixedPaletteIndexOfTheColour) {
  const struct {
    bool has;
    int32_t colour;
    int expected;
  } cases[] = {
      {false, 0xFFFFFF, 0}, {true, 255, 224}, {true, 0xFFFFFF, 255}, {true, 0x00FF00, 28}, {true, 0xFF0000, 3}};
  // The index is three bits of red, three of green and two of blue. Colour 255 is pure red, giving
  // 7 * 32 = 224; pure green gives 7 * 4 = 28 and pure blue 3. Without a background the index is
  // 0, even though white is passed.
  for (const auto& c : cases) {
    const int32_t gif = Gif_Open(64, 32, c.has, c.colour);
    ASSERT_GE(gif, 0);
    EXPECT_EQ(Gif_Get(gif)->SBackGroundColor, c.expected) << c.colour;
    Decoded d(Saved(gif));
    // Only the open is checked, not slurped: these files hold no frames, and the screen fields are
    // filled in by DGifOpen itself.
    ASSERT_NE(d.gif, nullptr);
    EXPECT_EQ(d.gif->SBackGroundColor, c.expected);
    EXPECT_EQ(d.gif->SWidth, 64);
    EXPECT_EQ(d.gif->SHeight, 32);
  }
}

TEST_F(GifRecorderTest, GlobalPaletteHasTheEightEightFourLevels) {
  Decoded d(Saved(Gif_Open(8, 8, false, 0)));
  ASSERT_NE(d.gif, nullptr);
  ASSERT_NE(d.gif->SColorMap, nullptr);
  ASSERT_EQ(d.gif->SColorMap->ColorCount, 256);
  const GifColorType* c = d.gif->SColorMap->Colors;
  // The levels are the middles of equal bands, rounded down: 32 wide for red and green, 64 wide
  // for blue. Entry 224 is therefore (239, 15, 31), not pure red.
  const int levels[] = {15, 47, 79, 111, 143, 175, 207, 239}, blues[] = {31, 95, 159, 223};
  for (int r = 0; r < 8; ++r)
    for (int g = 0; g < 8; ++g)
      for (int b = 0; b < 4; ++b) {
        const GifColorType& e = c[r * 32 + g * 4 + b];
        ASSERT_EQ(e.Red, levels[r]);
        ASSERT_EQ(e.Green, levels[g]);
        ASSERT_EQ(e.Blue, blues[b]);
      }
}

TEST_F(GifRecorderTest, FixedPaletteFramesKeepTheBackgroundOutsideTheSurface) {
  const int32_t gif = Gif_Open(20, 4, true, 255);  // background 224
  // A 20 x 4 surface: left half white, right half black.
  std::vector<uint32_t> pixels(80);
  for (int32_t i = 0; i < 80; ++i) pixels[static_cast<size_t>(i)] = i % 20 < 10 ? Rgb(255, 255, 255) : Rgb(0, 0, 0);
  // A sampling factor of 0 selects the fixed palette. The result is 0 for all three frames, so it
  // means success and is not a frame number.
  ASSERT_EQ(Gif_AddFrame(gif, pixels.data(), 20, 4, 0, 0, 7, 0), 0);
  // The offset is where the frame starts on the surface: at -10, frame column 10 shows surface
  // column 0.
  ASSERT_EQ(Gif_AddFrame(gif, pixels.data(), 20, 4, -10, 0, 70000, 0), 0);
  ASSERT_EQ(Gif_AddFrame(gif, pixels.data(), 20, 4, 0, 2, 1, 0), 0);
  const std::vector<uint8_t> bytes = Saved(gif);
  ASSERT_GE(bytes.size(), 7u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  // 0x3B is the GIF trailer, written when the recording is closed.
  EXPECT_EQ(bytes.back(), 0x3B);
  Decoded d(bytes);
  ASSERT_TRUE(d.slurped);
  ASSERT_EQ(d.gif->ImageCount, 3);
  const SavedImage* f = d.gif->SavedImages;
  // Frame 0: indices 255 (white) then 0 (black).
  EXPECT_EQ(f[0].RasterBits[0], 255);
  EXPECT_EQ(f[0].RasterBits[9], 255);
  EXPECT_EQ(f[0].RasterBits[10], 0);
  // Frame 1 starts ten columns left of the surface: those keep the background.
  for (int x = 0; x < 10; ++x) EXPECT_EQ(f[1].RasterBits[x], 224) << x;
  EXPECT_EQ(f[1].RasterBits[10], 255);
  // Frame 2 starts two rows down: the last two rows lie outside.
  EXPECT_EQ(f[2].RasterBits[0], 255);
  EXPECT_EQ(f[2].RasterBits[2 * 20], 224);
  const int delays[] = {7, 70000 & 0xFFFF, 1};
  for (int i = 0; i < 3; ++i) {
    ASSERT_NE(f[i].ImageDesc.ColorMap, nullptr) << i;
    EXPECT_EQ(f[i].ImageDesc.ColorMap->ColorCount, 256);
    EXPECT_EQ(f[i].ImageDesc.Width, 20);
    EXPECT_EQ(f[i].ImageDesc.Height, 4);
    // The loop and delay blocks are repeated in front of all three frames, not just the first.
    ASSERT_EQ(f[i].ExtensionBlockCount, 3) << i;
    const ExtensionBlock* e = f[i].ExtensionBlocks;
    EXPECT_EQ(e[0].Function, APPLICATION_EXT_FUNC_CODE);
    ASSERT_EQ(e[0].ByteCount, 11);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(e[0].Bytes), 11), "NETSCAPE2.0");
    EXPECT_EQ(e[1].Function, CONTINUE_EXT_FUNC_CODE);
    ASSERT_EQ(e[1].ByteCount, 3);
    // Sub-block 1 carries the loop count, and a count of 0 means repeat for ever.
    EXPECT_EQ(e[1].Bytes[0], 1);
    EXPECT_EQ(e[1].Bytes[1], 0);
    EXPECT_EQ(e[1].Bytes[2], 0);
    EXPECT_EQ(e[2].Function, GRAPHICS_EXT_FUNC_CODE);
    ASSERT_EQ(e[2].ByteCount, 4);
    // The flags are zero, so transparency is off. That matters because the transparent index below
    // is 255, which is also white in the fixed palette.
    EXPECT_EQ(e[2].Bytes[0], 0);
    // The delay is stored low byte first in 16 bits, so 70000 keeps only 70000 - 65536 = 4464.
    EXPECT_EQ(e[2].Bytes[1] | e[2].Bytes[2] << 8, delays[i]) << i;
    EXPECT_EQ(e[2].Bytes[3], 0xFF);
  }
  EXPECT_EQ(delays[1], 4464);
}

TEST_F(GifRecorderTest, QuantisedFramesCarryTheirOwnPaletteAndMapExactColours) {
  const int32_t gif = Gif_Open(32, 32, false, 0);
  std::vector<uint32_t> pixels(32 * 32);
  // The first 16 rows are one colour and the last 16 white, so the first and last pixels of the
  // frame stand for the two halves.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = i < 512 ? Rgb(200, 30, 90) : Rgb(255, 255, 255);
  for (int32_t quality : {1, 2, 3})
    ASSERT_EQ(Gif_AddFrame(gif, pixels.data(), 32, 32, 0, 0, 5, Gif_SampleFactor(quality)), 0);
  Decoded d(Saved(gif));
  ASSERT_TRUE(d.slurped);
  ASSERT_EQ(d.gif->ImageCount, 3);
  for (int i = 0; i < 3; ++i) {
    const SavedImage& f = d.gif->SavedImages[i];
    ASSERT_NE(f.ImageDesc.ColorMap, nullptr);
    // The order of a learned palette is not fixed, so the test looks the index up in the frame's
    // own colour map and compares colours, not indices.
    const GifColorType first = f.ImageDesc.ColorMap->Colors[f.RasterBits[0]];
    EXPECT_EQ(first.Red, 200) << i;
    EXPECT_EQ(first.Green, 30) << i;
    EXPECT_EQ(first.Blue, 90) << i;
    const GifColorType last = f.ImageDesc.ColorMap->Colors[f.RasterBits[32 * 32 - 1]];
    EXPECT_EQ(last.Red, 255) << i;
    EXPECT_EQ(last.Green, 255) << i;
    EXPECT_EQ(last.Blue, 255) << i;
  }
}

TEST_F(GifRecorderTest, QualitySelectsTheSamplingFactor) {
  // 0 picks the fixed palette, and a smaller factor samples more pixels, so 3 is the finest.
  // Values outside 0 to 3 fall back to the factor of quality 2.
  const struct { int32_t quality, factor; } cases[] = {{0, 0}, {1, 30}, {2, 10}, {3, 1}, {4, 10}, {-1, 10}};
  for (const auto& c : cases) EXPECT_EQ(Gif_SampleFactor(c.quality), c.factor) << c.quality;
}

TEST_F(GifRecorderTest, TinyQuantisedFrameIsAddedThenRaisesTooSmall) {
  test::ErrorCapture errors;
  const int32_t gif = Gif_Open(10, 10, false, 0);
  std::vector<uint32_t> pixels(100, Rgb(0, 255, 0));
  // The call returns 0 and also raises the error, so the result alone does not reveal it. The
  // frame is in the file all the same, as the decoded count shows.
  EXPECT_EQ(Gif_AddFrame(gif, pixels.data(), 10, 10, 0, 0, 1, 10), 0);
  EXPECT_EQ(errors.Take(), "Gif too small");
  Decoded d(Saved(gif));
  ASSERT_TRUE(d.slurped);
  EXPECT_EQ(d.gif->ImageCount, 1);
}

TEST_F(GifRecorderTest, SaveIntoADeletedBufferFailsAndFreesTheSlot) {
  test::ErrorCapture errors;
  const int32_t gif = Gif_Open(8, 8, false, 0);
  // The recording keeps its buffer index as an integer in giflib's user pointer. It must be read
  // now, because a save releases the slot.
  const int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(Gif_Get(gif)->UserData));
  ASSERT_TRUE(buffer_delete(index));
  EXPECT_EQ(Gif_SaveBuffer(gif), -1);
  EXPECT_EQ(errors.Take(), "Illegal Buffer Index " + std::to_string(index));
  EXPECT_FALSE(Gif_IsValid(gif));
  // The slot is released even though the save failed, so the next recording gets the same number.
  EXPECT_EQ(Gif_Open(8, 8, false, 0), gif);
}

// The script deletes the recording's buffer and makes its own, which takes
// the index: neither save writes into it or deletes it.
TEST_F(GifRecorderTest, ABufferMadeAtTheIndexOfADeletedRecordingBufferIsLeftAlone) {
  const struct {
    const char* name;
    // Lambdas without captures convert to plain function pointers, which lets both ways of saving
    // run through the same steps.
    int32_t (*save)(int32_t gif);
  } cases[] = {
      {"gif_save_buffer", [](int32_t gif) { return Gif_SaveBuffer(gif); }},
      {"gif_save", [](int32_t gif) { return Gif_Save(gif, "replaced.gif"); }},
  };
  for (const auto& c : cases) {
    test::ErrorCapture errors;
    const int32_t gif = Gif_Open(8, 8, false, 0);
    const std::vector<uint32_t> pixels(64, Rgb(255, 0, 0));
    ASSERT_EQ(Gif_AddFrame(gif, pixels.data(), 8, 8, 0, 0, 1, 0), 0);
    const int32_t index = static_cast<int32_t>(reinterpret_cast<intptr_t>(Gif_Get(gif)->UserData));
    ASSERT_TRUE(buffer_delete(index));
    // The new buffer must land on the old index, otherwise the checks below would prove nothing;
    // hence ASSERT.
    ASSERT_EQ(Buffer_Create(4, BUFFER_GROW, 1), index) << c.name;
    const uint8_t mine = 7;
    ASSERT_EQ(Buffer_WriteBytesByIndex(index, &mine, 1), BUFFER_OK);
    EXPECT_EQ(c.save(gif), -1) << c.name;
    EXPECT_EQ(errors.Take(), "Illegal Buffer Index " + std::to_string(index)) << c.name;
    // Still exactly the one byte written above: the save neither appended the GIF nor replaced the
    // contents.
    EXPECT_EQ(BufferBytes(index), std::vector<uint8_t>{mine}) << c.name;
    EXPECT_FALSE(Gif_IsValid(gif)) << c.name;
    // The buffer belongs to the test and the failed save leaves it alive, so it is deleted here.
    buffer_delete(index);
  }
}

TEST_F(GifRecorderTest, AFrameIsRefusedForAnInvalidGif) {
  const uint32_t pixel = Rgb(1, 2, 3);
  // The table starts empty, so even slot 0 is invalid; the pixel and size are fine, leaving the
  // slot as the only reason to refuse.
  EXPECT_EQ(Gif_AddFrame(0, &pixel, 1, 1, 0, 0, 1, 0), -1);
  EXPECT_EQ(Gif_AddSurface(-1, 1, 1, 0, 0, 0), -1);
}

}  // namespace

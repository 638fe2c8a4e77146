// Buffers exchanging pixels and depth with surfaces and vertices with
// vertex buffers, against the device stand-in.
#include "Files/Buffer/Buffer_Surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "support/AsyncEventFixture.h"
#include "support/GpuServicesStandIn.h"

namespace {

class BufferSurfaceTest : public asynctest::AsyncEventTest {
 protected:
  static RValue Surf(int32_t id) { return test::Ref(RefKind::Surface, id); }
  static RValue Vb(int32_t id) { return test::Ref(RefKind::VertexBuffer, id); }
  // A 4 x 2 rgba8 surface whose byte i is i.
  test::GpuServicesStandIn::Surface& Counting(int32_t id) {
    // Format 6 takes four bytes a pixel, so 4 x 2 pixels give 32 bytes holding 0 to 31.
    auto& s = gpu.AddSurface(id, 4, 2, 6);
    for (size_t i = 0; i < s.pixels.size(); ++i) s.pixels[i] = static_cast<uint8_t>(i);
    return s;
  }
  // Nothing checks the range, so a test has to confirm the buffer's size before asking for bytes
  // near its end.
  static std::string Bytes(int32_t index, int32_t from, int32_t n) {
    return std::string(reinterpret_cast<char*>(Buf(index)->data) + from, static_cast<size_t>(n));
  }
  // Builds the expected bytes: Counted(48, 192) holds the values 48 to 239. Values stay distinct
  // only below 256, which the callers keep to.
  static std::string Counted(int from, int n) {
    std::string s;
    for (int i = from; i < from + n; ++i) s += static_cast<char>(i);
    return s;
  }
  test::GpuServicesStandIn gpu;
};

TEST_F(BufferSurfaceTest, GetSurfaceAppendsRowsThatFit) {
  Counting(7);
  const int32_t grow = NewBuffer(0, BUFFER_GROW);
  call.Call("buffer_get_surface", {B(grow), Surf(7), N(0)});
  EXPECT_EQ(Buf(grow)->size, 32);
  EXPECT_EQ(Buf(grow)->position, 32);
  EXPECT_EQ(Bytes(grow, 0, 32), Counted(0, 32));

  // A row is 4 x 4 = 16 bytes. Twenty bytes hold one whole row, and the four left over must stay
  // zero because a row is never written in part.
  const int32_t fixed = NewBuffer(20, BUFFER_FIXED);
  call.Call("buffer_get_surface", {B(fixed), Surf(7), N(0)});
  EXPECT_EQ(Buf(fixed)->position, 16);
  EXPECT_EQ(Bytes(fixed, 0, 16), Counted(0, 16));
  EXPECT_EQ(Bytes(fixed, 16, 4), std::string(4, '\0'));

  // Surface 8 was never added, so the lookup fails and the error names the id.
  call.Call("buffer_get_surface", {B(fixed), Surf(8), N(0)});
  EXPECT_EQ(call.TakeErrors(), "surface does not exist 8");
}

TEST_F(BufferSurfaceTest, BytesPerPixelFollowTheFormat) {
  struct Case {
    // Pairs of format number and bytes per pixel. The unknown format 99 falls back to one byte
    // instead of failing.
    int32_t format, bytes;
  } cases[] = {{6, 4}, {8, 4}, {10, 4}, {9, 2}, {11, 2}, {13, 2}, {14, 8}, {15, 16}, {12, 1}, {99, 1}};
  for (const Case& c : cases) EXPECT_EQ(Buffer_SurfaceBytesPerPixel(c.format), c.bytes) << c.format;
  // Three by two pixels at 16 bytes each make the 96 bytes expected below.
  gpu.AddSurface(3, 3, 2, 15);
  const int32_t grow = NewBuffer(0, BUFFER_GROW);
  call.Call("buffer_get_surface", {B(grow), Surf(3), N(0)});
  EXPECT_EQ(Buf(grow)->size, 96);
}

TEST_F(BufferSurfaceTest, SetSurfaceNeedsEveryRowFromANonNegativeOffset) {
  auto& s = gpu.AddSurface(5, 4, 2, 6);
  // The upload needs offset 8 plus 32 bytes of pixels, 40 in all, so 39 is one byte short and
  // nothing is uploaded.
  const int32_t short39 = NewBuffer(39, BUFFER_FIXED);
  call.Call("buffer_set_surface", {B(short39), Surf(5), N(8)});
  EXPECT_EQ(gpu.uploads, 0);
  const int32_t b = NewBuffer(40, BUFFER_FIXED);
  for (int i = 0; i < 40; ++i) Buf(b)->data[i] = static_cast<uint8_t>(i);
  // A negative offset would read before the buffer; it is refused however big the buffer.
  call.Call("buffer_set_surface", {B(b), Surf(5), N(-8)});
  EXPECT_EQ(gpu.uploads, 0);
  // The flag is still set after the two refusals. The successful upload below is what clears it.
  EXPECT_TRUE(s.changedByDrawing);
  call.Call("buffer_set_surface", {B(b), Surf(5), N(8)});
  EXPECT_EQ(gpu.uploads, 1);
  // The upload starts at offset 8, so the surface holds the values 8 to 39.
  EXPECT_EQ(std::string(s.pixels.begin(), s.pixels.end()), Counted(8, 32));
  EXPECT_FALSE(s.changedByDrawing);

  // A texture smaller than its surface takes its rows one by one.
  auto& small = gpu.AddSurface(6, 4, 2, 6);
  // The texture shrinks to 2 x 1 pixels, 8 bytes, while the surface still reports 4 x 2. Copying
  // all 32 bytes would overrun the pixel store; the eight bytes that fit come from the start of
  // the buffer.
  small.info.textureWidth = 2;
  small.info.textureHeight = 1;
  small.pixels.assign(8, 0);
  call.Call("buffer_set_surface", {B(b), Surf(6), N(0)});
  EXPECT_EQ(gpu.uploads, 2);
  EXPECT_EQ(std::string(small.pixels.begin(), small.pixels.end()), Counted(0, 8));
}

TEST_F(BufferSurfaceTest, DepthTravelsAsFloatsClampedToZeroToOne) {
  auto& s = gpu.AddSurface(2, 2, 2, 12);
  // The depth is in the low 24 bits and the top byte is ignored: 0xAB000000 reads as 0, and
  // 0x01FFFFFF reads as 0xFFFFFF, which is 1.0. Dividing by 16777215, the largest 24-bit value,
  // gives the float.
  s.depth = {0xAB000000u, 16777215u, 8388608u, 0x01FFFFFFu};
  const int32_t out = NewBuffer(0, BUFFER_GROW);
  call.Call("buffer_get_surface_depth", {B(out), Surf(2), N(0)});
  ASSERT_EQ(Buf(out)->size, 16);
  float f[4];
  memcpy(f, Buf(out)->data, 16);
  EXPECT_EQ(f[0], 0.0f);
  EXPECT_EQ(f[1], 1.0f);
  EXPECT_FLOAT_EQ(f[2], 8388608.0f / 16777215.0f);
  EXPECT_EQ(f[3], 1.0f);

  // One value below the range, one above, one inside and one that is not a number. They store as
  // 0, 16777215, 8388607 (8388607.5 truncated) and 0, so NaN never reaches the integer conversion
  // unclamped.
  const float in[4] = {-0.5f, 2.0f, 0.5f, std::numeric_limits<float>::quiet_NaN()};
  const int32_t b = NewBuffer(16, BUFFER_FIXED);
  memcpy(Buf(b)->data, in, 16);
  call.Call("buffer_set_surface_depth", {B(b), Surf(2), N(0)});
  EXPECT_EQ(s.depth[0], 0u);
  EXPECT_EQ(s.depth[1], 16777215u);
  EXPECT_EQ(s.depth[2], static_cast<uint32_t>(0.5f * 16777215.0f));
  EXPECT_EQ(s.depth[3], 0u);

  // Sevens mark the old depth, so any write by the three calls below would show. The first has a
  // negative offset, the second needs 4 + 16 = 20 bytes from a buffer of 16, and the third runs at
  // a lowered feature level.
  s.depth.assign(4, 7);
  call.Call("buffer_set_surface_depth", {B(b), Surf(2), N(-4)});
  call.Call("buffer_set_surface_depth", {B(b), Surf(2), N(4)});
  gpu.featureLevel = 0xA000;
  call.Call("buffer_set_surface_depth", {B(b), Surf(2), N(0)});
  EXPECT_EQ(s.depth, std::vector<uint32_t>(4, 7));

  // The lowered feature level is still set here, now together with four samples per pixel. The
  // call must leave the grow buffer empty.
  s.info.samples = 4;
  const int32_t none = NewBuffer(0, BUFFER_GROW);
  call.Call("buffer_get_surface_depth", {B(none), Surf(2), N(0)});
  EXPECT_EQ(Buf(none)->size, 0);
}

TEST_F(BufferSurfaceTest, VertexBuffersCopyIntoNewAndExistingBuffers) {
  test::GpuServicesStandIn::Vertices v;
  v.count = 10;
  v.format = 1;
  // Ten vertices of 24 bytes each, so vertex n starts at byte 24 * n and holds that value.
  for (int i = 0; i < 240; ++i) v.bytes.push_back(static_cast<uint8_t>(i));
  gpu.vertexBuffers[0] = v;
  gpu.vertexSizes[1] = 24;

  const int32_t whole = IndexOf(call.Call("buffer_create_from_vertex_buffer", {Vb(0), N(BUFFER_FIXED), N(1)}));
  ASSERT_NE(Buf(whole), nullptr);
  EXPECT_EQ(Buf(whole)->size, 240);
  const int32_t part =
      IndexOf(call.Call("buffer_create_from_vertex_buffer_ext", {Vb(0), N(BUFFER_GROW), N(4), N(2), N(100)}));
  ASSERT_NE(Buf(part), nullptr);
  // The count of 100 is cut to what exists after start vertex 2: 10 - 2 = 8 vertices, 8 * 24 = 192
  // bytes, read from byte 48.
  EXPECT_EQ(Buf(part)->size, 192);
  EXPECT_EQ(Bytes(part, 0, 192), Counted(48, 192));

  const int32_t into = NewBuffer(0, BUFFER_GROW);
  // From vertex 9 only one of the five requested exists. Its 24 bytes start at source byte 216 and
  // land at destination offset 4, so the grow buffer ends at 28.
  call.Call("buffer_copy_from_vertex_buffer", {Vb(0), N(9), N(5), B(into), N(4)});
  EXPECT_EQ(Buf(into)->size, 28);
  EXPECT_EQ(Bytes(into, 4, 24), Counted(216, 24));
  EXPECT_EQ(call.TakeErrors(), "");

  const int32_t bad = IndexOf(call.Call("buffer_create_from_vertex_buffer", {Vb(0), N(9), N(1)}));
  EXPECT_EQ(Buf(bad), nullptr);
  // The failed call does not return -1, so a caller has to look the index up to learn that no
  // buffer exists.
  EXPECT_NE(bad, -1);
  EXPECT_EQ(call.TakeErrors(),
            "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer|"
            "buffer_create_from_vertex_buffer: Error occurred created buffer");
}

TEST_F(BufferSurfaceTest, VertexBufferRefusals) {
  test::GpuServicesStandIn::Vertices frozen;
  frozen.count = 2;
  frozen.format = 1;
  frozen.frozen = true;
  frozen.bytes.assign(48, 0);
  test::GpuServicesStandIn::Vertices empty;
  test::GpuServicesStandIn::Vertices unknown;
  // Format 5 gets no size entry, so the vertices exist but their byte size cannot be worked out.
  unknown.count = 2;
  unknown.format = 5;
  unknown.bytes.assign(16, 0);
  test::GpuServicesStandIn::Vertices good;
  good.count = 2;
  good.format = 1;
  good.bytes.assign(48, 0);
  gpu.vertexBuffers = {{1, frozen}, {2, empty}, {3, unknown}, {4, good}};
  gpu.vertexSizes[1] = 24;
  const int32_t dest = NewBuffer(4, BUFFER_FIXED);
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::string error;
  };
  // Each row breaks one rule and expects one exact message. A start vertex of 2 in a buffer of two
  // is the first value out of range, since valid starts are 0 and 1.
  const Case cases[] = {
      {"buffer_create_from_vertex_buffer",
       {Vb(9), N(0), N(1)},
       "buffer_create_from_vertex_buffer: Specified vertex buffer doesn't exist."},
      {"buffer_create_from_vertex_buffer_ext",
       {Vb(1), N(0), N(1), N(0), N(1)},
       "buffer_create_from_vertex_buffer_ext: Can't create buffer from frozen vertex buffer."},
      {"buffer_create_from_vertex_buffer",
       {Vb(2), N(0), N(1)},
       "buffer_create_from_vertex_buffer: Can't create buffer from empty vertex buffer."},
      {"buffer_create_from_vertex_buffer",
       {Vb(4), N(0), N(2000)},
       "buffer_create_from_vertex_buffer: Illegal alignment size"},
      {"buffer_create_from_vertex_buffer_ext",
       {Vb(4), N(0), N(1), N(0), N(0)},
       "buffer_create_from_vertex_buffer_ext: Specified number of verts invalid."},
      {"buffer_create_from_vertex_buffer_ext",
       {Vb(4), N(0), N(1), N(2), N(1)},
       "buffer_create_from_vertex_buffer_ext: Specified start vertex out of range."},
      {"buffer_create_from_vertex_buffer_ext",
       {Vb(3), N(0), N(1), N(0), N(1)},
       "buffer_create_from_vertex_buffer_ext: vertex format is invalid."},
      {"buffer_copy_from_vertex_buffer",
       {Vb(9), N(0), N(1), B(dest), N(0)},
       "buffer_copy_from_vertex_buffer: Illegal Vertex Buffer Index"},
      {"buffer_copy_from_vertex_buffer",
       {Vb(1), N(0), N(1), B(dest), N(0)},
       "buffer_copy_from_vertex_buffer: Can't copy from frozen vertex buffer."},
      {"buffer_copy_from_vertex_buffer",
       {Vb(2), N(0), N(1), B(dest), N(0)},
       "buffer_copy_from_vertex_buffer: Can't copy from empty vertex buffer."},
      {"buffer_copy_from_vertex_buffer",
       {Vb(4), N(-1), N(1), B(dest), N(0)},
       "buffer_copy_from_vertex_buffer: Specified start vertex out of range."},
      {"buffer_copy_from_vertex_buffer",
       {Vb(4), N(0), N(1), B(20), N(0)},
       "buffer_copy_from_vertex_buffer: Illegal Destination Buffer Index"},
  };
  for (const Case& c : cases) {
    const std::vector<RValue>& a = c.args;
    // The arguments are passed as a brace list, which cannot be built from a vector, so they are
    // spelled out. Rows must therefore have three or five arguments; fewer than five in the second
    // form would read past the vector.
    RValue r =
        a.size() == 3 ? call.Call(c.name, {a[0], a[1], a[2]}) : call.Call(c.name, {a[0], a[1], a[2], a[3], a[4]});
    FreeRValue(&r);
    // The comparison is with the whole collected text, so an extra message fails the row too.
    EXPECT_EQ(call.TakeErrors(), c.error);
  }
}

}  // namespace

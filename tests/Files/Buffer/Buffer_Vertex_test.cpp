// Vertex buffers through their builtins on the recording device: the table,
// the checked and fast writers, submits and their limits, freezing, the
// fills from binary buffers and other vertex buffers, and the release swap.
#include "Files/Buffer/Buffer_Vertex.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Buffer/Buffer_GpuServices.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"

namespace {

using test::Real;

// Drives vertex buffers through the registered builtins and checks the stored bytes, the recorded
// draws and the error or console text. A format is built first, then a buffer is created, begun
// with that format, written element by element and ended; after that it can be submitted, frozen
// or copied. The slot number in the returned reference ties these calls together, and
// VertexBuffer_Get gives direct sight of the stored state. Builtin handlers, buffer tables and the
// release mode are shared by all tests, so the fixture resets them around each one.
RValue VB(int32_t slot) { return test::Ref(RefKind::VertexBuffer, slot); }
RValue Fmt(int32_t id) { return test::Ref(RefKind::VertexFormat, id); }

class VertexBufferTest : public test::GraphicsFixture {
 protected:
  // The device is opened and a frame begun before anything can be drawn. The registry is emptied
  // before the builtins are registered, so handlers from an earlier test cannot remain. Draws and
  // console text are cleared last, so that a test sees only its own output.
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    Function_ResetRegistry();
    Buffer_FreeAll();
    Buffer_InitFunctions();
    VertexFormat_RegisterFunctions();
    VertexBuffer_RegisterFunctions();
    gpu.draws.clear();
    console.Clear();
  }
  // Release mode changes handlers in the builtin table, so it is restored while the builtins are
  // still registered. Without this, a test that stopped early would leave the fast writers on for
  // the next one. The base fixture is torn down last.
  void TearDown() override {
    VertexBuffer_SetReleaseMode(true);
    Buffer_SetGpuServices(nullptr);
    Buffer_FreeAll();
    Function_ResetRegistry();
    GraphicsFixture::TearDown();
  }
  // The order of the names is the order of the elements in a vertex, and so decides the byte
  // offsets the tests read.
  int32_t Format(std::initializer_list<const char*> adds) {
    Do("vertex_format_begin", {});
    for (const char* add : adds) Do(add, {});
    RValue r = call.Call("vertex_format_end", {});
    return RefIndexOf(&r);
  }
  // With no arguments the default size is used; with one, the sized builtin. A wrong result type
  // is reported but does not stop the test.
  int32_t Create(std::initializer_list<RValue> args = {}) {
    RValue r = call.Call(args.size() == 0 ? "vertex_create_buffer" : "vertex_create_buffer_ext", args);
    EXPECT_EQ(RefTypeOf(&r), RefKind::VertexBuffer);
    return RefIndexOf(&r);
  }
  // A closed buffer of n vertices of position, colour (x = i, colour = i).
  int32_t Filled(int32_t format, int32_t n) {
    const int32_t vb = Create();
    Do("vertex_begin", {VB(vb), Fmt(format)});
    // Each vertex is 12 bytes: two position floats, then a four-byte colour. Both must be written
    // before the vertex is complete.
    for (int32_t i = 0; i < n; ++i) {
      Do("vertex_position", {VB(vb), Real(i), Real(0)});
      Do("vertex_argb", {VB(vb), Real(i)});
    }
    Do("vertex_end", {VB(vb)});
    return vb;
  }
  // Submitted vertices can wait in the batch, so it is flushed before counting. The sum covers
  // every draw recorded since the last clear, so tests clear the list between submits.
  uint32_t DrawnVertices() {
    Graphics::FlushBatch();
    uint32_t n = 0;
    for (const auto& d : gpu.draws) n += d.count;
    return n;
  }
  // Byte i holds i, and the used size is set apart from the real size so tests can tell which of
  // the two limits a fill.
  int32_t Binary(int32_t size, int32_t used, int32_t type = BUFFER_FIXED) {
    const int32_t index = Buffer_Create(size, type, 1);
    IBuffer* b = Buffer_GetByIndex(index);
    for (int32_t i = 0; i < size; ++i) b->data[i] = static_cast<uint8_t>(i);
    b->usedSize = used;
    return index;
  }
  // A call whose result is not looked at.
  void Do(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    FreeRValue(&r);
  }
  test::BuiltinCaller call;
};

TEST_F(VertexBufferTest, TableGrowsFrom32To64AndReusesTheLowestSlot) {
  // Slots 0 to 31 fill the first table, and the 33rd buffer, slot 32, makes it double.
  for (int i = 0; i < 33; ++i) EXPECT_EQ(Create(), i);
  EXPECT_EQ(g_VertexBufferCount, 64);
  // Slot 3 lies below the free slots from 33 up, so the next creation must pick it.
  Do("vertex_delete_buffer", {VB(3)});
  EXPECT_EQ(Create(), 3);
  // A request for 10 bytes is raised to 256, while a buffer made without a size has 32768.
  const int32_t small = Create({Real(10)});
  EXPECT_EQ(call.Number("vertex_get_buffer_size", {VB(small)}), 256.0);
  EXPECT_EQ(call.Number("vertex_get_buffer_size", {VB(0)}), 32768.0);
  EXPECT_EQ(call.Number("vertex_delete_buffer", {VB(200)}), -1.0);
  EXPECT_EQ(call.Number("vertex_get_buffer_size", {VB(200)}), -1.0);
  EXPECT_EQ(call.TakeErrors(),
            "vertex_delete_buffer: Invalid vertex buffer specified|Vertex Buffer index is out of range");
}

TEST_F(VertexBufferTest, CheckedWritersFindTheirElementAndWarnWhenOutOfOrder) {
  const int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  const int32_t vb = Create();
  Do("vertex_begin", {VB(vb), Fmt(f)});
  // The texture coordinate comes third in the format, so the checked writer has to place it at
  // byte 12 while position and colour are still missing.
  Do("vertex_texcoord", {VB(vb), Real(0.25), Real(0.5)});
  EXPECT_EQ(call.Number("vertex_position", {VB(vb), Real(3), Real(4)}), 0.0);
  Do("vertex_colour", {VB(vb), Real(0x123456), Real(1)});
  const std::string out = console.All();
  const std::string warning =
      "warning - vertex_texcoord - vertex buffer is being filled out of order, should be filled in same order as "
      "format declaration\n";
  // The first and last matches lie exactly one message length apart, which proves two adjacent
  // copies and no third.
  EXPECT_EQ(out.find(warning), out.rfind(warning) - warning.size()) << out << " two warnings, one after the other";
  EXPECT_EQ(out.find("vertex_position - vertex"), std::string::npos);
  const VertexBuffer* r = VertexBuffer_Get(vb);
  EXPECT_EQ(r->vertexCount, 1);
  // Position 8, colour 4 and texture coordinate 8 bytes make 20, reached only once all three
  // elements are written.
  EXPECT_EQ(r->writePosition, 20u);
  float p[2], t[2];
  uint32_t c;
  memcpy(p, r->data, 8);
  memcpy(&c, r->data + 8, 4);
  // The elements are read at their declared offsets 0, 8 and 12, although the texture coordinate
  // was written first.
  memcpy(t, r->data + 12, 8);
  EXPECT_EQ(p[0], 3.0f);
  EXPECT_EQ(c, 0xFF123456u);
  EXPECT_EQ(t[1], 0.5f);
  // A second position before the colour of the next vertex.
  Do("vertex_position", {VB(vb), Real(1), Real(1)});
  // The second vertex already has its position, so this call is refused. The next one asks for an
  // element the format lacks, and the end is refused because the vertex is incomplete. The three
  // errors below appear in that order.
  Do("vertex_position", {VB(vb), Real(1), Real(1)});
  Do("vertex_float3", {VB(vb), Real(1), Real(1), Real(1)});
  Do("vertex_end", {VB(vb)});
  EXPECT_EQ(call.TakeErrors(),
            "VERTEX BUILDER: element already written, must write the whole vertex first\n\n|"
            "VERTEX BUILDER: Vertex format does not contain selected type.\n\n|"
            "Must finish writing vertex before end.");
  EXPECT_EQ(r->buildingFormatId, f) << "still open";
}

TEST_F(VertexBufferTest, FastWritersWriteInCallOrderAndNeverLeaveTheStorage) {
  const int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  const int32_t vb = Create({Real(1)});
  // Switches the builtins to the fast writers, which do not look up the element's place in the
  // format.
  VertexBuffer_SetReleaseMode(false);
  Do("vertex_begin", {VB(vb), Fmt(f)});
  Do("vertex_texcoord", {VB(vb), Real(0.25), Real(0.5)});
  Do("vertex_position", {VB(vb), Real(3), Real(4)});
  float first[2];
  memcpy(first, VertexBuffer_Get(vb)->data, 8);
  EXPECT_EQ(first[0], 0.25f) << "the texture coordinate lands at the position's place";
  // Far more than the 256 bytes, with an element larger than the format's.
  for (int i = 0; i < 2000; ++i) Do("vertex_float4", {VB(vb), Real(1), Real(2), Real(3), Real(4)});
  const VertexBuffer* r = VertexBuffer_Get(vb);
  // The loop offers 2000 * 16 = 32000 bytes. Whatever the writer does when the space runs out, the
  // write position must not pass the capacity.
  EXPECT_LE(r->writePosition, r->capacity);
  // Writes to a closed, frozen or missing buffer do nothing.
  Do("vertex_end", {VB(vb)});
  // Taken after the end call, so that the two writes below, one to the closed buffer and one to a
  // slot never created, can be seen to move nothing.
  const uint32_t at = r->writePosition;
  Do("vertex_position", {VB(vb), Real(1), Real(1)});
  Do("vertex_position", {VB(77), Real(1), Real(1)});
  EXPECT_EQ(r->writePosition, at);
  VertexBuffer_SetReleaseMode(true);
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(VertexBufferTest, ColourAlphaIsTruncatedAndClamped) {
  // Alpha is scaled by 255 and cut, not rounded: 0.999 gives 254.745 and so 254, and 0.5 gives
  // 127. The 0xAB already in the top byte of the colour is replaced.
  const struct {
    float alpha;
    uint32_t top;
  } cases[] = {{1.5f, 255}, {-0.2f, 0}, {0.999f, 254}, {0.5f, 127}, {1.0f, 255}};
  for (const auto& c : cases)
    EXPECT_EQ(VertexBuffer_ColourWord(0xAB123456, c.alpha), (c.top << 24) | 0x123456) << c.alpha;
}

TEST_F(VertexBufferTest, SubmitDrawsTheRangeThatExists) {
  const int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const int32_t vb = Filled(f, 50);
  Do("vertex_submit_ext", {VB(vb), Real(kPrimPointList), Real(-1), Real(10), Real(100)});
  // Of the 100 vertices asked for from vertex 10, only 50 - 10 = 40 exist.
  ASSERT_EQ(DrawnVertices(), 40u);
  // The colour follows the 8 position bytes, and Filled stored the vertex number there, so it
  // tells which vertex was drawn first.
  uint32_t colour;
  memcpy(&colour, gpu.draws.back().vertices.data() + 8, 4);
  EXPECT_EQ(colour, 10u) << "the first vertex drawn is vertex 10";
  gpu.draws.clear();
  // A start past the last vertex draws nothing and raises no error, unlike the negative offset
  // below.
  Do("vertex_submit_ext", {VB(vb), Real(kPrimPointList), Real(-1), Real(60), Real(100)});
  EXPECT_EQ(DrawnVertices(), 0u);
  Do("vertex_submit_ext", {VB(vb), Real(kPrimPointList), Real(-1), Real(-1), Real(1)});
  // Seven is not an accepted primitive type, and 12345 on the next line is not a valid texture.
  // The -1 used elsewhere means drawing without one.
  Do("vertex_submit", {VB(vb), Real(7), Real(-1)});
  Do("vertex_submit", {VB(vb), Real(kPrimPointList), Real(12345)});
  EXPECT_EQ(call.TakeErrors(),
            "vertex_submit_ext: offset cannot be a negative number!|vertex_submit: Primitive type error.|"
            "vertex_submit: trying to use a texture that does not exist");
  // Without position and colour the built-in shaders cannot draw it.
  const int32_t uv = Format({"vertex_format_add_position", "vertex_format_add_texcoord"});
  const int32_t other = Create();
  Do("vertex_begin", {VB(other), Fmt(uv)});
  Do("vertex_position", {VB(other), Real(0), Real(0)});
  Do("vertex_texcoord", {VB(other), Real(0), Real(0)});
  Do("vertex_end", {VB(other)});
  Do("vertex_submit", {VB(other), Real(kPrimPointList), Real(-1)});
  EXPECT_EQ(
      call.TakeErrors(),
      "vertex_submit: vertex format not supported by fixed function emulation (at a minimum you need position and "
      "colour)");
  // Ended twice: the data is gone until it is written again.
  Do("vertex_end", {VB(vb)});
  Do("vertex_submit", {VB(vb), Real(kPrimPointList), Real(-1)});
  EXPECT_EQ(call.TakeErrors(), "vertex_submit: Must finish with vertex_end() before submitting.");
}

TEST_F(VertexBufferTest, LargeListsAreCopiedInPiecesAndLargeStripsRefused) {
  const int32_t f = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  const int32_t vb = Create();
  // The record is fetched once and kept while its storage grows. Its data pointer is read afresh
  // at the end, since the block it points to may move.
  VertexBuffer* r = VertexBuffer_Get(vb);
  Do("vertex_begin", {VB(vb), Fmt(f)});
  for (int i = 0; i < 20000; ++i) {
    // A vertex here is 12 + 4 + 8 = 24 bytes, so 20000 of them need 480000 bytes and the default
    // 32768 must be enlarged many times over.
    Do("vertex_position_3d", {VB(vb), Real(i), Real(0), Real(0)});
    Do("vertex_argb", {VB(vb), Real(i)});
    Do("vertex_texcoord", {VB(vb), Real(0), Real(0)});
  }
  Do("vertex_end", {VB(vb)});
  ASSERT_EQ(r->vertexCount, 20000);
  // A list can be cut between triangles: the first piece, 16383 = 3 * 5461 vertices, ends on a
  // whole triangle.
  Do("vertex_submit", {VB(vb), Real(kPrimTriangleList), Real(-1)});
  ASSERT_EQ(DrawnVertices(), 20000u);
  // The pieces (16,383 then 3,617) join one draw; every vertex arrives in order.
  const std::vector<uint8_t>& drawn = gpu.draws.back().vertices;
  ASSERT_EQ(drawn.size(), 20000u * 24u);
  EXPECT_EQ(memcmp(drawn.data(), r->data, drawn.size()), 0);
  gpu.draws.clear();
  // Strip triangles share vertices, so cutting the data at an arbitrary point would lose
  // triangles. The submit draws nothing and reports to the console, not as an error.
  Do("vertex_submit", {VB(vb), Real(kPrimTriangleStrip), Real(-1)});
  EXPECT_EQ(DrawnVertices(), 0u);
  EXPECT_NE(console.All().find("vertex_submit()::size exceeds maximum allowable size\n"), std::string::npos);
}

TEST_F(VertexBufferTest, FrozenBuffersDrawFromTheirDeviceCopyButNotAsFans) {
  const int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const int32_t vb = Filled(f, 6);
  const int32_t open = Create();
  Do("vertex_begin", {VB(open), Fmt(f)});
  // A buffer still being built cannot be frozen, nor can one be frozen twice. Both return -1, and
  // success returns 0.
  EXPECT_EQ(call.Number("vertex_freeze", {VB(open)}), -1.0);
  EXPECT_EQ(call.Number("vertex_freeze", {VB(vb)}), 0.0);
  EXPECT_EQ(call.Number("vertex_freeze", {VB(vb)}), -1.0);
  EXPECT_EQ(call.TakeErrors(),
            "vertex_freeze: must end the vertex builder first|vertex_freeze: Illegal vertex buffer specified.");
  const VertexBuffer* r = VertexBuffer_Get(vb);
  // Freezing drops the stored bytes, so code that reads the data pointer has to allow for null.
  EXPECT_EQ(r->data, nullptr);
  EXPECT_EQ(call.Number("vertex_get_buffer_size", {VB(vb)}), 32768.0) << "the last capacity";
  Do("vertex_submit", {VB(vb), Real(kPrimTriangleList), Real(-1)});
  // The draw is recorded without a flush in this test, because the frozen copy does not wait in
  // the batch.
  ASSERT_EQ(gpu.draws.size(), 1u);
  EXPECT_EQ(gpu.draws[0].count, 6u);
  // A frozen fan cannot be rewritten as a list because its bytes are gone, so the type is refused.
  Do("vertex_submit", {VB(vb), Real(kPrimTriangleFan), Real(-1)});
  EXPECT_EQ(call.TakeErrors(), "vertex_submit: Primitive type error.");
  // An unfrozen fan goes through the batch as a list.
  gpu.draws.clear();
  const int32_t fan = Filled(f, 5);
  Do("vertex_submit", {VB(fan), Real(kPrimTriangleFan), Real(-1)});
  // Five fan vertices make 5 - 2 = 3 triangles, which as a list are 3 * 3 = 9 vertices.
  EXPECT_EQ(DrawnVertices(), 9u);
}

TEST_F(VertexBufferTest, FillsFromBinaryBuffersKeepToTheirBytes) {
  const int32_t f = Format({"vertex_format_add_position_3d", "vertex_format_add_colour", "vertex_format_add_texcoord"});
  // The buffer has 128 bytes of which 100 are used. At 24 bytes a vertex that is four whole
  // vertices with four bytes over; the leftover bytes are copied too, so the write position is 100
  // and not 96.
  const int32_t bin = Binary(128, 100);
  RValue made = call.Call("vertex_create_buffer_from_buffer", {test::Ref(RefKind::Buffer, bin), Fmt(f)});
  const VertexBuffer* r = VertexBuffer_Get(RefIndexOf(&made));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->vertexCount, 4);
  EXPECT_EQ(r->writePosition, 100u);
  EXPECT_EQ(r->dataFormatId, f);
  // A wrap buffer is read round its end; other sources stop at theirs.
  const int32_t ring = Binary(30, 30, BUFFER_WRAP);
  made =
      call.Call("vertex_create_buffer_from_buffer_ext", {test::Ref(RefKind::Buffer, ring), Fmt(f), Real(20), Real(2)});
  r = VertexBuffer_Get(RefIndexOf(&made));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->capacity, 48u);
  // Two vertices need 48 bytes from a ring of 30, starting at 20. Byte k comes from (20 + k) % 30,
  // so byte 9 reads 29, byte 10 wraps to 0, byte 40 wraps again to 0 and byte 47 reads 7.
  EXPECT_EQ(r->data[9], 29);
  EXPECT_EQ(r->data[10], 0);
  EXPECT_EQ(r->data[40], 0);
  EXPECT_EQ(r->data[47], 7);
  made =
      call.Call("vertex_create_buffer_from_buffer_ext", {test::Ref(RefKind::Buffer, bin), Fmt(f), Real(120), Real(2)});
  r = VertexBuffer_Get(RefIndexOf(&made));
  // Only 128 - 120 = 8 bytes remain from offset 120. The limit here is the real size, since the
  // offset already lies past the 100 used bytes.
  EXPECT_EQ(r->data[7], 127);
  EXPECT_EQ(r->data[8], 0) << "the rest stays zero";
  EXPECT_EQ(r->vertexCount, 2);
  // A count whose size does not fit is refused, not wrapped round.
  made = call.Call("vertex_create_buffer_from_buffer_ext",
                   {test::Ref(RefKind::Buffer, bin), Fmt(f), Real(0), Real(2147483647)});
  // The count times 24 bytes is far beyond 32 bits. A wrapped product would give a small block
  // with a huge vertex count.
  EXPECT_EQ(RefIndexOf(&made), -1);
  EXPECT_EQ(call.TakeErrors(), "vertex_create_buffer_from_buffer_ext: could not create vertex buffer");
}

TEST_F(VertexBufferTest, UpdatesLandOnElementBoundaries) {
  const int32_t f = Format({"vertex_format_add_position"});
  const int32_t vb = Create();
  // Beginning and ending without a write gives the buffer a format and no vertices, which is
  // enough for an update.
  Do("vertex_begin", {VB(vb), Fmt(f)});
  Do("vertex_end", {VB(vb)});
  const int32_t bin = Binary(16, 16);
  Do("vertex_update_buffer_from_buffer", {VB(vb), Real(2), test::Ref(RefKind::Buffer, bin)});
  EXPECT_EQ(call.TakeErrors(),
            "vertex_update_buffer_from_buffer: destination offset must be aligned to a vertex element");
  // The step is four bytes, not the whole 8-byte vertex, so offset 4 is accepted. Four bytes
  // written there end at byte 8, which counts as one vertex.
  Do("vertex_update_buffer_from_buffer", {VB(vb), Real(4), test::Ref(RefKind::Buffer, bin), Real(0), Real(4)});
  EXPECT_EQ(call.TakeErrors(), "");
  const VertexBuffer* r = VertexBuffer_Get(vb);
  EXPECT_EQ(r->vertexCount, 1);
  EXPECT_EQ(r->data[4], 0);
  EXPECT_EQ(r->data[7], 3);
  Do("vertex_update_buffer_from_buffer", {VB(vb), Real(4), test::Ref(RefKind::Buffer, bin), Real(0), Real(2)});
  EXPECT_EQ(call.TakeErrors(),
            "vertex_update_buffer_from_buffer: destination size must be aligned to a vertex element");
  // Far past the storage: it grows to exactly the end.
  Do("vertex_update_buffer_from_buffer", {VB(vb), Real(40000), test::Ref(RefKind::Buffer, bin)});
  // 40000 + 16 = 40016 bytes, and 40016 / 8 = 5002 vertices. The gap before the new bytes counts
  // as vertices too.
  EXPECT_EQ(r->capacity, 40016u);
  EXPECT_EQ(r->vertexCount, 5002);
  // Vertex to vertex: the format must agree, and only stored vertices are read.
  const int32_t other = Format({"vertex_format_add_position_3d"});
  const int32_t to = Create();
  // This format has 12-byte vertices against the 8 bytes of the source, so the copy would put data
  // at the wrong places.
  Do("vertex_begin", {VB(to), Fmt(other)});
  Do("vertex_end", {VB(to)});
  Do("vertex_update_buffer_from_vertex", {VB(to), Real(0), VB(vb)});
  Do("vertex_update_buffer_from_vertex", {VB(vb), Real(0), VB(vb)});
  EXPECT_EQ(call.TakeErrors(),
            "vertex_update_buffer_from_vertex: source and destination vertex buffers must use the same vertex format|"
            "vertex_update_buffer_from_vertex: source and destination cannot be the same vertex buffer");
  const int32_t fresh = Create({Real(8)});
  // Offsets and counts are in vertices here, not bytes. Source vertex 5001 is the last one stored,
  // so one of the ten requested is copied, into vertex 1.
  Do("vertex_update_buffer_from_vertex", {VB(fresh), Real(1), VB(vb), Real(5001), Real(10)});
  const VertexBuffer* g = VertexBuffer_Get(fresh);
  EXPECT_EQ(g->dataFormatId, f) << "takes the source's format";
  EXPECT_EQ(g->vertexCount, 2);
  EXPECT_EQ(g->data[7], 0) << "vertex 0 untouched";
  // Source vertex 5001 starts at byte 40008, the ninth of the sixteen bytes written at 40000, so
  // it holds 8 to 15.
  EXPECT_EQ(g->data[8], 8);
  EXPECT_EQ(g->data[15], 15);
}

TEST_F(VertexBufferTest, ReleaseModeSwapsTheSwappableHandlersBothWays) {
  const char* names[] = {"vertex_position", "vertex_position_3d", "vertex_colour", "vertex_color",
                         "vertex_argb",     "vertex_texcoord",    "vertex_normal", "vertex_float1",
                         "vertex_float2",   "vertex_float3",      "vertex_float4", "vertex_ubyte4",
                         "vertex_submit",   "vertex_submit_ext",  "vertex_freeze"};
  std::vector<TRoutine> checked;
  for (const char* n : names) {
    int32_t id = -1;
    // The id indexes the builtin table next, so a name that is not found must stop the test
    // instead of reading entry -1.
    ASSERT_TRUE(Function_Find(n, &id)) << n;
    checked.push_back(g_BuiltinTable[id].handler);
  }
  VertexBuffer_SetReleaseMode(false);
  for (size_t i = 0; i < checked.size(); ++i) {
    int32_t id = -1;
    Function_Find(names[i], &id);
    // Every listed builtin needs a different handler in each mode. A new swappable builtin is
    // covered only once its name is added to the list.
    EXPECT_NE(g_BuiltinTable[id].handler, checked[i]) << names[i];
  }
  VertexBuffer_SetReleaseMode(true);
  for (size_t i = 0; i < checked.size(); ++i) {
    int32_t id = -1;
    Function_Find(names[i], &id);
    EXPECT_EQ(g_BuiltinTable[id].handler, checked[i]) << names[i];
  }
}

TEST_F(VertexBufferTest, BufferBuiltinsSeeTheStoredVertices) {
  const int32_t f = Format({"vertex_format_add_position", "vertex_format_add_colour"});
  const int32_t vb = Filled(f, 3);
  BufferVertexInfo info{};
  // Buffer code reads vertex buffers through this call. It must report the same count and format
  // that the vertex builtins stored.
  ASSERT_TRUE(VertexBuffer_BufferInfo(vb, &info));
  EXPECT_EQ(info.count, 3);
  EXPECT_EQ(info.format, f);
  EXPECT_EQ(VertexBuffer_FormatSize(f), 12);
  RValue copy = call.Call("buffer_create_from_vertex_buffer", {VB(vb), Real(BUFFER_FIXED), Real(1)});
  IBuffer* b = Buffer_GetByIndex(RefIndexOf(&copy));
  ASSERT_NE(b, nullptr);
  // Three vertices of 12 bytes give 36, so the copy takes the written vertices and not the whole
  // capacity.
  EXPECT_EQ(b->size, 36);
  EXPECT_EQ(memcmp(b->data, VertexBuffer_Get(vb)->data, 36), 0);
}

}  // namespace

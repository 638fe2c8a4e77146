// Texture values and the primitive builders that draw with them, read back
// from the results and from the draws the device gets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Layer.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureArg.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Image/Image_Decode.h"
#include "Files/Sprite/Sprite_Main.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/Values.h"

namespace {

using test::Real;

// Gives an empty vector for anything but an array, so a builtin that answers undefined fails the
// comparison instead of having its value read as an array. The items are read as plain numbers
// without a look at their kind.
std::vector<double> Numbers(const RValue& v) {
  std::vector<double> out;
  if (GetRValueKind(&v) != VALUE_ARRAY) return out;
  for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].val);
  return out;
}

// A 256 x 256 page, and sprites: 0 a bitmap of three frames on it (frame k at
// (64 + 16k, 32), 16 x 16, cropped from 20 x 20 at offsets 2, 2), 1 a vector
// sprite, 2 a free index.
class TextureBuiltins : public test::GraphicsFixture {
 protected:
  // The order matters: the builtins are registered on an emptied registry, and the page is made
  // only once the device is open and a frame has begun.
  void SetUp() override {
    GraphicsFixture::SetUp();
    Function_ResetRegistry();
    InitGraphicFunctions();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    // With a side of 256 the coordinates are exact in binary, for instance 64 / 256 = 0.25, so
    // most tests can compare them without a tolerance.
    page_ = GR_Texture_Create(256, 256, false, kTextureFormatRGBA8);
    ASSERT_GE(page_, 0);
    for (int k = 0; k < 3; ++k) {
      TexturePageEntry& e = entries_[k];
      // Clears the fields that are not set below, since the array itself has no initialiser.
      e = {};
      e.sourceX = static_cast<int16_t>(64 + 16 * k);
      e.sourceY = 32;
      e.sourceWidth = e.sourceHeight = e.targetWidth = e.targetHeight = 16;
      e.targetX = e.targetY = 2;
      e.frameWidth = e.frameHeight = 20;
      e.texturePage = static_cast<int16_t>(page_);
      // The sprite reaches its frames through this list of pointers, so a test can exchange the
      // entry of one frame without touching the others.
      entryList_[k] = &entries_[k];
    }
    auto* bitmap = new CSprite();
    bitmap->m_name = "spr";
    bitmap->m_frameCount = 3;
    // Points into the fixture and not at memory of the sprite's own, which is why TearDown has to
    // take it away again.
    bitmap->m_entries = entryList_;
    bitmap->m_entryCount = 3;
    auto* vector = new CSprite();
    vector->m_type = kSpriteVector;
    vector->m_name = "vec";
    sprites_ = {bitmap, vector, nullptr};
    // The real table is kept before it is replaced, so that TearDown can put it back for the tests
    // that follow.
    saved_ = g_SpriteTable;
    g_SpriteTable = {3, sprites_.data(), false};
    // Sends out whatever the setup left in the batch and forgets it, so the counts a test checks
    // hold its own draws alone.
    Graphics::FlushBatch();
    gpu.draws.clear();
  }
  void TearDown() override {
    // Restored before the sprites are deleted, so the global table never points at freed ones.
    g_SpriteTable = saved_;
    for (CSprite* s : sprites_) {
      // Detaches the fixture's entry list first, so that deleting the sprite cannot reach it.
      if (s != nullptr) s->m_entries = nullptr;
      delete s;
    }
    Graphics_FrameEnd(false);
    // The scale is global and one test leaves it at 8, so it goes back to 1 here.
    Image_SetTextureGlobalScale(1);
    Function_ResetRegistry();
    GraphicsFixture::TearDown();
  }
  void Call(const char* name, std::initializer_list<RValue> args) {
    RValue r = caller_.Call(name, args);
    FreeRValue(&r);
  }
  std::vector<double> Array(const char* name, std::initializer_list<RValue> args) {
    RValue r = caller_.Call(name, args);
    std::vector<double> out = Numbers(r);
    FreeRValue(&r);
    return out;
  }
  // Builds a pointer value by hand, which lets a test pass addresses that no builtin ever handed
  // out.
  static RValue Pointer(const void* p) {
    RValue v;
    v.kind = VALUE_PTR;
    v.flags = 0;
    v.ptr = const_cast<void*>(p);
    return v;
  }
  // The vertices of each draw since the last call.
  std::vector<std::vector<VertexTextured>> Draws() {
    // Draws wait in a batch until flushed, so without this the last primitives would be missing
    // from the result.
    Graphics::FlushBatch();
    std::vector<std::vector<VertexTextured>> out;
    for (const auto& d : gpu.draws) {
      std::vector<VertexTextured> v(d.count);
      // A draw whose bytes do not match the textured vertex layout is not copied; it still counts,
      // with its vertices left zeroed.
      if (d.vertices.size() == d.count * sizeof(VertexTextured)) memcpy(v.data(), d.vertices.data(), d.vertices.size());
      out.push_back(v);
    }
    gpu.draws.clear();
    return out;
  }

  int32_t page_ = -1;
  TexturePageEntry entries_[3];
  TexturePageEntry* entryList_[3];
  std::vector<CSprite*> sprites_;
  SpriteTableRecord saved_;
  test::BuiltinCaller caller_;
};

TEST_F(TextureBuiltins, SpriteFramesGiveTheirEntryAndItsPlaceOnThePage) {
  // The frame number is cut to a whole one and wrapped over three frames: 5 gives 2, -1 gives 2
  // and 2.9 gives 2.
  for (double subimg : {5.0, -1.0, 2.9}) {
    RValue t = caller_.Call("sprite_get_texture", {Real(0), Real(subimg)});
    EXPECT_EQ(GetRValueKind(&t), static_cast<uint32_t>(VALUE_PTR));
    EXPECT_EQ(t.ptr, &entries_[2]) << subimg;
  }
  // Frame 0 spans 64 to 80 by 32 to 48 on the page, so the corners are 0.25, 0.125, 0.3125 and
  // 0.1875. Then come the crop offsets 2, 2 and the kept share of the frame, 16 / 20 = 0.8, for
  // each axis.
  EXPECT_EQ(Array("sprite_get_uvs", {Real(0), Real(0)}),
            (std::vector<double>{0.25, 0.125, 0.3125, 0.1875, 2, 2, 0.8, 0.8}));
  EXPECT_EQ(Array("texture_get_uvs", {Pointer(&entries_[0])}),
            (std::vector<double>{0.25, 0.125, 0.3125, 0.1875, 2, 2, 0.8, 0.8}));
  const std::vector<double> plain = {0, 0, 1, 1, 0, 0, 1, 1};
  EXPECT_EQ(Array("texture_get_uvs", {Real(page_)}), plain) << "a number is an id, never an entry";
  // Same contents as entry 0 but another address: an entry is recognised by where it lies, not by
  // what it holds.
  TexturePageEntry stray = entries_[0];
  EXPECT_EQ(Array("texture_get_uvs", {Pointer(&stray)}), plain) << "an entry no asset holds";
  EXPECT_EQ(caller_.TakeErrors(), "");
}

// A texture value handed out is checked where it came from: the other
// assets are not walked (the first sprite here claims far more frames than
// it holds, so walking it would read past its frames).
TEST_F(TextureBuiltins, AHandedOutEntryIsCheckedAtItsHolderAlone) {
  std::vector<TexturePageEntry*> one(1, nullptr);
  CSprite unwalkable;
  unwalkable.m_name = "big";
  unwalkable.m_frameCount = unwalkable.m_entryCount = 1 << 20;
  unwalkable.m_entries = one.data();
  std::vector<CSprite*> table = {&unwalkable, sprites_[0]};
  // The bitmap sprite moves from slot 0 to slot 1 in this table, so its own index has to follow
  // for its entries to be found through it.
  sprites_[0]->m_index = 1;
  g_SpriteTable = {2, table.data(), false};
  for (double subimg : {0.0, 1.0}) {
    RValue t = caller_.Call("sprite_get_texture", {Real(1), Real(subimg)});
    ASSERT_EQ(t.ptr, &entries_[static_cast<int>(subimg)]);
    // Repeated so that the later calls, and not just the first after the entry was handed out, are
    // shown to leave the first sprite alone.
    for (int call = 0; call < 3; ++call)
      EXPECT_EQ(Array("texture_get_uvs", {t}), Array("sprite_get_uvs", {Real(1), Real(subimg)})) << subimg;
  }
  // The claimed frame count is far larger than the vector behind it, so the list is detached
  // before the sprite goes out of scope, and the fixture's table returns before the local one
  // dies.
  unwalkable.m_entries = nullptr;
  g_SpriteTable = {3, sprites_.data(), false};
  EXPECT_EQ(caller_.TakeErrors(), "");
}

// Tile sets: 0 on the page (entry 1), 1 with its own texture and no entry,
// 2 an empty slot.
TEST_F(TextureBuiltins, TileSetsGiveTheirEntryOrTheirOwnTexture) {
  // SetUp registers through InitGraphicFunctions alone; the layer builtins are added here before
  // the tileset calls.
  InitLayerFunctions();
  CBackground onPage, own;
  onPage.pageEntry = &entries_[1];
  own.texture = page_;
  CBackground* table[3] = {&onPage, &own, nullptr};
  const BackgroundTableRecord saved = g_Backgrounds;
  g_Backgrounds = {3, table, nullptr};
  RValue t = caller_.Call("tileset_get_texture", {Real(0)});
  EXPECT_EQ(t.ptr, &entries_[1]);
  t = caller_.Call("tileset_get_texture", {Real(1)});
  EXPECT_EQ(GetRValueKind(&t), static_cast<uint32_t>(VALUE_PTR));
  // The pointer kind also carries plain texture ids, so the kind alone does not say whether the
  // value is an address.
  EXPECT_EQ(t.v64, page_);
  EXPECT_EQ(Array("tileset_get_uvs", {Real(0)}), (std::vector<double>{0.3125, 0.125, 0.375, 0.1875, 2, 2, 0.8, 0.8}));
  EXPECT_EQ(Array("tileset_get_uvs", {Real(1)}), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));
  EXPECT_EQ(caller_.TakeErrors(), "");
  for (const char* name : {"tileset_get_texture", "tileset_get_uvs"}) {
    // An empty slot, the first index past the end and a negative one all end in the same message
    // and an undefined result.
    for (double index : {2.0, 3.0, -1.0}) {
      RValue r = caller_.Call(name, {Real(index)});
      EXPECT_EQ(GetRValueKind(&r), static_cast<uint32_t>(VALUE_UNDEFINED)) << name << " " << index;
      FreeRValue(&r);
      EXPECT_EQ(caller_.TakeErrors(), "Trying to get texture from non-existing tileset.") << name << " " << index;
    }
  }
  // The table goes back before the local backgrounds die, and both let go of the entry and the
  // page, which belong to the fixture.
  g_Backgrounds = saved;
  onPage.pageEntry = nullptr;
  own.texture = -1;
}

// A font's four texture coordinates: its entry's, else the default four,
// also when the entry's page cannot be made ready.
TEST_F(TextureBuiltins, FontsGiveFourTextureCoordinates) {
  CFont onPage, lost, own;
  onPage.pageEntry = &entries_[0];
  TexturePageEntry stray = entries_[0];
  // A good rectangle on a page number that does not exist, so the default coordinates can only
  // come from the failed page.
  stray.texturePage = 9999;
  lost.pageEntry = &stray;
  CFont* table[3] = {&onPage, &lost, &own};
  const FontTableRecord saved = g_Fonts;
  g_Fonts.count = 3;
  g_Fonts.fonts = table;
  EXPECT_EQ(Array("font_get_uvs", {Real(0), Real(0)}), (std::vector<double>{0.25, 0.125, 0.3125, 0.1875}));
  EXPECT_EQ(Array("font_get_uvs", {Real(1), Real(0)}), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(Array("font_get_uvs", {Real(2), Real(0)}), (std::vector<double>{0, 0, 1, 1}));
  EXPECT_EQ(caller_.TakeErrors(), "");
  g_Fonts = saved;
  onPage.pageEntry = lost.pageEntry = nullptr;
}

TEST_F(TextureBuiltins, TextureSizesAreOneForValuesThatNameNoTexture) {
  EXPECT_EQ(caller_.Number("texture_get_width", {Real(-1)}), 1);
  EXPECT_EQ(caller_.Number("texture_get_height", {Real(123456789)}), 1);
  // An arbitrary address must be turned down without being read, since following it could crash
  // the test.
  EXPECT_EQ(caller_.Number("texture_get_width", {Pointer(reinterpret_cast<void*>(0x12345678))}), 1);
  EXPECT_EQ(caller_.Number("texture_get_width", {Pointer(&entries_[1])}), 1) << "the page's own size";
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(TextureBuiltins, EachTextureMessageComesFromItsCall) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    const char* message;
  };
  const Case cases[] = {
      {"sprite_get_texture",
       {Real(2), Real(0)},
       "sprite_get_texture argument 1 invalid reference to (sprite) - requested 2 max is 3|"
       "Trying to get texture from non-existing sprite."},
      {"sprite_get_texture", {Real(1), Real(0)}, "sprite_get_texture: not supported for vector sprites"},
      {"sprite_get_uvs",
       {Real(5), Real(0)},
       "sprite_get_uvs argument 1 invalid reference to (sprite) - requested 5 max is 3|"
       "Trying to get texture from non-existing sprite."},
      {"sprite_get_uvs", {Real(1), Real(0)}, "sprite_get_uvs: not supported for non-bitmap sprites"},
      {"texture_global_scale",
       {Real(3)},
       "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"},
      {"texture_global_scale",
       {Real(0)},
       "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"},
      {"texture_global_scale",
       {Real(-4)},
       "texture global scale needs to be a positive power of 2 integer (i.e. 1, 2, 4, 8....)"},
      {"draw_primitive_begin_texture", {Real(4), Real(123456789)}, "Illegal texture supplied."},
      {"draw_primitive_begin_texture",
       {Real(4), Pointer(reinterpret_cast<void*>(0x12345678))},
       "Illegal texture supplied."},
      {"draw_primitive_begin_texture", {Real(4), Real(-1)}, ""},
      {"draw_primitive_begin_texture", {Real(4), Real(page_)}, ""},
  };
  for (const Case& k : cases) {
    // Call takes a fixed two arguments here, so rows with a single one, such as
    // texture_global_scale, are padded with a 0.
    std::vector<RValue> a = k.args;
    a.resize(2, Real(0));
    RValue r = caller_.Call(k.name, {a[0], a[1]});
    FreeRValue(&r);
    EXPECT_EQ(caller_.TakeErrors(), k.message) << k.name << " " << k.args[0].val;
  }
  // A valid scale after the three refused ones, 3, 0 and -4, read back to show that it is really
  // stored.
  Call("texture_global_scale", {Real(8)});
  EXPECT_EQ(Image_TextureGlobalScale(), 8);
}

TEST_F(TextureBuiltins, PrimitivesCollectAThousandAndOneVerticesAndRepeatOnAnotherEnd) {
  Call("draw_primitive_begin", {Real(1)});
  // One vertex more than the limit: x runs from 0 to 1001, the last is dropped, and so the last
  // one kept has x 1000.
  for (int i = 0; i < 1002; ++i) Call("draw_vertex", {Real(i), Real(0)});
  Call("draw_primitive_end", {});
  auto d = Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].size(), 1001u);
  EXPECT_FLOAT_EQ(d[0].back().x, 1000);
  Call("draw_primitive_end", {});
  d = Draws();
  ASSERT_EQ(d.size(), 1u) << "the state stays for another end";
  EXPECT_EQ(d[0].size(), 1001u);
  // These kinds lie just below and just above the ones that draw; their vertices are accepted but
  // the end sends nothing.
  for (double kind : {0.0, 7.0}) {
    Call("draw_primitive_begin", {Real(kind)});
    for (int i = 0; i < 3; ++i) Call("draw_vertex", {Real(i), Real(i)});
    Call("draw_primitive_end", {});
    EXPECT_TRUE(Draws().empty()) << kind;
  }
}

// Alpha becomes the top byte: 2 is held to 1 and gives FF, -1 is held to 0 and gives 00, and 0.5 *
// 255 = 127.5 is cut to 127, or 7F. The colour bits below pass unchanged.
TEST_F(TextureBuiltins, VertexAlphaIsClampedIntoItsByte) {
  Call("draw_primitive_begin", {Real(1)});
  Call("draw_vertex_colour", {Real(0), Real(0), Real(0x123456), Real(2)});
  Call("draw_vertex_color", {Real(0), Real(0), Real(0x123456), Real(-1)});
  Call("draw_vertex_texture_colour", {Real(0), Real(0), Real(0.5), Real(0.25), Real(0x123456), Real(0.5)});
  Call("draw_primitive_end", {});
  const auto d = Draws();
  ASSERT_EQ(d.size(), 1u);
  ASSERT_EQ(d[0].size(), 3u);
  EXPECT_EQ(d[0][0].colour, 0xFF123456u);
  EXPECT_EQ(d[0][1].colour, 0x00123456u);
  EXPECT_EQ(d[0][2].colour, 0x7F123456u);
  EXPECT_FLOAT_EQ(d[0][2].u, 0.5f) << "untextured coordinates pass as given";
}

TEST_F(TextureBuiltins, AnEntryMapsTextureCoordinatesIntoItsRectangle) {
  RValue t = caller_.Call("sprite_get_texture", {Real(0), Real(0)});
  Call("draw_primitive_begin_texture", {Real(5), t});
  Call("draw_vertex_texture", {Real(0), Real(0), Real(0), Real(0)});
  Call("draw_vertex_texture", {Real(8), Real(0), Real(1), Real(0)});
  // Halfway into a 16-pixel frame that starts at 64, 32 is pixel 72, 40, which gives the 72 / 256
  // and 40 / 256 expected below.
  Call("draw_vertex_texture", {Real(0), Real(8), Real(0.5), Real(0.5)});
  Call("draw_primitive_end", {});
  const auto d = Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FLOAT_EQ(d[0][0].u, 0.25f);
  EXPECT_FLOAT_EQ(d[0][1].u, 0.3125f);
  EXPECT_FLOAT_EQ(d[0][2].u, 72.0f / 256.0f) << "the centre of the frame, not of the page";
  EXPECT_FLOAT_EQ(d[0][2].v, 40.0f / 256.0f);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

TEST_F(TextureBuiltins, AnIncompleteListIsDrawnAloneSoTheNextDrawKeepsItsTriangles) {
  Call("draw_rectangle", {Real(0), Real(0), Real(4), Real(4), Real(0)});
  // Seven vertices are two triangles and one left over. In a shared batch that one would take the
  // first two vertices of the next list and shift its triangles. The x values start at 10 * n, so
  // the final check on 30 finds the last list intact.
  for (int n : {3, 7, 3}) {
    Call("draw_primitive_begin", {Real(4)});
    for (int i = 0; i < n; ++i) Call("draw_vertex", {Real(10 * n + i), Real(i)});
    Call("draw_primitive_end", {});
  }
  const auto d = Draws();
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[0].size(), 6u);
  EXPECT_EQ(d[1].size(), 3u) << "a whole list joins the batch";
  EXPECT_EQ(d[2].size(), 7u) << "all seven vertices, on their own";
  ASSERT_EQ(d[3].size(), 3u);
  EXPECT_FLOAT_EQ(d[3][0].x, 30);
}

// Two strips of four make two triangles each, four in all. Run together, eight vertices would make
// six, with two stray ones bridging the gap.
TEST_F(TextureBuiltins, TwoStripsNeverMerge) {
  for (int strip = 0; strip < 2; ++strip) {
    Call("draw_primitive_begin", {Real(5)});
    for (int i = 0; i < 4; ++i) Call("draw_vertex", {Real(i), Real(strip)});
    Call("draw_primitive_end", {});
  }
  const auto d = Draws();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].size(), 4u);
  EXPECT_EQ(d[1].size(), 4u);
}

// A vertex buffer takes its texture value as every texture argument does: the
// id form that the texture queries hand out (a frameless sprite's -1, a font's
// or tile set's own texture) is an id, never an address.
TEST_F(TextureBuiltins, VertexSubmitReadsTextureValuesAsIdsOrLiveEntries) {
  VertexFormat_RegisterFunctions();
  VertexBuffer_RegisterFunctions();
  Call("vertex_format_begin", {});
  Call("vertex_format_add_position", {});
  Call("vertex_format_add_colour", {});
  RValue format = caller_.Call("vertex_format_end", {});
  RValue vb = caller_.Call("vertex_create_buffer", {});
  // The vertices below must follow the format in order, position first and colour second.
  Call("vertex_begin", {vb, format});
  for (int i = 0; i < 3; ++i) {
    Call("vertex_position", {vb, Real(i), Real(0)});
    Call("vertex_argb", {vb, Real(-1)});
  }
  Call("vertex_end", {vb});
  auto idValue = [](int64_t id) {
    RValue v;
    Texture_SetIdResult(&v, id);
    return v;
  };
  // Submits the buffer with one texture value and returns the texture of the last draw. The flag
  // is needed because a handle alone cannot tell an untextured draw from no draw; clearing the
  // draws keeps each call to its own.
  auto drawnWith = [&](RValue texture, bool* drawn) {
    Call("vertex_submit", {vb, Real(kPrimTriangleList), texture});
    Graphics::FlushBatch();
    *drawn = !gpu.draws.empty();
    const host::gpu::Handle h = *drawn ? gpu.draws.back().texture0 : host::gpu::Handle{};
    gpu.draws.clear();
    return h;
  };
  bool drawn = false;
  const host::gpu::Handle byNumber = drawnWith(Real(page_), &drawn);
  ASSERT_TRUE(drawn);
  EXPECT_EQ(drawnWith(idValue(page_), &drawn), byNumber) << "an id value names its texture";
  EXPECT_TRUE(drawn);
  RValue entry = caller_.Call("sprite_get_texture", {Real(0), Real(0)});
  EXPECT_EQ(drawnWith(entry, &drawn), byNumber) << "a live entry draws with its page";
  EXPECT_TRUE(drawn);
  const host::gpu::Handle untextured = drawnWith(idValue(-1), &drawn);
  EXPECT_TRUE(drawn) << "-1 draws untextured";
  EXPECT_NE(untextured, byNumber);
  EXPECT_EQ(caller_.TakeErrors(), "");
  TexturePageEntry stray = entries_[0];
  // An entry no asset holds, an id that was never made and a negative id other than -1. Only -1
  // stands for no texture; these three draw nothing and report an error.
  for (const RValue& none : {Pointer(&stray), idValue(page_ + 1000), idValue(-7)}) {
    drawnWith(none, &drawn);
    EXPECT_FALSE(drawn);
    EXPECT_EQ(caller_.TakeErrors(), "vertex_submit: trying to use a texture that does not exist");
  }
  // The buffer goes before the format it was filled with, and the two calls after that empty the
  // global tables for the next test.
  Call("vertex_delete_buffer", {vb});
  Call("vertex_format_delete", {format});
  VertexBuffer_FreeAll();
  VertexFormat_FreeAllAndBuilding();
}

// The entry a textured primitive began with may be freed with its sprite
// before the vertices come: its place on the page was taken at the begin.
TEST_F(TextureBuiltins, APrimitiveKeepsItsEntrysRectangleWhenTheEntryGoes) {
  // A heap copy of entry 1 stands in for it, so that it can really be freed in the middle of the
  // primitive.
  auto* gone = new TexturePageEntry(entries_[1]);
  entryList_[1] = gone;
  RValue t = caller_.Call("sprite_get_texture", {Real(0), Real(1)});
  Call("draw_primitive_begin_texture", {Real(4), t});
  // The fixture's entry is put back before the delete, so the sprite never lists a freed one.
  entryList_[1] = &entries_[1];
  delete gone;
  // From here on the entry is gone, and the corners have to come from the stored rectangle: u 0
  // and 1 give 80 / 256 and 96 / 256, and v 1 gives 48 / 256.
  Call("draw_vertex_texture", {Real(0), Real(0), Real(0), Real(0)});
  Call("draw_vertex_texture", {Real(8), Real(0), Real(1), Real(0)});
  Call("draw_vertex_texture", {Real(0), Real(8), Real(0), Real(1)});
  Call("draw_primitive_end", {});
  const auto d = Draws();
  ASSERT_EQ(d.size(), 1u);
  EXPECT_FLOAT_EQ(d[0][0].u, 80.0f / 256.0f);
  EXPECT_FLOAT_EQ(d[0][1].u, 96.0f / 256.0f);
  EXPECT_FLOAT_EQ(d[0][2].v, 48.0f / 256.0f);
  EXPECT_EQ(caller_.TakeErrors(), "");
}

}  // namespace

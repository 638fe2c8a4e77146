// The draw pass on the recording device: what a frame asks of the device
// (clears, ports, targets, draws) in order, through the runner's own
// graphics set-up over a headless game.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Code_DebugHooks.h"
#include "Files/Code/Code_Function.h"
#include "Files/Debug/Profiler.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Game/Game_Assets.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Option/Option_Main.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Graphics.h"
#include "Files/Run/Run_Views.h"
#include "Files/Run/Run_Window.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"
#include "support/GpuRecorder.h"
#include "support/LayerTestSupport.h"
#include "support/ScratchFolder.h"
#include "support/StepHarness.h"

namespace {

constexpr int32_t kDraw = 8;

class RecordedFrame : public test::StepHarness {
 protected:
  void SetUp() override {
    StepHarness::SetUp();
    Graphics_ResetState();
    static const GraphicsClock clock = {[]() -> int64_t { return 1000000; }, [](int64_t) {}};
    Graphics_SetClock(&clock);
    savedWindow_ = g_RunnerWindow;
    savedApp_ = g_ApplicationSurface;
    savedColour_ = GameOptions.windowColour;
    g_RunnerWindow.clientWidth = 64;
    g_RunnerWindow.clientHeight = 48;
    g_ApplicationSurface = ApplicationSurfaceState{};
    GameOptions.windowColour = 0x00336699u;
    ASSERT_TRUE(Run_InitGraphics());
    ASSERT_TRUE(Graphics::HasDevice());
  }
  void TearDown() override {
    if (ApplicationSurfaceId != kNoApplicationSurface && GR_Surface_Exists(ApplicationSurfaceId))
      GR_Surface_Free(ApplicationSurfaceId, true);
    ApplicationSurfaceId = kNoApplicationSurface;
    Run_FinishGraphics();
    Graphics_ResetState();
    Graphics_SetClock(nullptr);
    g_RunnerWindow = savedWindow_;
    g_ApplicationSurface = savedApp_;
    GameOptions.windowColour = savedColour_;
    StepHarness::TearDown();
  }

 public:
  // The device's clears since the last call onto the trace: a colour clear
  // by its colour (0xBBGGRR), a depth-stencil clear by its parts.
  void TakeClears() {
    for (const test::GpuRecorder::Clear& c : gpu.clears) {
      if (c.depth || c.stencil) {
        trace.push_back(std::string("clear") + (c.depth ? " depth" : "") + (c.stencil ? " stencil" : ""));
        continue;
      }
      char colour[32];
      snprintf(colour, sizeof colour, "clear %06X colour", static_cast<uint32_t>(c.rgba[2] * 255.0f + 0.5f) << 16 |
                                                             static_cast<uint32_t>(c.rgba[1] * 255.0f + 0.5f) << 8 |
                                                             static_cast<uint32_t>(c.rgba[0] * 255.0f + 0.5f));
      trace.push_back(colour);
    }
    gpu.clears.clear();
  }
  std::vector<std::string> trace;

  // The scissor each recorded draw got, "left,top right,bottom".
  std::vector<std::string> DrawScissors() const {
    std::vector<std::string> scissors;
    for (const test::RecordedDraw& d : gpu.draws)
      scissors.push_back(std::to_string(d.scissor.left) + "," + std::to_string(d.scissor.top) + " " +
                         std::to_string(d.scissor.right) + "," + std::to_string(d.scissor.bottom));
    return scissors;
  }

  // A room with two instances (objects a and b) whose draw fills the port
  // and no clear of its own.
  CRoom* StartTwoFilling() {
    const auto fill = [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      GR_Draw_Rectangle(0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false, 0, 0, 63, 47);
    };
    CRoom* room = Start({Object("a", {{kDraw, 0}}, {Code("a", fill)}), Object("b", {{kDraw, 0}}, {Code("b", fill)})});
    if (room != nullptr) room->clearDisplayBuffer = 0;
    return room;
  }

  // A clip rectangle (left, top, right, bottom) as an element holds it.
  static float* ClipRect(float left, float top, float right, float bottom) {
    auto* rect = static_cast<float*>(MemoryManager::Alloc(sizeof(float) * 4, __FILE__, __LINE__, false));
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
    return rect;
  }

 protected:

  test::GpuRecorder gpu;
  RunnerWindowState savedWindow_;
  ApplicationSurfaceState savedApp_;
  uint32_t savedColour_ = 0;
};

// The frame's clears among its events: with a pre-draw handler the window
// is cleared (the window colour, colour, depth and stencil) just before it,
// and not again; without one the room's clear comes at once without the
// application surface, or just before the post-draw with it, while the
// room pass clears the surface's depth and stencil in its view. The surface
// then reaches the whole window in one quad.
TEST_F(RecordedFrame, ClearsComeOnceWhereTheRoomAndThePreDrawNeedThem) {
  static RecordedFrame* self;
  self = this;
  const auto mark = [](const char* name) {
    return [name](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      self->TakeClears();
      self->trace.push_back(name);
    };
  };
  CRoom* room = Start({Object("o", {{kDraw, 0}}, {Code("draw", mark("draw"))}),
                       Object("p", {{kDraw, 76}}, {Code("pre", mark("pre"))})});
  ASSERT_NE(room, nullptr);
  CInstance* pre = room->activeInstances->i_nextInRoom;
  struct Case {
    bool surface, preDraw;
    std::vector<std::string> expected;
  } cases[] = {
      {false, false, {"clear 336699 colour", "draw"}},
      {true, false, {"clear depth stencil", "draw", "clear 336699 colour", "quad 0,0 64x48"}},
      {false, true, {"clear 336699 colour", "pre", "draw"}},
      {true, true, {"clear 336699 colour", "pre", "clear depth stencil", "draw", "quad 0,0 64x48"}},
  };
  room->clearDisplayBuffer = 1;
  for (const Case& c : cases) {
    if (c.preDraw) pre->i_flags |= INSTANCE_VISIBLE;
    else pre->i_flags &= ~INSTANCE_VISIBLE;
    g_ApplicationSurface.enabled = c.surface;
    Steps(1);  // makes or frees the application surface
    gpu.clears.clear();
    gpu.draws.clear();
    trace.clear();
    Steps(1);
    TakeClears();
    for (const test::RecordedDraw& d : gpu.draws)
      trace.push_back("quad " + std::to_string(int(d.viewport.x)) + "," + std::to_string(int(d.viewport.y)) + " " +
                      std::to_string(int(d.viewport.w)) + "x" + std::to_string(int(d.viewport.h)));
    EXPECT_EQ(trace, c.expected) << c.surface << c.preDraw;
  }
}

// A frame that clears the screen only after the room has gone into the
// application surface gives the screen's last frame up before the room's
// draw events, so the surface's first draw need not copy it away first: but
// not while the screen's old pixels can still show (no surface, a room that
// keeps its display, a pre-draw that clears it first anyway), nor once code
// may read the screen: a reader handed out by name (by the function lookup,
// or by the asset lookup, which finds builtins too), a read of the screen
// made any way, or a debugger that may evaluate anything at a break.
TEST_F(RecordedFrame, TheScreenIsGivenUpOnlyWhenNothingCanReadItBeforeItsClear) {
  CRoom* room = Start({Object("o", {{kDraw, 0}}, {Code("draw", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {})}),
                       Object("p", {{kDraw, 76}}, {Code("pre", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {})})});
  ASSERT_NE(room, nullptr);
  CInstance* pre = room->activeInstances->i_nextInRoom;
  // The readers to be found, for this test only.
  Function_ResetRegistry();
  InitGraphicFunctions();
  struct Case {
    const char* what;
    bool surface, clears, preDraw;
    std::function<void()> reader;
    size_t discards;
  } cases[] = {
      {"the surface, a room that clears", true, true, false, nullptr, 1},
      {"no surface", false, true, false, nullptr, 0},
      {"a room that keeps its display", true, false, false, nullptr, 0},
      {"a pre-draw", true, true, true, nullptr, 0},
      {"draw_getpixel found", true, true, false,
       [] {
         int32_t id = -1;
         ASSERT_FALSE(Function_FoundByName("draw_getpixel"));
         ASSERT_TRUE(Function_Find("draw_getpixel", &id));
         ASSERT_TRUE(Function_FoundByName("draw_getpixel"));
       },
       0},
      {"screen_save_part looked up as an asset", true, true, false,
       [] {
         ASSERT_GE(Builtin_FindIndexByName("screen_save_part"), 0);
         ASSERT_TRUE(Function_FoundByName("screen_save_part"));
       },
       0},
      {"a read of the screen", true, true, false,
       [] {
         int32_t format = 0;
         MemoryManager::Free(Graphics::ReadScreenPixels(0, 0, 1, 1, &format));
       },
       0},
      {"a debugger", true, true, false, [] { DebuggerState.connected = true; }, 0},
  };
  for (const Case& c : cases) {
    room->clearDisplayBuffer = c.clears ? 1 : 0;
    if (c.preDraw) pre->i_flags |= INSTANCE_VISIBLE;
    else pre->i_flags &= ~INSTANCE_VISIBLE;
    g_ApplicationSurface.enabled = c.surface;
    Steps(1);  // makes or frees the application surface
    if (c.reader) c.reader();
    gpu.discards.clear();
    Steps(1);
    ASSERT_NE(g_Display.screenTexture, nullptr);
    EXPECT_EQ(gpu.discards.size(), c.discards) << c.what;
    for (const host::gpu::Handle h : gpu.discards) EXPECT_EQ(h, g_Display.screenTexture->texture) << c.what;
    Function_ForgetFound();
    g_Display.screenRead = false;
    DebuggerState.connected = false;
  }
  Function_ResetRegistry();
}

// Each visible view draws through its port scaled onto the application
// surface (two ports spanning 32 x 24 on a 64 x 48 surface: scale 2); a
// view with its own surface draws into it whole; the room without views
// draws once through the whole surface.
TEST_F(RecordedFrame, ViewsDrawThroughTheirScaledPortsOrTheirSurfaces) {
  static std::vector<std::string> scales;
  CRoom* room = Start({Object("o", {{kDraw, 0}}, {Code("draw", [](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
                                GR_Draw_Rectangle(0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, false, 0, 0, 4, 4);
                                scales.push_back(std::to_string(g_PortScaleX) + "," + std::to_string(g_PortScaleY));
                              })})});
  ASSERT_NE(room, nullptr);
  room->clearDisplayBuffer = 0;
  room->width = 128;
  room->height = 96;
  CCamera* camera = Camera_Create();
  ASSERT_NE(camera, nullptr);
  camera->SetView2D(0, 0, 32, 24, 0);
  const int32_t surface = GR_Surface_Create(20, 10, -1, kSurfaceRGBA8Unorm);
  ASSERT_GE(surface, 0);
  struct Case {
    bool views;
    int32_t secondSurface;
    std::vector<std::string> viewports;
    int32_t scaleWrites;
  } cases[] = {
      {true, -1, {"0,0 32x24", "32,24 32x24", "0,0 64x48"}, 2},
      {true, surface, {"0,0 32x24", "0,0 20x10", "0,0 64x48"}, 2},
      {false, -1, {"0,0 64x48", "0,0 64x48"}, 1},
  };
  for (const Case& c : cases) {
    room->viewsEnabled = c.views ? 1 : 0;
    for (int32_t k = 0; k < 2; ++k) {
      RoomView& v = *room->views[k];
      v.visible = 1;
      v.cameraId = camera->id;
      v.portX = v.portY = k == 0 ? 0 : 16;
      v.portY = k == 0 ? 0 : 12;
      v.portWidth = 16;
      v.portHeight = 12;
    }
    room->views[1]->surfaceId = c.secondSurface;
    Steps(1);
    gpu.draws.clear();
    scales.clear();
    Steps(1);
    std::vector<std::string> viewports;
    for (const test::RecordedDraw& d : gpu.draws)
      viewports.push_back(std::to_string(int(d.viewport.x)) + "," + std::to_string(int(d.viewport.y)) + " " +
                          std::to_string(int(d.viewport.w)) + "x" + std::to_string(int(d.viewport.h)));
    EXPECT_EQ(viewports, c.viewports) << c.views << " " << c.secondSurface;
    EXPECT_EQ(static_cast<int32_t>(scales.size()), c.scaleWrites);
    for (const std::string& scale : scales) EXPECT_EQ(scale, c.views ? "2.000000,2.000000" : "1.000000,1.000000");
    // The stack is back where it was: the view's surface was popped.
    EXPECT_EQ(g_Surfaces.stackCount, 0);
  }
  room->views[1]->surfaceId = -1;
  GR_Surface_Free(surface, true);
  Camera_Destroy(camera->id);
}

// A screen-space layer in a view draws through the view's scaled port with
// the camera moved to the origin; the camera is given back after it.
TEST_F(RecordedFrame, AScreenSpaceLayerDrawsAtTheOriginOfItsView) {
  static std::vector<std::string> seen;
  const auto record = [](const char* name) {
    return [name](RValue*, CInstance*, CInstance*, int32_t, RValue*) {
      const Graphics::Rect4 port = Graphics::CurrentViewPort();
      const CCamera* c = CameraStore.current;
      char line[160];
      snprintf(line, sizeof line, "%s port %d,%d %dx%d view %g,%g %gx%g", name, port.x, port.y, port.w, port.h,
               c != nullptr ? c->viewX : -1.0f, c != nullptr ? c->viewY : -1.0f, c != nullptr ? c->viewWidth : -1.0f,
               c != nullptr ? c->viewHeight : -1.0f);
      seen.push_back(line);
    };
  };
  CRoom* room = Start({Object("screen", {{kDraw, 0}}, {Code("screen", record("screen"))}),
                       Object("world", {{kDraw, 0}}, {Code("world", record("world"))})});
  ASSERT_NE(room, nullptr);
  room->clearDisplayBuffer = 0;
  CInstance* screen = room->activeInstances;
  CInstance* world = screen->i_nextInRoom;
  struct Placed {
    CInstance* instance;
    int32_t id, type, depth;
  } placed[] = {{screen, 60, LAYER_TYPE_UI, 100}, {world, 61, LAYER_TYPE_ROOM, -100}};
  for (const Placed& p : placed) {
    Layer_RemoveInstance(room, Layer_FindById(room, p.instance->i_layer), p.instance);
    CLayer* layer = test::LayerWithId(room, p.id, p.type, p.depth);
    Layer_AddInstance(room, layer, p.instance, 0);
  }
  CCamera* camera = Camera_Create();
  ASSERT_NE(camera, nullptr);
  camera->SetView2D(40, 30, 16, 12, 0);
  room->viewsEnabled = 1;
  RoomView& v = *room->views[0];
  v.visible = 1;
  v.cameraId = camera->id;
  v.portX = 4;
  v.portY = 2;
  v.portWidth = 8;
  v.portHeight = 6;
  // The port alone spans 8 x 6 of the 64 x 48 surface: scale 8.
  seen.clear();
  Steps(1);
  // Screen-space layers stand before the room layers in the list (drawn
  // over them); the second frame shows the camera was given back.
  EXPECT_EQ(seen, (std::vector<std::string>{"world port 32,16 64x48 view 40,30 16x12",
                                            "screen port 32,16 64x48 view 0,0 16x12"}));
  seen.clear();
  Steps(1);
  EXPECT_EQ(seen, (std::vector<std::string>{"world port 32,16 64x48 view 40,30 16x12",
                                            "screen port 32,16 64x48 view 0,0 16x12"}));
  Camera_Destroy(camera->id);
}

// An element's clip rectangle (left, top, right, bottom, inclusive) is the
// scissor its drawing gets; the next element without one draws with the
// scissor that was in force when the layer walk began.
TEST_F(RecordedFrame, AnElementsClipRectangleScissorsItsDrawing) {
  CRoom* room = StartTwoFilling();
  ASSERT_NE(room, nullptr);
  CInstance* clipped = room->activeInstances;
  CLayer* layer = Layer_FindById(room, clipped->i_layer);
  ASSERT_EQ(layer, Layer_FindById(room, clipped->i_nextInRoom->i_layer));
  CLayerElement* element = nullptr;
  for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink)
    if (e->m_type == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(e)->m_pInstance == clipped)
      element = e;
  ASSERT_NE(element, nullptr);
  element->m_pClipRect = ClipRect(2, 3, 9, 12);
  Steps(1);
  gpu.draws.clear();
  Steps(1);
  const std::vector<std::string> scissors = DrawScissors();
  // Element order decides which comes first; the composite draws last.
  const bool clippedFirst = layer->m_elements.head == element;
  std::vector<std::string> expected = {"2,3 10,13", "0,0 64,48"};
  if (!clippedFirst) std::swap(expected[0], expected[1]);
  expected.push_back("0,0 64,48");
  EXPECT_EQ(scissors, expected);
}

// Two elements in a row with equal clip rectangles (each its own copy) set
// the scissor once between them: a frame costs one scissor set less than
// with rectangles that differ by a row.
TEST_F(RecordedFrame, EqualClipRectanglesInARowSetTheScissorOnce) {
  CRoom* room = StartTwoFilling();
  ASSERT_NE(room, nullptr);
  CLayer* layer = Layer_FindById(room, room->activeInstances->i_layer);
  ASSERT_NE(layer, nullptr);
  std::vector<float*> rects;
  for (CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink) {
    if (e->m_type != LAYER_ELEMENT_INSTANCE) continue;
    e->m_pClipRect = ClipRect(2, 3, 9, 12);
    rects.push_back(e->m_pClipRect);
  }
  ASSERT_EQ(rects.size(), 2u);
  // The scissor sets of one frame, and the scissors its draws got.
  const auto frame = [&](std::vector<std::string>* scissors) {
    Steps(1);
    gpu.draws.clear();
    const int before = gpu.scissorSets;
    Steps(1);
    *scissors = DrawScissors();
    return gpu.scissorSets - before;
  };
  std::vector<std::string> equal, differing;
  const int equalSets = frame(&equal);
  EXPECT_EQ(equal, (std::vector<std::string>{"2,3 10,13", "0,0 64,48"})) << "one batch under one scissor";
  rects[1][3] = 13;
  const int differingSets = frame(&differing);
  EXPECT_EQ(differingSets, equalSets + 1);
  EXPECT_EQ(differing.size(), 3u);
}

// A 64 x 48 white sprite element under a clip rectangle is scissored as
// an instance's drawing is.
TEST_F(RecordedFrame, ASpriteElementsClipRectangleScissorsItToo) {
  CRoom* room = Start({Object("a", {{kDraw, 0}}, {Code("a")})});
  ASSERT_NE(room, nullptr);
  room->clearDisplayBuffer = 0;
  CLayer* layer = Layer_FindById(room, room->activeInstances->i_layer);
  ASSERT_NE(layer, nullptr);
  const int32_t page = GR_Texture_Create(64, 48, false, kTextureFormatRGBA8);
  TexturePageEntry entry{0, 0, 64, 48, 0, 0, 64, 48, 64, 48, static_cast<int16_t>(page)};
  TexturePageEntry* entries[1] = {&entry};
  CSprite sprite;
  sprite.m_width = 64;
  sprite.m_height = 48;
  sprite.ComputeCullRadius();
  sprite.m_frameCount = sprite.m_entryCount = 1;
  sprite.m_entries = entries;
  CSprite* slots[1] = {&sprite};
  const SpriteTableRecord saved = g_SpriteTable;
  g_SpriteTable.count = 1;
  g_SpriteTable.sprites = slots;
  CLayerSpriteElement* element = LayerPool_AllocSpriteElement();
  element->m_spriteIndex = 0;
  element->m_pClipRect = ClipRect(2, 3, 9, 12);
  Layer_InsertElement(room, layer, element, true);
  Steps(1);
  gpu.draws.clear();
  Steps(1);
  const std::vector<std::string> scissors = DrawScissors();
  EXPECT_EQ(scissors, (std::vector<std::string>{"2,3 10,13", "0,0 64,48"}));
  Room_ClearLayers(room);
  sprite.m_entries = nullptr;
  g_SpriteTable = saved;
}

// The frame's draw is the engine section "DrawRoom" (12) holding one
// "DrawTheRoom" (13) per visible view.
TEST_F(RecordedFrame, TheDrawIsProfiledAsDrawRoomHoldingADrawTheRoomPerView) {
  CRoom* room = Start({Object("o", {{kDraw, 0}}, {Code("draw")})});
  ASSERT_NE(room, nullptr);
  room->viewsEnabled = 1;
  for (int32_t k = 0; k < 3; ++k) {
    room->views[k]->visible = k != 1;
    room->views[k]->portWidth = 16;
    room->views[k]->portHeight = 12;
  }
  EXPECT_STREQ(Profiler_SectionName(PROFILE_DRAW_ROOM), "DrawRoom");
  EXPECT_STREQ(Profiler_SectionName(PROFILE_DRAW_THE_ROOM), "DrawTheRoom");
  test::ScratchFolder scratch;
  Profiler::Start("profile.txt", 0);
  Profiler::BeginFrame();
  DrawRoom();
  const auto key = [](uint32_t id) { return PROFILE_ENGINE << 28 | id; };
  const ProfilerNode* drawRoom = nullptr;
  for (int32_t i = 0; i < g_Profiler.nodeCount; ++i)
    if (g_Profiler.nodes[i].key == key(PROFILE_DRAW_ROOM)) drawRoom = &g_Profiler.nodes[i];
  ASSERT_NE(drawRoom, nullptr);
  EXPECT_EQ(drawRoom->calls, 1u);
  uint64_t views = 0;
  for (int32_t c = drawRoom->firstChild; c >= 0; c = g_Profiler.nodes[c].nextSibling)
    if (g_Profiler.nodes[c].key == key(PROFILE_DRAW_THE_ROOM)) views += g_Profiler.nodes[c].calls;
  EXPECT_EQ(views, 2u);
  Profiler::EndFrame();
  Profiler::Shutdown();
}

}  // namespace

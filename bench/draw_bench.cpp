// Sprites per 60 Hz frame: 32 x 32 blended textured quads from one texture
// page through the vertex batch, 1280 x 720, on the OpenGL back end
// (SDL_VIDEODRIVER=offscreen); then the same quads alternating between two
// pages, one draw each; then primitives, 10,000 of a kind per frame (filled
// 16 x 16 rectangles, circles of radius 8 at precision 24, 4-pixel lines),
// in milliseconds and draw calls per frame. Each frame ends with a one-pixel read, so the
// GPU's work is inside the time. With "love" (LÖVE 11) and xvfb-run on the
// PATH, the same drawing runs there too and the ratio is printed. Last, a
// room through its layer walk under a 640 x 480 view: a tiled background,
// a 1000 x 1000 map of 16-pixel cells, 50 sprite elements and 500
// instances drawing their sprites on two layers, all from one page. Then 100
// sequence elements of 10 graphic tracks each, drawn from their evaluation
// nodes: microseconds and flushes per frame.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "LoveReference.h"
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Circle.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_SequenceDraw.h"
#include "Files/Run/Run_DrawLayers.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {
// The Lua script in kLoveMain repeats these two numbers as literals, so a change here has to be
// made there too.
constexpr int32_t kWidth = 1280, kHeight = 720;

// With other >= 0 the sprites alternate between two pages, so each one is a
// draw of its own: what the back end spends per draw.
double FrameSeconds(int32_t id, int32_t sprites, int frames, int32_t other = -1) {
  double total = 0;
  for (int f = 0; f < frames; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    Graphics_FrameBegin();
    GR_View_Set2D(0, 0, kWidth, kHeight, 0);
    for (int32_t i = 0; i < sprites; ++i) {
      // The remainders keep each 32-pixel quad fully on screen: x stays below 1248 and y below
      // 688. Sprite 34 wraps to x = 1258 - 1248 = 10.
      const float x = static_cast<float>((i * 37) % (kWidth - 32)), y = static_cast<float>((i * 53) % (kHeight - 32));
      // Without a second page each quad uses id; with one, odd indices take the other page, so
      // neighbours never share a texture.
      GR_Texture_DrawExt(other >= 0 && (i & 1) != 0 ? other : id, 0xFFFFFF, 0, 0, x, y, 1, 1, 0, 0.5f);
    }
    Graphics_FrameEnd(false);
    // The read sits before the clock is stopped, and its pixel block belongs to the caller, so it
    // is freed at once.
    MemoryManager::Free(Graphics::ReadPixels(nullptr, 0, 0, 1, 1));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return total / frames;
}

// One kind of primitive, n per frame: seconds per frame and the draw calls
// of the last frame.
template <class Draw>
double PrimitiveFrameSeconds(int32_t n, int frames, Draw draw, int32_t* batches) {
  double total = 0;
  for (int f = 0; f < frames; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    Graphics_FrameBegin();
    GR_View_Set2D(0, 0, kWidth, kHeight, 0);
    const int32_t before = g_Frame.batchesThisFrame;
    for (int32_t i = 0; i < n; ++i)
      draw(static_cast<float>((i * 37) % (kWidth - 32)), static_cast<float>((i * 53) % (kHeight - 32)));
    // Primitives still waiting in the batch have not been counted yet. Flushing first brings the
    // last batch into the difference taken on the next line.
    Graphics::FlushBatch();
    *batches = g_Frame.batchesThisFrame - before;
    Graphics_FrameEnd(false);
    MemoryManager::Free(Graphics::ReadPixels(nullptr, 0, 0, 1, 1));
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  return total / frames;
}

// Reals as a builtin's arguments.
template <size_t N>
void Args(RValue (&args)[N], std::initializer_list<double> values) {
  size_t i = 0;
  for (double v : values) SetRValueReal(&args[i++], v);
}

// Through the builtins' handlers, as a script calls them.
void Primitives() {
  // The precision and colour are set once and serve all four measurements. The lambdas share
  // result and args by reference, and each one refills the arguments it passes.
  constexpr int32_t kCount = 10000;
  GR_SetCirclePrecision(24);
  GR_SetDrawColour(0xFFFFFF);
  int32_t batches = 0;
  RValue result, args[5];
  const double rect = PrimitiveFrameSeconds(kCount, 10, [&](float x, float y) {
    // The far corner is given as the last pixel, so + 15 makes the side 16 pixels: from x = 0 it
    // covers 0 to 15.
    Args(args, {x, y, x + 15, y + 15, 0});
    F_DrawRectangle(&result, nullptr, nullptr, 5, args);
  }, &batches);
  printf("kovra: %d filled rectangles: %.2f ms per frame, %d draw calls\n", kCount, rect * 1000, batches);
  const double circle = PrimitiveFrameSeconds(kCount, 10, [&](float x, float y) {
    // The centre is moved by the radius, so the circle lies in the 16-pixel square whose corner is
    // x, y and stays on screen.
    Args(args, {x + 8, y + 8, 8, 0});
    F_DrawCircle(&result, nullptr, nullptr, 4, args);
  }, &batches);
  printf("kovra: %d circles (radius 8, precision 24): %.2f ms per frame, %d draw calls\n", kCount, circle * 1000,
         batches);
  const double line = PrimitiveFrameSeconds(kCount, 10, [&](float x, float y) {
    Args(args, {x, y, x + 16, y + 9, 4});
    F_DrawLineWidth(&result, nullptr, nullptr, 5, args);
  }, &batches);
  printf("kovra: %d lines 4 px wide: %.2f ms per frame, %d draw calls\n", kCount, line * 1000, batches);
  // Uses a tenth of the count with 10 vertices each, so a frame still passes 10,000 vertices
  // through the handlers.
  const double built = PrimitiveFrameSeconds(kCount / 10, 10, [&](float x, float y) {
    Args(args, {5});
    F_DrawPrimitiveBegin(&result, nullptr, nullptr, 1, args);
    for (int k = 0; k < 10; ++k) {
      // k & 1 alternates between the upper and lower edge while x moves on by 2, giving a zigzag
      // (0,0), (2,8), (4,0) and so on. Ten such points form 8 triangles.
      Args(args, {x + 2 * k, y + 8 * (k & 1)});
      F_DrawVertex(&result, nullptr, nullptr, 2, args);
    }
    F_DrawPrimitiveEnd(&result, nullptr, nullptr, 0, args);
  }, &batches);
  printf("kovra: %d triangle strips of 10 vertices: %.2f ms per frame, %d draw calls\n", kCount / 10, built * 1000,
         batches);
}

// Finds how many sprites fit into 1/60 s by doubling until a frame is too slow, then halving the
// interval. If 800 fit and 1600 do not, 1200 is tried next. The result is never below the starting
// value of 100.
int32_t SpritesPerFrame(int32_t id, int32_t other = -1) {
  int32_t lo = 100, hi = 100;
  while (FrameSeconds(id, hi, 3, other) < 1.0 / 60) {
    lo = hi;
    hi *= 2;
  }
  // From here lo is the largest count seen to fit and hi one that did not. The search ends once
  // they are within 2% of lo, so 20 sprites at 1000. As lo is at least 100, the gap is above 2
  // whenever the body runs, so mid lies strictly between them and the loop ends.
  while (hi - lo > lo / 50) {
    const int32_t mid = (lo + hi) / 2;
    (FrameSeconds(id, mid, 5, other) < 1.0 / 60 ? lo : hi) = mid;
  }
  return lo;
}

// Runs the same search as SpritesPerFrame, spread over calls of the function love.run returns.
// While hi is nil the count doubles; after that each call halves the interval. Positions and the
// 0.5 alpha match FrameSeconds. The "SPRITES n" line is what LoveSprites parses, and returning 0
// ends the program.
const char* kLoveMain = R"(local img, sync, n, lo, hi, frames, acc
function love.load()
  local data = love.image.newImageData(32, 32)
  data:mapPixel(function() return 1, 1, 1, 1 end)
  img = love.graphics.newImage(data)
  sync = love.graphics.newCanvas(1, 1)
  n, lo, hi, frames, acc = 100, 100, nil, 0, 0
end
local function frameTime()
  local t0 = love.timer.getTime()
  love.graphics.clear(0, 0, 0, 1)
  love.graphics.setColor(1, 1, 1, 0.5)
  for i = 0, n - 1 do love.graphics.draw(img, (i * 37) % (1280 - 32), (i * 53) % (720 - 32)) end
  love.graphics.present()
  -- Reading a canvas back waits for the GPU, as the runner's one-pixel read does.
  love.graphics.setCanvas(sync)
  love.graphics.clear(0, 0, 0, 1)
  love.graphics.setCanvas()
  sync:newImageData()
  return love.timer.getTime() - t0
end
function love.run()
  love.load()
  return function()
    love.event.pump()
    if frames < 10 then frames = frames + 1; frameTime(); return end  -- warm-up
    local t = 0
    for k = 1, 3 do t = t + frameTime() end
    t = t / 3
    if hi == nil then
      if t < 1 / 60 then lo = n; n = n * 2 else hi = n end
    else
      if hi - lo <= lo / 50 then print("SPRITES " .. lo); return 0 end
      if t < 1 / 60 then lo = n else hi = n end
    end
    if hi ~= nil then n = math.floor((lo + hi) / 2) end
  end
end
)";

// Returns -1 when LÖVE is not available, the folder cannot be made or no result line appears,
// which main reports as not run.
int32_t LoveSprites() {
  if (!bench::HaveLove()) return -1;
  // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
  // pointer to a literal.
  char dir[] = "/tmp/kovra-love-XXXXXX";
  if (mkdtemp(dir) == nullptr) return -1;
  int32_t sprites = -1;
  // Lines that do not match the pattern leave sprites unchanged, so other output of the program
  // does no harm.
  for (const std::string& line : bench::RunLove(dir, kLoveMain)) sscanf(line.c_str(), "SPRITES %d", &sprites);
  std::filesystem::remove_all(dir);
  return sprites;
}
// Builds a room by hand and points the global sprite, background and object tables at local
// objects. Those tables must be reset before the function returns, or they would keep pointers
// into a dead stack frame.
void RoomWorkload() {
  constexpr int32_t kMap = 1000, kCell = 16, kInstances = 500, kSprites = 50, kFrames = 60;
  // A 64 x 64 page: the sprite's 16 x 16 frame at the top-left, and the tile
  // set (4 x 4 tiles of 16) over the whole page.
  std::vector<uint32_t> pixels(64 * 64, 0xFF808080u);
  const int32_t page = GR_Texture_CreateFromBitmap(64, 64, pixels.data());
  TexturePageEntry frame{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(page)};
  TexturePageEntry whole{0, 0, 64, 64, 0, 0, 64, 64, 64, 64, static_cast<int16_t>(page)};
  CSprite sprite;
  sprite.m_name = "spr_bench";
  sprite.m_width = sprite.m_height = 16;
  sprite.ComputeCullRadius();
  sprite.m_frameCount = sprite.m_entryCount = 1;
  // m_entries points at this local array, not at a heap block, which is why it is set back to null
  // before sprite is destroyed.
  TexturePageEntry* frames[1] = {&frame};
  sprite.m_entries = frames;
  CSprite* spriteSlots[1] = {&sprite};
  g_SpriteTable.count = 1;
  g_SpriteTable.sprites = spriteSlots;
  std::vector<uint32_t> table(16);
  // An identity table: tile k shows tile k of the set, with one frame per tile.
  for (uint32_t k = 0; k < 16; ++k) table[k] = k;
  CBackground set;
  set.width = set.height = 64;
  set.pageEntry = &whole;
  set.tileWidth = set.tileHeight = kCell;
  set.tileColumns = 4;
  set.tileCount = 16;
  set.frameCount = 1;
  set.tileFrames = table.data();
  CBackground* setSlots[1] = {&set};
  char setName[] = "ts_bench";
  char* setNames[1] = {setName};
  g_Backgrounds = BackgroundTableRecord{1, setSlots, setNames};
  // The instances are created with object index 0, so the type table needs this one entry before
  // the first CInstance::Create.
  std::vector<CObjectType*> types = {new CObjectType()};
  ObjectTypeTable.types = types.data();
  ObjectTypeTable.count = 1;

  // Comes before the elements below are taken from the layer pools.
  LayerPools_Init();
  auto* room = new CRoom();
  room->width = room->height = kMap * kCell;
  g_CurrentRoom = room;
  // Depths 400, 300, 200, 100 and 0 give the five layers distinct places in the drawing order.
  CLayer* back = Layer_Create(room, 400, "back", LAYER_TYPE_ROOM);
  auto* bg = LayerPool_AllocBackgroundElement();
  bg->m_pBackground = static_cast<LayerBackgroundSettings*>(QV_CALLOC(sizeof(LayerBackgroundSettings)));
  *bg->m_pBackground = LayerBackgroundSettings{1, 0, 0, 1, 1, 1, 1, 0, 0xFFFFFF, 1, 0, 0, 0};
  Layer_InsertElement(room, back, bg, true);
  CLayer* tiles = Layer_Create(room, 300, "tiles", LAYER_TYPE_ROOM);
  CLayerTilemapElement* map = Tilemap_Create(room, tiles->m_id, 0, 0, 0, kMap, kMap);
  // Cells take the values 1 to 15 in turn, so no cell holds 0 and each stays below the set's 16
  // tiles. A row has 1000 cells and 1000 % 15 is 10, so the pattern shifts by 10 from row to row.
  for (int64_t k = 0; k < int64_t{kMap} * kMap; ++k) map->m_pTiles[k] = 1 + static_cast<uint32_t>(k % 15);
  CLayer* assets = Layer_Create(room, 200, "assets", LAYER_TYPE_ROOM);
  for (int32_t k = 0; k < kSprites; ++k) {
    CLayerSpriteElement* e = LayerPool_AllocSpriteElement();
    e->m_spriteIndex = 0;
    // x stays below 620 and y below 460, so the 16-pixel sprites lie inside the 640 x 480 view and
    // none can be skipped as out of sight. The instances below keep to 624 and 464 for the same
    // effect.
    e->m_x = static_cast<float>((k * 97) % 620);
    e->m_y = static_cast<float>((k * 61) % 460);
    Layer_InsertElement(room, assets, e, true);
  }
  CLayer* people[2] = {Layer_Create(room, 100, "front", LAYER_TYPE_ROOM), Layer_Create(room, 0, "top", LAYER_TYPE_ROOM)};
  std::vector<CInstance*> instances;
  for (int32_t k = 0; k < kInstances; ++k) {
    CInstance* i = CInstance::Create(100001 + k, 0, false, static_cast<float>((k * 37) % 624),
                                     static_cast<float>((k * 53) % 464));
    i->i_flags = INSTANCE_ALIVE | INSTANCE_VISIBLE | INSTANCE_PLAIN_DRAW;
    i->i_spriteindex = 0;
    CLayerInstanceElement* e = LayerPool_AllocInstanceElement();
    e->m_pInstance = i;
    e->m_instanceID = i->i_id;
    // Even indices go to the front layer and odd ones to the top layer, 250 each.
    Layer_InsertElement(room, people[k % 2], e, true);
    instances.push_back(i);
  }

  double total = 0;
  int32_t batches = 0;
  // The first 5 frames are a warm-up left out of the total, so the sum covers kFrames frames and
  // can be divided by it.
  for (int32_t f = 0; f < kFrames + 5; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    Graphics_FrameBegin();
    GR_View_Set2D(0, 0, 640, 480, 0);
    // Must describe the same rectangle as the view set above, since DrawLayers is given these
    // bounds.
    g_ViewBounds = {0, 0, 640, 480};
    const int32_t before = g_Frame.batchesThisFrame;
    DrawLayers(&g_ViewBounds.left, LAYER_TYPE_ROOM);
    batches = g_Frame.batchesThisFrame - before;
    Graphics_FrameEnd(false);
    MemoryManager::Free(Graphics::ReadPixels(nullptr, 0, 0, 1, 1));
    if (f >= 5) total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  printf("kovra: room of 5 layers (%d x %d map, %d sprite elements, %d instances) under 640 x 480: %.2f ms per "
         "frame, %d draw calls\n",
         kMap, kMap, kSprites, kInstances, total / kFrames * 1000, batches);

  // The layers go first because their elements point at the instances. The instances go before the
  // object type they were created with.
  g_CurrentRoom = nullptr;
  Room_ClearLayers(room);
  for (CInstance* i : instances) delete i;
  for (CObjectType* t : types) delete t;
  ObjectTypeTable = ObjectTypeTableRecord{};
  g_Backgrounds = BackgroundTableRecord{};
  sprite.m_entries = nullptr;
  g_SpriteTable = SpriteTableRecord{};
}

// Gives 100 instances of one sequence a ready-made list of evaluation nodes, so the frames measure
// drawing without any evaluation of tracks.
void SequenceWorkload() {
  constexpr int32_t kElements = 100, kTracks = 10, kFrames = 60;
  std::vector<uint32_t> pixels(16 * 16, 0xFF808080u);
  const int32_t page = GR_Texture_CreateFromBitmap(16, 16, pixels.data());
  TexturePageEntry frame{0, 0, 16, 16, 0, 0, 16, 16, 16, 16, static_cast<int16_t>(page)};
  CSprite sprite;
  sprite.m_width = sprite.m_height = 16;
  sprite.ComputeCullRadius();
  sprite.m_frameCount = sprite.m_entryCount = 1;
  TexturePageEntry* frames[1] = {&frame};
  sprite.m_entries = frames;
  CSprite* spriteSlots[1] = {&sprite};
  g_SpriteTable.count = 1;
  g_SpriteTable.sprites = spriteSlots;

  // Set up before the first sequence object is created.
  GC_CreateRootSet();
  CSequence* sequence = Sequence_New(&g_Sequences);
  sequence->m_length = 60.0f;
  for (int32_t t = 0; t < kTracks; ++t) {
    SequenceTrack* track = SequenceTrack_New(1);
    auto* datum = static_cast<SequenceGraphicKeyframeData*>(SequenceKeyframeData_New(1));
    datum->channel = 0;
    datum->spriteIndex = 0;
    auto* channels = new KeyframeChannelMap(1);
    channels->Init();
    channels->Insert(0, datum);
    // The key starts at 0 and lasts 60, the full length of the sequence, so the sprite is present
    // throughout.
    track->GetKeyframeStore()->AddKeyframe(false, channels, 0.0f, 60.0f);
    sequence->AddTrack(track);
  }
  CLayer layer;
  std::vector<CLayerSequenceElement> elements(kElements);
  for (int32_t k = 0; k < kElements; ++k) {
    SequenceInstance* instance = SequenceInstance_New();
    instance->m_sequenceIndex = sequence->m_index;
    // link always points at the pointer to fill next: first the head of the list, then the
    // nextSibling of the node just added. Nodes therefore stand in the same order as the tracks,
    // with no special case for the first.
    SequenceEvalNode** link = &instance->m_activeTracks;
    for (int32_t t = 0; t < kTracks; ++t) {
      auto* node = new SequenceEvalNode();
      // An identity matrix with a shift in x: track 3 is drawn 54 pixels to the right. Steps of 18
      // leave 2 pixels between the 16-pixel sprites, and the last track ends at most at 439 + 162
      // + 16 = 617, inside the 640-pixel view.
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, static_cast<float>(t * 18), 0, 0, 1};
      for (int32_t i = 0; i < 16; ++i) node->matrix[i] = m[i];
      *link = node;
      link = &node->nextSibling;
    }
    CLayerSequenceElement& e = elements[static_cast<size_t>(k)];
    e.m_instanceIndex = instance->m_index;
    e.m_layer = &layer;
    e.m_x = static_cast<float>((k * 37) % 440);
    e.m_y = static_cast<float>((k * 53) % 464);
  }

  double total = 0;
  int32_t batches = 0;
  for (int32_t f = 0; f < kFrames + 5; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    Graphics_FrameBegin();
    GR_View_Set2D(0, 0, 640, 480, 0);
    const int32_t before = g_Frame.batchesThisFrame;
    for (CLayerSequenceElement& e : elements) DrawSequenceElement(&layer, &e);
    Graphics::FlushBatch();
    batches = g_Frame.batchesThisFrame - before;
    Graphics_FrameEnd(false);
    MemoryManager::Free(Graphics::ReadPixels(nullptr, 0, 0, 1, 1));
    if (f >= 5) total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  printf("kovra: %d sequence elements x %d graphic tracks: %.0f us per frame, %d flushes\n", kElements, kTracks,
         total / kFrames * 1e6, batches);
  // Instances refer to their sequence by index, so they are freed before the sequences.
  SequenceInstance_FreeAll();
  Sequence_FreeAll();
  sprite.m_entries = nullptr;
  g_SpriteTable = SpriteTableRecord{};
}

}  // namespace

int main() {
  // The display size is filled in before GR_D3D_Init runs.
  g_Display.defaultWidth = g_Display.windowWidth = kWidth;
  g_Display.defaultHeight = g_Display.windowHeight = kHeight;
  if (!GR_D3D_Init() || !Graphics::HasDevice()) {
    fprintf(stderr, "no OpenGL device\n");
    return 1;
  }
  std::vector<uint32_t> pixels(32 * 32, 0xFFFFFFFF);
  const int32_t id = GR_Texture_CreateFromBitmap(32, 32, pixels.data());
  // Blending has to be on for the half-transparent sprites to cost what blended drawing costs.
  // Depth testing is off, so the order of the calls alone decides what lies on top.
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
  RenderStateManager::SetRenderState(RS_ZENABLE, 0);
  FrameSeconds(id, 100, 10);  // warm-up
  const int32_t ours = SpritesPerFrame(id);
  printf("kovra: %d sprites per 60 Hz frame (%.1f fps at 10,000)\n", ours, 1.0 / FrameSeconds(id, 10000, 10));
  // The pixels are the same as in the first page; only the separate texture matters, as it forces
  // a new draw at each change.
  const int32_t other = GR_Texture_CreateFromBitmap(32, 32, pixels.data());
  printf("kovra: %d draws per 60 Hz frame, one sprite each (%.1f fps at 2,000)\n", SpritesPerFrame(id, other),
         1.0 / FrameSeconds(id, 2000, 10, other));
  Primitives();
  const int32_t love = LoveSprites();
  // -1 means the program did not run. The test also keeps a count of 0 out of the division.
  if (love > 0) {
    printf("love:  %d sprites per 60 Hz frame; ratio kovra / love = %.2f\n", love, static_cast<double>(ours) / love);
  } else {
    printf("love:  not run (needs love and xvfb-run)\n");
  }
  // Each of the last two workloads installs its own sprite table and clears it again, so neither
  // depends on the other.
  RoomWorkload();
  SequenceWorkload();
  Graphics::ShutdownDisplay();
  return 0;
}

/*
 * Builds UI layers from a package's UILR chunk, gives them room layers, and lays out and places
 * their flex trees. Loading turns chunk entries into nodes and elements and appends finished
 * layers to g_UILayers; UILayers_Init then makes the room layers, attaches the elements and runs a
 * first layout. A layout pass refreshes the measure functions, calculates sizes and then hands
 * rects and clips down the tree. The layer list and the element order counter are shared state
 * that UILayers_Free resets, and room layers and nodes are looked up again by id or slot where
 * scripts may have removed them.
 */
#include "Files/FlexPanel/FlexPanel_UILayer.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/PackageView.h"
#include "Files/Code/RValue.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Graphics/Graphics_Surface.h"
#include "Files/Room/Room_GuiSize.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

UILayerList g_UILayers;
int32_t ElementOrderCounter = 10;

namespace {

bool g_Initialised = false;
// The view and range of the last chunk loaded, kept for UILR_Reload and UILR_ForEachInstanceEntry
// until UILR_Forget.
PackageView g_Image;
uint32_t g_Body = 0, g_Length = 0;
UILayerGuiRectGetter g_GuiRect = nullptr;

// Bytes that must lie inside the image before a block's fields are read. In a layer block the
// container part begins at 12, in a node block at 136.
constexpr uint32_t kLayerBlockSize = 76;
constexpr uint32_t kNodeBlockSize = 200;
constexpr size_t kContainerDirection = 60;
// A chunk nests no deeper than this; deeper (or circular) data is malformed.
constexpr int32_t kMaxDepth = 256;

// The reading of one chunk: the image and a budget of entries, so that
// shared or circular offsets cannot make the walk run away. Every entry of
// a tree has its own offset in a table of the chunk, so a chunk of n bytes
// holds fewer than n / 4 entries; each entry made is charged.
struct Reader {
  const PackageView& image;
  uint64_t entriesLeft;
  bool reported = false;

  // A chunk of 400 bytes allows 100 entries; once they are used up Take refuses, so the walk ends
  // even if an offset points back at an ancestor.
  static uint64_t Budget(uint32_t chunkLength) { return chunkLength / 4; }
  bool Take() {
    if (entriesLeft == 0) return false;
    --entriesLeft;
    return true;
  }

  // Prints once per Reader, because the walk skips a bad entry and goes on to the next.
  void Malformed() {
    if (reported) return;
    reported = true;
    ErrorConsole->Output("Error loading game data: the UILR chunk is malformed\n");
  }
  // An entry header with its child table inside the image; the count of
  // children, or -1.
  int64_t Header(uint32_t entry) {
    // An entry is its type, a block offset, a child count and then one offset per child. The table
    // size is worked out in 64 bits, so a huge count fails the range test instead of wrapping to a
    // small number. The entry is charged here, so callers must not call Take for it again.
    if (!image.Range(entry, 12) || !Take()) return -1;
    const uint64_t children = image.U32(entry + 8);
    if (!image.Range(entry + 12ull, children * 4)) return -1;
    return static_cast<int64_t>(children);
  }
};

void AppendLayer(UILayer* layer) {
  UILayerList& l = g_UILayers;
  // Capacity grows 4, 8, 16 and so on. Only the pointers move, so the addresses of the layers stay
  // valid.
  if (l.count == l.capacity) {
    const int32_t capacity = l.capacity < 4 ? 4 : l.capacity * 2;
    l.items = static_cast<UILayer**>(
        MemoryManager::Realloc(l.items, sizeof(UILayer*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true));
    l.capacity = capacity;
  }
  l.items[l.count++] = layer;
}

// A length is 8 bytes, the float and then its unit, which is why neighbouring lengths in
// ReadNodeBlock lie 8 apart.
FlexLength LengthAt(const PackageView& image, uint32_t at) {
  return {ReadLEF32(image.base + at), image.U32(at + 4)};
}

// FlexStyle_DispatchValue takes plain function pointers with a node and at most a value, so the
// property and unit are fixed in the function itself; the templates below fix the edge in the same
// way.
void SetWidth(flex::Node* n, float v) { n->SetWidth(flex::Points(v)); }
void SetWidthPercent(flex::Node* n, float v) { n->SetWidth(flex::Percent(v)); }
void SetWidthAuto(flex::Node* n) { n->SetWidth(flex::AutoValue()); }
void SetHeight(flex::Node* n, float v) { n->SetHeight(flex::Points(v)); }
void SetHeightPercent(flex::Node* n, float v) { n->SetHeight(flex::Percent(v)); }
void SetHeightAuto(flex::Node* n) { n->SetHeight(flex::AutoValue()); }
void SetMinWidth(flex::Node* n, float v) { n->SetMinWidth(flex::Points(v)); }
void SetMinWidthPercent(flex::Node* n, float v) { n->SetMinWidth(flex::Percent(v)); }
void SetMinHeight(flex::Node* n, float v) { n->SetMinHeight(flex::Points(v)); }
void SetMinHeightPercent(flex::Node* n, float v) { n->SetMinHeight(flex::Percent(v)); }
void SetMaxWidth(flex::Node* n, float v) { n->SetMaxWidth(flex::Points(v)); }
void SetMaxWidthPercent(flex::Node* n, float v) { n->SetMaxWidth(flex::Percent(v)); }
void SetMaxHeight(flex::Node* n, float v) { n->SetMaxHeight(flex::Points(v)); }
void SetMaxHeightPercent(flex::Node* n, float v) { n->SetMaxHeight(flex::Percent(v)); }
template <flex::Edge E>
void SetPosition(flex::Node* n, float v) {
  n->SetPosition(E, flex::Points(v));
}
template <flex::Edge E>
void SetPositionPercent(flex::Node* n, float v) {
  n->SetPosition(E, flex::Percent(v));
}
template <flex::Edge E>
void SetMargin(flex::Node* n, float v) {
  n->SetMargin(E, flex::Points(v));
}
template <flex::Edge E>
void SetMarginPercent(flex::Node* n, float v) {
  n->SetMargin(E, flex::Percent(v));
}
template <flex::Edge E>
void SetMarginAuto(flex::Node* n) {
  n->SetMargin(E, flex::AutoValue());
}

void ReadNodeBlock(const PackageView& image, uint32_t block, FlexChildNode* object) {
  flex::Node* n = object->m_node;
  // ReadChildren has checked all kNodeBlockSize bytes of the block, so these reads need no range
  // test of their own.
  FlexStyle_ApplyContainerBlock(image.base + block + 136, n);
  const uint32_t name = image.U32(block);
  if (name != 0) FlexNodeContext::SetName(FlexPanel_Context(n), image.TextAt(name));
  object->m_clip = image.U32(block + 84) != 0;
  FlexStyle_DispatchValue(LengthAt(image, block + 4), n, nullptr, SetWidth, SetWidthPercent, SetWidthAuto);
  FlexStyle_DispatchValue(LengthAt(image, block + 12), n, nullptr, SetHeight, SetHeightPercent, SetHeightAuto);
  // A null last handler means the property has no auto form here: sizes and margins have one,
  // limits and positions do not.
  FlexStyle_DispatchValue(LengthAt(image, block + 20), n, nullptr, SetMinWidth, SetMinWidthPercent, nullptr);
  FlexStyle_DispatchValue(LengthAt(image, block + 28), n, nullptr, SetMinHeight, SetMinHeightPercent, nullptr);
  FlexStyle_DispatchValue(LengthAt(image, block + 36), n, nullptr, SetMaxWidth, SetMaxWidthPercent, nullptr);
  FlexStyle_DispatchValue(LengthAt(image, block + 44), n, nullptr, SetMaxHeight, SetMaxHeightPercent, nullptr);
  using E = flex::Edge;
  FlexStyle_DispatchValue(LengthAt(image, block + 52), n, nullptr, SetPosition<E::Left>, SetPositionPercent<E::Left>,
                          nullptr);
  FlexStyle_DispatchValue(LengthAt(image, block + 60), n, nullptr, SetPosition<E::Right>,
                          SetPositionPercent<E::Right>, nullptr);
  FlexStyle_DispatchValue(LengthAt(image, block + 68), n, nullptr, SetPosition<E::Top>, SetPositionPercent<E::Top>,
                          nullptr);
  FlexStyle_DispatchValue(LengthAt(image, block + 76), n, nullptr, SetPosition<E::Bottom>,
                          SetPositionPercent<E::Bottom>, nullptr);
  // The setters mark the node dirty only on a change.
  n->SetPositionType(static_cast<flex::PositionType>(image.base[block + 88]));
  n->SetAlignSelf(static_cast<flex::Align>(image.base[block + 92]));
  FlexStyle_DispatchValue(LengthAt(image, block + 96), n, nullptr, SetMargin<E::Left>, SetMarginPercent<E::Left>,
                          SetMarginAuto<E::Left>);
  FlexStyle_DispatchValue(LengthAt(image, block + 104), n, nullptr, SetMargin<E::Right>, SetMarginPercent<E::Right>,
                          SetMarginAuto<E::Right>);
  FlexStyle_DispatchValue(LengthAt(image, block + 112), n, nullptr, SetMargin<E::Top>, SetMarginPercent<E::Top>,
                          SetMarginAuto<E::Top>);
  FlexStyle_DispatchValue(LengthAt(image, block + 120), n, nullptr, SetMargin<E::Bottom>, SetMarginPercent<E::Bottom>,
                          SetMarginAuto<E::Bottom>);
  n->SetFlexGrow(ReadLEF32(image.base + block + 128));
  n->SetFlexShrink(ReadLEF32(image.base + block + 132));
}

// The node and its subtree; the node object is made by the caller and
// handed to the new node's record, which owns it from then on. False when
// no node could be made (the object is then deleted).
bool BuildNode(Reader& r, FlexNodeObject* object, flex::Node* parent, uint32_t entry, int64_t children, int32_t depth);

// Walks an entry's child table depth first: type 1 makes a nested node, element types add to
// object, and other types are printed and passed over. A bad entry is skipped alone, but an empty
// budget met at an element ends the loop. Header must have accepted the entry first, since the
// table is read without a range test.
void ReadChildren(Reader& r, FlexNodeObject* object, uint32_t entry, int64_t children, int32_t depth) {
  const PackageView& image = r.image;
  for (int64_t k = 0; k < children; ++k) {
    const uint32_t child = image.U32(entry + 12 + 4 * static_cast<uint32_t>(k));
    if (child == 0) continue;
    if (!image.Range(child, 4)) {
      r.Malformed();
      continue;
    }
    const uint32_t type = image.U32(child);
    if (type == 1) {
      // Node entries are charged by Header and other entries by the Take further down, so none is
      // charged twice in one visit.
      const int64_t grandChildren = r.Header(child);
      const uint32_t block = grandChildren >= 0 ? image.U32(child + 4) : 0;
      if (grandChildren < 0 || depth >= kMaxDepth || block == 0 || !image.Range(block, kNodeBlockSize) ||
          !image.Text(image.U32(block))) {
        r.Malformed();
        continue;
      }
      auto* node = new FlexChildNode();
      // BuildNode takes over node and deletes it on failure, so it may be used afterwards only if
      // the result is true.
      if (BuildNode(r, node, object->m_node, child, grandChildren, depth + 1))
        ReadNodeBlock(image, block, node);
    } else if (!r.Take()) {
      r.Malformed();
      return;
    } else if (type >= kUILREntryInstance && type <= kUILREntryText) {
      CFlexElement* element = FlexElement_FromUILR(image, child, ElementOrderCounter);
      if (element == nullptr) {
        r.Malformed();
        continue;
      }
      // Orders run 10, 20, 30 through a whole layer, nested nodes included, because the counter
      // moves only when an element is made and UILR_Load resets it after each layer.
      object->m_elements.push_back(element);
      ElementOrderCounter += 10;
    } else {
      ErrorConsole->Output("Unexpected node type %d in UILR chunk\n", static_cast<int32_t>(type));
    }
  }
}

bool BuildNode(Reader& r, FlexNodeObject* object, flex::Node* parent, uint32_t entry, int64_t children,
               int32_t depth) {
  flex::Node* node = FlexPanel_NewNode(object);
  if (node == nullptr) {
    delete object;
    return false;
  }
  // Appending at ChildCount, not at the index in the table, leaves no gap for entries that were
  // skipped.
  if (parent != nullptr) parent->InsertChild(node, parent->ChildCount());
  ReadChildren(r, object, entry, children, depth);
  return true;
}

void ReadLayer(Reader& r, uint32_t entry) {
  const PackageView& image = r.image;
  const int64_t children = r.Header(entry);
  const uint32_t block = children >= 0 ? image.U32(entry + 4) : 0;
  // A layer without its block or its name cannot be made.
  if (children < 0 || block == 0 || !image.Range(block, kLayerBlockSize) || image.U32(block) == 0 ||
      !image.Text(image.U32(block))) {
    r.Malformed();
    return;
  }
  auto* layer = new UILayer();
  // On failure BuildNode has already deleted the layer, so returning is enough.
  if (!BuildNode(r, layer, nullptr, entry, children, 0)) return;
  // The layer keeps its own copy because Layout reads the owner direction from it on later calls.
  memcpy(layer->m_containerBlock, image.base + block + 12, sizeof layer->m_containerBlock);
  FlexStyle_ApplyContainerBlock(layer->m_containerBlock, layer->m_node);
  const char* name = image.TextAt(image.U32(block));
  // The layer owns this copy and its destructor frees it; UILayer_FindByName compares it without a
  // null test.
  layer->m_name = MemoryManager::StrDup(name);
  layer->m_space = image.U32(block + 4);
  layer->m_visible = image.U32(block + 8) != 0;
  FlexNodeContext::SetName(FlexPanel_Context(layer->m_node), name);
  // Comes last, so the list holds only layers with a node and a name.
  AppendLayer(layer);
}

CRoom* CurrentRoom() { return Room_GetCurrent(); }

void GuiRect(float* rect) {
  if (g_GuiRect != nullptr) {
    g_GuiRect(rect);
    return;
  }
  rect[0] = rect[1] = rect[2] = rect[3] = 0.0f;
}

}  // namespace

// A damaged chunk is reported but does not change the result, which is true on both paths; the
// list then just has fewer layers.
bool UILR_Load(const PackageView& image, uint32_t body, uint32_t length) {
  // A package loaded again without a game end in between replaces the list.
  if (g_UILayers.count > 0) UILayers_Free();
  g_Image = image;
  g_Body = body;
  g_Length = length;
  Reader r{image, Reader::Budget(length)};
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) {
    r.Malformed();
    return true;
  }
  for (int64_t i = 0; i < count; ++i) {
    // The offsets start 4 bytes into the body, so the one for index 2 is read at body + 12.
    const uint32_t entry = image.U32(body + 4 + 4 * static_cast<uint32_t>(i));
    if (entry == 0) continue;
    if (!image.Range(entry, 4)) {
      r.Malformed();
      continue;
    }
    // Only entries of type 0 are layers; others at the top level are passed over without a
    // message.
    if (image.U32(entry) != 0) continue;
    ReadLayer(r, entry);
    ElementOrderCounter = 10;
  }
  return true;
}

void UILR_Reload() {
  if (g_Image.Valid()) UILR_Load(g_Image, g_Body, g_Length);
}

namespace {

// Charges entries as ReadChildren does but makes nothing. The visitor gets the words at 20 and 28
// of an instance entry, which is why 32 bytes must be in range.
void VisitInstanceEntries(Reader& r, uint32_t entry, int64_t children, int32_t depth, UILRInstanceVisitor visit,
                          void* context) {
  const PackageView& image = r.image;
  for (int64_t k = 0; k < children; ++k) {
    const uint32_t child = image.U32(entry + 12 + 4 * static_cast<uint32_t>(k));
    if (child == 0 || !image.Range(child, 4)) continue;
    const uint32_t type = image.U32(child);
    if (type == 1) {
      const int64_t grandChildren = r.Header(child);
      if (grandChildren >= 0 && depth < kMaxDepth)
        VisitInstanceEntries(r, child, grandChildren, depth + 1, visit, context);
    } else if (!r.Take()) {
      return;
    } else if (type == kUILREntryInstance && image.Range(child, 32)) {
      visit(context, static_cast<int32_t>(image.U32(child + 20)), static_cast<int32_t>(image.U32(child + 28)));
    }
  }
}

// The table slots of the subtree's nodes with node objects, deeper nodes
// before their ancestors, children in order.
void CollectAttachOrder(const FlexNodeObject* node, std::vector<int32_t>* slots) {
  const uint32_t children = node->m_node->ChildCount();
  // A child without a node object is left out together with everything below it.
  for (uint32_t i = 0; i < children; ++i)
    if (const FlexNodeObject* child = FlexNode_Object(node->m_node->Child(i))) CollectAttachOrder(child, slots);
  if (const FlexNodeContext* record = FlexPanel_Context(node->m_node)) slots->push_back(record->index);
}

}  // namespace

// False means only that no image is remembered; a negative table count skips the loop and still
// gives true.
bool UILR_ForEachInstanceEntry(UILRInstanceVisitor visit, void* context) {
  if (!g_Image.Valid()) return false;
  Reader r{g_Image, Reader::Budget(g_Length), true};
  const int64_t count = g_Image.OffsetTableCount(g_Body, g_Length);
  for (int64_t i = 0; i < count; ++i) {
    const uint32_t entry = g_Image.U32(g_Body + 4 + 4 * static_cast<uint32_t>(i));
    if (entry == 0 || !g_Image.Range(entry, 4) || g_Image.U32(entry) != 0) continue;
    const int64_t children = r.Header(entry);
    if (children >= 0) VisitInstanceEntries(r, entry, children, 0, visit, context);
  }
  return true;
}

void UILR_Forget() {
  g_Image = PackageView{};
  g_Body = g_Length = 0;
}

void UILayers_SetGuiRectGetter(UILayerGuiRectGetter getter) { g_GuiRect = getter; }

UILayer::~UILayer() { QV_FREE(m_name); }

// The kind follows m_space: 1 is the overlay, 2 the UI layer, any other value a room layer. The id
// is kept beside the pointer because RoomLayer searches by it. Elements attach last, once
// visibility is set, and with events turned off.
void UILayer::CreateRoomLayer(int32_t depth) {
  const int32_t kind = m_space == 1 ? LAYER_TYPE_UI_OVERLAY : m_space == 2 ? LAYER_TYPE_UI : LAYER_TYPE_ROOM;
  m_roomLayer = Layer_Create(CurrentRoom(), depth, m_name, kind);
  if (m_roomLayer == nullptr) return;
  m_roomLayerId = m_roomLayer->m_id;
  m_roomLayer->m_visible = m_visible ? 1 : 0;
  FlexNode_AttachElements(this, m_roomLayer, false);
}

CLayer* UILayer::RoomLayer() const {
  if (m_roomLayer == nullptr) return nullptr;
  // A script may have destroyed the layer: only a layer found by its id is used.
  return Layer_FindById(CurrentRoom(), m_roomLayerId);
}

void UILayer::DestroyRoomLayer() {
  if (m_roomLayer == nullptr) return;
  CRoom* room = CurrentRoom();
  // A layer that its id still finds as the same object leaves through the room; otherwise, for
  // instance with no current room, the held pointer goes to Layer_DestroyHeld. Resetting both
  // fields makes a second call do nothing.
  if (room != nullptr && Layer_FindById(room, m_roomLayerId) == m_roomLayer) Layer_Destroy(room, m_roomLayerId);
  else Layer_DestroyHeld(m_roomLayer, m_roomLayerId);
  m_roomLayer = nullptr;
  m_roomLayerId = -1;
}

// Layers that are gone, hidden or of another kind return at once, so UILayers_Layout can offer the
// whole list one kind and reach only the matching layers.
void UILayer::Layout(const float* rect, int32_t kind) {
  const CLayer* layer = RoomLayer();
  if (layer == nullptr || layer->m_visible == 0 || layer->m_layerType != kind) return;
  // Has to precede CalculateLayout: it decides which nodes are measured by their elements and
  // marks those dirty, so that they are measured again.
  FlexNode_RefreshMeasure(this);
  FlexLayoutScope scope(m_node);
  // The owner direction is the low byte of the block's direction word.
  if (!flex::CalculateLayout(m_node, rect[2] - rect[0], rect[3] - rect[1],
                             static_cast<flex::Direction>(m_containerBlock[kContainerDirection])))
    return;
  // The shifts move both edges of an axis, so the size just laid out still fits. With rect {0, 0,
  // 640, 360}, an x maximise offset of 20, m_xOffset 5 and no y offsets, r becomes {25, 0, 665,
  // 360}. An unset offset is a marker value and must not be added.
  float r[4] = {rect[0], rect[1], rect[2], rect[3]};
  if (GuiSizing.maximiseOffsetX != kGuiOffsetUnset) {
    r[0] += GuiSizing.maximiseOffsetX;
    r[2] += GuiSizing.maximiseOffsetX;
  }
  if (GuiSizing.maximiseOffsetY != kGuiOffsetUnset) {
    r[1] += GuiSizing.maximiseOffsetY;
    r[3] += GuiSizing.maximiseOffsetY;
  }
  r[0] += m_xOffset;
  r[2] += m_xOffset;
  r[1] += m_yOffset;
  r[3] += m_yOffset;
  // The corner of r is the root's origin, and the whole of r is the outermost clip.
  FlexNode_Place(this, r[0], r[1], r, false);
}

void UILayers_Init() {
  if (g_Initialised) return;
  float gui[4], display[4];
  GuiRect(gui);
  UILayer_GetDisplayRect(display);
  for (int32_t k = 0; k < g_UILayers.count; ++k) {
    UILayer* layer = g_UILayers.items[k];
    // Depths follow the load order, starting at 1. A layer with any other m_space gets its room
    // layer but no layout here.
    layer->CreateRoomLayer(k + 1);
    if (layer->m_space == 1) layer->Layout(gui, LAYER_TYPE_UI_OVERLAY);
    else if (layer->m_space == 2) layer->Layout(display, LAYER_TYPE_UI);
  }
  g_Initialised = true;
}

void UILayers_Free() {
  // The order of the steps matters: room layers go while their UILayer still exists, then the
  // roots are parted, then the trees are deleted. A node's record owns its UILayer, so only the
  // pointer array is left to free here.
  for (int32_t k = 0; k < g_UILayers.count; ++k) g_UILayers.items[k]->DestroyRoomLayer();
  // Every root stands alone first, so that no tree takes another layer with it.
  for (int32_t k = 0; k < g_UILayers.count; ++k) {
    flex::Node* root = g_UILayers.items[k]->m_node;
    if (root->Parent() != nullptr) root->Parent()->RemoveChild(root);
  }
  // The whole tree goes with its layer, so no node outlives the game.
  for (int32_t k = 0; k < g_UILayers.count; ++k) FlexPanel_DeleteNode(g_UILayers.items[k]->m_node, true);
  QV_FREE(g_UILayers.items);
  g_UILayers = UILayerList{};
  ElementOrderCounter = 10;
  g_Initialised = false;
}

void UILayers_Layout(const float* rect, int32_t kind) {
  for (int32_t k = 0; k < g_UILayers.count; ++k) g_UILayers.items[k]->Layout(rect, kind);
}

UILayer* UILayer_FindByName(const char* name) {
  if (name == nullptr) return nullptr;
  // The match is exact and case-sensitive; of several layers with the same name the first loaded
  // is found.
  for (int32_t k = 0; k < g_UILayers.count; ++k)
    if (strcmp(g_UILayers.items[k]->m_name, name) == 0) return g_UILayers.items[k];
  return nullptr;
}

void UILayer_GetDisplayRect(float* rect) {
  // Later sources override earlier ones: the first visible view's port, then its surface, then its
  // camera, with the room size used when no view is visible. A port of 1280 by 720 with a camera
  // of 640 by 360 gives {0, 0, 640, 360}. Without a room the rect stays zero.
  rect[0] = rect[1] = 0.0f;
  rect[2] = rect[3] = 0.0f;
  const CRoom* room = CurrentRoom();
  if (room == nullptr) return;
  const RoomView* view = nullptr;
  if (room->viewsEnabled != 0)
    for (const RoomView* v : room->views)
      if (v != nullptr && v->visible != 0) {
        view = v;
        break;
      }
  if (view == nullptr) {
    rect[2] = static_cast<float>(room->width);
    rect[3] = static_cast<float>(room->height);
    return;
  }
  float w = static_cast<float>(view->portWidth), h = static_cast<float>(view->portHeight);
  if (view->surfaceId != -1 && GR_Surface_Exists(view->surfaceId)) {
    w = static_cast<float>(GR_Surface_GetWidth(view->surfaceId));
    h = static_cast<float>(GR_Surface_GetHeight(view->surfaceId));
  }
  if (const CCamera* camera = Camera_Find(view->cameraId)) {
    w = camera->viewWidth;
    h = camera->viewHeight;
  }
  rect[2] = w;
  rect[3] = h;
}

void UILayer_LayoutNow(UILayer* layer) {
  const CLayer* roomLayer = layer != nullptr ? layer->RoomLayer() : nullptr;
  if (roomLayer == nullptr) return;
  float rect[4];
  if (roomLayer->m_layerType == LAYER_TYPE_UI_OVERLAY) {
    GuiRect(rect);
    layer->Layout(rect, LAYER_TYPE_UI_OVERLAY);
  } else {
    // A layer of the room kind gets here too, and Layout turns it away because its type is not
    // LAYER_TYPE_UI.
    UILayer_GetDisplayRect(rect);
    layer->Layout(rect, LAYER_TYPE_UI);
  }
}

FlexNodeObject* FlexNode_Object(const flex::Node* node) {
  const FlexNodeContext* record = FlexPanel_Context(node);
  return record != nullptr ? record->nodeObject : nullptr;
}

void FlexNode_AttachElements(FlexNodeObject* node, CLayer* layer, bool runEvents) {
  if (node == nullptr || layer == nullptr) return;
  // An attach runs events (instances' creation, a sequence's create event)
  // that may delete nodes, their elements or the layer: the nodes are taken
  // first by their table slots, which are never reused, and each node, its
  // element and the layer are found again before every attach.
  std::vector<int32_t> slots;
  CollectAttachOrder(node, &slots);
  CRoom* room = CurrentRoom();
  // The id is read now because an event may destroy the layer; after that the loop only compares
  // the pointer and does not read through it before the check.
  const int32_t layerId = layer->m_id;
  for (const int32_t slot : slots)
    for (size_t k = 0;; ++k) {
      if (Layer_FindById(room, layerId) != layer) return;  // the layer went: nothing more attaches
      const flex::Node* n = FlexPanel_NodeAt(slot);
      FlexNodeObject* object = n != nullptr ? FlexNode_Object(n) : nullptr;
      // Ends this slot only, when its node is gone or its elements are done. The size is asked
      // again each time, since an attach may change the list.
      if (object == nullptr || k >= object->m_elements.size()) break;
      object->m_elements[k]->Attach(layer, runEvents);
    }
}

void FlexNode_RefreshMeasure(FlexNodeObject* node) {
  flex::Node* n = node->m_node;
  const uint32_t children = n->ChildCount();
  for (uint32_t i = 0; i < children; ++i)
    if (FlexNodeObject* child = FlexNode_Object(n->Child(i))) FlexNode_RefreshMeasure(child);
  // A node with children gets no measure function, even if those children have no node objects;
  // only a leaf is measured by its elements. The leaf is marked dirty on each pass so that a
  // change in its elements is not missed.
  if (children > 0) {
    n->SetMeasureFunc(nullptr);
    n->SetType(flex::NodeType::Default);
  } else {
    n->SetMeasureFunc(FlexNode_MeasureElements);
    n->SetType(flex::NodeType::Text);
    n->MarkDirty();
  }
}

void FlexNode_Place(FlexNodeObject* node, float originX, float originY, const float* clip, bool clipFlag) {
  const flex::Node* n = node->m_node;
  // Layout positions are relative to the parent, and the right and bottom edges are inclusive:
  // origin 100, left 10 and width 200 give 110 to 309.
  const float rect[4] = {originX + n->LayoutLeft(), originY + n->LayoutTop(),
                         originX + n->LayoutLeft() + n->LayoutWidth() - 1.0f,
                         originY + n->LayoutTop() + n->LayoutHeight() - 1.0f};
  float inner[4] = {clip[0], clip[1], clip[2], clip[3]};
  // Clipping can only narrow: the rect is cut with the clip from above, and once clipFlag is set
  // it stays set for the whole subtree. A node without m_clip passes both on unchanged.
  if (node->m_clip) {
    clipFlag = true;
    inner[0] = std::fmax(rect[0], clip[0]);
    inner[1] = std::fmax(rect[1], clip[1]);
    inner[2] = std::fmin(rect[2], clip[2]);
    inner[3] = std::fmin(rect[3], clip[3]);
  }
  const uint32_t children = n->ChildCount();
  for (uint32_t i = 0; i < children; ++i)
    if (FlexNodeObject* child = FlexNode_Object(n->Child(i))) FlexNode_Place(child, rect[0], rect[1], inner, clipFlag);
  for (size_t k = 0; k < node->m_elements.size(); ++k) node->m_elements[k]->Place(rect, inner, clipFlag);
}

flex::Size FlexNode_MeasureElements(flex::Node* node, float width, flex::MeasureMode widthMode, float height,
                                    flex::MeasureMode heightMode) {
  const FlexNodeContext* record = FlexPanel_Context(node);
  if (record != nullptr) {
    // A measure function stored by a script is asked first, and its answer replaces the offered
    // size before the elements are measured.
    const RValue* stored = FlexPanel_MeasureSlot(record->index);
    if (stored != nullptr && GetRValueKind(stored) != VALUE_UNDEFINED) {
      const flex::Size given = FlexPanel_MeasureCallback(node, width, widthMode, height, heightMode);
      width = given.width;
      height = given.height;
    }
  }
  const float maxWidth = widthMode == flex::MeasureMode::Undefined ? FLT_MAX : width;
  const float maxHeight = heightMode == flex::MeasureMode::Undefined ? FLT_MAX : height;
  float measuredWidth = 0.0f, measuredHeight = 0.0f;
  // The node may have been freed by the script measure function.
  FlexNodeObject* object = FlexPanel_Context(node) != nullptr ? FlexNode_Object(node) : nullptr;
  if (object != nullptr)
    for (size_t k = 0; k < object->m_elements.size(); ++k) {
      float size[2] = {0.0f, 0.0f};
      object->m_elements[k]->Measure(size, node, maxWidth, maxHeight);
      // The maximum is taken per axis, not a sum: elements of 50 by 20 and 30 by 40 measure 50 by
      // 40.
      if (size[0] > measuredWidth) measuredWidth = size[0];
      if (size[1] > measuredHeight) measuredHeight = size[1];
    }
  // With 100 offered and 140 measured, Undefined gives 140, Exactly gives 100, and the remaining
  // mode gives the smaller, 100.
  auto pick = [](flex::MeasureMode mode, float offered, float measured) {
    if (mode == flex::MeasureMode::Undefined) return measured;
    if (mode == flex::MeasureMode::Exactly) return offered;
    return std::fmin(offered, measured);
  };
  return {pick(widthMode, width, measuredWidth), pick(heightMode, height, measuredHeight)};
}

void Flex_AnchorPoint(const float* rect, const FlexPlacement& placement, float offsetX, float offsetY, float* x,
                      float* y) {
  // Anchors 0 to 8 count a 3 by 3 grid row by row. Anchor 5 is column 2, row 1: in rect {0, 0, 99,
  // 49} that is x 99 and y 25, because the added 1 turns inclusive edges into a size. Any other
  // anchor gives the offsets alone, without the rect.
  const int32_t a = placement.anchor;
  if (a < 0 || a > 8) {
    *x = offsetX;
    *y = offsetY;
    return;
  }
  const int32_t column = a % 3, row = a / 3;
  const float ax = column == 0 ? rect[0] : column == 1 ? (rect[2] - rect[0] + 1.0f) * 0.5f + rect[0] : rect[2];
  const float ay = row == 0 ? rect[1] : row == 1 ? (rect[3] - rect[1] + 1.0f) * 0.5f + rect[1] : rect[3];
  *x = ax + offsetX;
  *y = ay + offsetY;
}

flex::Size Flex_KeepAspectSize(const flex::Node* node, const FlexPlacement& placement, float maxWidth,
                               float maxHeight, float naturalWidth, float naturalHeight) {
  // Without a stretched axis the ratio plays no part, and the method returns before naturalHeight
  // is used as a divisor.
  if (!placement.keepAspect || (!placement.stretchWidth && !placement.stretchHeight))
    return {naturalWidth, naturalHeight};
  const float a = naturalWidth / naturalHeight;
  // An auto size in the style sets no limit, so the natural size stands in for the maximum on that
  // axis.
  const bool widthAuto = node->GetStyle().width.unit == flex::Unit::Auto;
  const bool heightAuto = node->GetStyle().height.unit == flex::Unit::Auto;
  const float rw = widthAuto ? naturalWidth : maxWidth;
  const float rh = heightAuto ? naturalHeight : maxHeight;
  if (!widthAuto) return {naturalWidth, std::fabs(rw / a)};
  if (!heightAuto) return {std::fabs(a * maxHeight), std::fabs(rw / a)};
  // Both sizes are auto here, so rw and rh are the natural ones: 200 by 100 has the ratio 2 and
  // comes out as 200 by 100 again.
  if (a > rw / rh) return {naturalWidth, std::fabs(rw / a)};
  return {std::fabs(a * rh), naturalHeight};
}

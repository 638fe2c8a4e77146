#pragma once
// UI layers: trees of flex-panel nodes read from the "UILR" chunk, each with
// a room layer in the running room on which their elements live. Every UI
// layer is laid out for each view (kind 2) and for the GUI pass (kind 4).
// Main thread only.
#include <cstdint>

#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/FlexPanel/FlexPanel_Values.h"

struct CLayer;
struct PackageView;

// Rectangles are {left, top, right, bottom}; a node's is inclusive.
class FlexChildNode : public FlexNodeObject {
 public:
  bool IsUILayer() const override { return false; }
};

class UILayer : public FlexNodeObject {
 public:
  ~UILayer() override;
  bool IsUILayer() const override { return true; }
  void CreateRoomLayer(int32_t depth);
  void DestroyRoomLayer();
  void Layout(const float* rect, int32_t kind);
  // The room layer while it exists in the running room; null otherwise.
  CLayer* RoomLayer() const;

  uint8_t m_containerBlock[64] = {};
  char* m_name = nullptr;  // owned
  uint32_t m_space = 0;  // 1 GUI, 2 room
  bool m_visible = true;
  CLayer* m_roomLayer = nullptr;
  int32_t m_roomLayerId = -1;
  float m_xOffset = 0.0f, m_yOffset = 0.0f;
};

// The UI layers in chunk order. The trees own their UI layers (through the
// root's node record), so the list holds them without owning them.
struct UILayerList {
  UILayer** items = nullptr;
  int32_t count = 0;
  int32_t capacity = 0;
};
extern UILayerList g_UILayers;
extern int32_t ElementOrderCounter;

// Reads the chunk at the body offset of the image and remembers it for a
// restart. Every offset, count and block is checked against the image: a bad
// one skips what it names with "Error loading game data: the UILR chunk is
// malformed"; the rest still loads. Always true.
bool UILR_Load(const PackageView& image, uint32_t body, uint32_t length);
// Reads the remembered chunk again (a restarted game); nothing without one.
void UILR_Reload();
// Forgets the remembered chunk (the package is let go of).
void UILR_Forget();
// Walks the remembered chunk's instance element entries, depth first in
// layer and child order, handing each one's object index and package code
// id of its creation code. False (nothing visited) without a chunk.
using UILRInstanceVisitor = void (*)(void* context, int32_t objectIndex, int32_t creationCodeId);
bool UILR_ForEachInstanceEntry(UILRInstanceVisitor visit, void* context);

// The GUI rectangle of the GUI pass, from the shell.
using UILayerGuiRectGetter = void (*)(float* rect);
void UILayers_SetGuiRectGetter(UILayerGuiRectGetter getter);

// Once per game, at the first room start: room layers at depths 1, 2, ...
// in list order, the elements attached without creation events, the first
// layout.
void UILayers_Init();
// Game end: the room layers and the trees go; the orders start at 10 again.
void UILayers_Free();
void UILayers_Layout(const float* rect, int32_t kind);
// Exact, case included; null when none.
UILayer* UILayer_FindByName(const char* name);
// The room size, or the first visible view's surface, camera or port size.
void UILayer_GetDisplayRect(float* rect);
// The GUI rectangle with kind 4 for a GUI UI layer, the display rectangle
// with kind 2 otherwise.
void UILayer_LayoutNow(UILayer* layer);

void FlexNode_AttachElements(FlexNodeObject* node, CLayer* layer, bool runEvents);
void FlexNode_RefreshMeasure(FlexNodeObject* node);
void FlexNode_Place(FlexNodeObject* node, float originX, float originY, const float* clip, bool clipFlag);
flex::Size FlexNode_MeasureElements(flex::Node* node, float width, flex::MeasureMode widthMode, float height,
                                    flex::MeasureMode heightMode);
// The point an element sits at before its own offset for anchors 0 to 8;
// for any other anchor the offsets alone.
void Flex_AnchorPoint(const float* rect, const FlexPlacement& placement, float offsetX, float offsetY, float* x,
                      float* y);
flex::Size Flex_KeepAspectSize(const flex::Node* node, const FlexPlacement& placement, float maxWidth,
                               float maxHeight, float naturalWidth, float naturalHeight);
// The node object of a node; null when none.
FlexNodeObject* FlexNode_Object(const flex::Node* node);

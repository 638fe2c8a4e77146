/*
 * Turns JSON typed into a text box into a flex layout tree and draws it as coloured rectangles
 * beside the text. Draw drives the work: it calls Parse when the text changes or the root node is
 * gone, then lays the tree out, scales it and passes it to DrawNode. Parse re-describes one
 * lasting root, so a syntax error leaves the last good layout on show. The node can be deleted
 * from outside the view, so RootAlive comes before root is used.
 */
#include <imgui.h>
#include <json-c/json.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Files/Debug/Overlay/Overlay_Views.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/FlexPanel/FlexPanel_Struct.h"
#include "Files/Function/Function_Json.h"

// A panel with a header band, two flexible bands and a bottom row of four
// squares: 744 characters.
const char kFlexPanelViewInitialText[] =
    "{\r\n"
    "  \"width\" : 250,\r\n"
    "  \"height\" : 475,\r\n"
    "  \"padding\" : 10,\r\n"
    "  \"nodes\" : [\r\n"
    "    {\r\n"
    "      \"flex\":1,\r\n"
    "      \"rowGap\" : 10,\r\n"
    "      \"nodes\" : [\r\n"
    "        { \"height\": 60 },\r\n"
    "        { \"flex\": 1, \"marginInline\" : 10 },\r\n"
    "        { \"flex\": 2, \"marginInline\" : 10 },\r\n"
    "        {\r\n"
    "          \"position\": \"absolute\",\r\n"
    "          \"width\": \"100%\",\r\n"
    "          \"bottom\": 0,\r\n"
    "          \"height\": 64,\r\n"
    "          \"flexDirection\": \"row\",\r\n"
    "          \"alignItems\": \"center\",\r\n"
    "          \"justifyContent\": \"space-around\",\r\n"
    "          \"nodes\" : [\r\n"
    "            { \"width\": 40, \"height\" : 40 },\r\n"
    "            { \"width\": 40, \"height\" : 40 },\r\n"
    "            { \"width\": 40, \"height\" : 40 },\r\n"
    "            { \"width\": 40, \"height\" : 40 }\r\n"
    "          ]\r\n"
    "        }\r\n"
    "      ]\r\n"
    "    }\r\n"
    "  ]\r\n"
    "}\r\n";

namespace {

constexpr uint32_t kColours[14] = {
    IM_COL32(128, 128, 128, 255), IM_COL32(128, 0, 0, 255),   IM_COL32(0, 128, 0, 255),
    IM_COL32(0, 0, 128, 255),     IM_COL32(128, 128, 0, 255), IM_COL32(0, 128, 128, 255),
    IM_COL32(128, 0, 128, 255),   IM_COL32(192, 192, 192, 255), IM_COL32(192, 0, 0, 255),
    IM_COL32(0, 192, 0, 255),     IM_COL32(0, 0, 192, 255),   IM_COL32(192, 192, 0, 255),
    IM_COL32(0, 192, 192, 255),   IM_COL32(192, 0, 192, 255)};

// Layout positions are relative to the parent, so the recursion passes each child's absolute
// corner down: a child at 10 in a parent at 20, 40 wide, reaches 70. The starting node's own size
// is not counted.
void GrowExtents(const flex::Node* node, float left, float top, float* width, float* height) {
  for (uint32_t i = 0; i < node->ChildCount(); ++i) {
    const flex::Node* child = node->Child(i);
    const float x = left + child->LayoutLeft(), y = top + child->LayoutTop();
    *width = std::max(*width, std::trunc(x + child->LayoutWidth()));
    *height = std::max(*height, std::trunc(y + child->LayoutHeight()));
    GrowExtents(child, x, y, width, height);
  }
}

// Numbers the nodes in pre-order through the shared counter, so a node's colour follows from its
// place in the tree. The scaled corner a becomes the children's origin, as their offsets are
// relative to it.
void DrawNode(ImDrawList* list, const flex::Node* node, ImVec2 origin, float scale, uint32_t* counter) {
  const ImVec2 a(origin.x + node->LayoutLeft() * scale, origin.y + node->LayoutTop() * scale);
  const ImVec2 b(a.x + node->LayoutWidth() * scale, a.y + node->LayoutHeight() * scale);
  list->AddRectFilled(a, b, FlexPanelView_Colour((*counter)++));
  list->AddRect(a, b, 0xFF000000u);
  for (uint32_t i = 0; i < node->ChildCount(); ++i) DrawNode(list, node->Child(i), a, scale, counter);
}

// The old subtrees a re-description let go of: they stay registered without
// a parent, so each edit would leave its whole tree behind.
void DeleteOrphans(const std::vector<flex::Node*>& previous) {
  for (flex::Node* child : previous) {
    if (child->Parent() == nullptr) FlexPanel_DeleteNode(child, true);
  }
}

}  // namespace

uint32_t FlexPanelView_Colour(uint32_t k) { return kColours[k % 14]; }

// Shrinks content that is too large and does not enlarge what fits. Descendants reaching 500
// across in a column 250 wide, with a height that fits, give 0.5. A root without children leaves
// both extents at -1.
float FlexPanelView_Scale(const flex::Node* root, float availableWidth, float availableHeight) {
  float width = -1.0f, height = -1.0f;
  GrowExtents(root, root->LayoutLeft(), root->LayoutTop(), &width, &height);
  float scale = 1.0f;
  if (width > availableWidth) scale = availableWidth / width;
  if (height > availableHeight) scale *= availableHeight / height;
  return scale;
}

FlexPanelView::FlexPanelView() : OverlayView("FlexPanel", DEBUG_OVERLAY_FLEX_PANEL) {
  // sizeof counts the terminator, which Parse needs because it reads the text without a length.
  std::memcpy(source, kFlexPanelViewInitialText, sizeof kFlexPanelViewInitialText);
}

FlexPanelView::~FlexPanelView() {
  if (RootAlive()) FlexPanel_DeleteNode(root, true);
}

// Scripts reach every node by its table index and may delete this one; a
// deleted slot stays empty, so the slot tells.
bool FlexPanelView::RootAlive() {
  // Compares the slot with the pointer and does not read the node, which may already be freed. The
  // reparse request makes the view build a new root.
  if (root != nullptr && FlexPanel_NodeAt(rootIndex) != root) {
    root = nullptr;
    reparsePending = true;
  }
  return root != nullptr;
}

// Returns true when there is an error to show, with its message in errorText. Syntax is checked in
// full before the root's children are touched.
bool FlexPanelView::Parse() {
  if (!RootAlive()) {
    root = FlexPanel_NewNode(nullptr);
    const FlexNodeContext* record = root != nullptr ? FlexPanel_Context(root) : nullptr;
    rootIndex = record != nullptr ? record->index : -1;
  }
  // Cleared after RootAlive, which sets it on finding the node gone; the other order would cause a
  // second parse in the next frame.
  reparsePending = false;
  json_tokener* tokener = json_tokener_new();
  if (tokener == nullptr) {
    errorText = "out of memory";
    hasError = true;
    return true;
  }
  // A length of -1 makes json-c read up to the terminator. Text that ends too early yields
  // json_tokener_continue, which counts as an error below.
  json_object* tree = json_tokener_parse_ex(tokener, source, -1);
  json_tokener_error error = json_tokener_get_error(tokener);
  // The tokenizer stops at the end of the first value; a character typed
  // after it is as wrong as one inside.
  if (error == json_tokener_success) {
    // For "{} x" the parse ends at 2, strspn skips the space, and the x left over is an error. The
    // end must be read before the tokener is freed.
    const size_t end = json_tokener_get_parse_end(tokener);
    if (source[end + std::strspn(source + end, " \t\r\n")] != '\0') error = json_tokener_error_parse_unexpected;
  }
  json_tokener_free(tokener);
  if (error != json_tokener_success) {
    json_object_put(tree);
    errorText = json_tokener_error_desc(error);
    hasError = true;
    return true;
  }
  if (root == nullptr) {
    json_object_put(tree);
    errorText = "out of memory";
    hasError = true;
    return true;
  }
  hasError = false;
  errorText.clear();
  RValue value;
  SetRValueUndefined(&value);
  JsonToRValue(&value, "", tree);
  json_object_put(tree);
  std::vector<flex::Node*> previous;
  // Collected before the conversion, since a child that it detaches can no longer be reached
  // through root.
  for (uint32_t i = 0; i < root->ChildCount(); ++i) previous.push_back(root->Child(i));
  bool known;
  {
    // What the layer reports about typed text must not end the game.
    ErrorSuppressScope quiet;
    known = FlexPanel_NodeFromStruct(root, &value);
  }
  FreeRValue(&value);
  DeleteOrphans(previous);
  if (!known) {
    errorText = FlexPanel_LastConversionMessage();
    hasError = true;
  }
  return hasError;
}

void FlexPanelView::Draw() {
  ImGui::SetNextWindowSize(ImVec2(500, 400), ImGuiCond_Once);
  if (!ImGui::Begin("FlexPanel", &open)) {
    AfterWindow();
    ImGui::End();
    return;
  }
  ImGui::Columns(2);
  ImGui::BeginGroup();
  // A frame that parses for this reason does not submit the text box; it comes back in the next
  // one.
  if (reparsePending || !RootAlive()) {
    Parse();
  } else if (ImGui::InputTextMultiline("##flexpanelsource", source, kSourceSize,
                                       ImVec2(-FLT_MIN, -ImGui::GetTextLineHeightWithSpacing()),
                                       ImGuiInputTextFlags_AllowTabInput)) {
    Parse();
  }
  ImGui::Text("%s", hasError ? errorText.c_str() : "ok");
  ImGui::EndGroup();
  ImGui::NextColumn();
  if (RootAlive()) {
    const ImVec2 available = ImGui::GetContentRegionAvail();
    {
      FlexLayoutScope scope(root);
      // The layout runs in a fixed 1920 by 1080 area, so it does not depend on the window's size;
      // the scale below does the fitting.
      flex::CalculateLayout(root, 1920.0f, 1080.0f, flex::Direction::LTR);
    }
    const float scale = FlexPanelView_Scale(root, available.x, available.y);
    uint32_t counter = 0;
    DrawNode(ImGui::GetWindowDrawList(), root, ImGui::GetCursorScreenPos(), scale, &counter);
  }
  AfterWindow();
  ImGui::End();
}

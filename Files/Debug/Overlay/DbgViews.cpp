/*
 * Holds the debug overlay's tree of views, sections and controls, and draws it with ImGui. New
 * sections go to the current view and new controls to that view's current section, so the order of
 * create and set calls decides where things land. Callers name nodes by raw pointers, which are
 * looked up in the tree before use. A drawing pass runs from views through sections to controls,
 * and a section can also copy its controls' values to the clipboard as JSON and paste them back.
 */
#include "Files/Debug/Overlay/DbgViews.h"

#include <json-c/json.h>

#include <cstdio>

#include "imgui.h"

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Debug/Overlay/Debug_Overlay.h"
#include "Host/Dialog/Clipboard.h"

DbgViewList g_DbgViews;

DbgControl::DbgControl(const char* label, DbgRef* ref, uint32_t fullWidth_) : DbgNode(label), ref(ref) {
  // Assigned in the body because the field belongs to DbgNode, and a derived constructor's
  // initializer list cannot set a base's member.
  fullWidth = fullWidth_;
}

DbgSection::DbgSection(const char* name, bool openByDefault) : DbgNode(name), openByDefault(openByDefault ? 1 : 0) {}
DbgSection::~DbgSection() { controls.DeleteAll(); }

DbgView::DbgView(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height)
    : DbgNode(name), visible(visible ? 1 : 0), x(x), y(y), width(width), height(height) {}
DbgView::~DbgView() { sections.DeleteAll(); }

// Bits are added with OR, so overlay parts already switched on stay on.
void DbgViews_Show() { g_DebugOverlayMask |= DEBUG_OVERLAY_WINDOW | DEBUG_OVERLAY_DEBUG_VIEW; }

namespace {
DbgView* DefaultView() {
  auto* view = new DbgView("Default", true, -1, -1, 500, 400);
  g_DbgViews.views.Append(view);
  g_DbgViews.currentView = view;
  return view;
}
}  // namespace

DbgView* DbgView_Create(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height) {
  auto* view = new DbgView(name, visible, x, y, width, height);
  g_DbgViews.views.Append(view);
  g_DbgViews.currentView = view;
  DbgViews_Show();
  return view;
}

DbgSection* DbgSection_Create(const char* name, bool openByDefault) {
  auto* section = new DbgSection(name, openByDefault);
  DbgViews_AddSection(section);
  DbgViews_Show();
  return section;
}

// The owner link set here is what DbgViews_SetSection and DbgViews_DeleteSection follow back to
// the view, so a section must enter the tree through this function.
void DbgViews_AddSection(DbgSection* section) {
  DbgView* view = g_DbgViews.currentView != nullptr ? g_DbgViews.currentView : DefaultView();
  view->sections.Append(section);
  section->ownerView = view;
  view->currentSection = section;
}

void DbgView_AddControl(DbgControl* control) {
  DbgView* view = g_DbgViews.currentView != nullptr ? g_DbgViews.currentView : DefaultView();
  // The current view is already set here, by DefaultView if need be, so the new section lands in
  // this same view and currentSection is not null below.
  if (view->currentSection == nullptr) DbgViews_AddSection(new DbgSection("Default", true));
  view->currentSection->controls.Append(control);
}

// Only addresses are compared; the pointer is never dereferenced, so one that matches no listed
// view just gives null.
DbgView* DbgViews_FindView(const void* pointer) {
  if (pointer == nullptr) return nullptr;
  for (DbgNode* v = g_DbgViews.views.first; v != nullptr; v = v->next)
    if (v == pointer) return static_cast<DbgView*>(v);
  return nullptr;
}

DbgSection* DbgViews_FindSection(const void* pointer) {
  if (pointer == nullptr) return nullptr;
  for (DbgNode* v = g_DbgViews.views.first; v != nullptr; v = v->next)
    for (DbgNode* s = static_cast<DbgView*>(v)->sections.first; s != nullptr; s = s->next)
      if (s == pointer) return static_cast<DbgSection*>(s);
  return nullptr;
}

namespace {
// Leaves *found untouched when nothing matches, so callers set it to null first.
DbgSection* SectionHolding(const void* pointer, DbgControl** found) {
  for (DbgNode* v = g_DbgViews.views.first; v != nullptr; v = v->next)
    for (DbgNode* s = static_cast<DbgView*>(v)->sections.first; s != nullptr; s = s->next)
      for (DbgNode* c = static_cast<DbgSection*>(s)->controls.first; c != nullptr; c = c->next)
        if (c == pointer) {
          *found = static_cast<DbgControl*>(c);
          return static_cast<DbgSection*>(s);
        }
  return nullptr;
}

// The node after `node`, or before it when it is the last.
template <class T>
T* Neighbour(T* node) {
  // With A, B, C in the list, B gives C, C gives B, and a lone node gives null.
  return static_cast<T*>(node->next != nullptr ? node->next : node->prev);
}
}  // namespace

DbgControl* DbgViews_FindControl(const void* pointer) {
  DbgControl* control = nullptr;
  if (pointer != nullptr) SectionHolding(pointer, &control);
  return control;
}

bool DbgViews_DeleteView(const void* pointer) {
  DbgView* view = DbgViews_FindView(pointer);
  if (view == nullptr) return false;
  // Chosen while the node is still linked, since its neighbours are read from it. A null result
  // makes the next added section or control start a new default view.
  if (g_DbgViews.currentView == view) g_DbgViews.currentView = Neighbour(view);
  g_DbgViews.views.Unlink(view);
  delete view;
  return true;
}

bool DbgViews_DeleteSection(const void* pointer) {
  DbgSection* section = DbgViews_FindSection(pointer);
  if (section == nullptr) return false;
  DbgView* view = section->ownerView;
  // A null result here makes DbgView_AddControl open a new default section in this view.
  if (view->currentSection == section) view->currentSection = Neighbour(section);
  view->sections.Unlink(section);
  delete section;
  return true;
}

bool DbgViews_DeleteControl(const void* pointer) {
  DbgControl* control = nullptr;
  DbgSection* section = pointer != nullptr ? SectionHolding(pointer, &control) : nullptr;
  if (section == nullptr) return false;
  section->controls.Unlink(control);
  delete control;
  return true;
}

// The view keeps its own current section, so new controls continue where that view left off.
bool DbgViews_SetView(const void* pointer) {
  DbgView* view = DbgViews_FindView(pointer);
  if (view == nullptr) return false;
  g_DbgViews.currentView = view;
  return true;
}

bool DbgViews_SetSection(const void* pointer) {
  DbgSection* section = DbgViews_FindSection(pointer);
  if (section == nullptr) return false;
  g_DbgViews.currentView = section->ownerView;
  section->ownerView->currentSection = section;
  return true;
}

// The caller owns the result and releases it with json_object_put; null means the allocation
// failed. Controls writing the same key leave one entry, the last written.
json_object* DbgSection::CopyToJson() const {
  json_object* object = json_object_new_object();
  if (object == nullptr) return nullptr;
  for (DbgNode* c = controls.first; c != nullptr; c = c->next) c->WriteJson(object);
  return object;
}

void DbgSection::PasteJson(json_object* object) {
  // Text that fails to parse arrives as null, and valid JSON may still be an array or a number;
  // both are ignored.
  if (object == nullptr || !json_object_is_type(object, json_type_object)) return;
  json_object_object_foreach(object, key, value) {
    // Each key is offered to every control, and the control decides whether it is its own.
    for (DbgNode* c = controls.first; c != nullptr; c = c->next) c->ReadJson(key, value);
  }
}

void DbgSection_Copy(const DbgSection* section) {
  json_object* object = section->CopyToJson();
  const char* text = object != nullptr ? json_object_to_json_string_ext(object, JSON_C_TO_STRING_PRETTY) : "null";
  // The text belongs to the JSON object, so it must reach the clipboard before the object is
  // released.
  host::dialog::SetClipboardText(text);
  json_object_put(object);
}

void DbgSection_Paste(DbgSection* section) {
  if (!host::dialog::ClipboardHasText()) return;
  const std::string text = host::dialog::ClipboardText();
  json_object* parsed = json_tokener_parse(text.c_str());
  section->PasteJson(parsed);
  json_object_put(parsed);
}

void DbgViews_FreeAll() {
  g_DbgViews.views.DeleteAll();
  // The current view was just deleted; clearing the pointer lets later additions start from a new
  // default view.
  g_DbgViews.currentView = nullptr;
}

namespace {
DbgCallQueue s_CallQueue = nullptr;
}  // namespace

// Returns the previous queue so a caller can put it back; with null set, queued calls are dropped.
DbgCallQueue DbgViews_SetCallQueue(DbgCallQueue queue) {
  const DbgCallQueue previous = s_CallQueue;
  s_CallQueue = queue;
  return previous;
}
void DbgViews_QueueCall(const RValue* function) {
  if (s_CallQueue != nullptr) s_CallQueue(function);
}

void DbgViews_Draw() {
  // Controls convert whatever their references hold; a value of another
  // kind must not raise the script error that would end the game.
  ErrorSuppressScope quiet;
  // The next link is read after Draw, so a view must not be deleted while it is drawing.
  for (DbgNode* v = g_DbgViews.views.first; v != nullptr; v = v->next) v->Draw();
}

void DbgViews_MenuItems() {
  for (DbgNode* n = g_DbgViews.views.first; n != nullptr; n = n->next) {
    auto* view = static_cast<DbgView*>(n);
    if (ImGui::MenuItem(view->name.c_str(), nullptr, view->visible != 0)) view->visible = view->visible != 0 ? 0 : 1;
  }
}

void DbgView::Draw() {
  if (visible == 0) return;
  // Only -1 for both leaves the placement to ImGui; x -1 with y 50 is used as given. The once
  // condition lets the user move the window afterwards.
  if (x != -1 || y != -1)
    ImGui::SetNextWindowPos(ImVec2(static_cast<float>(x), static_cast<float>(y)), ImGuiCond_Once, ImVec2(0, 0));
  ImGui::SetNextWindowSize(ImVec2(static_cast<float>(width), static_cast<float>(height)), ImGuiCond_Once);
  // Applied every frame and read back after Begin, so both a change to the field and the user's
  // own click take effect.
  ImGui::SetNextWindowCollapsed(collapsed != 0, ImGuiCond_Always);
  char title[256];
  // ImGui hides what follows ## but includes it in the window's identity, so views with equal
  // names stay separate. Cutting the name at 200 bytes leaves room for the pointer.
  std::snprintf(title, sizeof title, "%.200s##%p", name.c_str(), static_cast<void*>(this));
  bool open = true;
  if (ImGui::Begin(title, &open, 0)) {
    ImGui::BeginChild("##Sections", ImVec2(0, 0));
    for (DbgNode* s = sections.first; s != nullptr; s = s->next) {
      ImGui::PushID(static_cast<int>(s->id));
      s->Draw();
      ImGui::PopID();
    }
    ImGui::EndChild();
  }
  collapsed = ImGui::IsWindowCollapsed() ? 1 : 0;
  // ImGui needs End even when Begin returned false, unlike EndChild, which pairs with the
  // BeginChild inside the branch.
  ImGui::End();
  // Closing only hides the view; its menu item can show it again.
  if (!open) visible = 0;
}

void DbgSection::Draw() {
  // Overlap lets the Copy and Paste buttons drawn on top of the header take their own clicks.
  ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_AllowItemOverlap;
  if (openByDefault != 0) flags |= ImGuiTreeNodeFlags_DefaultOpen;
  const bool open = ImGui::CollapsingHeader(name.c_str(), flags);
  const float right = ImGui::GetWindowContentRegionMax().x;
  // With right at 500, Copy spans 378 to 438 and Paste 440 to 500.
  ImGui::SameLine(right - 122);
  if (ImGui::Button("Copy##foo", ImVec2(60, 20))) DbgSection_Copy(this);
  ImGui::SameLine(right - 60);
  if (ImGui::Button("Paste##foo", ImVec2(60, 20))) DbgSection_Paste(this);
  if (open) {
    uint32_t mode = columnMask;
    for (DbgNode* c = controls.first; c != nullptr; c = c->next) {
      ImGui::PushID(static_cast<int>(c->id));
      // Columns is called only when the layout changes. With a mask of 1 and fullWidth values 0,
      // 0, 1, it switches to two columns before the first control, does nothing before the second
      // and returns to one before the third.
      if (((c->fullWidth ^ mode) & columnMask) != 0) ImGui::Columns((c->fullWidth & columnMask) != 0 ? 1 : 2);
      mode = c->fullWidth;
      c->Draw();
      ImGui::PopID();
    }
  }
  // Ends a two-column run so the next section's header spans the whole width.
  ImGui::Columns(1);
}

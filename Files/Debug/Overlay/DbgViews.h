#pragma once
// Script-made debug views: windows of the overlay holding collapsible
// sections, each a column of controls bound to debug references. One host
// owns every view; a view owns its sections, a section its controls. Lists
// keep creation order. Scripts hold nodes as pointer values, taken back
// only when found in the expected list by identity. Main thread only.
#include <cstdint>
#include <string>

#include "Files/Debug/Overlay/Overlay_View.h"

struct json_object;
struct DbgRef;


// A control: a node reading and writing through a reference (not owned).
class DbgControl : public DbgNode {
 public:
  DbgControl(const char* label, DbgRef* ref, uint32_t fullWidth = 0);
  DbgRef* ref;
};

// A doubly linked list of nodes in creation order.
template <class T>
struct DbgList {
  T* first = nullptr;
  T* last = nullptr;
  void Append(T* node) {
    node->prev = last;
    node->next = nullptr;
    if (last != nullptr) last->next = node;
    else first = node;
    last = node;
  }
  void Unlink(T* node) {
    if (node->prev != nullptr) node->prev->next = node->next;
    else first = static_cast<T*>(node->next);
    if (node->next != nullptr) node->next->prev = node->prev;
    else last = static_cast<T*>(node->prev);
    node->next = node->prev = nullptr;
  }
  bool Holds(const void* node) const {
    for (const DbgNode* n = first; n != nullptr; n = n->next)
      if (n == node) return true;
    return false;
  }
  void DeleteAll() {
    while (first != nullptr) {
      T* node = first;
      Unlink(node);
      delete node;
    }
  }
};

class DbgView;

class DbgSection : public DbgNode {
 public:
  DbgSection(const char* name, bool openByDefault);
  ~DbgSection() override;
  // The header with Copy and Paste, then the controls in one or two columns.
  void Draw() override;
  // The section's copy as a JSON object (the caller releases it).
  json_object* CopyToJson() const;
  // Offers each member of a JSON object to every control, in the object's order.
  void PasteJson(json_object* object);

  DbgList<DbgControl> controls;
  DbgView* ownerView = nullptr;
  uint8_t openByDefault;
};

class DbgView : public DbgNode {
 public:
  DbgView(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height);
  ~DbgView() override;
  // Its own window, titled by name and address so equal names stay apart.
  void Draw() override;

  uint8_t visible;
  uint8_t collapsed = 0;
  int32_t x, y, width, height;
  DbgList<DbgSection> sections;
  DbgSection* currentSection = nullptr;
};

// The views the overlay's "DebugView" host draws.
struct DbgViewList {
  DbgList<DbgView> views;
  DbgView* currentView = nullptr;
};
extern DbgViewList g_DbgViews;

DbgView* DbgView_Create(const char* name, bool visible, int32_t x, int32_t y, int32_t width, int32_t height);
DbgSection* DbgSection_Create(const char* name, bool openByDefault);
// Into the current view, made "Default" first when there is none.
void DbgViews_AddSection(DbgSection* section);
// Into the current view's current section, each made "Default" when missing.
void DbgView_AddControl(DbgControl* control);
// Shows the overlay and opens the "DebugView" host.
void DbgViews_Show();

// Lookups by identity; null when the pointer is no such node.
DbgView* DbgViews_FindView(const void* pointer);
DbgSection* DbgViews_FindSection(const void* pointer);
DbgControl* DbgViews_FindControl(const void* pointer);

bool DbgViews_DeleteView(const void* pointer);
bool DbgViews_DeleteSection(const void* pointer);
bool DbgViews_DeleteControl(const void* pointer);
bool DbgViews_SetView(const void* pointer);
bool DbgViews_SetSection(const void* pointer);

// Copy and Paste of a section through the clipboard as JSON.
void DbgSection_Copy(const DbgSection* section);
void DbgSection_Paste(DbgSection* section);

// Every view in list order.
void DbgViews_Draw();
// The "Views" menu's items: one per view, ticked when visible; choosing one toggles it.
void DbgViews_MenuItems();

// Where pressed buttons send their function values: a call in the next game
// step, never inside the drawing. Nothing is queued without one.
struct RValue;
using DbgCallQueue = void (*)(const RValue* function);
// Returns the queue it replaces.
DbgCallQueue DbgViews_SetCallQueue(DbgCallQueue queue);
void DbgViews_QueueCall(const RValue* function);

// Destroys every view (the overlay's end, tests).
void DbgViews_FreeAll();

#pragma once
// Flex-panel nodes as scripts hold them: every layout node is registered in
// one table whose index is the node's "flexpanel" reference, with a record
// (name, data, index, engine-side object) as its context and a script
// measure function per slot. Main thread only.
#include <cstdint>
#include <vector>

#include "Platform/Flex/Flex.h"

struct QVObjectBase;
struct RValue;
class CFlexElement;

// The engine-side object of a node (a UI layer or a child node of a panel),
// owned by the node's record: the node's layer elements and its clip flag.
class FlexNodeObject {
 public:
  // Deletes the elements, first to last.
  virtual ~FlexNodeObject();
  virtual bool IsUILayer() const = 0;

  std::vector<CFlexElement*> m_elements;  // owned, in insertion order
  flex::Node* m_node = nullptr;
  bool m_clip = false;  // clips descendants and elements to the node
};

// A node's record, hung on the layout node as its context.
struct FlexNodeContext {
  char* name;  // owned copy, or null
  QVObjectBase* data;  // a root of the collector while stored, or null
  uint32_t nameHash;  // the variable id of the name, 0 without a name
  int32_t index;  // the node's table slot
  FlexNodeObject* nodeObject;  // owned, or null

  // The hash is the number variable_get_hash gives for the same text.
  static void SetName(FlexNodeContext* record, const char* name);
  static void SetData(FlexNodeContext* record, QVObjectBase* data);
};

// Slots of deleted nodes stay null for the rest of the run; the count never
// shrinks, so a reference to a deleted node never names another.
struct FlexNodeTable {
  flex::Node** nodes;
  int32_t count;
  int32_t capacity;
};
extern FlexNodeTable g_FlexNodeTable;

// A new node (default style) in the next slot, or null when none can be made.
flex::Node* FlexPanel_NewNode(FlexNodeObject* nodeObject);
// Recursive: the children as they were when the call began go first, except
// that a UI layer's root among them is only taken out of its parent (the
// UI-layer list owns it). Otherwise they stay registered, without a parent.
void FlexPanel_DeleteNode(flex::Node* node, bool recursive);
// The node of a table index; null for an empty slot or an index out of range.
flex::Node* FlexPanel_NodeAt(int32_t index);
FlexNodeContext* FlexPanel_Context(const flex::Node* node);
// The stored measure function of a slot (undefined when none), or null when
// the slot was never given out.
RValue* FlexPanel_MeasureSlot(int32_t index);

// The layout engine's measure function for nodes with a script measure
// function: calls it with (width, width mode, height, height mode) and
// takes "width" and "height" of a struct result, keeping the offered value
// of each the result lacks.
flex::Size FlexPanel_MeasureCallback(flex::Node* node, float width, flex::MeasureMode widthMode, float height,
                                     flex::MeasureMode heightMode);

// The object an unbound measure function runs as (the global object). The
// object layer installs it before main.
using FlexGlobalObjectGetter = QVObjectBase* (*)();
void FlexPanel_SetGlobalObjectGetter(FlexGlobalObjectGetter getter);

// Deletes every node and forgets the table and the measure slots: for the
// end of the process and for tests, which start each from an empty table.
void FlexPanel_FreeAllNodes();

// The roots of the trees being laid out (script measure functions run inside
// a layout and must not change the structure of that tree).
class FlexLayoutScope {
 public:
  explicit FlexLayoutScope(flex::Node* root);
  ~FlexLayoutScope();
  FlexLayoutScope(const FlexLayoutScope&) = delete;
  FlexLayoutScope& operator=(const FlexLayoutScope&) = delete;

 private:
  friend bool FlexPanel_InLayout(const flex::Node* node);
  flex::Node* m_root;
  FlexLayoutScope* m_outer;
};
// True when the node belongs to a tree being laid out.
bool FlexPanel_InLayout(const flex::Node* node);

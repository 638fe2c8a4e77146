/*
 * Registers layout nodes in a table, ties a record to each as its context, and runs script measure
 * functions for the layout engine. A node's index addresses both the node table and the array of
 * measure functions, so the two grow together and a slot is cleared when its node is made or
 * deleted. Deleting a node also releases what its record owns: the engine-side object, the name
 * and the collector root on its data. A chain of scope objects records which trees are being laid
 * out.
 */
#include "Files/FlexPanel/FlexPanel_Nodes.h"

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/FlexPanel/FlexPanel_Struct.h"
#include "Files/FlexPanel/FlexPanel_Values.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

FlexNodeTable g_FlexNodeTable = {nullptr, 0, 0};

namespace {

// Element i is node i's measure function; the array is made with the first
// node and rooted for the whole run.
RValue g_MeasureSlots = {};
ScriptArray* g_MeasureArray = nullptr;
FlexGlobalObjectGetter g_GlobalObjectGetter = nullptr;
// The innermost open scope; the outer ones follow through m_outer.
FlexLayoutScope* g_Layouts = nullptr;

// Runs before each node is made, as GrowTable and the slot functions need the array. The collector
// root goes on the array's holder and stays until FlexPanel_FreeAllNodes.
bool EnsureMeasureArray() {
  if (g_MeasureArray != nullptr) return true;
  SetRValueUndefined(&g_MeasureSlots);
  g_MeasureArray = NewResultArray(&g_MeasureSlots);
  if (g_MeasureArray == nullptr) return false;
  if (g_MeasureArray->holder != nullptr) GC_AddRoot(g_MeasureArray->holder);
  return true;
}

void ClearMeasureSlot(int32_t index) {
  if (RValue* slot = FlexPanel_MeasureSlot(index)) {
    FreeRValue(slot);
    SetRValueUndefined(slot);
  }
}

// The slots follow the table's capacity, so they grow with it and not by one.
bool GrowTable() {
  const FlexNodeTable& t = g_FlexNodeTable;
  // Grows by half, with at least 10: 0, 10, 15, 22, 33.
  int32_t capacity = t.capacity * 3 / 2;
  if (capacity < 10) capacity = 10;
  void* grown =
      MemoryManager::Realloc(t.nodes, sizeof(flex::Node*) * static_cast<uint64_t>(capacity), __FILE__, __LINE__, true);
  if (grown == nullptr) return false;
  const int32_t oldLength = g_MeasureArray->length;
  if (!ResizeRValueArray(g_MeasureArray, capacity)) {
    // Realloc has already given up the old block, so the new one must be kept even on failure. The
    // capacity stays as it was, and the nodes in use are still there.
    g_FlexNodeTable.nodes = static_cast<flex::Node**>(grown);
    return false;
  }
  // New slots must hold a valid undefined value before anyone reads their kind or frees them.
  for (int32_t i = oldLength; i < capacity; ++i) SetRValueUndefined(&g_MeasureArray->items[i]);
  g_FlexNodeTable.nodes = static_cast<flex::Node**>(grown);
  g_FlexNodeTable.capacity = capacity;
  return true;
}

// A real as it stands, any other kind converted.
float MemberNumber(QVObjectBase* object, const char* key, float offered) {
  RValue* v = FlexKeyReader::Find(object, key);
  if (v == nullptr) return offered;
  return static_cast<float>(GetRValueKind(v) == VALUE_REAL ? v->val : RValueToReal(v));
}

}  // namespace

FlexNodeObject::~FlexNodeObject() {
  for (CFlexElement* e : m_elements) delete e;
}

void FlexPanel_SetGlobalObjectGetter(FlexGlobalObjectGetter getter) { g_GlobalObjectGetter = getter; }

flex::Node* FlexPanel_NewNode(FlexNodeObject* nodeObject) {
  FlexPanel_InitStyleKeyIds();
  if (!EnsureMeasureArray()) return nullptr;
  flex::Node* node = flex::NewNode();
  if (node == nullptr) return nullptr;
  auto* record = static_cast<FlexNodeContext*>(QV_CALLOC(sizeof(FlexNodeContext)));
  // On failure the caller keeps nodeObject, which is not stored anywhere until every allocation
  // has succeeded.
  if (record == nullptr || (g_FlexNodeTable.count == g_FlexNodeTable.capacity && !GrowTable())) {
    if (record != nullptr) QV_FREE(record);
    flex::FreeNode(node);
    return nullptr;
  }
  const int32_t index = g_FlexNodeTable.count++;
  g_FlexNodeTable.nodes[index] = node;
  record->index = index;
  record->nodeObject = nodeObject;
  if (nodeObject != nullptr) nodeObject->m_node = node;
  // Must follow the raised count: FlexPanel_MeasureSlot refuses an index at or above it, and the
  // clearing would do nothing.
  ClearMeasureSlot(index);
  node->SetContext(record);
  return node;
}

namespace {

void DeleteOne(flex::Node* node) {
  // Fetched first, because the context can't be read once the node is freed.
  FlexNodeContext* record = FlexPanel_Context(node);
  flex::FreeNode(node);
  if (record == nullptr) return;
  const int32_t index = record->index;
  ClearMeasureSlot(index);
  if (index >= 0 && index < g_FlexNodeTable.count && g_FlexNodeTable.nodes[index] == node)
    g_FlexNodeTable.nodes[index] = nullptr;
  // Takes the node's layer elements with it, through the object's destructor.
  delete record->nodeObject;
  if (record->data != nullptr) GC_RemoveRoot(record->data);
  if (record->name != nullptr) QV_FREE(record->name);
  QV_FREE(record);
}

bool IsUILayerRoot(const flex::Node* node) {
  const FlexNodeContext* record = FlexPanel_Context(node);
  return record != nullptr && record->nodeObject != nullptr && record->nodeObject->IsUILayer();
}

}  // namespace

void FlexPanel_DeleteNode(flex::Node* node, bool recursive) {
  if (node == nullptr) return;
  if (recursive) {
    // Deepest first, without recursion: a chain may be far deeper than the
    // stack. A UI layer's root below is only taken out: its list owns it.
    std::vector<flex::Node*> pending{node};
    // Looks at the first child of the last pending node until there is none, then deletes that
    // node. For A with child B with child C the list grows to A, B, C, and C goes first, then B.
    // The walk ends because freeing a node also takes it out of its parent, so Child(0) then gives
    // the next sibling.
    while (!pending.empty()) {
      flex::Node* n = pending.back();
      flex::Node* child = n->Child(0);
      if (child == nullptr) {
        pending.pop_back();
        // The starting node is left for the call at the end, so it isn't deleted twice.
        if (n != node) DeleteOne(n);
      } else if (IsUILayerRoot(child)) {
        n->RemoveChild(child);
      } else {
        pending.push_back(child);
      }
    }
  }
  DeleteOne(node);
}

flex::Node* FlexPanel_NodeAt(int32_t index) {
  if (index < 0 || index >= g_FlexNodeTable.count) return nullptr;
  return g_FlexNodeTable.nodes[index];
}

FlexNodeContext* FlexPanel_Context(const flex::Node* node) {
  return node != nullptr ? static_cast<FlexNodeContext*>(node->Context()) : nullptr;
}

// The pointer goes into the array's storage, so don't keep it while nodes are made: GrowTable
// resizes that array.
RValue* FlexPanel_MeasureSlot(int32_t index) {
  if (g_MeasureArray == nullptr || index < 0 || index >= g_FlexNodeTable.count || index >= g_MeasureArray->length)
    return nullptr;
  return &g_MeasureArray->items[index];
}

void FlexNodeContext::SetName(FlexNodeContext* record, const char* name) {
  if (record == nullptr) return;
  if (record->name != nullptr) QV_FREE(record->name);
  record->name = name != nullptr ? MemoryManager::StrDup(name) : nullptr;
  // The id comes from the variable name table, and looking up a new name adds it there. An id that
  // isn't positive is stored as 0, the same as no name.
  const int32_t id = name != nullptr ? Variable_GetOrAddId(name) : 0;
  record->nameHash = id > 0 ? static_cast<uint32_t>(id) : 0;
}

void FlexNodeContext::SetData(FlexNodeContext* record, QVObjectBase* data) {
  if (record == nullptr) return;
  if (record->data != nullptr) GC_RemoveRoot(record->data);
  record->data = data;
  if (data != nullptr) GC_AddRoot(data);
}

flex::Size FlexPanel_MeasureCallback(flex::Node* node, float width, flex::MeasureMode widthMode, float height,
                                     flex::MeasureMode heightMode) {
  flex::Size size{width, height};
  FlexNodeContext* record = FlexPanel_Context(node);
  if (record == nullptr) return size;
  RValue* stored = FlexPanel_MeasureSlot(record->index);
  // Without a callable function in the slot, the offered size is the answer.
  if (stored == nullptr || GetRValueKind(stored) != VALUE_OBJECT || stored->pObj == nullptr ||
      stored->pObj->m_kind != OBJECT_KIND_FUNCTION)
    return size;

  RValue args[4];
  SetRValueReal(&args[0], width);
  SetRValueReal(&args[1], static_cast<double>(widthMode));
  SetRValueReal(&args[2], height);
  SetRValueReal(&args[3], static_cast<double>(heightMode));
  auto* function = static_cast<FunctionObject*>(stored->pObj);
  QVObjectBase* global = g_GlobalObjectGetter != nullptr ? g_GlobalObjectGetter() : nullptr;
  // A function bound to an object runs as that object, any other as the global object.
  QVObjectBase* self = global;
  if (GetRValueKind(&function->m_boundSelf) == VALUE_OBJECT && function->m_boundSelf.pObj != nullptr)
    self = function->m_boundSelf.pObj;
  RValue result;
  SetRValueUndefined(&result);
  CallMethod(self, global, &result, function, 4, args);
  // A result that is no struct changes nothing. Offered 200 by 100, a struct with just a width of
  // 50 gives 50 by 100. The members are read before the result is freed.
  if (result.kind == VALUE_OBJECT && result.pObj != nullptr) {
    size.width = MemberNumber(result.pObj, "width", width);
    size.height = MemberNumber(result.pObj, "height", height);
  }
  FreeRValue(&result);
  return size;
}

void FlexPanel_FreeAllNodes() {
  for (int32_t i = 0; i < g_FlexNodeTable.count; ++i) {
    // Not recursive, because the loop reaches the children through their own slots. The nodes go
    // before the measure array, since deleting one still clears its slot.
    if (g_FlexNodeTable.nodes[i] != nullptr) FlexPanel_DeleteNode(g_FlexNodeTable.nodes[i], false);
  }
  QV_FREE(g_FlexNodeTable.nodes);
  g_FlexNodeTable = {nullptr, 0, 0};
  if (g_MeasureArray != nullptr && g_MeasureArray->holder != nullptr) GC_RemoveRoot(g_MeasureArray->holder);
  g_MeasureArray = nullptr;
  FreeRValue(&g_MeasureSlots);
  SetRValueUndefined(&g_MeasureSlots);
}

// Scopes form a stack, so they must end in the reverse order of their start, as local variables
// do.
FlexLayoutScope::FlexLayoutScope(flex::Node* root) : m_root(root), m_outer(g_Layouts) { g_Layouts = this; }
FlexLayoutScope::~FlexLayoutScope() { g_Layouts = m_outer; }

bool FlexPanel_InLayout(const flex::Node* node) {
  if (g_Layouts == nullptr || node == nullptr) return false;
  const flex::Node* root = node;
  while (root->Parent() != nullptr) root = root->Parent();
  // A measure function may start another layout, so the outer scopes count too: while B is laid
  // out inside A's layout, nodes of A still give true.
  for (const FlexLayoutScope* s = g_Layouts; s != nullptr; s = s->m_outer)
    if (s->m_root == root) return true;
  return false;
}

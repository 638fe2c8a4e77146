/*
 * Runs the asynchronous request pass and keeps a first-in, first-out list of callbacks for it to
 * call later. QueueDeferredCallback appends a node that owns its values, and ProcessAsyncEvents
 * installs RunDeferredCallbacks as a hook before it processes the requests. The head and tail
 * pointers are either both null or both set.
 */
#include "Files/Run/Run_AsyncPass.h"

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Debug/Overlay/DbgViews.h"
#include "Files/Networking/Networking_Http.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Run/Run_Dispatch.h"
#include "Platform/MemoryManager.h"

namespace {

struct DeferredCallback {
  DeferredCallback* next;
  RValue callable;
  RValue argument;
};
DeferredCallback* s_Head = nullptr;
DeferredCallback* s_Tail = nullptr;
// Debug-view buttons call through this queue.
const bool s_DebugViewCalls = (DbgViews_SetCallQueue(&QueueDeferredCallback), true);

// Undoes what queueing set up. The root is removed first, while callable still names its object.
void FreeNode(DeferredCallback* node) {
  if (node->callable.kind == VALUE_OBJECT && node->callable.pObj != nullptr) GC_RemoveRoot(node->callable.pObj);
  FreeRValue(&node->callable);
  FreeRValue(&node->argument);
  MemoryManager::Free(node);
}

// The list is taken whole before it runs: a callback queued by a callback
// runs in the next pass, and no freed node is walked.
void RunDeferredCallbacks() {
  DeferredCallback* node = s_Head;
  s_Head = s_Tail = nullptr;
  while (node != nullptr) {
    DeferredCallback* next = node->next;
    RValue result{};
    result.kind = VALUE_UNDEFINED;
    RValue* args[1] = {&node->argument};
    auto* global = reinterpret_cast<CInstance*>(GlobalObject);
    // The global object stands as both instances of the call, and the one argument is the real 0
    // stored at queueing.
    CallMethodOrFunction(global, global, &result, 1, &node->callable, args);
    FreeRValue(&result);
    FreeNode(node);
    node = next;
  }
}

}  // namespace

void ProcessAsyncEvents() {
  Dispatch_Install();
  // Set each pass: the HTTP client installs its own reaping with no deferred step.
  SetAsyncPassHooks(&Http_ReapThreads, &RunDeferredCallbacks);
  ProcessAsyncRequests();
}

void QueueDeferredCallback(const RValue* value) {
  auto* node = static_cast<DeferredCallback*>(MemoryManager::Alloc(sizeof(DeferredCallback), __FILE__, __LINE__, true));
  if (node == nullptr) return;
  node->next = nullptr;
  node->callable.kind = VALUE_UNDEFINED;
  node->callable.flags = 0;
  AssignRValue(&node->callable, value);
  // The root keeps the object from being collected while only this list refers to it; FreeNode
  // removes it under the same condition.
  if (node->callable.kind == VALUE_OBJECT && node->callable.pObj != nullptr) GC_AddRoot(node->callable.pObj);
  node->argument = RValue{};
  node->argument.kind = VALUE_REAL;
  node->argument.val = 0.0;
  if (s_Tail != nullptr) s_Tail->next = node;
  else s_Head = node;
  s_Tail = node;
}

// Callbacks already taken by a running pass are no longer counted.
int32_t DeferredCallback_Count() {
  int32_t n = 0;
  for (const DeferredCallback* node = s_Head; node != nullptr; node = node->next) ++n;
  return n;
}

// Drops the waiting callbacks without calling them.
void DeferredCallback_FreeAll() {
  DeferredCallback* node = s_Head;
  s_Head = s_Tail = nullptr;
  while (node != nullptr) {
    DeferredCallback* next = node->next;
    FreeNode(node);
    node = next;
  }
}

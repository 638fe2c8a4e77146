/*
 * Deletes the parked records kind by kind until the time budget runs out, leaving the rest queued
 * for a later call.
 */
#include "Files/Run/Run_DeferredDeletions.h"

#include "Files/Run/Run_FrameLoop.h"
#include "Files/ScriptObject/QVObjectBase.h"

int64_t RunDeferredDeletions(int64_t budget) {
  const auto now = GetFrameLoopClock().now;
  const int64_t start = now();
  for (int kind = 0; kind < OBJECT_KIND_COUNT; ++kind) {
    QVObjectBase* obj = g_ObjectFreeList[kind];
    int32_t count = 0;
    while (obj != nullptr) {
      // Read first, because obj must not be touched after DeleteObject.
      QVObjectBase* next = obj->m_next;
      DeleteObject(obj);
      obj = next;
      if (++count % 8 == 0 && now() - start > budget) {
        // The first record left becomes the head, so its back link is cleared.
        g_ObjectFreeList[kind] = obj;
        if (obj != nullptr) obj->m_prev = nullptr;
        const int64_t left = budget - (now() - start);
        return left > 0 ? left : 0;
      }
    }
    g_ObjectFreeList[kind] = nullptr;
  }
  const int64_t left = budget - (now() - start);
  return left > 0 ? left : 0;
}

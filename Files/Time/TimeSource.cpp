#include "Files/Time/TimeSource.h"

#include "Platform/MemoryManager.h"

TimeSourceManager* g_TimeSourceManager = nullptr;

TimeSource::~TimeSource() {
  for (int32_t i = 0; i < childCount_; ++i) delete children_[i];
  MemoryManager::Free(children_);
}

void TimeSource::Advance(int64_t microseconds) {
  elapsed_ += microseconds;
  for (int32_t i = 0; i < childCount_; ++i) children_[i]->Advance(microseconds);
}

void TimeSource::AddChild(TimeSource* child) {
  if (child == nullptr) return;
  if (childCount_ == childCapacity_) {
    const int32_t grown = childCapacity_ == 0 ? 4 : childCapacity_ * 2;
    void* block = MemoryManager::Realloc(children_, sizeof(TimeSource*) * static_cast<uint64_t>(grown), __FILE__,
                                         __LINE__, false);
    if (block == nullptr) {
      delete child;
      return;
    }
    children_ = static_cast<TimeSource**>(block);
    childCapacity_ = grown;
  }
  children_[childCount_++] = child;
}

void TimeSourceManager_Create() {
  TimeSourceManager_Delete();
  g_TimeSourceManager = new TimeSourceManager();
  g_TimeSourceManager->roots[kTimeSourceGame] = new TimeSource();
  g_TimeSourceManager->roots[kTimeSourceReal] = new TimeSource();
}

void TimeSourceManager_Delete() {
  if (g_TimeSourceManager == nullptr) return;
  for (TimeSource* root : g_TimeSourceManager->roots) delete root;
  delete g_TimeSourceManager;
  g_TimeSourceManager = nullptr;
}

void TimeSources_Advance(int64_t microseconds) {
  if (g_TimeSourceManager == nullptr) return;
  for (TimeSource* root : g_TimeSourceManager->roots)
    if (root != nullptr) root->Advance(microseconds);
}

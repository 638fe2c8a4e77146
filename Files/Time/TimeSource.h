#pragma once
// Time sources: script timers in a tree under three roots. Root 0 follows
// real time, root 1 (stateful) game time, root 2 is the hidden parent of the
// call-later sources. A script source counts microseconds or update steps
// and, each time its period has elapsed, calls its callback with its stored
// arguments, a set number of times or without end. Scripts name sources by
// id (never reused); root 2 and the call-later sources are not in the id
// map. Main thread only.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Files/Code/RValue.h"

struct ScriptArray;
class TimeSourceCallbackHolder;

enum TimeSourceKind : uint32_t {
  kTimeSourceStateless = 0,
  kTimeSourceStateful = 1,
  kTimeSourcePeriodic = 2,
  kTimeSourceSelfDestructing = 3
};
enum TimeSourceState : uint32_t {
  kTimeSourceInitial = 0,
  kTimeSourceActive = 1,
  kTimeSourcePaused = 2,
  kTimeSourceStopped = 3
};
enum TimeSourceUnits : uint32_t { kTimeSourceSeconds = 0, kTimeSourceFrames = 1 };

class TimeSource {
 public:
  explicit TimeSource(uint32_t kind = kTimeSourceStateless, uint32_t id = 0) : kind_(kind), id_(id) {}
  virtual ~TimeSource();
  TimeSource(const TimeSource&) = delete;
  TimeSource& operator=(const TimeSource&) = delete;

  // The argument itself empties the source of children.
  virtual void DestroyChild(TimeSource* child);
  // A root is its own parent.
  virtual TimeSource* GetParent() { return this; }
  // Takes the time that passed; the base keeps it for the children.
  virtual void Advance(int64_t amount);
  // The source of the subtree whose callback runs, or null.
  virtual TimeSource* FindFiring();
  virtual void MarkDestroy(bool subtree);
  virtual bool DestroyPending() const { return false; }
  virtual uint32_t State() const { return kTimeSourceActive; }
  virtual void SetState(uint32_t) {}

  // The child is owned from then on and freed with this source.
  void AddChild(TimeSource* child);
  int32_t ChildCount() const { return static_cast<int32_t>(children_.size()); }
  const std::vector<TimeSource*>& Children() const { return children_; }
  // Everything this source has received.
  int64_t Elapsed() const { return received_; }
  int64_t PendingAdvance() const { return pending_; }
  void ClearPending() { pending_ = 0; }
  uint32_t Kind() const { return kind_; }
  uint32_t Id() const { return id_; }
  // Takes the child out without deleting it; false when it is absent.
  bool RemoveChild(TimeSource* child);

 protected:
  int64_t pending_ = 0;
  int64_t received_ = 0;
  std::vector<TimeSource*> children_;
  uint32_t kind_;
  uint32_t id_;
};

class StatefulTimeSource : public TimeSource {
 public:
  StatefulTimeSource(uint32_t kind, uint32_t id) : TimeSource(kind, id) {}
  uint32_t State() const override { return state_; }
  void SetState(uint32_t state) override { state_ = state; }
  virtual void Start();

 protected:
  uint32_t state_ = kTimeSourceActive;
};

class PeriodicTimeSource : public StatefulTimeSource {
 public:
  PeriodicTimeSource(TimeSource* parent, uint32_t id);
  ~PeriodicTimeSource() override;

  void DestroyChild(TimeSource* child) override;
  TimeSource* GetParent() override { return parent_; }
  void Advance(int64_t amount) override;
  TimeSource* FindFiring() override;
  void MarkDestroy(bool subtree) override;
  bool DestroyPending() const override { return destroyPending_; }
  void Start() override;
  void Fire();

  // Checks (reporting each problem and going on), stores and resets.
  void Configure(uint32_t units, const RValue* callback, const RValue* arguments, int64_t repetitions,
                 uint32_t expiryType, double period);
  // State 0 on the subtree; the counts start again.
  void Reset();

  int64_t elapsed = 0;
  int64_t period = 1;
  uint32_t units = kTimeSourceSeconds;
  int64_t repetitions = 0;
  int64_t repetitionsRemaining = 0;
  int64_t repetitionsCompleted = 0;
  uint32_t expiryType = 1;
  bool firing = false;

 protected:
  // The last repetition has fired: a script source stops.
  virtual void EndLastRepetition();
  bool destroyPending_ = false;
  TimeSource* parent_;
  TimeSourceCallbackHolder* holder_ = nullptr;
  RValue callback_;
  ScriptArray* arguments_ = nullptr;
  std::vector<RValue*> argumentPointers_;
  // Roots given up while the callback runs, released once it has returned.
  std::vector<QVObjectBase*> retiredRoots_;

 private:
  void ReleaseRoot(QVObjectBase* root);
};

class SelfDestructingTimeSource : public PeriodicTimeSource {
 public:
  using PeriodicTimeSource::PeriodicTimeSource;
  // Kind 3, counting at once.
  void MakeSelfDestructing() {
    kind_ = kTimeSourceSelfDestructing;
    state_ = kTimeSourceActive;
  }

 protected:
  // Marked for the tick to delete instead of stopping.
  void EndLastRepetition() override;
};

enum TimeSourceRoot : int32_t { kTimeSourceReal = 0, kTimeSourceGame = 1, kTimeSourceCallLater = 2 };

struct TimeSourceManager {
  TimeSource* roots[3] = {nullptr, nullptr, nullptr};
  std::unordered_map<uint32_t, TimeSource*> ids;  // roots 0 and 1 and the script sources
  uint32_t nextId = 3;
};
extern TimeSourceManager* g_TimeSourceManager;  // null outside a run

// Early initialisation makes the manager, its roots and the id map (a
// manager left from before is deleted first); shutdown deletes them.
void TimeSourceManager_Create();
void TimeSourceManager_Delete();
// The frame's real time: roots 0 and 2 keep it until the update hands it
// down. Nothing without a manager.
void TimeSources_Advance(int64_t microseconds);
// The update phase's step: the pending amounts go down, root 1 takes the
// step time, due sources fire and marked ones are deleted.
void TimeSources_Update(int64_t stepMicroseconds);

TimeSource* TimeSource_Find(uint32_t id);
void TimeSource_Unregister(uint32_t id);
TimeSource* TimeSource_FindById(TimeSource* node, uint32_t id);
void TimeSource_PropagateAdvance(TimeSource* root);
void TimeSource_Tick(TimeSource* node);
// -1 on failure (with the message on the error console).
int32_t TimeSource_Create(int32_t parentId, uint32_t units, const RValue* callback, const RValue* arguments,
                          int64_t repetitions, uint32_t expiryType, double period);
void TimeSource_Destroy(uint32_t id);
void TimeSource_DestroyTree(uint32_t id);
void TimeSource_Start(uint32_t id);
void TimeSource_Stop(uint32_t id);
void TimeSource_Pause(uint32_t id);
void TimeSource_Resume(uint32_t id);
void TimeSource_Reset(uint32_t id);
void TimeSource_Reconfigure(uint32_t id, uint32_t units, const RValue* callback, const RValue* arguments,
                            int64_t repetitions, uint32_t expiryType, double period);
int32_t CallLater_Create(double period, uint32_t units, const RValue* callback, bool repeat);
void CallLater_Cancel(uint32_t id);
// The index message for an id that names no source.
void TimeSource_ReportMissing(int32_t id);

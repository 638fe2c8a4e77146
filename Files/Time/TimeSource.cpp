/*
 * Keeps trees of timers under three built-in roots and calls a script callback when a timer's
 * period has passed. Time enters at the roots, as amounts that wait there until the update hands
 * them down; periodic sources add them to their elapsed time at once and pass them on to their own
 * children. After the hand-down a tick walks the trees, fires what is due and deletes what was
 * marked for destruction. Sources made by scripts are found through an id map, while call-later
 * sources are reached by walking their root's tree. A source whose callback is running must not be
 * deleted, so destruction is then put off to the tick, and garbage collector roots hold callbacks
 * and arguments meanwhile.
 */
#include "Files/Time/TimeSource.h"

#include <algorithm>
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Object/Object_Instance.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/QVObjectBase.h"

TimeSourceManager* g_TimeSourceManager = nullptr;

// Keeps a callback's object alive while a source holds it.
class TimeSourceCallbackHolder : public SelfDeletingObject {
 public:
  explicit TimeSourceCallbackHolder(QVObjectBase* held)
      : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_ENGINE_REF), held_(held) {
    GC_AddRoot(this);
  }
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override {
    // When the base call returns false the held object is not queued for marking in this call.
    if (!QVObjectBase::Mark(bitmap, bitmapSize)) return false;
    if (held_ != nullptr) GC_AddToMarkList(held_, false);
    return true;
  }

 private:
  QVObjectBase* held_;
};

namespace {

// Takes 64 bits so that signed and unsigned ids both fit, then prints the low 32 as signed: the
// unsigned id 4294967295 shows as -1.
void ReportMissing(int64_t id) {
  ErrorConsole->Output("Error: Index %d does not correspond to an existing time source\n", static_cast<int32_t>(id));
}

void SetStateTree(TimeSource* node, uint32_t state) {
  node->SetState(state);
  for (TimeSource* child : node->Children()) SetStateTree(child, state);
}

// Touches active nodes alone, so initial and stopped ones keep their state and a later resume does
// not start them.
void PauseTree(TimeSource* node) {
  if (node->State() == kTimeSourceActive && node->Kind() != kTimeSourceStateless) node->SetState(kTimeSourcePaused);
  for (TimeSource* child : node->Children()) PauseTree(child);
}

// Wakes all paused nodes below as well, including a child that was paused by its own call before
// the parent was.
void ResumeTree(TimeSource* node) {
  if (node->State() == kTimeSourcePaused) node->SetState(kTimeSourceActive);
  for (TimeSource* child : node->Children()) ResumeTree(child);
}

// A source that was never started, or that has used up its repetitions, keeps its state and
// elapsed time. The walk goes on to its children either way.
void StopTree(TimeSource* node) {
  auto* periodic = dynamic_cast<PeriodicTimeSource*>(node);
  if (periodic != nullptr && periodic->State() != kTimeSourceInitial && periodic->repetitionsRemaining != 0) {
    periodic->elapsed = 0;
    periodic->SetState(kTimeSourceStopped);
  }
  for (TimeSource* child : node->Children()) StopTree(child);
}

// A script source for the state changes; null (after the message) otherwise.
TimeSource* FindForChange(uint32_t id) {
  TimeSource* source = TimeSource_Find(id);
  if (source == nullptr) ReportMissing(id);
  return source;
}

// Lets through the game root and ordinary periodic sources, both of which can be cast to
// StatefulTimeSource by TimeSource_Start.
bool Stateful(const TimeSource* s) {
  if (s->Kind() == kTimeSourceStateful || s->Kind() == kTimeSourcePeriodic) return true;
  ErrorConsole->Output("Error: Cannot change the state of a stateless built-in time source\n");
  return false;
}

// Unlike Stateful this refuses the game root, since the callers go on to use repetition counts and
// a period, which a plain stateful source lacks.
bool Resettable(const TimeSource* s, const char* message) {
  if (s->Kind() == kTimeSourcePeriodic || s->Kind() == kTimeSourceSelfDestructing) return true;
  ErrorConsole->Output("%s", message);
  return false;
}

// Deletes the source now, or once its running callback returns.
void DestroyOrDefer(TimeSource* source, bool subtree) {
  auto* periodic = static_cast<PeriodicTimeSource*>(source);
  const bool running = subtree ? source->FindFiring() != nullptr : periodic->firing;
  if (running) source->MarkDestroy(subtree);
  else source->GetParent()->DestroyChild(source);
}

// A report that leaves by exception takes the unlinked source with it.
void ConfigureOrDelete(PeriodicTimeSource* source, uint32_t units, const RValue* callback, const RValue* arguments,
                       int64_t repetitions, uint32_t expiryType, double period) {
  struct Guard {
    PeriodicTimeSource* source;
    ~Guard() { delete source; }
  } guard{source};
  source->Configure(units, callback, arguments, repetitions, expiryType, period);
  guard.source = nullptr;
}

}  // namespace

// A source owns its children, so deleting one takes its whole subtree along.
TimeSource::~TimeSource() {
  for (TimeSource* child : children_) delete child;
}

// Passing the source itself means "empty it": the children go and the source stays, which is how a
// built-in root can be the target of a tree destroy. The list is swapped out first, so children_
// is already empty while the deletes run.
void TimeSource::DestroyChild(TimeSource* child) {
  if (child == this) {
    std::vector<TimeSource*> old;
    old.swap(children_);
    for (TimeSource* c : old) delete c;
    return;
  }
  if (RemoveChild(child)) delete child;
}

// Unlinks without deleting; ownership passes to the caller. False means it was not a child, and
// then the caller must not delete it.
bool TimeSource::RemoveChild(TimeSource* child) {
  auto at = std::find(children_.begin(), children_.end(), child);
  if (at == children_.end()) return false;
  children_.erase(at);
  return true;
}

// Adds up until TimeSource_PropagateAdvance clears it: two frames of 8000 and 9000 before one
// update reach the children as a single advance of 17000.
void TimeSource::Advance(int64_t amount) {
  pending_ += amount;
  received_ += amount;
}

// Depth-first search for a source whose callback is on the stack. The base class has no callback,
// so it looks only at its children.
TimeSource* TimeSource::FindFiring() {
  for (TimeSource* child : children_)
    if (TimeSource* f = child->FindFiring()) return f;
  return nullptr;
}

// A plain source does not mark itself, so the built-in roots outlive a deferred tree destroy while
// their descendants are marked.
void TimeSource::MarkDestroy(bool subtree) {
  if (!subtree) return;
  for (TimeSource* child : children_) child->MarkDestroy(true);
}

void TimeSource::AddChild(TimeSource* child) {
  if (child != nullptr) children_.push_back(child);
}

void StatefulTimeSource::Start() { SetStateTree(this, kTimeSourceActive); }

// Stores the parent but does not link into it; the creator calls AddChild once Configure has
// succeeded. The callback is set to unset here because Configure and the destructor both inspect
// it.
PeriodicTimeSource::PeriodicTimeSource(TimeSource* parent, uint32_t id)
    : StatefulTimeSource(kTimeSourcePeriodic, id), parent_(parent) {
  state_ = kTimeSourceInitial;
  SetRValueUnset(&callback_);
}

// An object callback is a plain copy kept alive by holder_, so it is not freed here; other kinds
// are the source's own duplicate and are. Retired roots are dropped too, in case any are left.
PeriodicTimeSource::~PeriodicTimeSource() {
  for (QVObjectBase* root : retiredRoots_) GC_RemoveRoot(root);
  if (holder_ != nullptr) GC_RemoveRoot(holder_);
  if (arguments_ != nullptr && arguments_->holder != nullptr) GC_RemoveRoot(arguments_->holder);
  if (GetRValueKind(&callback_) != VALUE_OBJECT) FreeRValue(&callback_);
}

void PeriodicTimeSource::DestroyChild(TimeSource* child) {
  if (child != this && RemoveChild(child)) delete child;
}

// Passes the amount on at once instead of storing it for later, and does so whatever its own state
// is: a paused parent still feeds its children. A frame-based source counts calls and ignores the
// amount, so it gains 1 per update even when the amount is 0.
void PeriodicTimeSource::Advance(int64_t amount) {
  pending_ = amount;
  received_ += amount;
  if (state_ == kTimeSourceActive) {
    if (units == kTimeSourceSeconds) elapsed += amount;
    else if (units == kTimeSourceFrames) elapsed += 1;
  }
  for (TimeSource* child : children_) child->Advance(amount);
  pending_ = 0;
}

TimeSource* PeriodicTimeSource::FindFiring() { return firing ? this : TimeSource::FindFiring(); }

// Sets the flag that TimeSource_Tick acts on; nothing is deleted here.
void PeriodicTimeSource::MarkDestroy(bool subtree) {
  destroyPending_ = true;
  TimeSource::MarkDestroy(subtree);
}

// A source that has run out gets its full repetition count and zero elapsed time again, while a
// stopped or paused one carries on with what it has. repetitionsCompleted is not reset.
// Descendants merely become active; their counts are left alone.
void PeriodicTimeSource::Start() {
  if (repetitionsRemaining == 0) {
    state_ = kTimeSourceInitial;
    elapsed = 0;
    repetitionsRemaining = repetitions;
  }
  StatefulTimeSource::Start();
}

void PeriodicTimeSource::EndLastRepetition() { state_ = kTimeSourceStopped; }
// The tick deletes the source after Fire returns, so a one-shot cleans itself up without an
// outside call.
void SelfDestructingTimeSource::EndLastRepetition() { destroyPending_ = true; }

// Called by the tick at most once per update for a source. With a period of 1000000 and 2500000
// elapsed it fires once and keeps 500000; the second full period is dropped, not made up.
void PeriodicTimeSource::Fire() {
  // The counts change first: a callback that reads its source sees them.
  ++repetitionsCompleted;
  // A count of -1 means endless: it is not above 0, so it is not decremented and cannot reach the
  // 0 that ends the source.
  if (repetitionsRemaining > 0) --repetitionsRemaining;
  if (repetitionsRemaining == 0) {
    EndLastRepetition();
    elapsed = period;
  } else if (elapsed < period) {
    elapsed -= period;
  } else {
    elapsed %= period;
  }
  // From here until Done runs, destroy requests are deferred and ReleaseRoot parks roots. Done
  // also clears the flag when the callback leaves by exception.
  firing = true;
  struct Done {
    bool& firing;
    ~Done() { firing = false; }
  } done{firing};
  // The callback may reconfigure its own source: it runs from copies.
  RValue callee;
  SetRValueUndefined(&callee);
  AssignRValue(&callee, &callback_);
  // The arguments stay rooted: a reconfiguring callback retires their root
  // (and its callback's) until it has returned.
  std::vector<RValue*> args = argumentPointers_;
  // Declared after Done, so it is destroyed first: the result and callee are freed and the parked
  // roots dropped while firing is still set. This holds on the exception path as well.
  struct Release {
    RValue* callee;
    std::vector<QVObjectBase*>& retired;
    RValue result;
    ~Release() {
      FreeRValue(&result);
      if (GetRValueKind(callee) != VALUE_OBJECT) FreeRValue(callee);
      for (QVObjectBase* root : retired) GC_RemoveRoot(root);
      retired.clear();
    }
  } release{&callee, retiredRoots_, {}};
  SetRValueUndefined(&release.result);
  // Self and other are the global instance.
  auto* global = reinterpret_cast<CInstance*>(GlobalObject);
  CallMethodOrFunction(global, global, &release.result, static_cast<int32_t>(args.size()), &callee,
                       args.empty() ? nullptr : args.data());
}

// While firing, the running call still points into the old arguments and uses the old callback, so
// their roots wait in retiredRoots_ until Fire's cleanup.
void PeriodicTimeSource::ReleaseRoot(QVObjectBase* root) {
  if (firing) retiredRoots_.push_back(root);
  else GC_RemoveRoot(root);
}

// All checks come before the first member is changed, so a report that leaves by exception keeps
// the old setup intact. The code after them still copes with a null callback and with arguments
// that are not an array.
void PeriodicTimeSource::Configure(uint32_t newUnits, const RValue* callback, const RValue* arguments,
                                   int64_t newRepetitions, uint32_t newExpiry, double newPeriod) {
  if (newUnits == kTimeSourceSeconds) {
    // Written as a negated comparison so that a NaN period is warned about too.
    if (!(newPeriod >= 1e-6))
      ErrorConsole->Output("Warning: Second-based time source period was too low and will be clipped (min: 1e-6).\n");
  } else if (newUnits == kTimeSourceFrames) {
    if (!(newPeriod >= 1.0))
      ErrorConsole->Output("Warning: Frame-based time source period was too low and will be clipped (min: 1).\n");
    else if (newPeriod != std::floor(newPeriod))
      ErrorConsole->Output(
          "Warning: Non-integral period for a frame-based time source will be converted to an integer.\n");
  } else {
    QVError("Illegal time source unit type: %d", static_cast<int32_t>(newUnits));
    ErrorConsole->Output("Error: Time source units were invalid and so the period could not be validated.\n");
    QVError("Illegal time source unit type: %d", static_cast<int32_t>(newUnits));
  }
  if (callback == nullptr || !IsCallableValue(callback)) QVError("Time source callback must be a method or function");
  if (arguments != nullptr && (GetRValueKind(arguments) != VALUE_ARRAY || arguments->pArray == nullptr))
    QVError("Time source callback arguments must be an array");
  if (newRepetitions == 0 || newRepetitions < -1)
    QVError("Illegal time source repetition value: %d", static_cast<int32_t>(newRepetitions));
  if (newExpiry > 1) QVError("Illegal time source expiry type: %d", static_cast<int32_t>(newExpiry));

  // Seconds are stored as microseconds, frames as a whole count: 0.5 seconds becomes 500000, and
  // 2.7 frames is cut to 2 by the cast below. fmax returns its other operand for NaN, so NaN ends
  // at the minimum.
  double stored = newUnits == kTimeSourceSeconds ? std::fmax(newPeriod, 1e-6) * 1000000.0 : std::fmax(newPeriod, 1.0);
  if (std::isnan(stored)) stored = newUnits == kTimeSourceSeconds ? 1.0 : 1.0;
  expiryType = newExpiry;
  // Converting a double beyond the int64 range is undefined, so large and infinite periods are
  // capped at 2^63 - 1024, the largest double below 2^63.
  period = stored > 9.223372036854775e18 ? 0x7FFFFFFFFFFFFC00LL : static_cast<int64_t>(stored);
  if (period < 1) period = 1;  // never 0: the overshoot is taken modulo the period
  units = newUnits;
  repetitions = newRepetitions;

  // Goes through ReleaseRoot because this may be running inside the source's own callback.
  if (holder_ != nullptr) {
    ReleaseRoot(holder_);
    holder_ = nullptr;
  }
  if (GetRValueKind(&callback_) != VALUE_OBJECT) FreeRValue(&callback_);
  SetRValueUnset(&callback_);
  if (callback != nullptr) {
    if (GetRValueKind(callback) == VALUE_OBJECT) {
      holder_ = new TimeSourceCallbackHolder(callback->pObj);
      callback_ = *callback;
      callback_.flags = 0;
    } else {
      DuplicateRValue(&callback_, callback);
    }
  }

  // These pointers lead into the items of arguments_, so they are cleared before that array is let
  // go. Fire works from its own copy of the list, whose targets stay rooted until it ends.
  argumentPointers_.clear();
  if (arguments_ != nullptr && arguments_->holder != nullptr) ReleaseRoot(arguments_->holder);
  arguments_ = nullptr;
  if (arguments != nullptr && GetRValueKind(arguments) == VALUE_ARRAY && arguments->pArray != nullptr) {
    arguments_ = CopyScriptArray(arguments->pArray, 0, 0, arguments->pArray->length);
    if (arguments_ != nullptr) {
      if (arguments_->holder != nullptr) GC_AddRoot(arguments_->holder);
      // Stores addresses of the items, so arguments_ must not be resized while the list is in use.
      for (int32_t i = 0; i < arguments_->length; ++i) argumentPointers_.push_back(&arguments_->items[i]);
    }
  }
  // Configuring always ends in the initial state, even for a source that was running; it has to be
  // started again to count time.
  Reset();
}

// The whole subtree goes back to the initial state, but elapsed time and repetition counts are
// restored for this source alone.
void PeriodicTimeSource::Reset() {
  SetStateTree(this, kTimeSourceInitial);
  elapsed = 0;
  repetitionsRemaining = repetitions;
  repetitionsCompleted = 0;
}

// Replaces any existing manager, so calling it again drops all sources and starts numbering
// afresh.
void TimeSourceManager_Create() {
  TimeSourceManager_Delete();
  g_TimeSourceManager = new TimeSourceManager();
  TimeSourceManager& m = *g_TimeSourceManager;
  m.roots[kTimeSourceReal] = new TimeSource(kTimeSourceStateless, 0);
  m.roots[kTimeSourceGame] = new StatefulTimeSource(kTimeSourceStateful, 1);
  m.roots[kTimeSourceCallLater] = new TimeSource(kTimeSourceStateless, 2);
  // The call-later root is left out of the id map, so a lookup of id 2 finds nothing and scripts
  // cannot parent or change sources through it.
  m.ids[0] = m.roots[kTimeSourceReal];
  m.ids[1] = m.roots[kTimeSourceGame];
  m.nextId = 3;
}

void TimeSourceManager_Delete() {
  if (g_TimeSourceManager == nullptr) return;
  // The roots own every linked source; the id map merely points at them and needs no cleanup of
  // its own.
  for (TimeSource* root : g_TimeSourceManager->roots) delete root;
  delete g_TimeSourceManager;
  g_TimeSourceManager = nullptr;
}

void TimeSources_Advance(int64_t microseconds) {
  if (g_TimeSourceManager == nullptr) return;
  // Game time is the update's, and the update hands the amounts down: a
  // source receives one advance per update, the frames in between summed.
  for (TimeSourceRoot r : {kTimeSourceReal, kTimeSourceCallLater})
    if (TimeSource* root = g_TimeSourceManager->roots[r]) root->Advance(microseconds);
}

// Hands time to all three trees before the first tick, so a callback that reads a source in
// another tree sees this update's time there. The game root takes its step here, the other two
// what TimeSources_Advance has gathered.
void TimeSources_Update(int64_t stepMicroseconds) {
  if (g_TimeSourceManager == nullptr) return;
  TimeSource** roots = g_TimeSourceManager->roots;
  if (roots[kTimeSourceReal] != nullptr) TimeSource_PropagateAdvance(roots[kTimeSourceReal]);
  if (roots[kTimeSourceCallLater] != nullptr) TimeSource_PropagateAdvance(roots[kTimeSourceCallLater]);
  if (roots[kTimeSourceGame] != nullptr) {
    roots[kTimeSourceGame]->Advance(stepMicroseconds);
    TimeSource_PropagateAdvance(roots[kTimeSourceGame]);
  }
  const TimeSourceRoot order[] = {kTimeSourceReal, kTimeSourceCallLater, kTimeSourceGame};
  // The manager and root are looked up again for each tree, since callbacks ran in the one before.
  for (TimeSourceRoot r : order)
    if (g_TimeSourceManager != nullptr && g_TimeSourceManager->roots[r] != nullptr)
      TimeSource_Tick(g_TimeSourceManager->roots[r]);
}

TimeSource* TimeSource_Find(uint32_t id) {
  if (g_TimeSourceManager == nullptr) return nullptr;
  auto at = g_TimeSourceManager->ids.find(id);
  return at != g_TimeSourceManager->ids.end() ? at->second : nullptr;
}

// Removes ids from the map for the source and its descendants without deleting any. A source whose
// destruction is deferred therefore stops being found at once, though it lives on until the tick
// removes it. The built-in ids 0 and 1 stay.
void TimeSource_Unregister(uint32_t id) {
  TimeSource* source = TimeSource_Find(id);
  if (source == nullptr) return;
  for (TimeSource* child : source->Children()) TimeSource_Unregister(child->Id());
  if (id != 0 && id != 1) g_TimeSourceManager->ids.erase(id);
}

TimeSource* TimeSource_FindById(TimeSource* node, uint32_t id) {
  if (node == nullptr) return nullptr;
  if (node->Id() == id) return node;
  for (TimeSource* child : node->Children())
    if (TimeSource* found = TimeSource_FindById(child, id)) return found;
  return nullptr;
}

// Children are advanced even when the amount is 0, which is what lets frame-based sources count
// the update.
void TimeSource_PropagateAdvance(TimeSource* root) {
  const int64_t amount = root->PendingAdvance();
  for (TimeSource* child : root->Children()) child->Advance(amount);
  root->ClearPending();
}

// A callback may add or destroy sources, so the loop runs over a copy and checks that each entry
// is still a child before touching it. Siblings added meanwhile wait for the next update. A parent
// fires before its children are visited.
void TimeSource_Tick(TimeSource* node) {
  const std::vector<TimeSource*> snapshot = node->Children();
  for (TimeSource* p : snapshot) {
    const auto& live = node->Children();
    if (std::find(live.begin(), live.end(), p) == live.end()) continue;
    if (!p->DestroyPending()) {
      auto* periodic = dynamic_cast<PeriodicTimeSource*>(p);
      if (periodic != nullptr && periodic->State() == kTimeSourceActive && periodic->elapsed >= periodic->period)
        periodic->Fire();
      TimeSource_Tick(p);
    }
    // Reached after the callback and the subtree's ticks have returned, so nothing on the stack
    // still uses the source. RemoveChild guards against deleting one that has already been
    // unlinked.
    if (p->DestroyPending() && node->RemoveChild(p)) delete p;
  }
}

// Returns the new id, or -1 when the parent is not found. The source is linked and registered only
// after it is configured, so a failed setup uses up an id number but leaves no trace in the tree
// or map. It starts out initial and does not count time until started.
int32_t TimeSource_Create(int32_t parentId, uint32_t units, const RValue* callback, const RValue* arguments,
                          int64_t repetitions, uint32_t expiryType, double period) {
  TimeSource* parent = TimeSource_Find(static_cast<uint32_t>(parentId));
  if (parent == nullptr) {
    ReportMissing(parentId);
    return -1;
  }
  auto* source = new PeriodicTimeSource(parent, g_TimeSourceManager->nextId++);
  ConfigureOrDelete(source, units, callback, arguments, repetitions, expiryType, period);
  parent->AddChild(source);
  g_TimeSourceManager->ids[source->Id()] = source;
  return static_cast<int32_t>(source->Id());
}

void TimeSource_Destroy(uint32_t id) {
  TimeSource* source = TimeSource_Find(id);
  if (source == nullptr) return ReportMissing(id);
  if (source->Kind() != kTimeSourcePeriodic && source->Kind() != kTimeSourceSelfDestructing) {
    ErrorConsole->Output("Error: Cannot destroy a built-in time source\n");
    return;
  }
  if (source->ChildCount() > 0) {
    ErrorConsole->Output("Error: Cannot destroy the time source (index %d) until its children have been destroyed\n",
                         static_cast<int32_t>(id));
    return;
  }
  // The id goes first, while the source is certain to exist; the next call may delete it.
  TimeSource_Unregister(id);
  DestroyOrDefer(source, false);
}

void TimeSource_DestroyTree(uint32_t id) {
  TimeSource* source = TimeSource_Find(id);
  if (source == nullptr) return ReportMissing(id);
  TimeSource_Unregister(id);
  // One running callback anywhere in the subtree defers the whole of it, because deleting an
  // ancestor would delete the firing source too.
  if (source->FindFiring() != nullptr) source->MarkDestroy(true);
  else source->GetParent()->DestroyChild(source);
}

void TimeSource_Start(uint32_t id) {
  TimeSource* source = FindForChange(id);
  if (source == nullptr || !Stateful(source)) return;
  static_cast<StatefulTimeSource*>(source)->Start();
}

void TimeSource_Stop(uint32_t id) {
  TimeSource* source = FindForChange(id);
  if (source == nullptr || !Resettable(source, "Error: Cannot stop a built-in time source\n")) return;
  StopTree(source);
}

void TimeSource_Pause(uint32_t id) {
  TimeSource* source = FindForChange(id);
  if (source != nullptr && Stateful(source)) PauseTree(source);
}

void TimeSource_Resume(uint32_t id) {
  TimeSource* source = FindForChange(id);
  if (source != nullptr && Stateful(source)) ResumeTree(source);
}

void TimeSource_Reset(uint32_t id) {
  TimeSource* source = FindForChange(id);
  if (source == nullptr || !Resettable(source, "Error: Cannot reset a built-in time source\n")) return;
  static_cast<PeriodicTimeSource*>(source)->Reset();
}

// Safe to call from the source's own callback in that the old callback and arguments stay rooted
// until it returns; the source is left initial.
void TimeSource_Reconfigure(uint32_t id, uint32_t units, const RValue* callback, const RValue* arguments,
                            int64_t repetitions, uint32_t expiryType, double period) {
  TimeSource* source = FindForChange(id);
  if (source == nullptr || !Resettable(source, "Error: Cannot reset a built-in time source\n")) return;
  static_cast<PeriodicTimeSource*>(source)->Configure(units, callback, arguments, repetitions, expiryType, period);
}

// A one-shot gets 1 repetition: Fire lowers it to 0, EndLastRepetition marks the source and the
// tick deletes it. A repeating one gets -1 and runs until cancelled. Ids come from the shared
// counter, so they do not clash with script sources, but they are not put in the map.
int32_t CallLater_Create(double period, uint32_t units, const RValue* callback, bool repeat) {
  TimeSource* parent = g_TimeSourceManager != nullptr ? g_TimeSourceManager->roots[kTimeSourceCallLater] : nullptr;
  if (parent == nullptr) {
    ErrorConsole->Output("Error: Failed to find the self-destructing time source parent\n");
    return -1;
  }
  auto* source = new SelfDestructingTimeSource(parent, g_TimeSourceManager->nextId++);
  ConfigureOrDelete(source, units, callback, nullptr, repeat ? -1 : 1, 1, period);
  source->MakeSelfDestructing();
  parent->AddChild(source);
  return static_cast<int32_t>(source->Id());
}

void CallLater_Cancel(uint32_t id) {
  TimeSource* root = g_TimeSourceManager != nullptr ? g_TimeSourceManager->roots[kTimeSourceCallLater] : nullptr;
  if (root == nullptr) {
    ErrorConsole->Output("Error: Failed to find the self-destructing time source parent\n");
    return;
  }
  // The search starts at the root itself, so id 2 does find something; the kind check below is
  // what refuses it.
  TimeSource* source = TimeSource_FindById(root, id);
  if (source == nullptr) return ReportMissing(id);
  if (source->Kind() != kTimeSourcePeriodic && source->Kind() != kTimeSourceSelfDestructing) {
    ErrorConsole->Output("Error: Cannot destroy a built-in time source\n");
    return;
  }
  // A call cancelled from its own callback is marked and then deleted by the tick. There is no id
  // to unregister, as call-later sources are not in the map.
  DestroyOrDefer(source, false);
}

void TimeSource_ReportMissing(int32_t id) { ReportMissing(id); }

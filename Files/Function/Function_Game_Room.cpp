// Room changes, game end and restart, and the thread sleep: each only
// checks its arguments and posts a request that the frame loop carries out.
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_Game_Handlers.h"
#include "Files/Object/Object_State.h"
#include "Files/Room/Room_Command.h"
#include "Files/Room/Room_Main.h"
#include "Files/Support/Support_Various.h"

namespace {

// The room argument as an index; an index outside the room table is
// reported and still returned.
int32_t RoomArgument(RValue* args) {
  const int32_t index = QVGRef(args, 0, RefKind::Room);
  const int32_t count = Room_Count();
  if (index < 0 || index >= count)
    QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), 1,
            GetRefTypeName(RefKind::Room), index, count);
  return index;
}

}  // namespace

// The index is passed on even when RoomArgument has reported it, so the request may carry an index
// outside the room table.
void F_RoomGoto(RValue*, CInstance*, CInstance*, int32_t, RValue* args) { Command_RoomGoto(RoomArgument(args)); }

void F_RoomGotoPrevious(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Command_RoomGotoPrevious(); }

void F_RoomGotoNext(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Command_RoomGotoNext(); }

// A restart is an ordinary room change whose target is the room of the current event, so it takes
// no argument and skips the range check.
void F_RoomRestart(RValue*, CInstance*, CInstance*, int32_t, RValue*) { Command_RoomGoto(CurrentEvent.room); }

void F_RoomPrevious(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = RoomArgument(args);
  // The result is set to -1 before the tests, so each early return below answers "no such room".
  SetRValueRef(result, RefKind::Room, -1);
  const RoomOrderRecord& order = RoomOrder;
  // The count is tested before rooms[0] is read, since an empty order has no first entry; the
  // first room has nothing before it and keeps -1.
  if (!Room_Exists(index) || order.count == 0 || index == order.rooms[0]) return;
  int32_t remembered = -1;
  // With the order 4, 7, 2 and index 2, k = 1 remembers 4 and finds 7, then k = 2 remembers 7 and
  // finds 2, so the answer is 7.
  for (int32_t k = 1; k < order.count; ++k) {
    remembered = order.rooms[k - 1];
    if (order.rooms[k] == index) break;
  }
  SetRValueRef(result, RefKind::Room, remembered);
}

void F_RoomNext(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = RoomArgument(args);
  SetRValueRef(result, RefKind::Room, -1);
  const RoomOrderRecord& order = RoomOrder;
  if (!Room_Exists(index) || order.count == 0 || index == order.rooms[order.count - 1]) return;
  int32_t remembered = -1;
  // Mirror of the walk in F_RoomPrevious, from the back: with the order 4, 7, 2 and index 4, k = 1
  // remembers 2, then k = 0 remembers 7 and matches, giving 7. If a room is listed twice, its last
  // place counts here, its first place there.
  for (int32_t k = order.count - 2; k >= 0; --k) {
    remembered = order.rooms[k + 1];
    if (order.rooms[k] == index) break;
  }
  SetRValueRef(result, RefKind::Room, remembered);
}

void F_GameEnd(RValue*, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The code is stored before the GameEnding test, so a repeated call can still change it but
  // posts no second request.
  if (argc > 0) RunnerExitCode = QVGI32(args, 0);
  if (GameEnding) return;
  Command_GameEnd();
  ReleaseConsole->Output("###game_end###%d\n", RunnerExitCode);
}

void F_GameRestart(RValue*, CInstance*, CInstance*, int32_t, RValue*) { PendingRoomChange = kRoomChangeRestart; }

void F_Sleep(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Widened before the multiplication: 3000000 ms becomes 3000000000, which does not fit in 32
  // bits.
  const int64_t microseconds = int64_t{QVGI32(args, 0)} * 1000;
  if (microseconds <= 0) return;
  // Timing_Sleep caps the wait at 3 seconds.
  Timing_Sleep(microseconds, false);
}

#include <iterator>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Room/Room_Main.h"

namespace {

CRoom* RoomAt(int32_t index) { return Room_Get(index); }

// The room of the argument; an index outside the table is reported, an
// empty slot is not.
CRoom* RoomArg(RValue* args, int index) {
  return RoomAt(QVGRefChecked(args, index, REFID_ROOM, Room_Count(), nullptr));
}

void F_RoomExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, RoomAt(Resource_ExistsIndex(args, 0, REFID_ROOM)) != nullptr ? 1.0 : 0.0);
}

void F_RoomGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueString(result, Room_GetName(QVGRef(args, 0, REFID_ROOM)));
}

template <typename Store>
void RoomSetter(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args, 0);
  if (room != nullptr) Store::Set(room, args);
}
struct Width {
  static void Set(CRoom* room, RValue* args) { room->width = QVGI32(args, 1); }
};
struct Height {
  static void Set(CRoom* room, RValue* args) { room->height = QVGI32(args, 1); }
};
struct Persistent {
  static void Set(CRoom* room, RValue* args) { room->persistent = QVGB(args, 1) ? 1 : 0; }
};
struct ViewsEnabled {
  static void Set(CRoom* room, RValue* args) { room->viewsEnabled = QVGB(args, 1) ? 1 : 0; }
};

// The view slot of (room, view index) arguments; null when any is missing.
RoomView* ViewArg(RValue* args) {
  const int32_t index = QVGRefChecked(args, 0, REFID_ROOM, Room_Count(), nullptr);
  const uint32_t view = static_cast<uint32_t>(QVGI32(args, 1));
  CRoom* room = RoomAt(index);
  if (view > 7 || room == nullptr) return nullptr;
  return room->views[view];
}

void F_RoomSetViewport(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  RoomView* view = ViewArg(args);
  if (view == nullptr) return;
  view->visible = QVGB(args, 2) ? 1 : 0;
  view->portX = QVGI32(args, 3);
  view->portY = QVGI32(args, 4);
  view->portWidth = QVGI32(args, 5);
  view->portHeight = QVGI32(args, 6);
}

void F_RoomGetViewport(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RoomView* view = ViewArg(args);
  ScriptArray* array = NewResultArray(result);
  if (array == nullptr || !ResizeRValueArray(array, 5)) return;
  const double values[5] = {view != nullptr ? (view->visible != 0 ? 1.0 : 0.0) : 0.0,
                            view != nullptr ? static_cast<double>(view->portX) : 0.0,
                            view != nullptr ? static_cast<double>(view->portY) : 0.0,
                            view != nullptr ? static_cast<double>(view->portWidth) : 0.0,
                            view != nullptr ? static_cast<double>(view->portHeight) : 0.0};
  for (int32_t i = 0; i < 5; ++i) SetRValueReal(&array->items[i], values[i]);
}

void F_RoomGetCamera(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RoomView* view = ViewArg(args);
  SetRValueReal(result, view != nullptr ? view->cameraId : -1);
}

void F_RoomSetCamera(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  RoomView* view = ViewArg(args);
  if (view != nullptr) view->cameraId = QVGI32(args, 2);
}

constexpr FunctionSpec kRoomInfoFunctions[] = {
    {"room_exists", F_RoomExists, 1},
    {"room_get_name", F_RoomGetName, 1},
    {"room_get_info", F_NotImplementedYet, 1},
    {"room_set_width", RoomSetter<Width>, 2},
    {"room_set_height", RoomSetter<Height>, 2},
    {"room_set_persistent", RoomSetter<Persistent>, 2},
};

constexpr FunctionSpec kRoomEditFunctions[] = {
    {"room_set_viewport", F_RoomSetViewport, 7},
    {"room_get_viewport", F_RoomGetViewport, 2},
    {"room_set_view_enabled", RoomSetter<ViewsEnabled>, 2},
    {"room_add", F_NotImplementedYet, 0},
    {"room_duplicate", F_NotImplementedYet, 1},
    {"room_assign", F_NotImplementedYet, 2},
    {"room_instance_add", F_NotImplementedYet, 4},
    {"room_instance_clear", F_NotImplementedYet, 1},
    {"room_get_camera", F_RoomGetCamera, 2},
    {"room_set_camera", F_RoomSetCamera, 3},
};

}  // namespace

FunctionBlock RoomInfo_Functions() {
  return {kRoomInfoFunctions, static_cast<int32_t>(std::size(kRoomInfoFunctions))};
}
FunctionBlock RoomEdit_Functions() {
  return {kRoomEditFunctions, static_cast<int32_t>(std::size(kRoomEditFunctions))};
}

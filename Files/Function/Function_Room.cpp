#include <iterator>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_Resource.h"
#include "Files/Code/Code_Main.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Tiles.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Platform/MemoryManager.h"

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

void F_RoomAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueRef(result, REFID_ROOM, Room_Add());
}

// A room record made by copying keeps its cameras: they are not the
// running room's, which die with its end.
void KeepCamerasOf(int32_t index) {
  if (CRoom* room = RoomAt(index))
    for (RoomView* view : room->views)
      if (view != nullptr)
        if (CCamera* camera = Camera_Find(view->cameraId)) camera->roomCamera = 0;
}

void F_RoomDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t source = QVGRefChecked(args, 0, REFID_ROOM, Room_Count(), nullptr);
  const int32_t copy = RoomAt(source) != nullptr ? Room_Duplicate(source) : -1;
  KeepCamerasOf(copy);
  SetRValueRef(result, REFID_ROOM, copy);
}

void F_RoomAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t destination = QVGRefChecked(args, 0, REFID_ROOM, Room_Count(), nullptr);
  const int32_t source = QVGRefChecked(args, 1, REFID_ROOM, Room_Count(), nullptr);
  if (!Room_Assign(destination, source)) {
    QVError("Error assigning a room.");
    return;
  }
  KeepCamerasOf(destination);
}

void F_RoomInstanceAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args, 0);
  const int32_t object = QVGI32(args, 3);
  const float y = QVGF(args, 2);
  const float x = QVGF(args, 1);
  SetRValueRef(result, REFID_INSTANCE, room != nullptr ? Room_AddInstanceRecord(room, object, x, y) : -1);
}

void F_RoomInstanceClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args, 0);
  if (room != nullptr) room->FreeCreationList();
}

// room_get_info's result, built member by member.
struct InfoBuilder {
  QVObjectBase* object;
  void Real(const char* name, double v) { QVObjectBase::AddReal(object, name, v); }
  void Bool(const char* name, bool v) { QVObjectBase::AddBool(object, name, v); }
  void String(const char* name, const char* v) { QVObjectBase::AddString(object, name, v != nullptr ? v : ""); }
  void Ref(const char* name, uint32_t type, int32_t index) {
    QVObjectBase::AddReference(
        object, name, static_cast<int64_t>((static_cast<uint64_t>(type) << 32) | static_cast<uint32_t>(index)));
  }
  void Value(const char* name, RValue* v) {
    QVObjectBase::AddRValue(object, name, v, ERV_Default);
    FreeRValue(v);
  }
};

RValue NewArray() {
  RValue v;
  SetRValueUndefined(&v);
  if (ScriptArray* array = AllocScriptArray()) {
    v.pArray = array;
    v.kind = VALUE_ARRAY;
  }
  return v;
}

// The function id of code: 100000 plus its index, or -1.
double CodeId(const CCode* code) { return code != nullptr ? 100000.0 + code->index : -1.0; }
double CodeSlotId(int32_t slot) { return CodeId(slot >= 0 && slot < g_CodeTableCount ? g_ppCodeTable[slot] : nullptr); }

void AddViews(InfoBuilder& info, const CRoom* room) {
  RValue views = NewArray();
  for (int32_t i = 0; i < kRoomViewCount; ++i) {
    RValue item;
    InfoBuilder v{Resource_NewStruct(&item)};
    const RoomView* view = room->views[i];
    if (v.object == nullptr || view == nullptr) continue;
    v.Bool("visible", view->visible != 0);
    v.Real("xview", view->viewX);
    v.Real("yview", view->viewY);
    v.Real("wview", view->viewWidth);
    v.Real("hview", view->viewHeight);
    v.Real("xport", view->portX);
    v.Real("yport", view->portY);
    v.Real("wport", view->portWidth);
    v.Real("hport", view->portHeight);
    v.Real("hborder", view->hborder);
    v.Real("vborder", view->vborder);
    v.Real("hspeed", view->hspeed);
    v.Real("vspeed", view->vspeed);
    v.Ref("object", view->followObject < 100000 ? REFID_OBJECT : REFID_INSTANCE, view->followObject);
    v.Real("cameraID", view->cameraId);
    SetVariableArrayElement(&views, &item, nullptr, i);
    FreeRValue(&item);
  }
  info.Value("views", &views);
}

void AddLayers(InfoBuilder& info, const CRoom* room) {
  RValue layers = NewArray();
  int32_t i = 0;
  for (const CLayer* layer = room->layerContainers.layers.head; layer != nullptr; layer = layer->m_flink, ++i) {
    RValue item;
    InfoBuilder l{Resource_NewStruct(&item)};
    if (l.object == nullptr || layer == nullptr) continue;
    l.Real("id", layer->m_id);
    l.String("name", layer->m_pName);
    l.Real("depth", layer->m_depth);
    // Offsets, speeds, scripts and effects belong to the layer records to come.
    l.Real("xoffset", 0);
    l.Real("yoffset", 0);
    l.Real("hspeed", 0);
    l.Real("vspeed", 0);
    l.Bool("visible", true);
    l.Real("beginScript", -1);
    l.Real("endScript", -1);
    l.Real("effect", -1);
    l.Bool("effectEnabled", false);
    l.Bool("effectToBeEnabled", false);
    l.Ref("shaderID", 0x1000008, -1);
    SetVariableArrayElement(&layers, &item, nullptr, i);
    FreeRValue(&item);
  }
  info.Value("layers", &layers);
}

void AddInstances(InfoBuilder& info, CRoom* room) {
  RValue instances = NewArray();
  InstanceCreationList* list = room->creationList;
  const int64_t n = list != nullptr ? list->count : 0;
  for (int64_t k = 0; k < n; ++k) {
    const InstanceCreationRecord* r = list->Records()[k];
    RValue item;
    InfoBuilder e{Resource_NewStruct(&item)};
    if (e.object == nullptr || r == nullptr) continue;
    e.Real("x", r->x);
    e.Real("y", r->y);
    e.String("object_index", Object_GetName(r->objectIndex));
    e.Real("creation_code", CodeSlotId(r->creationCode));
    e.Real("pre_creation_code", CodeSlotId(r->preCreateCode));
    e.Real("xscale", r->scaleX);
    e.Real("yscale", r->scaleY);
    e.Real("image_speed", r->imageSpeed);
    e.Real("image_index", r->imageIndex);
    e.Real("colour", r->colour);
    e.Real("angle", r->angle);
    e.Ref("id", REFID_INSTANCE, r->id);
    SetVariableArrayElement(&instances, &item, nullptr, static_cast<int32_t>(k));
    FreeRValue(&item);
  }
  info.Value("instances", &instances);
}

void F_RoomGetInfo(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CRoom* room = RoomArg(args, 0);
  if (room == nullptr) return;
  auto wanted = [&](int index) { return argc <= index || QVGB(args, index); };
  const bool views = wanted(1), instances = wanted(2), layers = wanted(3);
  RValue value;
  InfoBuilder info{Resource_NewStruct(&value)};
  if (info.object == nullptr) return;
  info.Real("width", room->width);
  info.Real("height", room->height);
  info.Bool("persistent", room->persistent != 0);
  info.Real("creationCode", CodeId(room->creationCode));
  info.Bool("physicsWorld", room->physicsWorldEnabled != 0);
  info.Real("physicsGravityX", room->gravityX);
  info.Real("physicsGravityY", room->gravityY);
  info.Real("physicsPixToMeters", room->pixelsToMetres);
  info.Bool("enableViews", room->viewsEnabled != 0);
  info.Bool("clearViewportBackground", room->clearViewBackgrounds != 0);
  if (views) AddViews(info, room);
  if (layers) AddLayers(info, room);
  if (instances) AddInstances(info, room);
  FreeRValue(result);
  *result = value;
}

constexpr FunctionEntry kRoomInfoFunctions[] = {
    {"room_exists", F_RoomExists, 1},           {"room_get_name", F_RoomGetName, 1},
    {"room_get_info", F_RoomGetInfo, 1},        {"room_set_width", RoomSetter<Width>, 2},
    {"room_set_height", RoomSetter<Height>, 2}, {"room_set_persistent", RoomSetter<Persistent>, 2},
};

constexpr FunctionEntry kRoomEditFunctions[] = {
    {"room_set_viewport", F_RoomSetViewport, 7},
    {"room_get_viewport", F_RoomGetViewport, 2},
    {"room_set_view_enabled", RoomSetter<ViewsEnabled>, 2},
    {"room_add", F_RoomAdd, 0},
    {"room_duplicate", F_RoomDuplicate, 1},
    {"room_assign", F_RoomAssign, 2},
    {"room_instance_add", F_RoomInstanceAdd, 4},
    {"room_instance_clear", F_RoomInstanceClear, 1},
    {"room_get_camera", F_RoomGetCamera, 2},
    {"room_set_camera", F_RoomSetCamera, 3},
};

}  // namespace

FunctionBlock RoomInfo_Functions() { return {kRoomInfoFunctions, static_cast<int32_t>(std::size(kRoomInfoFunctions))}; }
FunctionBlock RoomEdit_Functions() { return {kRoomEditFunctions, static_cast<int32_t>(std::size(kRoomEditFunctions))}; }

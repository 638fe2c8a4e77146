/*
 * Implements the script builtins that look up, create, copy and edit room records, and one that
 * describes a whole room as nested structs and arrays. The field setters resolve their leading
 * arguments to a CRoom or RoomView pointer through RoomArg or ViewArg and write straight into that
 * record, or do nothing when the pointer is null. F_RoomGetInfo builds its answer from the top
 * down: AddViews, AddLayers and AddInstances each fill one array and hang it on the struct they
 * are given. The two tables at the end hand the handlers to registration.
 */
#include <iterator>
#include <vector>
#include <cstring>
#include <cmath>

#include "Files/Function/Function_InfoStruct.h"
#include "Files/Function/Function_Method.h"
#include "Files/Base/Console.h"
#include "Files/Game/Game_Load.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/KRL_Convert.h"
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
  // Null comes back for an empty slot as well as for a bad index, so callers test the pointer even
  // though the index has been checked against Room_Count.
  return RoomAt(QVGRefChecked(args, index, RefKind::Room, Room_Count(), nullptr));
}

// Goes through Resource_ExistsIndex and not QVGRefChecked: asking about a room that is not there
// is a normal question here, answered with 0 and not reported as a bad index.
void F_RoomExists(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, RoomAt(Resource_ExistsIndex(args, 0, RefKind::Room)) != nullptr ? 1.0 : 0.0);
}

// The index is not checked against Room_Count here; Room_GetName receives it as read.
void F_RoomGetName(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueString(result, Room_GetName(QVGRef(args, 0, RefKind::Room)));
}

// One handler body for the builtins that set a single field; Store supplies the write. Each
// instantiation is a separate function, so it can stand in a FunctionEntry as a plain handler. The
// value argument is read inside Set, which means it is not converted at all when the room is
// missing.
template <typename Store>
void RoomSetter(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args, 0);
  if (room != nullptr) Store::Set(room, args);
}
// The number is stored as read, with no range test, so zero and negative widths reach the record.
struct Width {
  static void Set(CRoom* room, RValue* args) { room->width = QVGI32(args, 1); }
};
struct Height {
  static void Set(CRoom* room, RValue* args) { room->height = QVGI32(args, 1); }
};
// The flag is normalised to exactly 0 or 1, whatever truthy value the script passed.
struct Persistent {
  static void Set(CRoom* room, RValue* args) { room->persistent = QVGB(args, 1) ? 1 : 0; }
};
// Registered in the edit table as room_set_view_enabled; it switches views for the room as a
// whole, while F_RoomSetViewport sets the visibility of a single view.
struct ViewsEnabled {
  static void Set(CRoom* room, RValue* args) { room->viewsEnabled = QVGB(args, 1) ? 1 : 0; }
};

// The view slot of (room, view index) arguments; null when any is missing.
RoomView* ViewArg(RValue* args) {
  // Both arguments are converted before either is tested, so a view index of the wrong type is
  // noticed even when the room does not exist.
  const int32_t index = QVGRefChecked(args, 0, RefKind::Room, Room_Count(), nullptr);
  // The cast folds the lower bound into the upper one: -1 turns into 4294967295 and fails the test
  // against 7 just as 8 does.
  const uint32_t view = static_cast<uint32_t>(QVGI32(args, 1));
  CRoom* room = RoomAt(index);
  if (view > 7 || room == nullptr) return nullptr;
  // The slot itself may hold null, which callers treat like a missing room.
  return room->views[view];
}

// Arguments 2 to 6 are read only once the view is known to exist. The position and size are stored
// unchecked.
void F_RoomSetViewport(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  RoomView* view = ViewArg(args);
  if (view == nullptr) return;
  view->visible = QVGB(args, 2) ? 1 : 0;
  view->portX = QVGI32(args, 3);
  view->portY = QVGI32(args, 4);
  view->portWidth = QVGI32(args, 5);
  view->portHeight = QVGI32(args, 6);
}

// The script gets five numbers in the order visible, x, y, width, height, even for a missing view,
// where all five are 0. A result of zeros therefore does not tell a missing view from a hidden one
// of no size.
void F_RoomGetViewport(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RoomView* view = ViewArg(args);
  ScriptArray* array = NewResultArray(result);
  // If the array cannot be made or sized, the handler stops before touching items, which would not
  // have five slots to write.
  if (array == nullptr || !ResizeRValueArray(array, 5)) return;
  const double values[5] = {view != nullptr ? (view->visible != 0 ? 1.0 : 0.0) : 0.0,
                            view != nullptr ? static_cast<double>(view->portX) : 0.0,
                            view != nullptr ? static_cast<double>(view->portY) : 0.0,
                            view != nullptr ? static_cast<double>(view->portWidth) : 0.0,
                            view != nullptr ? static_cast<double>(view->portHeight) : 0.0};
  for (int32_t i = 0; i < 5; ++i) SetRValueReal(&array->items[i], values[i]);
}

// -1 stands for a missing room or view; otherwise the stored id is returned without checking that
// such a camera still exists.
void F_RoomGetCamera(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const RoomView* view = ViewArg(args);
  SetRValueReal(result, view != nullptr ? view->cameraId : -1);
}

// Only the id is recorded. The camera is not looked up, so its roomCamera mark stays as it was,
// unlike after a copy.
void F_RoomSetCamera(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  RoomView* view = ViewArg(args);
  if (view != nullptr) view->cameraId = QVGI32(args, 2);
}

void F_RoomAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
  SetRValueRef(result, RefKind::Room, Room_Add());
}

// A room record made by copying keeps its cameras: they are not the
// running room's, which die with its end.
void KeepCamerasOf(int32_t index) {
  // Each link may be absent: the room, a view slot, or the camera that the stored id names. A
  // missing one is skipped and the remaining views are still handled.
  if (CRoom* room = RoomAt(index))
    for (RoomView* view : room->views)
      if (view != nullptr)
        if (CCamera* camera = Camera_Find(view->cameraId)) camera->roomCamera = 0;
}

void F_RoomDuplicate(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // The index check lets an empty slot through, so the room is looked up again before copying.
  // Without a source room the copy index is -1, and the script receives a room reference holding
  // -1.
  const int32_t source = QVGRefChecked(args, 0, RefKind::Room, Room_Count(), nullptr);
  const int32_t copy = RoomAt(source) != nullptr ? Room_Duplicate(source) : -1;
  KeepCamerasOf(copy);
  SetRValueRef(result, RefKind::Room, copy);
}

void F_RoomAssign(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  // Destination comes first and source second, matching the order of the script arguments. Both
  // are read before anything is changed.
  const int32_t destination = QVGRefChecked(args, 0, RefKind::Room, Room_Count(), nullptr);
  const int32_t source = QVGRefChecked(args, 1, RefKind::Room, Room_Count(), nullptr);
  if (!Room_Assign(destination, source)) {
    QVError("Error assigning a room.");
    return;
  }
  // Reached only after a successful assignment, so a failed one leaves the destination's camera
  // marks alone.
  KeepCamerasOf(destination);
}

// The new record is made from the room's own list and the reference returned is an instance id, or
// -1 when the room is missing.
void F_RoomInstanceAdd(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args, 0);
  // Arguments are converted from last to first, and before the room is tested; with several bad
  // arguments this order decides which is met first. Coordinates are held as float, so whole
  // numbers above 16777216 may be rounded: 16777217 becomes 16777216.
  const int32_t object = QVGI32(args, 3);
  const float y = QVGF(args, 2);
  const float x = QVGF(args, 1);
  SetRValueRef(result, RefKind::Instance, room != nullptr ? Room_AddInstanceRecord(room, object, x, y) : -1);
}

void F_RoomInstanceClear(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  CRoom* room = RoomArg(args, 0);
  if (room != nullptr) room->FreeCreationList();
}

// The value is an array only if the allocation succeeded; otherwise it stays undefined. The kind
// is set after the pointer, so the value never claims to be an array without having one.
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
// A slot outside the code table, or an empty one inside it, gives -1. A slot whose code has index
// 12 gives 100012; the number comes from the code's own index, not from the slot.
double CodeSlotId(int32_t slot) { return CodeId(slot >= 0 && slot < g_CodeTableCount ? g_ppCodeTable[slot] : nullptr); }

// Builds the "views" array with one struct per view slot, placed at the view's own index.
void AddViews(InfoStruct& info, const CRoom* room) {
  RValue views = NewArray();
  for (int32_t i = 0; i < kRoomViewCount; ++i) {
    RValue item;
    InfoStruct v{Resource_NewStruct(&item)};
    const RoomView* view = room->views[i];
    // Skipping leaves the later views where they belong: if slot 2 is null, view 3 is still
    // written to element 3, so scripts can index the array by view number.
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
    // One field holds either kind of target, told apart by size: 42 is reported as an object
    // reference, 100005 as an instance reference. A negative value falls on the object side.
    v.Ref("object", view->followObject < 100000 ? RefKind::Object : RefKind::Instance, view->followObject);
    v.Real("cameraID", view->cameraId);
    SetVariableArrayElement(&views, &item, nullptr, i);
    // The array has its element by now, so the local value is released before the next pass
    // declares a new one.
    FreeRValue(&item);
  }
  info.Value("views", &views);
}

// A begin script, end script or effect value: the function id of a method, else -1.
double ScriptId(const RValue* v) {
  // A value of an unhandled kind is only logged to the console and still yields -1, so one odd
  // layer value does not stop room_get_info.
  switch (JS_CallableKind(v)) {
    case CallableKind::Method: return GetMethodFunctionId(static_cast<const FunctionObject*>(v->pObj));
    case CallableKind::Unhandled:
      ErrorConsole->Output("unhandled type for JS_IsCallable %d\n", static_cast<int32_t>(GetRValueKind(v)));
      return -1.0;
    default: return -1.0;
  }
}

// Adds "effectInfo" to a layer's struct: the effect's name and flag, and an "effectParams" array
// in which each parameter has its name and its own array of values. Without memory for the struct
// the key is simply left out.
void AddEffectInfo(InfoStruct& l, const LayerEffectInfo* e) {
  RValue item;
  InfoStruct info{Resource_NewStruct(&item)};
  if (info.object == nullptr) return;
  info.String("name", e->name);
  info.Bool("singleLayerOnly", e->fromRoomData != 0);
  RValue params = NewArray();
  // The pointer is tested along with the count, so a parameter count without a table gives an
  // empty array. The loop over a parameter's values does the same.
  for (int32_t p = 0; p < e->paramCount && e->params != nullptr; ++p) {
    const LayerEffectParam& param = e->params[p];
    RValue entry;
    InfoStruct pi{Resource_NewStruct(&entry)};
    if (pi.object == nullptr) continue;
    pi.String("name", param.name);
    RValue values = NewArray();
    for (int32_t v = 0; v < param.count && param.values != nullptr; ++v) {
      RValue value;
      // The values lie in one untyped block, and the parameter's type decides the element size: a
      // float, a 32-bit integer, a single byte or a string pointer. Reading with the wrong type
      // would step through the block at the wrong stride.
      switch (param.type) {
        case LAYER_EFFECT_PARAM_FLOAT: SetRValueReal(&value, static_cast<const float*>(param.values)[v]); break;
        case LAYER_EFFECT_PARAM_INT: SetRValueInt32(&value, static_cast<const int32_t*>(param.values)[v]); break;
        case LAYER_EFFECT_PARAM_BYTE: SetRValueBool(&value, static_cast<const uint8_t*>(param.values)[v] != 0); break;
        case LAYER_EFFECT_PARAM_STRING: {
          const char* text = static_cast<char* const*>(param.values)[v];
          SetRValueString(&value, text != nullptr ? text : "");
          break;
        }
        // An unknown type yields 0 for each value without reading the block, so the array keeps
        // the length that count promises.
        default: SetRValueReal(&value, 0); break;
      }
      SetVariableArrayElement(&values, &value, nullptr, v);
      FreeRValue(&value);
    }
    pi.Value("values", &values);
    SetVariableArrayElement(&params, &entry, nullptr, p);
    FreeRValue(&entry);
  }
  info.Value("effectParams", &params);
  l.Value("effectInfo", &item);
}

// The tile words of a map: unpacked when they are still the package's packed stream.
void AddTiles(InfoStruct& t, const CLayerTilemapElement* map) {
  // The product is formed in 64 bits, since two 32-bit sizes can exceed the 32-bit range. A width
  // or height of zero or less gives n = 0 and an empty array.
  const int64_t n =
      map->m_mapWidth > 0 && map->m_mapHeight > 0 ? static_cast<int64_t>(map->m_mapWidth) * map->m_mapHeight : 0;
  RValue tiles = NewArray();
  // Starting from zeros means a map without tile data is still reported with all its cells, each
  // 0.
  std::vector<uint32_t> cells(static_cast<size_t>(n), 0);
  const PackageView& image = PackageReader.image;
  if (n > 0 && map->m_pTiles != nullptr) {
    // The address tells the format: data inside the package image is packed, while data elsewhere
    // is already one 32-bit word per cell and can be copied whole. Copying the packed stream
    // directly would report its bytes as tiles.
    if (image.Contains(map->m_pTiles)) {
      const auto* packed = reinterpret_cast<const uint8_t*>(map->m_pTiles);
      // The second argument is the number of bytes from the stream's start to the end of the
      // image, the most the unpacker can read there.
      Tilemap_UnpackCells(packed, static_cast<uint64_t>(image.base + image.size - packed), cells.data(),
                          static_cast<int32_t>(n));
    } else {
      std::memcpy(cells.data(), map->m_pTiles, sizeof(uint32_t) * static_cast<size_t>(n));
    }
  }
  RValue word;
  if (n > 0) {
    // Sized first by its last index.
    SetRValueInt64(&word, cells[static_cast<size_t>(n - 1)]);
    // Writing the last element first lets the array reach its full length at once instead of
    // growing with each cell. The loop below writes that element again with the same value.
    SetVariableArrayElement(&tiles, &word, nullptr, static_cast<int32_t>(n - 1));
  }
  for (int64_t k = 0; k < n; ++k) {
    // Stored as a 64-bit integer so that a word with its top bit set stays positive: 0x80000000
    // reads as 2147483648.
    SetRValueInt64(&word, cells[static_cast<size_t>(k)]);
    SetVariableArrayElement(&tiles, &word, nullptr, static_cast<int32_t>(k));
  }
  t.Value("tiles", &tiles);
}

// Writes the fields common to all elements, then those of its kind. The casts below rely on m_type
// matching the object's real class, so a new kind needs its own case with the right type.
void AddElement(InfoStruct& e, const CLayerElement* element, bool tilemapData) {
  if (element->m_pName != nullptr) e.String("name", element->m_pName);
  e.Real("id", element->m_id);
  // Only the kind bits are reported and switched on; other bits in m_type must not influence the
  // choice.
  e.Real("type", element->m_type & LAYER_ELEMENT_KIND_MASK);
  switch (element->m_type & LAYER_ELEMENT_KIND_MASK) {
    case LAYER_ELEMENT_BACKGROUND: {
      const LayerBackgroundSettings* b = static_cast<const CLayerBackgroundElement*>(element)->m_pBackground;
      // A background element without settings keeps just the common fields.
      if (b == nullptr) break;
      e.Bool("visible", b->visible != 0);
      e.Ref("sprite_index", RefKind::Sprite, b->index);
      e.Bool("htiled", b->htiled != 0);
      e.Bool("vtiled", b->vtiled != 0);
      e.Real("xscale", b->xscale);
      e.Real("yscale", b->yscale);
      e.Bool("stretch", b->stretch != 0);
      e.Real("blendColour", b->blend);
      e.Real("blendAlpha", b->alpha);
      e.Real("image_index", b->image_index);
      e.Real("image_speed", b->image_speed);
      e.Real("speed_type", b->speed_type);
      break;
    }
    case LAYER_ELEMENT_INSTANCE:
      e.Ref("inst_id", RefKind::Instance, static_cast<const CLayerInstanceElement*>(element)->m_instanceID);
      break;
    case LAYER_ELEMENT_SPRITE: {
      const auto* s = static_cast<const CLayerSpriteElement*>(element);
      e.Ref("sprite_index", RefKind::Sprite, s->m_spriteIndex);
      e.Real("image_index", s->m_imageIndex);
      e.Real("image_speed", s->m_imageSpeed);
      e.Real("speed_type", s->m_speedType);
      e.Real("image_xscale", s->m_xScale);
      e.Real("image_yscale", s->m_yScale);
      e.Real("image_angle", s->m_angle);
      e.Real("image_blend", s->m_blend);
      e.Real("image_alpha", s->m_alpha);
      e.Real("x", s->m_x);
      e.Real("y", s->m_y);
      break;
    }
    case LAYER_ELEMENT_TILEMAP: {
      const auto* t = static_cast<const CLayerTilemapElement*>(element);
      e.Real("x", t->m_x);
      e.Real("y", t->m_y);
      e.Real("width", t->m_mapWidth);
      e.Real("height", t->m_mapHeight);
      e.Real("data_mask", t->m_tileMask);
      e.Ref("tileset_index", RefKind::TileSet, t->m_backgroundIndex);
      // The cells are added only on request, because they can be by far the largest part of the
      // answer; the map's size and tileset are given either way.
      if (tilemapData) AddTiles(e, t);
      break;
    }
    case LAYER_ELEMENT_PARTICLE: {
      const auto* p = static_cast<const CLayerParticleElement*>(element);
      e.Real("x", p->m_x);
      e.Real("y", p->m_y);
      e.Ref("ps", RefKind::ParticleSystemInstance, p->m_systemID);
      e.Real("xscale", p->m_xScale);
      e.Real("yscale", p->m_yScale);
      e.Real("angle", p->m_angle);
      e.Real("blend", p->m_blend);
      e.Real("alpha", p->m_alpha);
      break;
    }
    case LAYER_ELEMENT_TILE: {
      const auto* t = static_cast<const CLayerTileElement*>(element);
      e.Bool("visible", t->m_visible != 0);
      e.Ref("sprite_index", RefKind::Sprite, t->m_index);
      e.Real("x", t->m_x);
      e.Real("y", t->m_y);
      e.Real("width", t->m_width);
      e.Real("height", t->m_height);
      e.Real("image_xscale", t->m_xScale);
      e.Real("image_yscale", t->m_yScale);
      e.Real("image_angle", t->m_unused0);
      e.Real("image_blend", t->m_blend);
      e.Real("image_alpha", std::trunc(t->m_alpha));
      e.Real("xo", t->m_xo);
      e.Real("yo", t->m_yo);
      break;
    }
    case LAYER_ELEMENT_SEQUENCE: {
      const auto* q = static_cast<const CLayerSequenceElement*>(element);
      e.Ref("seq_id", RefKind::Sequence, q->m_sequenceIndex);
      e.Real("image_speed", q->m_animSpeed);
      e.Real("speedType", q->m_speedType);
      e.Real("image_xscale", q->m_xScale);
      e.Real("image_yscale", q->m_yScale);
      e.Real("image_angle", q->m_angle);
      e.Real("image_blend", q->m_blend);
      // These four are cut toward zero before they are stored: an x of 12.75 is reported as 12 and
      // one of -3.5 as -3. The fields above are passed on uncut.
      for (const auto& [name, value] : {std::pair<const char*, float>{"image_alpha", q->m_alpha},
                                        {"x", q->m_x},
                                        {"y", q->m_y},
                                        {"head_position", q->m_headPosition}})
        e.Real(name, std::trunc(value));
      break;
    }
    case LAYER_ELEMENT_TEXT: {
      const auto* x = static_cast<const CLayerTextElement*>(element);
      e.Real("x", x->m_x);
      e.Real("y", x->m_y);
      e.Ref("font_index", RefKind::Font, x->m_fontIndex);
      e.Real("xscale", x->m_xScale);
      e.Real("yscale", x->m_yScale);
      e.Real("angle", x->m_angle);
      e.Real("blend", x->m_blend);
      e.Real("alpha", x->m_alpha);
      e.Real("xorigin", x->m_xOrigin);
      e.Real("yorigin", x->m_yOrigin);
      e.Real("origin", x->m_origin);
      e.String("text", x->m_text);
      e.Real("h_align", x->m_halign);
      e.Real("v_align", x->m_valign);
      e.Real("char_spacing", x->m_charSpacing);
      e.Real("line_spacing", x->m_lineSpacing);
      e.Real("paragraph_spacing", x->m_paragraphSpacing);
      e.Real("frame_width", x->m_frameW);
      e.Real("frame_height", x->m_frameH);
      e.Bool("wrap", x->m_wrap != 0);
      e.Real("wrap_mode", x->m_wrapMode);
      break;
    }
    // An unknown kind is not an error; the script sees its id and type and can ignore it.
    default: break;
  }
}

// Walks the layer list in its linked order, so an element's position in "layers" is the layer's
// place in that list and not its depth or id.
void AddLayers(InfoStruct& info, const CRoom* room, bool elements, bool tilemapData) {
  RValue layers = NewArray();
  int32_t i = 0;
  // The counter advances in the loop header, so it also moves on when a layer is skipped by
  // continue, and later layers keep their positions.
  for (const CLayer* layer = room->layerContainers.layers.head; layer != nullptr; layer = layer->m_flink, ++i) {
    RValue item;
    InfoStruct l{Resource_NewStruct(&item)};
    if (l.object == nullptr) continue;
    l.Real("id", layer->m_id);
    l.String("name", layer->m_pName);
    l.Real("depth", layer->m_depth);
    l.Real("xoffset", layer->m_xoffset);
    l.Real("yoffset", layer->m_yoffset);
    l.Real("hspeed", layer->m_hspeed);
    l.Real("vspeed", layer->m_vspeed);
    l.Bool("visible", layer->m_visible != 0);
    l.Real("beginScript", ScriptId(&layer->m_beginScript));
    l.Real("endScript", ScriptId(&layer->m_endScript));
    l.Real("effect", ScriptId(&layer->m_effect));
    l.Bool("effectEnabled", layer->m_effectEnabled != 0);
    l.Bool("effectToBeEnabled", layer->m_effectEnabledNext != 0);
    l.Ref("shaderID", RefKind::Shader, layer->m_shaderID);
    if (layer->m_pEffectInfo != nullptr) AddEffectInfo(l, layer->m_pEffectInfo);
    // When elements are not wanted the key is absent, not an empty array. The tilemap flag has an
    // effect only inside this branch.
    if (elements) {
      RValue list = NewArray();
      int32_t k = 0;
      for (const CLayerElement* e = layer->m_elements.head; e != nullptr; e = e->m_flink, ++k) {
        RValue entry;
        InfoStruct eb{Resource_NewStruct(&entry)};
        if (eb.object == nullptr) continue;
        AddElement(eb, e, tilemapData);
        SetVariableArrayElement(&list, &entry, nullptr, k);
        FreeRValue(&entry);
      }
      l.Value("elements", &list);
    }
    SetVariableArrayElement(&layers, &item, nullptr, i);
    FreeRValue(&item);
  }
  info.Value("layers", &layers);
}

// Describes the room's creation records, the instances it is set up to make, not the ones now
// running.
void AddInstances(InfoStruct& info, CRoom* room) {
  RValue instances = NewArray();
  InstanceCreationList* list = room->creationList;
  // A room without a creation list counts as having no records, and "instances" becomes an empty
  // array.
  const int64_t n = list != nullptr ? list->count : 0;
  for (int64_t k = 0; k < n; ++k) {
    const InstanceCreationRecord* r = list->Records()[k];
    RValue item;
    InfoStruct e{Resource_NewStruct(&item)};
    if (e.object == nullptr || r == nullptr) continue;
    e.Real("x", r->x);
    e.Real("y", r->y);
    // Despite its key, this is the object's name as a string, not an index or a reference.
    e.String("object_index", Object_GetName(r->objectIndex));
    e.Real("creation_code", CodeSlotId(r->creationCode));
    e.Real("pre_creation_code", CodeSlotId(r->preCreateCode));
    e.Real("xscale", r->scaleX);
    e.Real("yscale", r->scaleY);
    e.Real("image_speed", r->imageSpeed);
    e.Real("image_index", r->imageIndex);
    e.Real("colour", r->colour);
    e.Real("angle", r->angle);
    e.Ref("id", RefKind::Instance, r->id);
    SetVariableArrayElement(&instances, &item, nullptr, static_cast<int32_t>(k));
    FreeRValue(&item);
  }
  info.Value("instances", &instances);
}

// Only the room argument is required. A missing room leaves the result as the caller set it.
void F_RoomGetInfo(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CRoom* room = RoomArg(args, 0);
  if (room == nullptr) return;
  // A flag that was not passed counts as true, so room_get_info(r) returns everything, while
  // room_get_info(r, false) leaves out only the views.
  auto wanted = [&](int index) { return argc <= index || QVGB(args, index); };
  // All flags are converted before the struct is created, so trouble with an argument cannot leave
  // a half-built answer behind.
  const bool views = wanted(1), instances = wanted(2), layers = wanted(3), elements = wanted(4), tiles = wanted(5);
  RValue value;
  InfoStruct info{Resource_NewStruct(&value)};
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
  if (layers) AddLayers(info, room, elements, tiles);
  if (instances) AddInstances(info, room);
  // The old result is released only when its replacement is complete; running out of memory for
  // the struct returns earlier and leaves it untouched.
  FreeRValue(result);
  *result = value;
}

// The last number is the argument count. room_get_info is listed with 1, its sole required
// argument, and looks at argc itself for the other five. Registration order is fixed, so entries
// should not be moved.
constexpr FunctionEntry kRoomInfoFunctions[] = {
    {"room_exists", F_RoomExists, 1},           {"room_get_name", F_RoomGetName, 1},
    {"room_get_info", F_RoomGetInfo, 1},        {"room_set_width", RoomSetter<Width>, 2},
    {"room_set_height", RoomSetter<Height>, 2}, {"room_set_persistent", RoomSetter<Persistent>, 2},
};

// Follows the same rules as the table above; the two are separate because they are handed out as
// separate blocks.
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

// The count is taken from the array, so a new entry needs no second edit. The table lives as long
// as the program, which keeps the returned pointer valid.
FunctionBlock RoomInfo_Functions() { return {kRoomInfoFunctions, static_cast<int32_t>(std::size(kRoomInfoFunctions))}; }
FunctionBlock RoomEdit_Functions() { return {kRoomEditFunctions, static_cast<int32_t>(std::size(kRoomEditFunctions))}; }

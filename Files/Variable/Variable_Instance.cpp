// Getters and setters of the instance built-in variables and their
// registration, in id order.
#include "Files/Variable/Variable_Instance.h"

#include <cmath>
#include <cstring>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_Main.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Variable/Variable_BuiltIn.h"
#include "Platform/FrameClock.h"
#include "Platform/MathConstants.h"

namespace {

// ---- value conversions ----

double ToReal(const RValue* v) { return GetRValueKind(v) == VALUE_REAL ? v->val : RValueToReal(v); }
// Narrows to the float precision of the instance fields. Setters that skip unchanged values
// compare after this step, so two doubles that round to the same float count as equal.
float ToFloat(const RValue* v) { return static_cast<float>(ToReal(v)); }
// Truncation toward zero; NaN and values outside 32 bits give INT32_MIN, as
// the processor's truncating conversion does.
int32_t Truncate(double d) {
  // NaN fails both comparisons and so takes the early return; casting it, or a value out of range,
  // would be undefined behaviour.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}
// Truncates the double directly, so 0.99999999 gives 0.
int32_t ToInt(const RValue* v) { return Truncate(ToReal(v)); }
int32_t ToIntThroughFloat(const RValue* v) { return Truncate(ToFloat(v)); }

using getter::Real;
using getter::Ref;
using getter::Undefined;
// Turns a bit of i_flags into 1 or 0, so scripts do not see the bit's own value.
bool Flag(RValue* out, const CInstance* self, uint32_t bit) {
  return Real(out, (self->i_flags & bit) != 0 ? 1.0 : 0.0);
}
// Touches just the given bits. It does nothing beyond the flag word, so a flag that needs
// follow-up work, such as solid, has a setter of its own.
void SetFlag(CInstance* self, uint32_t bit, bool on) {
  if (on) {
    self->i_flags |= bit;
  } else {
    self->i_flags &= ~bit;
  }
}

// ---- position and motion ----

bool Get_x(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_x); }
bool Get_y(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_y); }
// Moves through SetPosition and hands back the other coordinate unchanged, instead of writing i_x
// directly as the plain fields below do.
bool Set_x(CInstance* s, int32_t, RValue* v) {
  s->SetPosition(ToFloat(v), s->i_y);
  return true;
}
bool Set_y(CInstance* s, int32_t, RValue* v) {
  s->SetPosition(s->i_x, ToFloat(v));
  return true;
}

// Generates a getter and setter pair for a float field that needs no further work after a store. A
// field whose change must be followed by another update should not be defined through this macro.
// The name becomes part of Get_ and Set_, which the table further down relies on.
#define KOVRA_FLOAT_FIELD(name, field)                                            \
  bool Get_##name(CInstance* s, int32_t, RValue* o) { return Real(o, s->field); } \
  bool Set_##name(CInstance* s, int32_t, RValue* v) {                             \
    s->field = ToFloat(v);                                                        \
    return true;                                                                  \
  }
// xprevious, xstart and their y counterparts are plain stores: assigning them does not move the
// instance.
KOVRA_FLOAT_FIELD(xprevious, i_xprevious)
KOVRA_FLOAT_FIELD(yprevious, i_yprevious)
KOVRA_FLOAT_FIELD(xstart, i_xstart)
KOVRA_FLOAT_FIELD(ystart, i_ystart)
KOVRA_FLOAT_FIELD(friction, i_friction)
KOVRA_FLOAT_FIELD(gravity, i_gravity)
KOVRA_FLOAT_FIELD(gravity_direction, i_gravitydir)
KOVRA_FLOAT_FIELD(image_speed, i_imagespeed)
#undef KOVRA_FLOAT_FIELD

bool Get_hspeed(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_hspeed); }
bool Get_vspeed(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_vspeed); }
// Shared by hspeed and vspeed. The component is stored first and UpdateDirectionSpeed called
// afterwards, so that the update works from the new value; an unchanged component skips it, which
// leaves direction and speed as they were.
bool SetComponent(CInstance* s, float* field, float value) {
  if (*field == value) return true;
  *field = value;
  s->UpdateDirectionSpeed();
  return true;
}
bool Set_hspeed(CInstance* s, int32_t, RValue* v) { return SetComponent(s, &s->i_hspeed, ToFloat(v)); }
bool Set_vspeed(CInstance* s, int32_t, RValue* v) { return SetComponent(s, &s->i_vspeed, ToFloat(v)); }

bool Get_direction(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_direction); }
bool Set_direction(CInstance* s, int32_t, RValue* v) {
  s->SetDirection(ToFloat(v));
  return true;
}

bool Get_speed(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_speed); }
// The mirror of SetComponent: speed is the value given, and UpdateHVSpeed is called to bring the
// two components in line with it. Without that call, hspeed and vspeed would still describe the
// old motion.
bool Set_speed(CInstance* s, int32_t, RValue* v) {
  float value = ToFloat(v);
  if (s->i_speed == value) return true;
  s->i_speed = value;
  s->UpdateHVSpeed();
  return true;
}

// ---- identity and flags ----

bool Get_in_collision_tree(CInstance* s, int32_t, RValue* o) { return Flag(o, s, INSTANCE_IN_COLLISION_TREE); }
bool Get_object_index(CInstance* s, int32_t, RValue* o) { return Ref(o, RefKind::Object, s->i_objindex); }
// An object whose class name is "Object" has no instance id and reads as the plain real -1, not as
// a reference. The class is compared as text, and a null class name is treated as an ordinary
// instance.
bool Get_id(CInstance* s, int32_t, RValue* o) {
  if (s->m_class != nullptr && std::strcmp(s->m_class, "Object") == 0) return Real(o, -1.0);
  return Ref(o, RefKind::Instance, s->i_id);
}

// Indices outside 0 to 11 fall back to alarm 0: the unsigned cast turns -1 into a large number, so
// -1 and 12 both read timer 0. Set_alarm folds in the same way, so a stray write changes alarm 0.
bool Get_alarm(CInstance* s, int32_t i, RValue* o) {
  return Real(o, s->i_timer[static_cast<uint32_t>(i) > 11 ? 0 : i]);
}
bool Set_alarm(CInstance* s, int32_t i, RValue* v) {
  s->i_timer[static_cast<uint32_t>(i) > 11 ? 0 : i] = ToInt(v);
  return true;
}

bool Get_solid(CInstance* s, int32_t, RValue* o) { return Flag(o, s, INSTANCE_SOLID); }
bool Set_solid(CInstance* s, int32_t, RValue* v) {
  // A nonzero whole part counts as on, so -1 turns solid on, while 0.5 truncates to 0 and turns it
  // off.
  if (ToIntThroughFloat(v) != 0) {
    // Turning solid on also marks the bounding box dirty and reports the instance to the collision
    // code.
    s->i_flags |= INSTANCE_SOLID | INSTANCE_BBOX_DIRTY;
    CollisionMarkDirty(s);
    return true;
  }
  s->i_flags &= ~INSTANCE_SOLID;
  const CObjectType* type = s->i_objectType;
  // When solid is switched off, the instance leaves the collision structure only if
  // CollisionTreeMode is 0 and its object type has no collision flags. Types that carry such flags
  // still have to be found there, so they stay. A missing type counts as having none.
  bool relevant = type != nullptr && (type->m_flags & OBJECT_TYPE_COLLISION_FLAGS) != 0;
  if (CollisionTreeMode == 0 && !relevant) Collision_RemoveInstance(s);
  return true;
}
bool Get_visible(CInstance* s, int32_t, RValue* o) { return Flag(o, s, INSTANCE_VISIBLE); }
// Uses the same nonzero rule as solid, but a change of the flag needs no follow-up.
bool Set_visible(CInstance* s, int32_t, RValue* v) {
  SetFlag(s, INSTANCE_VISIBLE, ToIntThroughFloat(v) != 0);
  return true;
}
bool Get_persistent(CInstance* s, int32_t, RValue* o) { return Flag(o, s, INSTANCE_PERSISTENT); }
bool Set_persistent(CInstance* s, int32_t, RValue* v) {
  SetFlag(s, INSTANCE_PERSISTENT, ToIntThroughFloat(v) != 0);
  return true;
}
bool Get_managed(CInstance* s, int32_t, RValue* o) { return Flag(o, s, INSTANCE_MANAGED); }
// Gives 2, 1 or 0. The kind-4 flag is tested first, since an instance carrying both flags must
// read as 2 and not as 1.
bool Get_collision_space(CInstance* s, int32_t, RValue* o) {
  if ((s->i_flags & INSTANCE_ON_LAYER_KIND4) != 0) return Real(o, 2.0);
  return Real(o, (s->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0 ? 1.0 : 0.0);
}

bool Get_depth(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_depth); }
bool Set_depth(CInstance* s, int32_t, RValue* v) {
  // Instances on a non-room layer keep their depth: the error is raised, nothing is stored, and
  // the setter returns true.
  if ((s->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0) {
    QVError("Can't set depth on instance on ui layers");
    return true;
  }
  float depth = ToFloat(v);
  // The new depth is visible to readers at once, while the matching layer change is queued. An
  // equal depth queues nothing, so repeating the same assignment every step adds no work to the
  // queue.
  if (s->i_depth != depth) {
    s->i_depth = depth;
    Layer_QueueDepthChange(s);
  }
  return true;
}

// ---- bounding box ----

bool Get_bbox_left(CInstance* s, int32_t, RValue* o) { return Real(o, s->GetBBox()[0]); }
bool Get_bbox_top(CInstance* s, int32_t, RValue* o) { return Real(o, s->GetBBox()[1]); }
bool Get_bbox_right(CInstance* s, int32_t, RValue* o) { return Real(o, s->GetBBox()[2]); }
bool Get_bbox_bottom(CInstance* s, int32_t, RValue* o) { return Real(o, s->GetBBox()[3]); }

// ---- sprite and image ----

bool Get_sprite_index(CInstance* s, int32_t, RValue* o) { return Ref(o, RefKind::Sprite, s->i_spriteindex); }
// Hands the converted index to SetSpriteIndex without comparing it here, unlike mask_index, which
// handles an unchanged value itself.
bool Set_sprite_index(CInstance* s, int32_t, RValue* v) {
  s->SetSpriteIndex(QVGRef(v, 0, RefKind::Sprite));
  return true;
}
bool Get_mask_index(CInstance* s, int32_t, RValue* o) { return Ref(o, RefKind::Sprite, s->i_maskindex); }
bool Set_mask_index(CInstance* s, int32_t, RValue* v) {
  int32_t mask = QVGRef(v, 0, RefKind::Sprite);
  // An unchanged mask returns early and so avoids marking the box and the collision data dirty for
  // nothing.
  if (s->i_maskindex == mask) return true;
  s->i_maskindex = mask;
  s->i_flags |= INSTANCE_BBOX_DIRTY;
  CollisionMarkDirty(s);
  return true;
}
bool Get_image_index(CInstance* s, int32_t, RValue* o) { return Real(o, s->GetImageIndex()); }
// The image index is held in two parts, and the extra part is cleared with each assignment so that
// nothing of the earlier position remains. Both image_index and image_single go through here.
void StoreImageIndex(CInstance* s, float value) {
  s->i_imageindex = value;
  s->i_imageindexExtra = 0;
}
bool Set_image_index(CInstance* s, int32_t, RValue* v) {
  StoreImageIndex(s, ToFloat(v));
  return true;
}
// Reads -1 while the animation runs, meaning a nonzero image_speed, and the image index while it
// stands still.
bool Get_image_single(CInstance* s, int32_t, RValue* o) {
  if (s->i_imagespeed != 0.0f) return Real(o, -1.0);
  return Real(o, s->GetImageIndex());
}
bool Set_image_single(CInstance* s, int32_t, RValue* v) {
  double value = ToReal(v);
  // A negative value restarts the animation at speed 1 and keeps the present image; another value
  // shows that image and stops. Assigning 3 makes image_single read 3, and assigning -1 afterwards
  // makes it read -1 again.
  if (value < 0.0) {
    s->i_imagespeed = 1.0f;
    return true;
  }
  StoreImageIndex(s, static_cast<float>(value));
  s->i_imagespeed = 0.0f;
  return true;
}
bool Get_image_number(CInstance* s, int32_t, RValue* o) { return Real(o, s->GetImageNumber()); }

// The instance's sprite, or null when the index is outside the table or free.
const CSprite* SpriteOf(const CInstance* s) {
  if (s->i_spriteindex < 0 || s->i_spriteindex >= g_SpriteTable.count) return nullptr;
  return Sprite_Get(s->i_spriteindex);
}
// The scale keeps its sign, so a sprite 32 wide at an xscale of -2 reads -64. Without a sprite the
// size is 0. The product is formed in float and widened afterwards.
bool Get_sprite_width(CInstance* s, int32_t, RValue* o) {
  const CSprite* sp = SpriteOf(s);
  return Real(o, sp == nullptr ? 0.0 : static_cast<double>(static_cast<float>(sp->m_width) * s->i_imagescalex));
}
bool Get_sprite_height(CInstance* s, int32_t, RValue* o) {
  const CSprite* sp = SpriteOf(s);
  return Real(o, sp == nullptr ? 0.0 : static_cast<double>(static_cast<float>(sp->m_height) * s->i_imagescaley));
}
// The origin is scaled like the width: an origin of 16 at an xscale of 0.5 reads 8. Rotation by
// image_angle is not taken into account.
bool Get_sprite_xoffset(CInstance* s, int32_t, RValue* o) {
  const CSprite* sp = SpriteOf(s);
  return Real(o, sp == nullptr ? 0.0 : static_cast<double>(static_cast<float>(sp->m_xorigin) * s->i_imagescalex));
}
bool Get_sprite_yoffset(CInstance* s, int32_t, RValue* o) {
  const CSprite* sp = SpriteOf(s);
  return Real(o, sp == nullptr ? 0.0 : static_cast<double>(static_cast<float>(sp->m_yorigin) * s->i_imagescaley));
}

bool Get_image_xscale(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_imagescalex); }
bool Get_image_yscale(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_imagescaley); }
// Scale and angle changes go through methods of the instance and not through the fields, so new
// code should do the same.
bool Set_image_xscale(CInstance* s, int32_t, RValue* v) {
  s->SetImageXScale(ToFloat(v));
  return true;
}
bool Set_image_yscale(CInstance* s, int32_t, RValue* v) {
  s->SetImageYScale(ToFloat(v));
  return true;
}
bool Get_image_angle(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_imageangle); }
bool Set_image_angle(CInstance* s, int32_t, RValue* v) {
  s->SetImageAngle(ToReal(v));
  return true;
}
bool Get_image_alpha(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_imagealpha); }
// Alpha and blend both feed a draw flag that has to be updated after the store. Code that writes
// i_imagealpha or i_imageblend directly must make the same call.
bool Set_image_alpha(CInstance* s, int32_t, RValue* v) {
  s->i_imagealpha = ToFloat(v);
  s->UpdatePlainDrawFlag();
  return true;
}
bool Get_image_blend(CInstance* s, int32_t, RValue* o) { return Real(o, s->i_imageblend); }
bool Set_image_blend(CInstance* s, int32_t, RValue* v) {
  // Read as an unsigned 32-bit value and not through ToFloat, which could not hold the larger
  // whole numbers exactly.
  s->i_imageblend = QVGU32(v, 0);
  s->UpdatePlainDrawFlag();
  return true;
}

// ---- path and timeline ----

const PathTimelineState* Record(const CInstance* s) { return s->i_pathTimeline; }
// The path and timeline record is optional and may be null. Getters then give fixed defaults and
// do not create one; here that is a reference to path -1.
bool Get_path_index(CInstance* s, int32_t, RValue* o) {
  return Ref(o, RefKind::Path, Record(s) != nullptr ? Record(s)->pathIndex : -1);
}
// Reads come straight from the record or give the absent value; writes go through a method of the
// instance, because there may be no record to write into. All these setters pass a float.
#define KOVRA_RECORD_VARIABLE(name, field, absent, Setter)                                   \
  bool Get_##name(CInstance* s, int32_t, RValue* o) {                                        \
    return Real(o, Record(s) != nullptr ? static_cast<double>(Record(s)->field) : (absent)); \
  }                                                                                          \
  bool Set_##name(CInstance* s, int32_t, RValue* v) {                                        \
    s->Setter(ToFloat(v));                                                                   \
    return true;                                                                             \
  }
// The third argument is what an instance without a record reads: 1 for the scale, -1 for the
// timeline position and speed, and 0 for the rest.
KOVRA_RECORD_VARIABLE(path_position, pathPosition, 0.0, SetPathPosition)
KOVRA_RECORD_VARIABLE(path_positionprevious, pathPositionPrevious, 0.0, SetPathPositionPrevious)
KOVRA_RECORD_VARIABLE(path_speed, pathSpeed, 0.0, SetPathSpeed)
KOVRA_RECORD_VARIABLE(path_scale, pathScale, 1.0, SetPathScale)
KOVRA_RECORD_VARIABLE(path_orientation, pathOrientation, 0.0, SetPathOrientation)
KOVRA_RECORD_VARIABLE(timeline_position, timelinePosition, -1.0, SetTimelinePosition)
KOVRA_RECORD_VARIABLE(timeline_speed, timelineSpeed, -1.0, SetTimelineSpeed)
#undef KOVRA_RECORD_VARIABLE

bool Get_path_endaction(CInstance* s, int32_t, RValue* o) {
  return Real(o, Record(s) != nullptr ? Record(s)->pathEndAction : 0);
}
// The action is a whole number, truncated after rounding to float; its range is not checked here.
bool Set_path_endaction(CInstance* s, int32_t, RValue* v) {
  s->SetPathEndAction(ToIntThroughFloat(v));
  return true;
}
bool Get_timeline_index(CInstance* s, int32_t, RValue* o) {
  return Ref(o, RefKind::Timeline, Record(s) != nullptr ? Record(s)->timelineIndex : -1);
}
bool Set_timeline_index(CInstance* s, int32_t, RValue* v) {
  s->SetTimelineIndex(ToIntThroughFloat(v));
  return true;
}
bool Get_timeline_running(CInstance* s, int32_t, RValue* o) { return Flag(o, s, INSTANCE_TIMELINE_RUNNING); }
// Running and looping are bits of i_flags and not fields of the record, so they can be set before
// a timeline is assigned. The truncation makes 1 the threshold: 0.9 becomes 0 and is off, and
// negative values are off too, unlike for visible or solid.
bool Set_timeline_running(CInstance* s, int32_t, RValue* v) {
  SetFlag(s, INSTANCE_TIMELINE_RUNNING, ToInt(v) > 0.5);
  return true;
}
bool Get_timeline_loop(CInstance* s, int32_t, RValue* o) { return Flag(o, s, INSTANCE_TIMELINE_LOOPS); }
bool Set_timeline_loop(CInstance* s, int32_t, RValue* v) {
  SetFlag(s, INSTANCE_TIMELINE_LOOPS, ToInt(v) > 0.5);
  return true;
}

// ---- other variables of the instance table ----

bool Get_async_load(CInstance*, int32_t, RValue* o) { return Ref(o, RefKind::DsMap, g_CurrentAsyncMap); }
bool Get_event_data(CInstance*, int32_t, RValue* o) { return Ref(o, RefKind::DsMap, EventDataMap); }
// A fixed reference to map -1, so scripts that read the variable get a well-formed value.
bool Get_iap_data(CInstance*, int32_t, RValue* o) { return Ref(o, RefKind::DsMap, -1); }
bool Get_display_aa(CInstance*, int32_t, RValue* o) { return Real(o, g_DisplayAACapability); }
bool Get_delta_time(CInstance*, int32_t, RValue* o) {
  // The frame delta is loaded atomically and given as a 64-bit integer, so the script receives the
  // count without a conversion to floating point.
  o->v64 = g_TimingFrameDelta.load();
  o->flags = 0;
  o->kind = VALUE_INT64;
  return true;
}
bool Get_webgl_enabled(CInstance*, int32_t, RValue* o) { return Real(o, 1.0); }

bool Get_layer(CInstance* s, int32_t, RValue* o) {
  if ((s->i_flags & INSTANCE_ON_LAYER) != 0) {
    // The stored layer id alone is not enough: the layer must still exist in the current room and
    // must not be dynamic. In the other cases the script reads layer -1.
    const CLayer* layer = Layer_FindById(Room_GetCurrent(), s->i_layer);
    if (layer != nullptr && !layer->m_dynamic) return Ref(o, RefKind::Layer, s->i_layer);
  }
  return Ref(o, RefKind::Layer, -1);
}
bool Set_layer(CInstance* s, int32_t, RValue* v) {
  int32_t id = QVGRef(v, 0, RefKind::Layer);
  CRoom* room = Room_GetCurrent();
  // The order matters: the instance leaves its old layer while i_layer still names it, then the
  // new id is stored, and then it joins the new layer.
  if ((s->i_flags & INSTANCE_ON_LAYER) != 0) {
    CLayer* current = Layer_FindById(room, s->i_layer);
    if (current != nullptr) {
      Layer_RemoveInstance(room, current, s);
    } else {
      // The old layer no longer exists, so there is none to remove the instance from, and the
      // layer flags are cleared here by hand. Left set, they would claim a place on a layer that
      // is gone.
      s->i_flags &= ~(INSTANCE_ON_LAYER | INSTANCE_ON_NON_ROOM_LAYER | INSTANCE_ON_LAYER_KIND4);
    }
  }
  // The id is stored even when no such layer exists. The instance is then added to none, and the
  // layer variable reads -1.
  s->i_layer = id;
  CLayer* next = Layer_FindById(room, id);
  if (next != nullptr) Layer_AddInstance(room, next, s, 0);
  return true;
}
// Decides by the type of the layer itself, so both the UI and the UI overlay type count. An
// instance on no layer, or on one that cannot be found, reads 0.
bool Get_on_ui_layer(CInstance* s, int32_t, RValue* o) {
  if ((s->i_flags & INSTANCE_ON_LAYER) == 0) return Real(o, 0.0);
  const CLayer* layer = Layer_FindById(Room_GetCurrent(), s->i_layer);
  bool ui = layer != nullptr && (layer->m_layerType == LAYER_TYPE_UI || layer->m_layerType == LAYER_TYPE_UI_OVERLAY);
  return Real(o, ui ? 1.0 : 0.0);
}
bool Get_in_sequence(CInstance* s, int32_t, RValue* o) { return Flag(o, s, INSTANCE_SEQUENCE_DRIVEN); }
// Gives the sequence object itself, not a copy, or undefined when no sequence is attached to the
// instance.
bool Get_sequence_instance(CInstance* s, int32_t, RValue* o) {
  if (s->i_sequenceInstance == nullptr) return Undefined(o);
  o->pObj = s->i_sequenceInstance;
  o->flags = 0;
  o->kind = VALUE_OBJECT;
  return true;
}
bool Get_drawn_by_sequence(CInstance* s, int32_t, RValue* o) { return Flag(o, s, INSTANCE_DRAWN_BY_SEQUENCE); }
bool Set_drawn_by_sequence(CInstance* s, int32_t, RValue* v) {
  SetFlag(s, INSTANCE_DRAWN_BY_SEQUENCE, QVGB(v, 0));
  return true;
}

// ---- physics ----

CPhysicsObject* BodyOf(const CInstance* s) {
  // Both the physics object and the body inside it must exist. The getters and setters below rely
  // on this and use the result without testing body again.
  CPhysicsObject* o = s->i_physicsObject;
  return o != nullptr && o->body != nullptr ? o : nullptr;
}
// Null in two cases: there is no current room, or the room has no physics world. Callers that need
// to tell the two apart, such as WorldSetterGuard, look at the room themselves.
CPhysicsWorld* CurrentWorld() {
  CRoom* room = Room_GetCurrent();
  return room != nullptr ? static_cast<CPhysicsWorld*>(room->physicsWorld) : nullptr;
}
// Scripts work in degrees and the body in radians; an angle of pi reads as 180.
float ToDegrees(float radians) { return radians * 180.0f / kPiF; }
float ToRadians(float degrees) { return degrees * kPiF / 180.0f; }

// Used for error texts. It prefers the name of the attached object type and falls back to a lookup
// by object index when the type or its name is missing.
const char* ObjectNameOf(const CInstance* s) {
  if (s->i_objectType != nullptr && s->i_objectType->m_name != nullptr) return s->i_objectType->m_name;
  return Object_GetName(s->i_objindex);
}
// Returns false so that a setter can report and fail in a single return statement.
bool ReportNoPhysics(const CInstance* s) {
  QVError("Can not set the physics property for object \"%s\", as physics have not been enabled for this object.",
          ObjectNameOf(s));
  return false;
}
const char kNoWorldMessage[] = "Can not set any physics properties as physics has not been in this room.";

// The setter guard of the position and velocity variables. Null with
// `*result` set when the setter must stop.
CPhysicsObject* WorldSetterGuard(CInstance* s, CPhysicsWorld** world, bool* result) {
  // Three ways to stop: without a room the write is dropped silently and *result is true; without
  // a world or without a body an error is raised and *result is false. On success *result is left
  // alone, and callers have already set it to true.
  CRoom* room = Room_GetCurrent();
  if (room == nullptr) {
    *result = true;
    return nullptr;
  }
  *world = static_cast<CPhysicsWorld*>(room->physicsWorld);
  if (*world == nullptr) {
    QVError("%s", kNoWorldMessage);
    *result = false;
    return nullptr;
  }
  // The body is tested after the world, so when both are missing the message names the room and
  // not the object.
  CPhysicsObject* body = BodyOf(s);
  if (body == nullptr) *result = ReportNoPhysics(s);
  return body;
}

// Getters needing the scale: the body and world, or null (undefined given).
CPhysicsObject* ScaledGetter(const CInstance* s, CPhysicsWorld** world, RValue* o) {
  // A null return means o already holds undefined, so the calling getter must return true at once
  // and must not write o again.
  CPhysicsObject* body = BodyOf(s);
  *world = CurrentWorld();
  if (body == nullptr || *world == nullptr) {
    Undefined(o);
    return nullptr;
  }
  return body;
}

// For values that need neither the world nor its scale. The expression is written in terms of b,
// which is known to have a body there; without one the variable reads undefined and raises no
// error.
#define KOVRA_BODY_GETTER(name, expr)                 \
  bool Get_##name(CInstance* s, int32_t, RValue* o) { \
    const CPhysicsObject* b = BodyOf(s);              \
    if (b == nullptr) return Undefined(o);            \
    return Real(o, (expr));                           \
  }
// Angles and angular velocity are turned into degrees. Yes-or-no properties read as 1 or 0, and
// phy_sleeping is the inverse of IsAwake.
KOVRA_BODY_GETTER(phy_rotation, ToDegrees(b->Angle()))
KOVRA_BODY_GETTER(phy_angular_velocity, ToDegrees(b->AngularVelocity()))
KOVRA_BODY_GETTER(phy_angular_damping, b->AngularDamping())
KOVRA_BODY_GETTER(phy_linear_damping, b->LinearDamping())
KOVRA_BODY_GETTER(phy_bullet, b->IsBullet() ? 1.0 : 0.0)
KOVRA_BODY_GETTER(phy_fixed_rotation, b->IsFixedRotation() ? 1.0 : 0.0)
KOVRA_BODY_GETTER(phy_active, b->IsActive() ? 1.0 : 0.0)
KOVRA_BODY_GETTER(phy_mass, b->Mass())
KOVRA_BODY_GETTER(phy_inertia, b->Inertia())
KOVRA_BODY_GETTER(phy_dynamic, b->Type() == PHYSICS_BODY_DYNAMIC ? 1.0 : 0.0)
KOVRA_BODY_GETTER(phy_kinematic, b->Type() == PHYSICS_BODY_KINEMATIC ? 1.0 : 0.0)
KOVRA_BODY_GETTER(phy_sleeping, b->IsAwake() ? 0.0 : 1.0)
#undef KOVRA_BODY_GETTER

#define KOVRA_SCALED_GETTER(name, expr)               \
  bool Get_##name(CInstance* s, int32_t, RValue* o) { \
    CPhysicsWorld* w = nullptr;                       \
    const CPhysicsObject* b = ScaledGetter(s, &w, o); \
    if (b == nullptr) return true;                    \
    const float scale = w->pixelToMetreScale;         \
    return Real(o, (expr));                           \
  }
KOVRA_SCALED_GETTER(phy_position_x, b->PositionX() / scale)
KOVRA_SCALED_GETTER(phy_position_y, b->PositionY() / scale)
KOVRA_SCALED_GETTER(phy_linear_velocity_x, b->LinearVelocityX() / scale)
KOVRA_SCALED_GETTER(phy_linear_velocity_y, b->LinearVelocityY() / scale)
KOVRA_SCALED_GETTER(phy_speed_x, b->LinearVelocityX() / scale / Timing_GetGameSpeed())
KOVRA_SCALED_GETTER(phy_speed_y, b->LinearVelocityY() / scale / Timing_GetGameSpeed())
KOVRA_SCALED_GETTER(phy_com_x, b->WorldCentreX() / scale)
KOVRA_SCALED_GETTER(phy_com_y, b->WorldCentreY() / scale)
KOVRA_SCALED_GETTER(phy_position_xprevious, b->previousX / scale)
KOVRA_SCALED_GETTER(phy_position_yprevious, b->previousY / scale)
#undef KOVRA_SCALED_GETTER

bool Get_phy_speed(CInstance* s, int32_t, RValue* o) {
  CPhysicsWorld* w = nullptr;
  const CPhysicsObject* b = ScaledGetter(s, &w, o);
  if (b == nullptr) return true;
  const float fps = static_cast<float>(Timing_GetGameSpeed());
  // Metres per second are turned into pixels per step: dividing by the scale gives pixels,
  // dividing by the game speed gives steps. At a scale of 0.1 and 60 steps a second, a velocity of
  // 18 and 24 gives 3 and 4, so the speed reads 5.
  const float sx = b->LinearVelocityX() / w->pixelToMetreScale / fps;
  const float sy = b->LinearVelocityY() / w->pixelToMetreScale / fps;
  return Real(o, std::sqrt(sx * sx + sy * sy));
}

// Setters of position and velocity: the world guard first, then the body.
bool Set_phy_position_x(CInstance* s, int32_t, RValue* v) {
  CPhysicsWorld* w = nullptr;
  bool result = true;
  CPhysicsObject* b = WorldSetterGuard(s, &w, &result);
  if (b == nullptr) return result;
  // Pixels are turned into metres by multiplying with the scale, so 320 at a scale of 0.1 becomes
  // 32. SetPosition takes both coordinates, so the current y is read back and passed along.
  b->SetPosition(static_cast<float>(ToReal(v) * w->pixelToMetreScale), b->PositionY());
  return true;
}
bool Set_phy_position_y(CInstance* s, int32_t, RValue* v) {
  CPhysicsWorld* w = nullptr;
  bool result = true;
  CPhysicsObject* b = WorldSetterGuard(s, &w, &result);
  if (b == nullptr) return result;
  b->SetPosition(b->PositionX(), static_cast<float>(ToReal(v) * w->pixelToMetreScale));
  return true;
}
// One routine for four variables. isX picks the component to replace, and perStep says whether the
// value is in pixels per step, as for phy_speed_x, or in pixels per second, as for
// phy_linear_velocity_x.
bool SetVelocityComponent(CInstance* s, RValue* v, bool isX, bool perStep) {
  CPhysicsWorld* w = nullptr;
  bool result = true;
  CPhysicsObject* b = WorldSetterGuard(s, &w, &result);
  if (b == nullptr) return result;
  double metres = ToReal(v) * w->pixelToMetreScale;
  // Undoes the division in the phy_speed getters: 3 pixels a step at a scale of 0.1 and 60 steps a
  // second becomes 3 * 0.1 * 60 = 18 metres a second.
  if (perStep) metres *= Timing_GetGameSpeed();
  const float component = static_cast<float>(metres);
  // The velocity is set as a pair, so the component that is not being assigned is read from the
  // body and kept.
  b->SetLinearVelocity(isX ? component : b->LinearVelocityX(), isX ? b->LinearVelocityY() : component);
  return true;
}
bool Set_phy_linear_velocity_x(CInstance* s, int32_t, RValue* v) { return SetVelocityComponent(s, v, true, false); }
bool Set_phy_linear_velocity_y(CInstance* s, int32_t, RValue* v) { return SetVelocityComponent(s, v, false, false); }
bool Set_phy_speed_x(CInstance* s, int32_t, RValue* v) { return SetVelocityComponent(s, v, true, true); }
bool Set_phy_speed_y(CInstance* s, int32_t, RValue* v) { return SetVelocityComponent(s, v, false, true); }

// Setters that need only the body.
#define KOVRA_BODY_SETTER(name, statements)           \
  bool Set_##name(CInstance* s, int32_t, RValue* v) { \
    CPhysicsObject* b = BodyOf(s);                    \
    if (b == nullptr) return ReportNoPhysics(s);      \
    const double value = ToReal(v);                   \
    statements;                                       \
    return true;                                      \
  }
// The on and off properties compare the real itself with 0.5, so 0.6 turns them on, whereas
// timeline_running truncates 0.6 to 0 and stays off. These setters test the body and not the
// world, so a missing body is the one error they raise.
KOVRA_BODY_SETTER(phy_rotation, b->SetRotation(static_cast<float>(value)))
KOVRA_BODY_SETTER(phy_angular_velocity, b->SetAngularVelocity(ToRadians(static_cast<float>(value))))
KOVRA_BODY_SETTER(phy_angular_damping, b->SetAngularDamping(static_cast<float>(value)))
KOVRA_BODY_SETTER(phy_linear_damping, b->SetLinearDamping(static_cast<float>(value)))
KOVRA_BODY_SETTER(phy_bullet, b->SetBullet(value > 0.5))
KOVRA_BODY_SETTER(phy_fixed_rotation, b->SetFixedRotation(value > 0.5))
KOVRA_BODY_SETTER(phy_active, b->SetActive(value > 0.5))
#undef KOVRA_BODY_SETTER

// The contact of the collision event being run, when the instance is in it.
const PhysicsContactRecord* ContactOf(const CPhysicsWorld* w, const CInstance* s) {
  // currentContact is read from the world, so outside a collision this is null. The instance may
  // belong to either fixture, and a contact between two other instances counts as none.
  const PhysicsContactRecord* c = w->currentContact;
  if (c == nullptr || (PhysicsContact_Instance(c->fixtureA) != s && PhysicsContact_Instance(c->fixtureB) != s))
    return nullptr;
  return c;
}
bool Get_phy_collision_points(CInstance* s, int32_t, RValue* o) {
  const CPhysicsWorld* w = CurrentWorld();
  if (w == nullptr) return Undefined(o);
  const PhysicsContactRecord* c = ContactOf(w, s);
  // Adds up the points of all the contact's manifolds: two manifolds with 2 and 1 points read as
  // 3. An instance that is not in the contact reads 0, and a room without a physics world gives
  // undefined.
  int32_t total = 0;
  if (c != nullptr)
    for (int32_t m = 0; m < c->manifoldCount; ++m) total += c->worldManifolds[m].pointCount;
  return Real(o, total);
}
bool CollisionPoint(CInstance* s, int32_t i, RValue* o, bool isX) {
  // A negative index is an error that names the variable used, which is why the message depends on
  // isX. It is checked before the world, so it is reported in rooms without physics too.
  if (i < 0) {
    QVError(isX ? "Invalid index passed to phy_collision_x %d" : "Invalid index passed to phy_collision_y %d", i);
    return false;
  }
  const CPhysicsWorld* w = CurrentWorld();
  if (w == nullptr) return Undefined(o);
  int32_t k = 0;
  // The script's index i is turned into a manifold m and a slot k inside it, so a script can count
  // through the points without knowing about manifolds.
  const PhysicsWorldManifold* m = PhysicsContact_Point(ContactOf(w, s), i, &k);
  // When no point is found o is left as it came in, and the read still succeeds.
  if (m == nullptr) return true;
  // Contact points are in metres; multiplying by the inverse of the scale gives pixels, so 32 at a
  // scale of 0.1 reads about 320.
  return Real(o, (isX ? m->pointsX[k] : m->pointsY[k]) * (1.0f / w->pixelToMetreScale));
}
bool Get_phy_collision_x(CInstance* s, int32_t i, RValue* o) { return CollisionPoint(s, i, o, true); }
bool Get_phy_collision_y(CInstance* s, int32_t i, RValue* o) { return CollisionPoint(s, i, o, false); }
// Same index check and world test as for the points. The normal is a direction, so the scale is
// not applied to it.
bool CollisionNormal(CInstance* s, int32_t i, RValue* o, bool isX) {
  if (i < 0) {
    QVError(isX ? "Invalid index passed to phy_col_normal_x %d" : "Invalid index passed to phy_col_normal_y %d", i);
    return false;
  }
  CPhysicsWorld* w = CurrentWorld();
  if (w == nullptr) return Undefined(o);
  float nx = 0.0f;
  float ny = 0.0f;
  // o is written only when contact data was found for this instance and index; otherwise it keeps
  // what the caller put there.
  if (PhysicsContact_GetData(w, s, i, &nx, &ny)) Real(o, isX ? nx : ny);
  return true;
}
bool Get_phy_col_normal_x(CInstance* s, int32_t i, RValue* o) { return CollisionNormal(s, i, o, true); }
bool Get_phy_col_normal_y(CInstance* s, int32_t i, RValue* o) { return CollisionNormal(s, i, o, false); }

// One built-in instance variable: the name scripts use and the two functions behind it. A null
// setter marks a variable registered without write access.
struct InstanceVariableRow {
  const char* name;
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;
};

// Builds a row from a single word, which serves as the script name and completes the Get_ and Set_
// function names. A misspelt or missing function therefore fails to compile instead of leaving an
// empty entry.
#define RW(name) \
  { #name, Get_##name, Set_##name }
// The row for a variable with a getter alone.
#define RO(name) \
  { #name, Get_##name, nullptr }
// The position of a row is the variable's id, starting with x at 0. Inserting, removing or
// reordering rows changes the ids of those that follow, so code that relies on the ids has to
// change along with this table.
const InstanceVariableRow kInstanceVariables[] = {
    RW(x),
    RW(y),
    RW(xprevious),
    RW(yprevious),
    RW(xstart),
    RW(ystart),
    RW(hspeed),
    RW(vspeed),
    RW(direction),
    RW(speed),
    RW(friction),
    RW(gravity),
    RW(gravity_direction),
    RO(in_collision_tree),
    RO(object_index),
    RO(id),
    RW(alarm),
    RW(solid),
    RW(visible),
    RO(managed),
    RO(collision_space),
    RW(persistent),
    RW(depth),
    RO(bbox_left),
    RO(bbox_right),
    RO(bbox_top),
    RO(bbox_bottom),
    RW(sprite_index),
    RW(image_index),
    RW(image_single),
    RO(image_number),
    RO(sprite_width),
    RO(sprite_height),
    RO(sprite_xoffset),
    RO(sprite_yoffset),
    RW(image_xscale),
    RW(image_yscale),
    RW(image_angle),
    RW(image_alpha),
    RW(image_blend),
    RW(image_speed),
    RW(mask_index),
    RO(path_index),
    RW(path_position),
    RW(path_positionprevious),
    RW(path_speed),
    RW(path_scale),
    RW(path_orientation),
    RW(path_endaction),
    RW(timeline_index),
    RW(timeline_position),
    RW(timeline_speed),
    RW(timeline_running),
    RW(timeline_loop),
    RO(async_load),
    RO(event_data),
    RO(iap_data),
    RW(phy_rotation),
    RW(phy_position_x),
    RW(phy_position_y),
    RW(phy_angular_velocity),
    RW(phy_linear_velocity_x),
    RW(phy_linear_velocity_y),
    RW(phy_speed_x),
    RW(phy_speed_y),
    RW(phy_angular_damping),
    RW(phy_linear_damping),
    RW(phy_bullet),
    RW(phy_fixed_rotation),
    RW(phy_active),
    RO(phy_mass),
    RO(phy_inertia),
    RO(phy_com_x),
    RO(phy_com_y),
    RO(phy_speed),
    RO(phy_dynamic),
    RO(phy_kinematic),
    RO(phy_sleeping),
    RO(phy_position_xprevious),
    RO(phy_position_yprevious),
    RO(phy_collision_points),
    RO(phy_collision_x),
    RO(phy_collision_y),
    RO(phy_col_normal_x),
    RO(phy_col_normal_y),
    RO(display_aa),
    RO(delta_time),
    RO(webgl_enabled),
    RW(layer),
    RO(on_ui_layer),
    RO(in_sequence),
    RO(sequence_instance),
    RW(drawn_by_sequence),
};
#undef RW
#undef RO
// Catches a row added or removed without changing the count, at compile time. It cannot notice two
// rows that have swapped places.
static_assert(sizeof(kInstanceVariables) / sizeof(kInstanceVariables[0]) == INSTANCE_VARIABLE_COUNT,
              "the instance variables hold ids 0 to 92");

}  // namespace

// The same tests as the setters make, for callers elsewhere. Bit 0 of flags asks for a physics
// world as well: with flags 1 a room without one is reported and refused, with flags 0 the world
// is not looked at. The middle parameter is not used.
bool Physics_CheckSettable(CInstance* instance, int32_t, int32_t flags) {
  if ((flags & 1) != 0 && CurrentWorld() == nullptr) {
    QVError("%s", kNoWorldMessage);
    return false;
  }
  if (instance == nullptr || BodyOf(instance) == nullptr) {
    // A null instance is refused without a message, because there is no object to name in it.
    if (instance != nullptr) ReportNoPhysics(instance);
    return false;
  }
  return true;
}

// Enters the rows in table order. For the positions to become the ids 0 to 92, this must run while
// the built-in table is still empty, before the global variables are registered.
void BuiltinVariable_RegisterInstanceVariables() {
  for (const InstanceVariableRow& row : kInstanceVariables) BuiltinVariable_Add(row.name, row.getter, row.setter);
}

#pragma once
// Instances and object types as the script layer sees them. An instance is a
// collected object of kind 1 whose member map holds its own variables.
#include <cstdint>

#include "Files/Object/Object_Type.h"
#include "Files/ScriptObject/QVObjectBase.h"

class CInstance;
class CObjectType;
class IBuffer;
class IConsole;
class CSprite;
struct CRoom;
struct PathTimelineState;
struct CPhysicsObject;
struct SkeletonInstance;

// Instance flags word.
constexpr uint32_t INSTANCE_DESTROYED = 0x1;
constexpr uint32_t INSTANCE_DEACTIVATED = 0x2;
constexpr uint32_t INSTANCE_ALIVE = 0x4;
constexpr uint32_t INSTANCE_BBOX_DIRTY = 0x8;
constexpr uint32_t INSTANCE_VISIBLE = 0x10;
constexpr uint32_t INSTANCE_SOLID = 0x20;
constexpr uint32_t INSTANCE_PERSISTENT = 0x40;
constexpr uint32_t INSTANCE_ON_LAYER = 0x400;
constexpr uint32_t INSTANCE_TIMELINE_RUNNING = 0x800;
constexpr uint32_t INSTANCE_TIMELINE_LOOPS = 0x1000;
constexpr uint32_t INSTANCE_PRECISE_BBOX = 0x200;
constexpr uint32_t INSTANCE_PLAIN_DRAW = 0x4000;
constexpr uint32_t INSTANCE_IN_COLLISION_TREE = 0x8000;
constexpr uint32_t INSTANCE_SEQUENCE_DRIVEN = 0x20000;
constexpr uint32_t INSTANCE_OBJECT_CHANGE_PENDING = 0x40000;
constexpr uint32_t INSTANCE_IN_INACTIVE_LIST = 0x80000;
constexpr uint32_t INSTANCE_EXCLUDED = 0x100000;
constexpr uint32_t INSTANCE_MANAGED = 0x200000;
constexpr uint32_t INSTANCE_RUN_DESTROY_EVENT = 0x400000;  // with 0x100000: its removal runs the destroy event
constexpr uint32_t INSTANCE_DRAWN_BY_SEQUENCE = 0x1000000;
constexpr uint32_t INSTANCE_ON_NON_ROOM_LAYER = 0x2000000;
constexpr uint32_t INSTANCE_ON_LAYER_KIND4 = 0x4000000;
constexpr uint32_t INSTANCE_OUTSIDE_ROOM = 0x10000000;  // outside the room at the last check

// Link used by the with-target gathering list.
struct CInstanceLink {
  CInstance* next;
  CInstance* previous;
  void* owner;
};

struct CCode;

class CInstance : public SelfDeletingObject {
 public:
  // The event-pass counter when the instance was made: passes that started
  // before it skip it.
  int64_t i_creationStamp = 0;
  int32_t i_id = 0;
  int32_t i_objindex = -1;
  int32_t i_spriteindex = -1;
  int32_t i_maskindex = -1;
  float i_sequenceFrameTime = 0.0f;
  float i_sequenceSpeedFactor = 1.0f;
  float i_imageindex = 0.0f;
  int32_t i_imageindexExtra = 0;  // reset when image_index is assigned
  float i_pendingFrameAdvance = 0.0f;
  float i_imagespeed = 1.0f;
  float i_imagescalex = 1.0f;
  float i_imagescaley = 1.0f;
  float i_imagealpha = 1.0f;
  uint32_t i_imageblend = 0xFFFFFF;
  // Side by side, as the walks over every instance or body read them
  // together: the room list with the flags and object, drawing with the
  // place and angle, the physics step all but the room links.
  float i_imageangle = 0.0f;
  float i_x = 0.0f;
  float i_y = 0.0f;
  uint32_t i_flags = INSTANCE_DRAWN_BY_SEQUENCE;
  CObjectType* i_objectType = nullptr;
  CPhysicsObject* i_physicsObject = nullptr;  // null when none
  CInstance* i_nextInRoom = nullptr;  // the room's active instance list
  CInstance* i_prevInRoom = nullptr;  // and back
  float i_xstart = 0.0f;
  float i_ystart = 0.0f;
  float i_xprevious = 0.0f;
  float i_yprevious = 0.0f;
  float i_direction = 0.0f;
  float i_speed = 0.0f;
  float i_friction = 0.0f;
  float i_gravitydir = 270.0f;
  float i_gravity = 0.0f;
  float i_hspeed = 0.0f;
  float i_vspeed = 0.0f;
  float i_bbox[4] = {0, 0, 0, 0};  // left, top, right, bottom
  int32_t i_timer[12] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
  float i_depth = 0.0f;
  float i_frameCountSeen = -1.0f;  // skeleton frame count at the last image_index read
  int32_t i_layer = -1;
  // The object whose instance lists hold the instance (its own list and the
  // with-descendants lists up the chain); null when it is in none. Kept by
  // CObjectType::AddInstance and RemoveInstance.
  CObjectType* i_objectListed = nullptr;
  CCode* i_creationCode = nullptr;
  CCode* i_preCreateCode = nullptr;
  PathTimelineState* i_pathTimeline = nullptr;  // made on first use
  QVObjectBase* i_sequenceInstance = nullptr;  // null when none
  SkeletonInstance* i_skeletonCache = nullptr;  // the sprite's skeleton animation, owned
  SkeletonInstance* i_maskSkeleton = nullptr;  // the mask's, owned
  CInstanceLink i_withLink = {nullptr, nullptr, nullptr};
  // The collision pass's two lists: tree refresh pending, and candidates for
  // the next pass (owner: the list, null when not listed).
  CInstanceLink i_pendingLink = {nullptr, nullptr, nullptr};
  CInstanceLink i_candidateLink = {nullptr, nullptr, nullptr};
  int32_t i_collisionStamp = -1;  // the pass in which it last searched the tree
  bool i_depthQueued = false;  // listed for a depth change
  int64_t i_deferredDestroyFrame = 0;  // the rollback frame a deferred destruction was asked in
  bool i_released = false;  // out of every engine list (ReleaseResources ran)
  // Mouse over at the last enter/leave test: 1 over, 2 not, bits 2-3 the
  // changes; a new instance starts outside.
  uint16_t i_mouseOver = 2;
  int64_t i_mouseTestStamp = -1;  // the enter/leave pass that last tested it

  // A registered instance with no variables yet, at (x, y), attached to its
  // object (and entered in the object's lists with addToObject).
  CInstance(int32_t id, int32_t objectIndex, bool addToObject = false, float x = 0.0f, float y = 0.0f);
  // Null when memory ran out.
  static CInstance* Create(int32_t id, int32_t objectIndex, bool addToObject, float x, float y);
  ~CInstance() override;

  // Attaches to an object: its mask, depth, solid, visible, persistent,
  // sprite and managed state. -1 is stored as 0 but names no object.
  void SetObjectIndex(int32_t objectIndex, bool addToObject);
  // instance_change in two steps: the new object takes effect now, the move
  // between object lists at the commit.
  void ChangeObject(int32_t objectIndex);
  // Moves the instance into its object's lists, unless it is filed in the
  // room's inactive list (deactivated instances are listed by no object).
  void CommitObjectChange();
  // Out of the lists of the object that holds it, whichever that is.
  void LeaveObjectLists();
  void Activate();
  void Deactivate();
  void SetDeactivated(bool on);
  // Copies another instance's state onto this one (the id included).
  void Assign(const CInstance* source, bool addToObject);
  // Takes the instance out of every engine list and frees its physics body
  // and skeletons, on the main thread before the record itself is freed
  // (which may happen on the free-list thread). Runs once.
  void ReleaseResources();
  void ReleaseWeakRefs() override;
  // A body in the room's physics world when the object uses physics, the
  // sprite exists and the room has a world.
  void CreatePhysicsBody(CRoom* room);
  // The old body goes; a new one for the current room when the object uses
  // physics.
  void RecreatePhysicsBody();
  bool Mark(uint32_t* bitmap, int32_t bitmapSize) override;
  void Free(bool pooled) override;

  // Bounding box (Object_BBox.cpp): recomputed from the collision sprite,
  // scales and angle; updateTree also moves the tree entry.
  void Compute_BoundingBox(bool updateTree);
  void EnsureBoundingBox();
  // The box, recomputed first when out of date.
  const float* GetBBox();
  // The mask's sprite when a mask is set, else the sprite; null when none.
  const CSprite* GetCollisionSprite() const;
  bool HasSkeletonInstance();
  // The mask sprite's own skeleton when the mask is a skeleton-bounds
  // sprite, made on demand and remade when the mask's data changes.
  SkeletonInstance* GetMaskSkeleton();
  // The mask skeleton, else the skeleton animation of a skeleton-bounds
  // sprite; none when the shape is not a skeleton's.
  SkeletonInstance* GetCollisionSkeleton();
  bool UsesSkeletonCollision();
  // The frame a skeleton shape is posed at: 0 for the mask's, else the
  // image index with the pending advance, which is taken.
  float TakeSkeletonFrame();
  // Compute_BoundingBox with the tree, then queued for collision events.
  void RefreshCollision();

  // Collision shapes (Object_CollisionShape.cpp).
  bool CollisionPoint(float x, float y, bool precise);
  bool CollisionRectangle(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionEllipse(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionLine(float x1, float y1, float x2, float y2, bool precise);
  bool CollisionInstance(CInstance* other, bool refreshBoxes);
  // The mask rectangle turned by the angle: top-left, top-right,
  // bottom-right, bottom-left as x, y pairs.
  void GetOrientedBox(float* corners) const;

  // The saved form in a binary buffer (Object_Save.cpp). Load reads the
  // whole record before it applies any of it: false, nothing changed, when
  // the record is short or its member count exceeds the bytes left.
  void SaveToBuffer(IBuffer* buffer);
  bool LoadFromBuffer(IBuffer* buffer, bool addToObject);
  // The fields by their internal names, then the set members.
  void Dump(IConsole* sink);

  // Image state (Object_Image.cpp).
  void SetSpriteIndex(int32_t sprite);
  void SetImageIndex(float index);
  float GetImageIndex();
  float GetImageNumber();
  // Made on first demand when the sprite is a skeleton sprite; none otherwise.
  SkeletonInstance* GetSkeletonAnimation();
  // Drops the skeletons made from the sprite (shown or as the mask): its
  // skeleton data is about to go or has been replaced.
  void ForgetSkeletonsOf(int32_t sprite);
  void SetImageXScale(float scale);
  void SetImageYScale(float scale);
  void SetImageAngle(double angle);

  // Motion (Object_Motion.cpp).
  void UpdateDirectionSpeed();
  void UpdateHVSpeed();
  void SetDirection(float degrees);
  void AddMotion(float direction, float speed);
  void ApplyFrictionGravity();
  void SetPosition(float x, float y);
  void StartPath(int32_t path, float speed, float scale, float orientation, bool relative, int32_t endAction);
  // One step along the path; true when an end was reached while moving.
  bool StepMovement();
  void SetPathIndex(int32_t path);
  void SetPathOriginX(float x);
  void SetPathOriginY(float y);
  void SetTimelinePrevPosition(float position);
  // The object's solid, visible, persistent and sprite state.
  void TakeObjectState(const CObjectType* type);
  // Flag 0x4000 set exactly when the drawing needs no transform or tint.
  void UpdatePlainDrawFlag();

  // Writers of the path/timeline record; each makes it on first use.
  void SetPathPosition(float position);  // clamped to [0, 1]
  void SetPathPositionPrevious(float position);  // clamped to [0, 1]
  void SetPathSpeed(float speed);
  void SetPathScale(float scale);
  void SetPathOrientation(float orientation);
  void SetPathEndAction(int32_t action);
  void SetTimelineIndex(int32_t index);
  void SetTimelinePosition(float position);
  void SetTimelineSpeed(float speed);
  // The record, made with its initial values when absent; null when memory
  // ran out.
  PathTimelineState* GetOrCreatePathTimeline();

  // Takes part in with statements, stack-top reads and variable walks.
  bool IsActive() const {
    return (i_flags & INSTANCE_ALIVE) != 0 &&
           (i_flags & (INSTANCE_DESTROYED | INSTANCE_DEACTIVATED | INSTANCE_EXCLUDED)) == 0;
  }
};

// Reads one saved instance record and drops it; false when it is short, its
// member count exceeds the bytes left or its object is not one of the game's
// (the savers' check before loading). The record's instance id goes to *id.
bool Instance_SkipSaved(IBuffer* buffer, int32_t* id = nullptr);

// The prototype every instance shares (class "[[Instance]]", below the
// struct root prototype), made on first use; null when memory ran out.
QVObjectBase* Instance_GetPrototype();

// Queues the instance for a collision-tree update when its object has
// collision-relevant flags or it is solid (Files/Collision/Collision_Pass.cpp).
void CollisionMarkDirty(CInstance* instance);
// Takes the instance out of its collision tree and off the collision lists.
void Collision_RemoveInstance(CInstance* instance);
// The all-in-tree switch: when set, every live instance is kept in the trees
// (and instances stay in them when they stop being solid).
extern uint8_t CollisionTreeMode;

// Collision space 0, 1 or 2 from the layer flags.
inline int32_t Instance_CollisionSpace(const CInstance* instance) {
  if ((instance->i_flags & INSTANCE_ON_LAYER_KIND4) != 0) return 2;
  return (instance->i_flags & INSTANCE_ON_NON_ROOM_LAYER) != 0 ? 1 : 0;
}

// The object whose members are the game's global variables (the -5 target);
// null until the game starts.
extern QVObjectBase* GlobalObject;
// Head of the chain of global scope objects (linked through their prototypes).
extern QVObjectBase* GlobalScopeChain;

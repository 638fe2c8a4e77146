// The adapter's joints: one creation routine per kind in room units, motors,
// the value codes read and written, and the joint lists of bodies and worlds.
#include <initializer_list>

#include "Files/Physics/Physics_Box2DInternal.h"
#include "Files/Physics/PhysicsWorld_Class.h"

using namespace physics_box2d;

// Returns a snapshot of the body's joint list. Destroying a joint unlinks its edge, so a caller
// that destroys as it goes can walk the copy without losing its place.
std::vector<b2Joint*> Box2D_BodyJoints(b2Body* body) {
  std::vector<b2Joint*> out;
  for (b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next) out.push_back(e->joint);
  return out;
}

// The same kind of snapshot for a whole world: the pointers are copied out, so they go stale once
// the joints they name are destroyed.
std::vector<b2Joint*> Box2D_WorldJoints(b2World* world) {
  std::vector<b2Joint*> out;
  for (b2Joint* j = world->GetJointList(); j != nullptr; j = j->GetNext()) out.push_back(j);
  return out;
}

// Tells whether a gear is built on the given joint. A Box2D gear keeps pointers to its two joints,
// so it has to be destroyed before either of them. The const_cast is needed because GetJoint1 and
// GetJoint2 are not const methods.
bool Box2D_GearUses(const b2Joint* gear, const b2Joint* joint) {
  if (gear->GetType() != e_gearJoint) return false;
  const auto* g = static_cast<const b2GearJoint*>(gear);
  return const_cast<b2GearJoint*>(g)->GetJoint1() == joint || const_cast<b2GearJoint*>(g)->GetJoint2() == joint;
}

// Box2D forbids destroying joints while the world is locked, that is, inside a step and its
// callbacks. In that case the assert handler is told and the joint stays alive.
void Box2D_DestroyJoint(b2World* world, b2Joint* joint) {
  if (!KOVRA_PHYSICS_CHECK(world->IsLocked() == false)) return;
  world->DestroyJoint(joint);
}

namespace {

// Values are read in the scale of the current room's world, and in the joint's own world's scale
// only when there is no such world. With a current scale of 0.05 and an own scale of 0.1, an
// anchor at 1 metre reads as 20, not 10.
float ScaleOf(const CPhysicsWorld* own) {
  const CPhysicsWorld* w = CurrentWorld();
  return w != nullptr ? w->pixelToMetreScale : own->pixelToMetreScale;
}

// The common gate for joints made from two objects. The null test comes first because the later
// ones dereference both bodies. The creation methods call it last in their conditions, so bodies
// are woken only after the other arguments have passed.
bool JointBodies(CPhysicsObject* a, CPhysicsObject* b) {
  if (!KOVRA_PHYSICS_CHECK(a != nullptr && b != nullptr && a->body != nullptr && b->body != nullptr)) return false;
  // Box2D asserts that a joint's two bodies differ.
  if (!KOVRA_PHYSICS_CHECK(a->body != b->body)) return false;
  if (!KOVRA_PHYSICS_CHECK(a->body->GetWorld()->IsLocked() == false)) return false;
  // A sleeping body is left out of the solver, so a joint added to a resting pair would have no
  // effect until something else woke them.
  a->body->SetAwake(true);
  b->body->SetAwake(true);
  return true;
}

// True when each value is finite and below the Usable bound in size; one bad value rejects the
// whole call before any joint is made.
bool UsableAll(std::initializer_list<float> values) {
  for (float v : values)
    if (!Usable(v)) return false;
  return true;
}

// A spring on a distance joint acts only between unequal limits.
void DistanceSpring(b2DistanceJoint* j, float frequency, float dampingRatio) {
  float stiffness = 0.0f, damping = 0.0f;
  if (frequency > 0.0f) {
    b2LinearStiffness(stiffness, damping, frequency, dampingRatio, j->GetBodyA(), j->GetBodyB());
    // Opens the limits as wide as they go, so that the spring alone decides the length.
    j->SetMaxLength(b2_maxFloat);
    j->SetMinLength(0.0f);
  } else {
    const float length = j->GetLength();
    // Without a spring both limits are set to the rest length, which makes the joint rigid. Box2D
    // clamps each limit against the other, so the order matters. Going from 2..2 to length 3, the
    // maximum has to rise first: a minimum of 3 would be cut back to 2 and leave slack from 2 to
    // 3. Going from 3..3 to 2, the minimum has to drop first for the same reason.
    if (length > j->GetMaxLength()) {
      j->SetMaxLength(length);
      j->SetMinLength(length);
    } else {
      j->SetMinLength(length);
      j->SetMaxLength(length);
    }
  }
  // Both are still zero when frequency is not positive, which clears any earlier spring.
  j->SetStiffness(stiffness);
  j->SetDamping(damping);
}

}  // namespace

// Turns a freshly made Box2D joint into the record whose id the creation methods return. They test
// the result for null and answer -1 in that case.
CPhysicsJoint* PhysicsJoint_Enter(CPhysicsWorld* world, b2Joint* joint, int32_t kind);

// Joins two world points given in room units, and returns the new record's id or -1 when an
// argument or body is refused.
int32_t CPhysicsWorld::CreateDistanceJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float ax, float ay,
                                           float bx, float by) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({ax, ay, bx, by})) || !JointBodies(a, b)) return -1;
  const float s = pixelToMetreScale;
  b2DistanceJointDef def;
  // Initialize takes the rest length from the distance between the anchors and sets both limits to
  // it, so the joint starts rigid. With s = 0.1, anchors at x = 100 and x = 150 on one height give
  // a length of 5 metres.
  def.Initialize(a->body, b->body, b2Vec2(ax * s, ay * s), b2Vec2(bx * s, by * s));
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_DISTANCE);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

// A rope is a distance joint without a spring whose lower limit is zero: the anchors may come as
// close as they like, and the joint pulls only when they reach maxLength.
int32_t CPhysicsWorld::CreateRopeJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float ax, float ay, float bx,
                                       float by, float maxLength) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({ax, ay, bx, by, maxLength})) || !JointBodies(a, b)) return -1;
  const float s = pixelToMetreScale;
  b2DistanceJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(ax * s, ay * s));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(bx * s, by * s));
  // A zero or negative length is raised to Box2D's linear slop, so the joint keeps a small
  // positive length.
  def.length = b2Max(maxLength * s, b2_linearSlop);
  def.minLength = 0.0f;
  def.maxLength = b2Max(maxLength * s, b2_linearSlop);
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_ROPE);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

// Pins both bodies at one world point given in room units. The limits go to Box2D unconverted, so
// they are radians here, whereas GetValue reports them in degrees.
int32_t CPhysicsWorld::CreateRevoluteJoint(CPhysicsObject* a, CPhysicsObject* b, bool enableLimit, bool enableMotor,
                                           bool collide, float x, float y, float lower, float upper,
                                           float maxMotorTorque, float motorSpeed) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, lower, upper, maxMotorTorque, motorSpeed})) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2RevoluteJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * s, y * s));
  // Box2D asserts ordered limits.
  def.lowerAngle = b2Min(lower, upper);
  def.upperAngle = b2Max(lower, upper);
  def.enableLimit = enableLimit;
  def.enableMotor = enableMotor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_REVOLUTE);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

// Lets b slide along an axis through (x, y) as seen from a. The limits are distances and are
// scaled to metres; the motor force and speed are passed on as given.
int32_t CPhysicsWorld::CreatePrismaticJoint(CPhysicsObject* a, CPhysicsObject* b, bool enableLimit, bool enableMotor,
                                            bool collide, float x, float y, float axisX, float axisY, float lower,
                                            float upper, float maxMotorForce, float motorSpeed) {
  // Box2D normalises the axis, so its length does not matter, but a zero axis has no direction.
  // The test is on the squared length, so components small enough for their squares to underflow
  // to zero are refused too.
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, axisX, axisY, lower, upper, maxMotorForce, motorSpeed})) ||
      !KOVRA_PHYSICS_CHECK(axisX * axisX + axisY * axisY > 0.0f) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2PrismaticJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  // Box2D asserts ordered limits, so swapped ones are put right: 50 and -50 with s = 0.1 become -5
  // and 5.
  def.lowerTranslation = b2Min(lower, upper) * s;
  def.upperTranslation = b2Max(lower, upper) * s;
  def.enableLimit = enableLimit;
  def.enableMotor = enableMotor;
  def.maxMotorForce = maxMotorForce;
  def.motorSpeed = motorSpeed;
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_PRISMATIC);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

// Hangs the two bodies over two ground anchors. Box2D holds lengthA + ratio * lengthB constant:
// with ratio 2 and starting lengths of 4 and 3 the sum is 10, so when B's side shortens to 2, A's
// side grows to 6.
int32_t CPhysicsWorld::CreatePulleyJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float gax, float gay,
                                         float gbx, float gby, float lax, float lay, float lbx, float lby,
                                         float ratio) {
  // Initialize asserts the same lower bound on the ratio, so a zero or negative one has to be
  // stopped here.
  if (!KOVRA_PHYSICS_CHECK(UsableAll({gax, gay, gbx, gby, lax, lay, lbx, lby, ratio})) ||
      !KOVRA_PHYSICS_CHECK(ratio > b2_epsilon) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2PulleyJointDef def;
  // Initialize expects world anchors and measures the two starting lengths from them, so the
  // body-local anchors are converted at the bodies' present positions.
  const b2Vec2 anchorA = a->body->GetWorldPoint(b2Vec2(lax, lay));
  const b2Vec2 anchorB = b->body->GetWorldPoint(b2Vec2(lbx, lby));
  def.Initialize(a->body, b->body, b2Vec2(gax * s, gay * s), b2Vec2(gbx * s, gby * s), anchorA, anchorB, ratio);
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_PULLEY);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

// Lets b turn freely and move along the axis, with an optional spring along it and an optional
// motor on the rotation.
int32_t CPhysicsWorld::CreateWheelJoint(CPhysicsObject* a, CPhysicsObject* b, bool enableMotor, bool collide, float x,
                                        float y, float axisX, float axisY, float maxMotorTorque, float motorSpeed,
                                        float frequency, float dampingRatio) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, axisX, axisY, maxMotorTorque, motorSpeed, frequency, dampingRatio})) ||
      !KOVRA_PHYSICS_CHECK(axisX * axisX + axisY * axisY > 0.0f) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2WheelJointDef def;
  def.Initialize(a->body, b->body, b2Vec2(x * s, y * s), b2Vec2(axisX, axisY));
  def.enableMotor = enableMotor;
  def.maxMotorTorque = maxMotorTorque;
  def.motorSpeed = motorSpeed;
  // Stiffness and damping are worked out from the bodies' masses at this moment. Two 2 kg bodies
  // have a reduced mass of 1, so 1 Hz with a damping ratio of 0.5 gives a stiffness of about 39.5
  // and a damping of about 6.28. With no positive frequency both stay zero and there is no spring.
  if (frequency > 0.0f) b2LinearStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_WHEEL);
  if (record == nullptr) return -1;
  // The Box2D joint holds only the derived stiffness and damping, so the record keeps the two
  // inputs: GetValue returns them, and SetValue needs both to recompute when one changes.
  record->frequency = frequency;
  record->dampingRatio = dampingRatio;
  return static_cast<int32_t>(record->id);
}

// Couples two existing joints, so that their angles or translations move in the given ratio. The
// gear refers to both joints for as long as it lives; Box2D_GearUses finds such gears.
int32_t CPhysicsWorld::CreateGearJoint(CPhysicsJoint* ja, CPhysicsJoint* jb, float ratio) {
  auto gearable = [](const CPhysicsJoint* j) {
    return j != nullptr && j->joint != nullptr &&
           (j->kind == PHYSICS_JOINT_REVOLUTE || j->kind == PHYSICS_JOINT_PRISMATIC);
  };
  // Box2D gears accept only revolute and prismatic joints. A missing or unsuitable joint returns
  // -1 without a call to the assert handler, unlike an unusable ratio.
  if (!gearable(ja) || !gearable(jb) || !KOVRA_PHYSICS_CHECK(Usable(ratio))) return -1;
  if (!KOVRA_PHYSICS_CHECK(world->IsLocked() == false)) return -1;
  b2GearJointDef def;
  def.joint1 = ja->joint;
  def.joint2 = jb->joint;
  // A gear acts on the second body of each joint, so the moving part should be body B and its
  // support body A.
  def.bodyA = ja->joint->GetBodyB();
  def.bodyB = jb->joint->GetBodyB();
  // Two joints that share their second body would gear it to itself, which Box2D does not allow.
  if (!KOVRA_PHYSICS_CHECK(def.bodyA != def.bodyB)) return -1;
  def.ratio = ratio;
  def.collideConnected = false;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_GEAR);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

// Fixes the two bodies together at one world point, with an optional spring on the angle between
// them.
int32_t CPhysicsWorld::CreateWeldJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float x, float y,
                                       float referenceDegrees, float frequency, float dampingRatio) {
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, referenceDegrees, frequency, dampingRatio})) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2WeldJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  // The same world point is expressed in each body's own frame, so the bodies are held as they lie
  // now and are not pulled together first.
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(x * s, y * s));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(x * s, y * s));
  // Negated and turned into radians: 90 degrees becomes about -1.571.
  def.referenceAngle = -referenceDegrees * kPiF / 180.0f;
  // The spring is rotational, so it is derived from the bodies' inertias, not their masses.
  // Without a positive frequency the stiffness stays zero and the angle is held rigidly.
  if (frequency > 0.0f) b2AngularStiffness(def.stiffness, def.damping, frequency, dampingRatio, a->body, b->body);
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_WELD);
  if (record == nullptr) return -1;
  record->frequency = frequency;
  record->dampingRatio = dampingRatio;
  return static_cast<int32_t>(record->id);
}

// Resists relative sliding and turning at one world point, up to the given force and torque; it
// does not hold the bodies in place.
int32_t CPhysicsWorld::CreateFrictionJoint(CPhysicsObject* a, CPhysicsObject* b, bool collide, float x, float y,
                                           float maxForce, float maxTorque) {
  // The two maxima bound the solver's impulses on both sides, so a negative one would make an
  // inverted range.
  if (!KOVRA_PHYSICS_CHECK(UsableAll({x, y, maxForce, maxTorque})) ||
      !KOVRA_PHYSICS_CHECK(maxForce >= 0.0f && maxTorque >= 0.0f) || !JointBodies(a, b))
    return -1;
  const float s = pixelToMetreScale;
  b2FrictionJointDef def;
  def.bodyA = a->body;
  def.bodyB = b->body;
  def.localAnchorA = a->body->GetLocalPoint(b2Vec2(x * s, y * s));
  def.localAnchorB = b->body->GetLocalPoint(b2Vec2(x * s, y * s));
  def.maxForce = maxForce;
  def.maxTorque = maxTorque;
  def.collideConnected = collide;
  CPhysicsJoint* record = PhysicsJoint_Enter(this, world->CreateJoint(&def), PHYSICS_JOINT_FRICTION);
  return record != nullptr ? static_cast<int32_t>(record->id) : -1;
}

// The cast has to match the class that the joint was built with, and kind tells which. Kinds
// without a motor ignore the call.
void CPhysicsJoint::EnableMotor(bool on) {
  if (joint == nullptr) return;
  switch (kind) {
    case PHYSICS_JOINT_REVOLUTE: static_cast<b2RevoluteJoint*>(joint)->EnableMotor(on); break;
    case PHYSICS_JOINT_PRISMATIC: static_cast<b2PrismaticJoint*>(joint)->EnableMotor(on); break;
    case PHYSICS_JOINT_WHEEL: static_cast<b2WheelJoint*>(joint)->EnableMotor(on); break;
    default: break;
  }
}

// Reads one value by its code. A code that does not apply to this kind of joint gives 0, as does a
// record without a joint or world, so a caller cannot tell a true zero from an unsupported value.
float CPhysicsJoint::GetValue(int32_t code) const {
  if (joint == nullptr || world == nullptr) return 0.0f;
  const float s = ScaleOf(world);
  CPhysicsWorld* current = CurrentWorld();
  // A world with no positive update speed counts as 60 steps a second, which keeps the divisions
  // below away from zero.
  const float currentSpeed = current != nullptr && current->updateSpeed > 0 ? current->updateSpeed : 60.0f;
  const float ownSpeed = world->updateSpeed > 0 ? static_cast<float>(world->updateSpeed) : 60.0f;
  const bool motorised =
      kind == PHYSICS_JOINT_REVOLUTE || kind == PHYSICS_JOINT_PRISMATIC || kind == PHYSICS_JOINT_WHEEL;
  switch (static_cast<JointValue>(code)) {
    case JointValue::AnchorAX: return joint->GetAnchorA().x / s;
    case JointValue::AnchorAY: return joint->GetAnchorA().y / s;
    case JointValue::AnchorBX: return joint->GetAnchorB().x / s;
    case JointValue::AnchorBY: return joint->GetAnchorB().y / s;
    case JointValue::ReactionForceX: return joint->GetReactionForce(1.0f / currentSpeed).x;
    case JointValue::ReactionForceY: return joint->GetReactionForce(1.0f / currentSpeed).y;
    case JointValue::ReactionTorque: return joint->GetReactionTorque(1.0f / currentSpeed);
    case JointValue::MotorSpeed:
      if (!motorised) return 0.0f;
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetMotorSpeed();
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetMotorSpeed();
      return static_cast<b2WheelJoint*>(joint)->GetMotorSpeed();
    case JointValue::Angle:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetJointAngle();
      if (kind == PHYSICS_JOINT_WELD) return static_cast<b2WeldJoint*>(joint)->GetReferenceAngle();
      return 0.0f;
    case JointValue::MotorTorque:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetMotorTorque(1.0f / ownSpeed);
      if (kind == PHYSICS_JOINT_WHEEL) return static_cast<b2WheelJoint*>(joint)->GetMotorTorque(1.0f / ownSpeed);
      return 0.0f;
    case JointValue::MaxMotorTorque:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetMaxMotorTorque();
      if (kind == PHYSICS_JOINT_WHEEL) return static_cast<b2WheelJoint*>(joint)->GetMaxMotorTorque();
      return 0.0f;
    case JointValue::Translation:
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetJointTranslation() / s;
      if (kind == PHYSICS_JOINT_WHEEL) return static_cast<b2WheelJoint*>(joint)->GetJointTranslation() / s;
      return 0.0f;
    case JointValue::Speed:
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetJointSpeed();
      if (kind == PHYSICS_JOINT_WHEEL) return static_cast<b2WheelJoint*>(joint)->GetJointAngularSpeed();
      return 0.0f;
    case JointValue::MotorForce:
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetMotorForce(1.0f / ownSpeed);
      return 0.0f;
    case JointValue::MaxMotorForce:
      if (kind == PHYSICS_JOINT_PRISMATIC) return static_cast<b2PrismaticJoint*>(joint)->GetMaxMotorForce();
      return 0.0f;
    case JointValue::Length:
      // The rest length set at creation or by SetValue, not the present distance between the
      // anchors. A rope gives 0 here and is read through MaxLength.
      if (kind == PHYSICS_JOINT_DISTANCE) return static_cast<b2DistanceJoint*>(joint)->GetLength() / s;
      if (kind == PHYSICS_JOINT_PULLEY) return static_cast<b2PulleyJoint*>(joint)->GetLengthA() / s;
      return 0.0f;
    case JointValue::LengthB:
      if (kind == PHYSICS_JOINT_PULLEY) return static_cast<b2PulleyJoint*>(joint)->GetLengthB() / s;
      return 0.0f;
    case JointValue::DampingRatio:
      // Taken from the record, since Box2D holds only the stiffness and damping computed from it.
      return kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD ? dampingRatio
                                                                                                         : 0.0f;
    case JointValue::Frequency:
      return kind == PHYSICS_JOINT_DISTANCE || kind == PHYSICS_JOINT_WHEEL || kind == PHYSICS_JOINT_WELD ? frequency
                                                                                                         : 0.0f;
    case JointValue::LowerAngle:
      // Box2D holds the limit in radians: about 1.571 reads as 90.
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetLowerLimit() * 180.0f / kPiF;
      return 0.0f;
    case JointValue::UpperAngle:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->GetUpperLimit() * 180.0f / kPiF;
      return 0.0f;
    case JointValue::LimitEnabled:
      if (kind == PHYSICS_JOINT_REVOLUTE) return static_cast<b2RevoluteJoint*>(joint)->IsLimitEnabled() ? 1.0f : 0.0f;
      return 0.0f;
    case JointValue::MaxLength:
      // The kind test lets a rope through and keeps a plain distance joint out, although both are
      // a b2DistanceJoint underneath.
      if (kind == PHYSICS_JOINT_ROPE) return static_cast<b2DistanceJoint*>(joint)->GetMaxLength() / s;
      return 0.0f;
    case JointValue::MaxTorque:
      if (kind == PHYSICS_JOINT_FRICTION) return static_cast<b2FrictionJoint*>(joint)->GetMaxTorque();
      return 0.0f;
    case JointValue::MaxForce:
      if (kind == PHYSICS_JOINT_FRICTION) return static_cast<b2FrictionJoint*>(joint)->GetMaxForce();
      return 0.0f;
    default: return 0.0f;
  }
}

// Writes one value by its code. Codes outside the MotorSpeed to MaxForce range are dropped at
// once, codes inside it that cannot be set reach the default, and a value that is not usable is
// reported to the assert handler and ignored.
void CPhysicsJoint::SetValue(int32_t code, float value) {
  const auto which = static_cast<JointValue>(code);
  if (joint == nullptr || world == nullptr || which < JointValue::MotorSpeed || which > JointValue::MaxForce ||
      !KOVRA_PHYSICS_CHECK(Usable(value)))
    return;
  // A resting pair would not respond to a changed motor until something else woke it.
  auto wake = [&] {
    joint->GetBodyA()->SetAwake(true);
    joint->GetBodyB()->SetAwake(true);
  };
  switch (which) {
    case JointValue::MotorSpeed:
      if (kind == PHYSICS_JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(value);
      else if (kind == PHYSICS_JOINT_PRISMATIC) static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(value);
      else if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(value);
      else return;
      wake();
      break;
    case JointValue::MaxMotorTorque:
      if (kind == PHYSICS_JOINT_REVOLUTE) static_cast<b2RevoluteJoint*>(joint)->SetMaxMotorTorque(value);
      else if (kind == PHYSICS_JOINT_WHEEL) static_cast<b2WheelJoint*>(joint)->SetMaxMotorTorque(value);
      else return;
      wake();
      break;
    case JointValue::MaxMotorForce:
      if (kind != PHYSICS_JOINT_PRISMATIC) return;
      static_cast<b2PrismaticJoint*>(joint)->SetMaxMotorForce(value);
      wake();
      break;
    case JointValue::Length: {
      if (kind != PHYSICS_JOINT_DISTANCE) return;
      auto* j = static_cast<b2DistanceJoint*>(joint);
      const float length = j->SetLength(value);
      // With a spring the limits stay wide open and only the rest length moves. Without one they
      // have to follow the new length, in the same order as in DistanceSpring, or the clamping
      // would leave slack. SetLength returns the length it really stored, which can be larger than
      // the one asked for.
      if (frequency <= 0.0f) {
        if (length > j->GetMaxLength()) {
          j->SetMaxLength(length);
          j->SetMinLength(length);
        } else {
          j->SetMinLength(length);
          j->SetMaxLength(length);
        }
      }
      break;
    }
    case JointValue::DampingRatio:
    case JointValue::Frequency: {
      if (kind != PHYSICS_JOINT_DISTANCE && kind != PHYSICS_JOINT_WHEEL && kind != PHYSICS_JOINT_WELD) return;
      // The new value is stored first, because stiffness and damping are then recomputed from the
      // pair. The bodies' present masses or inertias are used, so writing a value again also
      // adapts the spring to a changed body.
      if (which == JointValue::DampingRatio) dampingRatio = value;
      else frequency = value;
      float stiffness = 0.0f, damping = 0.0f;
      if (kind == PHYSICS_JOINT_DISTANCE) {
        DistanceSpring(static_cast<b2DistanceJoint*>(joint), frequency, dampingRatio);
      } else if (kind == PHYSICS_JOINT_WHEEL) {
        // A frequency of zero or less skips the computation, and the zeros written below switch
        // the spring off.
        if (frequency > 0.0f)
          b2LinearStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WheelJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(joint)->SetDamping(damping);
      } else {
        if (frequency > 0.0f)
          b2AngularStiffness(stiffness, damping, frequency, dampingRatio, joint->GetBodyA(), joint->GetBodyB());
        static_cast<b2WeldJoint*>(joint)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(joint)->SetDamping(damping);
      }
      break;
    }
    case JointValue::LowerAngle:
    case JointValue::UpperAngle: {
      if (kind != PHYSICS_JOINT_REVOLUTE) return;
      auto* j = static_cast<b2RevoluteJoint*>(joint);
      float lower = j->GetLowerLimit(), upper = j->GetUpperLimit();
      // The limit is written in degrees. With limits of 0 and 1 radian, writing a lower limit of
      // 90 gives about 1.571, which is above the upper one, so both become 1.571 and the joint is
      // locked at that angle.
      const float limit = value * kPiF / 180.0f;
      (which == JointValue::LowerAngle ? lower : upper) = limit;
      // Box2D aborts on crossed limits: the one written holds and the other
      // follows it.
      if (!KOVRA_PHYSICS_CHECK(lower <= upper)) lower = upper = limit;
      j->SetLimits(lower, upper);
      break;
    }
    case JointValue::LimitEnabled: {
      if (kind != PHYSICS_JOINT_REVOLUTE) return;
      // The value comes in as a float, so anything above 0.5 counts as on; GetValue reports the
      // state as 1 or 0.
      static_cast<b2RevoluteJoint*>(joint)->EnableLimit(value > 0.5f);
      break;
    }
    case JointValue::MaxLength:
      if (kind != PHYSICS_JOINT_ROPE) return;
      static_cast<b2DistanceJoint*>(joint)->SetMaxLength(value);
      break;
    case JointValue::MaxTorque:
      // Box2D asserts that the friction maxima are not negative, so such a value is refused and
      // the old one stays.
      if (kind != PHYSICS_JOINT_FRICTION || !KOVRA_PHYSICS_CHECK(value >= 0.0f)) return;
      static_cast<b2FrictionJoint*>(joint)->SetMaxTorque(value);
      break;
    case JointValue::MaxForce:
      if (kind != PHYSICS_JOINT_FRICTION || !KOVRA_PHYSICS_CHECK(value >= 0.0f)) return;
      static_cast<b2FrictionJoint*>(joint)->SetMaxForce(value);
      break;
    default: break;
  }
}

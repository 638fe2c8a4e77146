// The adapter's debug drawing: Box2D's own debug draw through the engine's
// primitives, and the per-instance drawing of shapes and joints.
#include "Files/Graphics/Graphics_Primitive.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Physics/Physics_Box2DInternal.h"
#include "Files/Physics/PhysicsWorld_Class.h"

using namespace physics_box2d;

namespace {

// The colour as the engine packs it while one routine draws.
struct Colour {
  // The colour in force before the routine began, kept so that the destructor can put it back at
  // whatever point the routine returns.
  uint32_t saved;
  explicit Colour(const b2Color& c) : saved(g_DrawColour) {
    auto channel = [](float v) { return static_cast<uint32_t>(static_cast<int32_t>(v * 256.0f)) & 0xFF; };
    GR_SetDrawColour(channel(c.r) | channel(c.g) << 8 | channel(c.b) << 16);
  }
  // Puts back the low 24 bits, the part that the constructor packs its three channels into.
  ~Colour() { GR_SetDrawColour(saved & 0xFFFFFF); }
};

}  // namespace

namespace physics_box2d {

// Draws the outline as n separate lines, scaled from metres to room units by Factor(): with a
// scale of 0.1 the factor is 10, so a corner at x = 2.5 lands at 25.
void DebugDraw::DrawPolygon(const b2Vec2* v, int32 n, const b2Color& c) {
  Colour scope(c);
  const float f = Factor();
  for (int32 k = 0; k < n; ++k) {
    const b2Vec2& p = v[k];
    // The modulo closes the loop: with n = 4 the last edge runs from v[3] back to v[0].
    const b2Vec2& q = v[(k + 1) % n];
    GR_Draw_Line(p.x * f, p.y * f, q.x * f, q.y * f);
  }
}

void DebugDraw::DrawSolidPolygon(const b2Vec2* v, int32 n, const b2Color& c) {
  Colour scope(c);
  const float f = Factor();
  // A fan around v[0], so the corners must form a convex outline in order: four corners give the
  // triangles 0-1-2 and 0-2-3, and fewer than three draw nothing.
  for (int32 k = 1; k + 1 < n; ++k)
    GR_Draw_Triangle(false, v[0].x * f, v[0].y * f, v[k].x * f, v[k].y * f, v[k + 1].x * f, v[k + 1].y * f);
}

void DebugDraw::DrawCircle(const b2Vec2& centre, float radius, const b2Color& c) {
  Colour scope(c);
  const float f = Factor();
  // The ellipse is given by its bounding box, so centre and radius become two opposite corners.
  // The true asks for an outline, where DrawSolidCircle passes false.
  GR_Draw_Ellipse(g_DrawColour, g_DrawColour, true, (centre.x - radius) * f, (centre.y - radius) * f,
                  (centre.x + radius) * f, (centre.y + radius) * f);
}

void DebugDraw::DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& c) {
  Colour scope(c);
  const float f = Factor();
  GR_Draw_Ellipse(g_DrawColour, g_DrawColour, false, (centre.x - radius) * f, (centre.y - radius) * f,
                  (centre.x + radius) * f, (centre.y + radius) * f);
}

void DebugDraw::DrawSegment(const b2Vec2& p, const b2Vec2& q, const b2Color& c) {
  Colour scope(c);
  const float f = Factor();
  GR_Draw_Line(p.x * f, p.y * f, q.x * f, q.y * f);
}

void DebugDraw::DrawTransform(const b2Transform& xf) {
  const b2Vec2 p = xf.p;
  // The axis marks are 0.4 metres long. The end points stay in metres here because DrawSegment
  // applies Factor() itself.
  const b2Vec2 px = p + 0.4f * xf.q.GetXAxis();
  const b2Vec2 py = p + 0.4f * xf.q.GetYAxis();
  DrawSegment(p, px, b2Color(1, 0, 0));
  DrawSegment(p, py, b2Color(0, 0, 1));
}

void DebugDraw::DrawPoint(const b2Vec2& p, float, const b2Color& c) {
  Colour scope(c);
  const float f = Factor();
  GR_Draw_Point(p.x * f, p.y * f);
}

}  // namespace physics_box2d
void CPhysicsObject::DrawDebug(float factor) const {
  if (body == nullptr) return;
  DrawDebugShapes(factor);
  DrawDebugJoints(factor);
}

void CPhysicsObject::DrawDebugShapes(float f) const {
  if (body == nullptr) return;
  const b2Transform& xf = body->GetTransform();
  // Shapes are stored in the body's own frame, so each point goes through the body's transform
  // before it is scaled by f. Circles and polygons are outlined in the current draw colour; other
  // shape types are skipped.
  for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    const b2Shape* shape = fixture->GetShape();
    if (shape->GetType() == b2Shape::e_circle) {
      const auto* c = static_cast<const b2CircleShape*>(shape);
      const b2Vec2 centre = b2Mul(xf, c->m_p);
      const float r = c->m_radius;
      GR_Draw_Ellipse(g_DrawColour, g_DrawColour, true, (centre.x - r) * f, (centre.y - r) * f, (centre.x + r) * f,
                      (centre.y + r) * f);
    } else if (shape->GetType() == b2Shape::e_polygon) {
      const auto* p = static_cast<const b2PolygonShape*>(shape);
      for (int32_t k = 0; k < p->m_count; ++k) {
        const b2Vec2 a = b2Mul(xf, p->m_vertices[k]);
        const b2Vec2 b = b2Mul(xf, p->m_vertices[(k + 1) % p->m_count]);
        GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f);
      }
    }
  }
}

// Walks the joints from this body's side, so a joint between two instances is drawn once for each
// of them.
void CPhysicsObject::DrawDebugJoints(float f) const {
  if (body == nullptr) return;
  for (b2JointEdge* e = body->GetJointList(); e != nullptr; e = e->next) {
    b2Joint* j = e->joint;
    // The record's kind is preferred because a rope is built as a Box2D distance joint: by its
    // Box2D type alone it would be drawn as one, while its own kind falls to the default and draws
    // nothing.
    const CPhysicsJoint* record = CPhysicsJoint::FindByJoint(j);
    const int32_t kind = record != nullptr ? record->kind : static_cast<int32_t>(j->GetType());
    const b2Vec2 a = j->GetAnchorA();
    const b2Vec2 b = j->GetAnchorB();
    switch (kind) {
      case PHYSICS_JOINT_REVOLUTE: {
        // The cross is offset by 2 after scaling, so it keeps its size whatever f is.
        const float x = a.x * f, y = a.y * f;
        GR_Draw_Line(x - 2, y - 2, x + 2, y + 2);
        GR_Draw_Line(x - 2, y + 2, x + 2, y - 2);
        break;
      }
      case PHYSICS_JOINT_PRISMATIC:
        GR_Draw_Line(a.x * f, a.y * f, body->GetPosition().x * f, body->GetPosition().y * f);
        break;
      case PHYSICS_JOINT_DISTANCE: GR_Draw_Line(a.x * f, a.y * f, b.x * f, b.y * f); break;
      case PHYSICS_JOINT_PULLEY: {
        const auto* p = static_cast<const b2PulleyJoint*>(j);
        const b2Vec2 ga = p->GetGroundAnchorA(), gb = p->GetGroundAnchorB();
        // Each body draws the rope on its own side, from its anchor up to its ground anchor; the
        // line between the two ground anchors is drawn from either side.
        if (j->GetBodyA() == body) {
          GR_Draw_Line(a.x * f, a.y * f, ga.x * f, ga.y * f);
        } else {
          GR_Draw_Line(b.x * f, b.y * f, gb.x * f, gb.y * f);
        }
        GR_Draw_Line(ga.x * f, ga.y * f, gb.x * f, gb.y * f);
        break;
      }
      default: break;
    }
  }
}

// Bits 1, 2, 4 and 8 become Box2D's own draw flags and bit 64 is handled separately below, so
// flags of 65 draw the shapes first and then the contact pairs.
void CPhysicsWorld::DrawDebug(uint32_t flags) {
  if (world == nullptr || hooks == nullptr) return;
  uint32_t native = 0;
  if ((flags & 1) != 0) native |= b2Draw::e_shapeBit;
  if ((flags & 2) != 0) native |= b2Draw::e_jointBit;
  if ((flags & 4) != 0) native |= b2Draw::e_centerOfMassBit;
  if ((flags & 8) != 0) native |= b2Draw::e_aabbBit;
  if (native != 0) {
    DebugDrawOf(hooks).SetFlags(native);
    world->DebugDraw();
    // Cleared again so that the flags of this call do not carry over into a later one.
    DebugDrawOf(hooks).SetFlags(0);
  }
  // This Box2D no longer draws broad-phase pairs: a segment joins the box
  // centres of each pair's fixtures.
  if ((flags & 64) != 0) {
    const b2Color colour(0.3f, 0.9f, 0.9f);
    for (b2Contact* c = world->GetContactList(); c != nullptr; c = c->GetNext()) {
      // A contact exists once the enlarged broad-phase boxes overlap, so a pair joined here need
      // not be touching.
      const b2Vec2 a = c->GetFixtureA()->GetAABB(c->GetChildIndexA()).GetCenter();
      const b2Vec2 b = c->GetFixtureB()->GetAABB(c->GetChildIndexB()).GetCenter();
      DebugDrawOf(hooks).DrawSegment(a, b, colour);
    }
  }
}

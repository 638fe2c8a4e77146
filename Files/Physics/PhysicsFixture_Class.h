#pragma once
// Fixture definitions: a shape and material described before any body has
// it, kept by id (from 1, never reused) and copied into bodies by binding.
// Lengths are metres.
#include <cstdint>
#include <vector>

class CInstance;

enum class PhysicsShapeKind : int32_t { None = -1, Circle = 0, Edge = 1, Polygon = 2, Chain = 3 };

constexpr int32_t kPhysicsPolygonPoints = 32;

struct CPhysicsFixture {
  float linearDamping = 0.0f, angularDamping = 0.0f;
  bool awake = true;
  // The point list of edges, polygons and chains: x, y pairs.
  std::vector<float> points;
  int32_t pointCapacity = 0;
  bool kinematic = false;
  bool chainLoop = false;
  uint32_t id = 0;
  // The definition.
  PhysicsShapeKind shape = PhysicsShapeKind::None;
  float radius = 0.0f;  // circles, centred on (0, 0)
  std::vector<float> polygon;  // the polygon's vertices once set (a box, or the points when bound)
  float friction = 0.2f, restitution = 0.0f, density = 0.0f;
  bool sensor = false;
  uint32_t categoryBits = 1, maskBits = 0xFFFF;
  int16_t group = 0;

  int32_t PointCount() const { return static_cast<int32_t>(points.size() / 2); }

  static CPhysicsFixture* Create();
  static CPhysicsFixture* Find(uint32_t id);
  // False when the id names no definition; bodies keep their fixtures.
  static bool Delete(uint32_t id);

  void SetCircleShape(float radius);
  void SetBoxShape(float halfWidth, float halfHeight);
  void SetEdgeShape(float x1, float y1, float x2, float y2);
  void SetPolygonShape();
  void SetChainShape(bool loop);
  // The point joins the list; false (with the messages of the rules) when
  // the shape takes no more or the outline stops being convex.
  bool AddPoint(float x, float y);
  bool CheckConvex() const;
};

/*
 * Moves already posed bones toward a target by inverse kinematics, by copying a target's
 * transform, or by laying them along a path. spConstraint_apply picks the solver from the data's
 * type; the mixes are read from the constraint and the offsets and modes from its shared data. The
 * inverse kinematics solver works on applied local values and rebuilds world transforms from them,
 * while the other two change world values directly and mark the local ones stale. World transforms
 * of target and bones must be current before a call, and constraints that share bones give results
 * that depend on their order.
 */
#include <cmath>

#include "Platform/MathConstants.h"
#include "skel/Attachment.h"
#include "skel/SkelMemory.h"
#include "skel/Skeleton.h"

// Restores the values that can vary per constraint. Bones, target and the scratch buffer are left
// alone, and offsets need no reset because the solvers read them from the data.
void spConstraint_resetToSetup(spConstraint* c) {
  switch (c->data->type) {
    case spConstraintType::Ik: {
      const auto* d = reinterpret_cast<const spIkConstraintData*>(c->data);
      c->mix = d->mix;
      c->bendDirection = d->bendDirection;
      break;
    }
    case spConstraintType::Transform: {
      const auto* d = reinterpret_cast<const spTransformConstraintData*>(c->data);
      c->mixRotate = d->mixRotate, c->mixX = d->mixX, c->mixY = d->mixY;
      c->mixScaleX = d->mixScaleX, c->mixScaleY = d->mixScaleY, c->mixShearY = d->mixShearY;
      break;
    }
    case spConstraintType::Path: {
      const auto* d = reinterpret_cast<const spPathConstraintData*>(c->data);
      c->mixRotate = d->mixRotate, c->mixX = d->mixX, c->mixY = d->mixY;
      c->position = d->position, c->spacing = d->spacing;
      break;
    }
  }
}

namespace {

// The world frame a bone's local values are in: its parent's, or the
// skeleton's place and scale for the root.
struct Frame {
  // The x axis is the column (a, c) and the y axis (b, d), so a local point maps to a * lx + b *
  // ly + x and c * lx + d * ly + y.
  float a, b, c, d, x, y;
};

Frame ParentFrame(const spBone* bone) {
  if (const spBone* p = bone->parent) return {p->a, p->b, p->c, p->d, p->worldX, p->worldY};
  const spSkeleton* s = bone->skeleton;
  return {s->scaleX, 0, 0, spBone_yDown() ? -s->scaleY : s->scaleY, s->x, s->y};
}

// Into -180 up to but not including 180, so a partly mixed turn takes the short way round: 270
// gives 270 - 360 = -90.
float WrapDegrees(float r) { return r - 360 * std::floor(r / 360 + 0.5f); }
float WrapRadians(float r) { return r - kTwoPiF * std::floor(r / kTwoPiF + 0.5f); }

// Transform and path constraints leave `appliedValid` false, so the local values must be refreshed
// through this before a solver reads them.
void Applied(spBone* bone) {
  if (!bone->appliedValid) spBone_updateAppliedTransform(bone);
}

// The world point (wx, wy) in the frame's local coordinates; false when the frame has collapsed.
bool ToLocal(const Frame& f, float wx, float wy, float& lx, float& ly) {
  float det = f.a * f.d - f.b * f.c;
  if (det == 0) return false;
  float x = wx - f.x, y = wy - f.y;
  lx = (x * f.d - y * f.b) / det;
  ly = (y * f.a - x * f.c) / det;
  return true;
}

// Finds the turn still missing between the bone's x axis and the target, then adds `alpha` of it.
// At rotation 170 with the target at -170 the difference is -340, wrapped to 20; at alpha 0.5 the
// bone ends at 180. A collapsed parent frame leaves the bone as it was.
void PointBone(spBone* bone, float targetX, float targetY, float alpha) {
  Applied(bone);
  float tx, ty;
  if (!ToLocal(ParentFrame(bone), targetX, targetY, tx, ty)) return;
  tx -= bone->ax;
  ty -= bone->ay;
  float rotationIK = atan2f(ty, tx) * kRadToDegF - bone->ashearX - bone->appliedRotation;
  // With a negative x scale the bone's length runs along the opposite direction, so it needs a
  // half turn to face the target.
  if (bone->ascaleX < 0) rotationIK += 180;
  rotationIK = WrapDegrees(rotationIK);
  spBone_updateWorldTransformWith(bone, bone->ax, bone->ay, bone->appliedRotation + rotationIK * alpha, bone->ascaleX,
                                  bone->ascaleY, bone->ashearX, bone->ashearY);
}

// The parent and child turn so the child's tip (its length along its x axis)
// reaches the target, or comes as near as the chain allows. False when
// nothing was posed (a collapsed frame).
bool BendBones(spBone* parent, spBone* child, float targetX, float targetY, int bendDir, float alpha) {
  Applied(parent);
  Applied(child);
  // `sx` and `sy` keep the signed scales for the final update, while `psx` and `psy` are made
  // positive for the geometry.
  float px = parent->ax, py = parent->ay, psx = parent->ascaleX, psy = parent->ascaleY, sx = psx, sy = psy;
  float csx = child->ascaleX;
  float os1, os2;
  int s2;
  // Negative scales are taken out as turns: flipping x equals a half turn plus a flip of y. `s2`
  // is -1 when exactly one parent axis is flipped, which reverses the sense of the child's angles.
  if (psx < 0) {
    psx = -psx, os1 = 180, s2 = -1;
  } else {
    os1 = 0, s2 = 1;
  }
  if (psy < 0) psy = -psy, s2 = -s2;
  if (csx < 0) csx = -csx, os2 = 180;
  else os2 = 0;
  float cx = child->ax, cy, cwx, cwy;
  const bool uniform = std::fabs(psx - psy) <= 0.0001f;
  if (!uniform) {
    // The ellipse solution below needs the elbow on the parent's x axis, so with uneven scale the
    // child's y offset is dropped, also in the update that places it.
    cy = 0;
    cwx = parent->a * cx + parent->worldX;
    cwy = parent->c * cx + parent->worldY;
  } else {
    cy = child->ay;
    cwx = parent->a * cx + parent->b * cy + parent->worldX;
    cwy = parent->c * cx + parent->d * cy + parent->worldY;
  }
  const Frame pp = ParentFrame(parent);
  float dx, dy, tx, ty;
  if (!ToLocal(pp, cwx, cwy, dx, dy) || !ToLocal(pp, targetX, targetY, tx, ty)) return false;
  dx -= px, dy -= py, tx -= px, ty -= py;
  // `l1` is measured in the outer frame and so includes the parent's scale; `l2` doesn't yet, and
  // each branch below applies it in its own way.
  float l1 = sqrtf(dx * dx + dy * dy), l2 = child->data->length * csx;
  if (l1 < 0.0001f) {
    // The child sits on the parent's origin: only the parent can point.
    PointBone(parent, targetX, targetY, alpha);
    spBone_updateWorldTransformWith(child, cx, cy, 0, child->ascaleX, child->ascaleY, child->ashearX, child->ashearY);
    return true;
  }
  float dd = tx * tx + ty * ty, a1, a2;
  if (uniform) {
    l2 *= psx;
    // The law of cosines. With lengths 3 and 4 and a target 5 away this is (25 - 9 - 16) / 24 = 0,
    // a right-angle bend. Below -1 the target is too near and the child folds back; above 1 it is
    // too far and the chain goes straight.
    float cosine = (dd - l1 * l1 - l2 * l2) / (2 * l1 * l2);
    if (cosine < -1) cosine = -1, a2 = kPiF * float(bendDir);
    else if (cosine > 1) cosine = 1, a2 = 0;
    else a2 = acosf(cosine) * float(bendDir);
    float a = l1 + l2 * cosine, b = l2 * sinf(a2);
    // The parent's angle is the target's angle less the angle the bent chain itself makes. For
    // lengths 3 and 4 and the target at (5, 0), it is atan2(-20, 15), about -53 degrees.
    a1 = atan2f(ty * a - tx * b, tx * a + ty * b);
  } else {
    // The child's tip moves on an ellipse around the elbow; the nearest
    // reachable point on it is taken when the target is out of reach.
    float a = psx * l2, b = psy * l2, aa = a * a, bb = b * b, ta = atan2f(ty, tx);
    // Crosses the circle through the target around the parent's origin with the tip's ellipse,
    // centred `l1` along the parent's x axis. Putting y * y = dd - r * r into the ellipse's
    // equation leaves a quadratic in r, the tip's coordinate along that axis.
    float c = bb * l1 * l1 + aa * dd - aa * bb, c1 = -2 * bb * l1, c2 = bb - aa, d = c1 * c1 - 4 * c2 * c;
    bool solved = false;
    if (d >= 0 && c2 != 0) {
      float q = sqrtf(d);
      if (c1 < 0) q = -q;
      // `q` adds two terms of the same sign, which avoids the loss of digits that subtracting
      // near-equal numbers brings; the roots are then q / c2 and c / q.
      q = -(c1 + q) / 2;
      float r0 = q / c2, r1 = q != 0 ? c / q : r0;
      float r = std::fabs(r0) < std::fabs(r1) ? r0 : r1;
      // A root farther out than the target's distance would have no real y, so the fallback takes
      // over.
      if (r * r <= dd) {
        float y = sqrtf(dd - r * r) * float(bendDir);
        a1 = ta - atan2f(y, r);
        // Dividing by the parent's scales turns the point on the ellipse back into the child's own
        // angle before scaling.
        a2 = atan2f(y / psy, (r - l1) / psx);
        solved = true;
      }
    }
    if (!solved) {
      // Candidates for the nearest and farthest tip are the ellipse's two ends on the axis, at
      // angles pi and 0, plus the point where the distance stops changing. `e` is that point's
      // cosine; 2 is outside the range of a cosine and skips it when the ellipse is a circle.
      float minAngle = kPiF, minX = l1 - a, minDist = minX * minX, minY = 0;
      float maxAngle = 0, maxX = l1 + a, maxDist = maxX * maxX, maxY = 0;
      float e = aa != bb ? -a * l1 / (aa - bb) : 2;
      if (e >= -1 && e <= 1) {
        e = acosf(e);
        float x = a * cosf(e) + l1, y = b * sinf(e), dist = x * x + y * y;
        if (dist < minDist) minAngle = e, minDist = dist, minX = x, minY = y;
        if (dist > maxDist) maxAngle = e, maxDist = dist, maxX = x, maxY = y;
      }
      // These are squared distances. With 4 nearest and 100 farthest the divide is 52, so a target
      // at squared distance 30 takes the nearest point.
      if (dd <= (minDist + maxDist) / 2) {
        a1 = ta - atan2f(minY * float(bendDir), minX);
        a2 = minAngle * float(bendDir);
      } else {
        a1 = ta - atan2f(maxY * float(bendDir), maxX);
        a2 = maxAngle * float(bendDir);
      }
    }
  }
  // The bend was solved from the line between parent and child origins. This angle between that
  // line and the parent's x axis is taken from the parent's turn and given back to the child's.
  float os = atan2f(cy, cx) * float(s2);
  float rotation = parent->appliedRotation;
  // Made relative to the current rotation and wrapped before `alpha` scales it, so mixing starts
  // from the present pose. The parent gets shear 0, as the solution assumes none, and is placed
  // before the child, whose frame it is.
  a1 = WrapDegrees((a1 - os) * kRadToDegF + os1 - rotation);
  spBone_updateWorldTransformWith(parent, px, py, rotation + a1 * alpha, sx, sy, 0, 0);
  rotation = child->appliedRotation;
  a2 = WrapDegrees(((a2 + os) * kRadToDegF - child->ashearX) * float(s2) + os2 - rotation);
  spBone_updateWorldTransformWith(child, cx, cy, rotation + a2 * alpha, child->ascaleX, child->ascaleY,
                                  child->ashearX, child->ashearY);
  return true;
}

void ApplyIk(spConstraint* c) {
  const spBone* target = c->target;
  if (c->boneCount == 1) {
    if (c->mix != 0) PointBone(c->bones[0], target->worldX, target->worldY, c->mix);
    return;
  }
  // The child is placed only here, so it is placed even when nothing bends.
  spBone* child = c->bones[1];
  // BendBones returns false before it has placed either bone, so this branch still starts from the
  // unchanged pose.
  if (c->mix == 0 || !BendBones(c->bones[0], child, target->worldX, target->worldY, c->bendDirection, c->mix)) {
    Applied(child);
    spBone_updateWorldTransformWith(child, child->ax, child->ay, child->appliedRotation, child->ascaleX,
                                    child->ascaleY, child->ashearX, child->ashearY);
  }
}

// Turns the bone's world axes by r radians.
void Rotate(spBone* bone, float r) {
  float cosine = cosf(r), sine = sinf(r);
  float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
  bone->a = cosine * a - sine * c;
  bone->b = cosine * b - sine * d;
  bone->c = sine * a + cosine * c;
  bone->d = sine * b + cosine * d;
}

// Works on the world axes in a set order: rotation, position, scale, then shear, which reads the x
// axis as the earlier steps left it. A mix of 0 skips its step.
void ApplyTransform(spConstraint* c) {
  const auto* data = reinterpret_cast<const spTransformConstraintData*>(c->data);
  const spBone* t = c->target;
  float ta = t->a, tb = t->b, tc = t->c, td = t->d;
  // A mirrored target turns its offsets the other way.
  float degRad = ta * td - tb * tc > 0 ? kDegToRadF : -kDegToRadF;
  float offsetRotation = data->offsetRotation * degRad, offsetShearY = data->offsetShearY * degRad;
  for (int i = 0; i < c->boneCount; i++) {
    spBone* bone = c->bones[i];
    // With the target at 100 degrees, the bone at 20, no offset and a mix of 0.25, the bone turns
    // 20 degrees, to 40.
    if (c->mixRotate != 0) Rotate(bone, WrapRadians(atan2f(tc, ta) - atan2f(bone->c, bone->a) + offsetRotation) * c->mixRotate);
    if (c->mixX != 0 || c->mixY != 0) {
      // The offset is in the target's local space, so it turns and scales with the target.
      float x = ta * data->offsetX + tb * data->offsetY + t->worldX;
      float y = tc * data->offsetX + td * data->offsetY + t->worldY;
      bone->worldX += (x - bone->worldX) * c->mixX;
      bone->worldY += (y - bone->worldY) * c->mixY;
    }
    if (c->mixScaleX != 0) {
      float s = sqrtf(bone->a * bone->a + bone->c * bone->c);
      if (s != 0) {
        // `s` becomes a factor on the axis. Length 2 toward 3 at mix 0.5 gives 2.5 / 2 = 1.25. A
        // zero axis is skipped, as it has no direction to stretch and would divide by zero.
        s = (s + (sqrtf(ta * ta + tc * tc) - s + data->offsetScaleX) * c->mixScaleX) / s;
        bone->a *= s;
        bone->c *= s;
      }
    }
    if (c->mixScaleY != 0) {
      float s = sqrtf(bone->b * bone->b + bone->d * bone->d);
      if (s != 0) {
        s = (s + (sqrtf(tb * tb + td * td) - s + data->offsetScaleY) * c->mixScaleY) / s;
        bone->b *= s;
        bone->d *= s;
      }
    }
    if (c->mixShearY != 0) {
      // The angle between the y and x axes moves toward the target's.
      float by = atan2f(bone->d, bone->b);
      float r = WrapRadians(atan2f(td, tb) - atan2f(tc, ta) - (by - atan2f(bone->c, bone->a)));
      // Turns the y axis alone and keeps its length. With the bone's axes 90 degrees apart and the
      // target's 60, r is -30, and a full mix without offset turns y by that.
      r = by + (r + offsetShearY) * c->mixShearY;
      float s = sqrtf(bone->b * bone->b + bone->d * bone->d);
      bone->b = cosf(r) * s;
      bone->d = sinf(r) * s;
    }
    bone->appliedValid = false;
  }
}

constexpr int kSegments = 16;  // samples per curve for lengths along a constant-speed path

struct PathPoint {
  float x, y, angle;  // angle of the path's direction, radians
};

// The path's world vertices and the cumulative length at the end of each curve.
struct PathShape {
  const float* w;
  int vertexCount, curveCount;
  bool closed, constantSpeed;
  const float* lengths;  // cumulative, per curve
  const float* segments;  // constant speed: cumulative length per sample, kSegments per curve
  float total;

  // The wrap lets a closed path's last curve run on into the first vertices.
  const float* V(int i) const { return w + 2 * (i % vertexCount); }

  // Vertices come in threes: handle in, anchor, handle out. Curve 0 runs over 1, 2, 3, 4; on a
  // closed path of 6 vertices, curve 1 takes 4, 5, 0, 1. The point is the cubic Bezier's and the
  // angle that of its derivative.
  void Curve(int curve, float t, PathPoint& out) const {
    const float *p0 = V(3 * curve + 1), *p1 = V(3 * curve + 2), *p2 = V(3 * curve + 3), *p3 = V(3 * curve + 4);
    float u = 1 - t;
    float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    out.x = b0 * p0[0] + b1 * p1[0] + b2 * p2[0] + b3 * p3[0];
    out.y = b0 * p0[1] + b1 * p1[1] + b2 * p2[1] + b3 * p3[1];
    float d0 = 3 * u * u, d1 = 6 * u * t, d2 = 3 * t * t;
    float dx = d0 * (p1[0] - p0[0]) + d1 * (p2[0] - p1[0]) + d2 * (p3[0] - p2[0]);
    float dy = d0 * (p1[1] - p0[1]) + d1 * (p2[1] - p1[1]) + d2 * (p3[1] - p2[1]);
    // Handles on the anchors leave no direction at the ends: take the chord's.
    if (dx * dx + dy * dy < 1e-12f) dx = p3[0] - p0[0], dy = p3[1] - p0[1];
    out.angle = atan2f(dy, dx);
  }

  // Beyond an open path's ends the line of its end handle goes on.
  void Line(const float* from, const float* to, float distance, PathPoint& out) const {
    float dx = to[0] - from[0], dy = to[1] - from[1], length = sqrtf(dx * dx + dy * dy);
    out.angle = atan2f(dy, dx);
    float f = length > 0 ? distance / length : 0;
    out.x = from[0] + dx * f;
    out.y = from[1] + dy * f;
  }

  void At(float distance, PathPoint& out) const {
    if (closed) {
      // `total` must be above 0 here; ApplyPath returns early otherwise.
      distance = std::fmod(distance, total);
      if (distance < 0) distance += total;
    } else if (distance < 0) {
      Line(V(1), V(2), distance, out);
      return;
    } else if (distance > total) {
      const float* end = V(3 * curveCount + 1);
      // Measured from the last anchor back toward its handle, so a negative distance goes onward
      // past the end. The angle then points back along the path, hence the half turn added;
      // callers wrap the result.
      Line(end, V(3 * curveCount), -(distance - total), out);
      out.angle += kPiF;
      return;
    }
    int curve = 0;
    while (curve < curveCount - 1 && distance > lengths[curve]) curve++;
    float start = curve ? lengths[curve - 1] : 0, span = lengths[curve] - start;
    // Without constant speed this share of the curve's length is used directly as its parameter,
    // so points can bunch up where the curve is slow.
    float f = span > 0 ? (distance - start) / span : 0;
    if (constantSpeed) {
      // The sample span holding the distance, then straight within it.
      const float* seg = segments + curve * kSegments;
      float at = f * span, before = 0;
      int s = 0;
      while (s < kSegments - 1 && at > seg[s]) before = seg[s++];
      float part = seg[s] - before;
      f = (float(s) + (part > 0 ? (at - before) / part : 0)) / kSegments;
    }
    Curve(curve, f < 0 ? 0 : f > 1 ? 1 : f, out);
  }
};

void ApplyPath(spConstraint* c) {
  const spAttachment* attachment = c->targetSlot->attachment;
  if (!attachment || attachment->type != spAttachmentType::Path || c->boneCount == 0) return;
  if (c->mixRotate == 0 && c->mixX == 0 && c->mixY == 0) return;
  const auto* path = reinterpret_cast<const spPathAttachment*>(attachment);
  const auto* data = reinterpret_cast<const spPathConstraintData*>(c->data);
  const int coords = path->super.worldCoordinateCount, vertexCount = coords / 2;
  // An open path's first and last handles belong to no curve: 12 vertices make 4 curves when
  // closed and 3 when open.
  const int curveCount = path->closed ? vertexCount / 3 : vertexCount / 3 - 1;
  if (curveCount < 1 || path->lengthCount < curveCount) return;
  // One buffer holds, in turn, the world vertices, the curve lengths, the samples and the bone
  // distances. It stays with the constraint and grows when a call needs more; its contents are
  // rewritten each time.
  const int need = coords + curveCount * (kSegments + 1) + 2 * (c->boneCount + 1) + 1;
  if (c->scratchCapacity < need) {
    MemoryManager::Free(c->scratch);
    c->scratch = SkelNew<float>(size_t(need));
    c->scratchCapacity = need;
  }
  float* world = c->scratch;
  spVertexAttachment_computeWorldVertices(&path->super, c->targetSlot, 0, coords, world, 0, 2);
  PathShape shape{world, vertexCount, curveCount, path->closed, path->constantSpeed, path->lengths, nullptr, 0};
  if (path->constantSpeed) {
    // Lengths measured along the posed path.
    float* lengths = world + coords;
    float* segments = lengths + curveCount;
    float sum = 0;
    for (int curve = 0; curve < curveCount; curve++) {
      PathPoint prev, next;
      shape.Curve(curve, 0, prev);
      float along = 0;
      for (int s = 0; s < kSegments; s++) {
        shape.Curve(curve, float(s + 1) / kSegments, next);
        along += sqrtf((next.x - prev.x) * (next.x - prev.x) + (next.y - prev.y) * (next.y - prev.y));
        segments[curve * kSegments + s] = along;
        prev = next;
      }
      sum += along;
      lengths[curve] = sum;
    }
    shape.lengths = lengths;
    shape.segments = segments;
  }
  shape.total = shape.lengths[curveCount - 1];
  // Written as a negation so that a NaN total also stops here.
  if (!(shape.total > 0)) return;
  float position = data->positionMode == spPositionMode::Percent ? c->position * shape.total : c->position;
  // The distance of each bone's start along the path; the last is the end of the last bone.
  float* distances = world + coords + curveCount * (kSegments + 1);
  distances[0] = position;
  for (int i = 0; i < c->boneCount; i++) {
    const spBone* bone = c->bones[i];
    // Fixed spacing keeps this value. In Length mode, a bone of length 50 with spacing 5 and an x
    // axis scaled by 2 takes 110.
    float gap = c->spacing;
    if (data->spacingMode == spSpacingMode::Percent) gap = c->spacing * shape.total;
    else if (data->spacingMode == spSpacingMode::Length)
      gap = (bone->data->length + c->spacing) * sqrtf(bone->a * bone->a + bone->c * bone->c);
    distances[i + 1] = distances[i] + gap;
  }
  const spBone* pathBone = c->targetSlot->bone;
  float offsetRotation = data->offsetRotation *
                         (pathBone->a * pathBone->d - pathBone->b * pathBone->c > 0 ? kDegToRadF : -kDegToRadF);
  const bool chain = data->rotateMode != spRotateMode::Tangent;
  PathPoint here, next;
  shape.At(distances[0], here);
  for (int i = 0; i < c->boneCount; i++) {
    spBone* bone = c->bones[i];
    // `here` is where the bone starts and `next` where it ends, which is also the next bone's
    // start, so the path is sampled once per joint.
    shape.At(distances[i + 1], next);
    bone->worldX += (here.x - bone->worldX) * c->mixX;
    bone->worldY += (here.y - bone->worldY) * c->mixY;
    float dx = next.x - here.x, dy = next.y - here.y;
    float reach = sqrtf(dx * dx + dy * dy);
    if (data->rotateMode == spRotateMode::ChainScale && bone->data->length > 0) {
      float length = bone->data->length * sqrtf(bone->a * bone->a + bone->c * bone->c);
      if (length > 0) {
        // Stretches the x axis so the bone spans the gap, mixed by the rotation mix: length 50 and
        // reach 60 at mix 0.5 give a factor of 1.1.
        float s = (reach / length - 1) * c->mixRotate + 1;
        bone->a *= s;
        bone->c *= s;
      }
    }
    if (c->mixRotate != 0) {
      // Chain modes aim at the next joint. In Tangent mode, or when both joints all but coincide
      // and give no direction, the path's own direction is used.
      float angle = chain && reach > 0.0001f ? atan2f(dy, dx) : here.angle;
      Rotate(bone, WrapRadians(angle + offsetRotation - atan2f(bone->c, bone->a)) * c->mixRotate);
    }
    bone->appliedValid = false;
    here = next;
  }
}

}  // namespace

void spConstraint_apply(spConstraint* c) {
  switch (c->data->type) {
    case spConstraintType::Ik:
      ApplyIk(c);
      break;
    case spConstraintType::Transform:
      ApplyTransform(c);
      break;
    case spConstraintType::Path:
      ApplyPath(c);
      break;
  }
}

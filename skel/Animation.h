#pragma once
// Animations: keyed timelines that pose a skeleton at a time.
#include "skel/SkeletonData.h"

struct spSkeleton;

struct spEvent {
  spEventData* data;
  float time;
  int intValue;
  float floatValue;
  char* stringValue;  // null: the event data's
};

enum spTimelineType : uint8_t {
  SP_TIMELINE_BONE_ROTATION,
  SP_TIMELINE_BONE_POSITION,
  SP_TIMELINE_BONE_SCALE,
  SP_TIMELINE_BONE_SHEAR,
  SP_TIMELINE_SLOT_ATTACHMENT,
  SP_TIMELINE_SLOT_COLOUR,
  SP_TIMELINE_SLOT_TWO_COLOUR,  // light r, g, b, a then dark r, g, b
  SP_TIMELINE_EVENT,
  SP_TIMELINE_DRAW_ORDER,
  SP_TIMELINE_DEFORM,  // a vertex attachment's deform: its deform length per key
};

enum class spCurve : uint8_t { Linear, Stepped, Bezier };

// Keys in time order. Each key holds `valueCount` values in `values`; the
// curve of key i leads from key i to key i + 1, a bezier with control points
// (x1, y1), (x2, y2) as fractions of the span, one for each value (the
// same four numbers for all when the key gave one curve).
struct spTimeline {
  spTimelineType type;
  int target;  // bone or slot index
  int keyCount;
  int valueCount;
  float* times;
  float* values;
  spCurve* curves;
  float* bezier;  // 4 per curve channel per key
  char** names;  // attachment keys: the attachment per key, null for none
  spEvent** events;  // event keys
  int** drawOrders;  // draw order keys: slot indices in drawing order, null for the setup order
  const spVertexAttachment* attachment;  // deform keys: whose (a skin's; not owned)
};

struct spAnimation {
  char* name;
  float duration;
  spTimeline** timelines;
  int timelineCount;
};
void spAnimation_dispose(spAnimation* animation);

// How a pose meets the skeleton: from the setup pose, from what earlier
// animations left, or adding its change from the setup pose to what is there
// (how a mix lays the incoming animation over the outgoing one). Attachment
// keys count only at a weight of 0.5 or more; below it, from the setup pose,
// the slot shows its setup attachment.
enum class spPoseBlend : uint8_t { FromSetup, FromCurrent, AddFromSetup };

// Called for each event key passed, in key order.
using spEventSink = void (*)(void* context, spEvent* event);

// Poses `skeleton` at `time` with weight `alpha`. Events keyed in
// (lastTime, time] reach `sink`; a looping animation wraps both times.
void spAnimation_pose(const spAnimation* animation, spSkeleton* skeleton, float lastTime, float time, bool loop,
                      spEventSink sink, void* context, float alpha, spPoseBlend blend);

// The fraction 0..1 of the way from key `key` to the next at `percent` of
// the span, for value `channel` of the key.
float spTimeline_curvePercent(const spTimeline* timeline, int key, float percent, int channel = 0);
// Curves a key holds: one for all of a deform key's values, else one a value.
int spTimeline_curveChannels(const spTimeline* timeline);

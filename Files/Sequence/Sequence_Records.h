#pragma once
// The package records of sequences and animation curves as read: a bounded
// read position over the package image and the parsed records, made before
// any object is. A record whose field would run past its bounds, a count
// larger than the bytes left could hold, a text that does not end inside
// the image or a track type the runner does not know refuses the record.
#include <cstdint>
#include <memory>
#include <vector>

struct PackageView;

// One read position between `pos` and `end`; a failed read sets `ok` false
// and every later read gives 0.
struct SequenceReader {
  const PackageView& image;
  uint64_t pos;
  uint64_t end;
  bool ok = true;

  uint32_t U32();
  int32_t I32() { return static_cast<int32_t>(U32()); }
  float F32();
  // A count of entries of at least minBytes each: refused when negative or
  // when that many could not fit in the bytes left.
  int32_t Count(uint64_t minBytes);
  // The text at an offset read here; null for 0, refused when it does not
  // end inside the image.
  const char* Text();
  // The position rounded up to a multiple of 4 from the image start.
  void Align4();
};

struct CurvePointRecord {
  float posx, value, inDx, inDy, outDx, outDy;
};
struct CurveChannelRecord {
  const char* name = nullptr;
  int32_t type = 0;
  int32_t iterations = 0;
  std::vector<CurvePointRecord> points;
};
struct CurveRecord {
  const char* name = nullptr;
  std::vector<CurveChannelRecord> channels;
};

// One channel record of any keyframe type: the fields its type reads.
struct DatumRecord {
  int32_t channel = 0;
  int32_t a = 0, b = 0, c = 0;  // sprite/object/system/sequence/image/bool; sound, emitter, mode
  const char* text = nullptr;  // string value, text, or a moment's function
  int32_t wrap = 0, fontIndex = -1, wrapMode = 0, origin = 0;
  uint32_t alignment = 0;
  uint32_t bits = 0;  // a real's value or a colour, as stored
  int32_t embedded = 0;
  int32_t curveIndex = -1;
  std::unique_ptr<CurveRecord> curve;  // the embedded curve when flagged
  std::vector<const char*> events;  // a message event's texts
};
struct KeyRecord {
  float start = 0.0f, length = 0.0f;
  bool stretch = false;
  std::vector<DatumRecord> channels;
};
// Track types as packages and scripts number them; they are also the types
// of the keyframe stores, with the sequence's own message events and moments
// (15, 16), which no track has.
enum SequenceTrackType : int32_t {
  TRACK_TYPE_GRAPHIC = 1,
  TRACK_TYPE_AUDIO = 2,
  TRACK_TYPE_REAL = 3,
  TRACK_TYPE_COLOUR = 4,
  TRACK_TYPE_BOOL = 5,
  TRACK_TYPE_STRING = 6,
  TRACK_TYPE_SEQUENCE = 7,
  TRACK_TYPE_CLIP_MASK = 8,
  TRACK_TYPE_CLIP_MASK_MASK = 9,
  TRACK_TYPE_CLIP_MASK_SUBJECT = 10,
  TRACK_TYPE_GROUP = 11,
  TRACK_TYPE_SPRITE_FRAMES = 13,
  TRACK_TYPE_INSTANCE = 14,
  TRACK_TYPE_MESSAGE_EVENT = 15,
  TRACK_TYPE_MOMENT = 16,
  TRACK_TYPE_TEXT = 17,
  TRACK_TYPE_PARTICLE = 18,
  TRACK_TYPE_AUDIO_EFFECT = 19,
};

// A track sampled by time into a value: real, colour or audio effect.
constexpr bool TrackType_IsSampled(int32_t type) {
  return type == TRACK_TYPE_REAL || type == TRACK_TYPE_COLOUR || type == TRACK_TYPE_AUDIO_EFFECT;
}
// A track that sets a parameter of its parent's node and has no node of its own.
constexpr bool TrackType_IsParameter(int32_t type) {
  return TrackType_IsSampled(type) || type == TRACK_TYPE_BOOL || type == TRACK_TYPE_STRING;
}

struct TrackRecord {
  int32_t type = 0;
  const char* name = nullptr;
  int32_t subType = 0, traits = 0;
  bool appliesOnce = false;
  std::vector<std::pair<uint32_t, uint32_t>> attributes;  // kind, linked id
  std::vector<CurveRecord> curves;
  std::vector<TrackRecord> children;
  int32_t interpolation = 0;
  std::vector<KeyRecord> keys;
};
struct EventFunctionRecord {
  int32_t event;
  const char* name;
};
struct SequenceRecord {
  const char* name = nullptr;
  int32_t loopmode = 0;
  float playbackSpeed = 0.0f;
  int32_t playbackSpeedType = 0;
  float length = 0.0f;
  int32_t xorigin = 0, yorigin = 0;
  float volume = 0.0f;
  float reserved[2] = {0.0f, 0.0f};
  std::vector<KeyRecord> messages;
  std::vector<TrackRecord> tracks;
  std::vector<EventFunctionRecord> events;
  std::vector<KeyRecord> moments;
};

// Child tracks nest at most this deep in a record.
constexpr int32_t kSequenceRecordDepth = 64;

bool Sequence_ReadRecord(SequenceReader& r, SequenceRecord* out);
// A curve's channels (after its leading words, which the callers read).
bool AnimCurve_ReadChannels(SequenceReader& r, CurveRecord* out);
// An embedded curve: a word not read, then the channels.
bool AnimCurve_ReadEmbeddedRecord(SequenceReader& r, CurveRecord* out);

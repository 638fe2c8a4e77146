#pragma once
// Writes the package's sequence and curve data from readable descriptions:
// "SEQN" chunks, the sequence record a sprite names, and "ACRV" chunks;
// sequences with message and moment keys, tracks of every type with
// attributes, curve entries, children and keys, event-function entries,
// embedded curves; and malformed variants of each.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

struct CurvePointDesc {
  float posx = 0.0f, value = 0.0f;
  float inDx = 0.0f, inDy = 0.0f, outDx = 0.0f, outDy = 0.0f;
};
struct CurveChannelDesc {
  std::string name;  // "" writes no name
  int32_t type = 0;
  int32_t iterations = 16;
  std::vector<CurvePointDesc> points;
};
struct CurveDesc {
  std::string name;
  std::vector<CurveChannelDesc> channels;
  bool absent = false;  // an empty entry of the curve chunk
};

// One channel record of a key; each track type writes the fields it has.
struct ChannelDesc {
  int32_t channel = 0;
  int32_t index = 0;  // sprite, object, particle system, sequence, image; a bool's word
  std::string text;  // a string's value, a text, a moment's function; "" writes 0
  std::vector<std::string> events;  // a message key's texts ("" writes 0)
  int32_t sound = -1, emitter = -1, playbackMode = 0;
  int32_t wrap = 0, fontIndex = -1, wrapMode = 0, origin = 0;
  uint32_t alignment = 0;
  float real = 0.0f;
  uint32_t colour = 0xFFFFFFFFu;
  int32_t curveIndex = -1;
  std::optional<CurveDesc> embedded;  // written after the record, its flag set
  int32_t momentCount = 1;  // a moment record's count word
};
struct KeyDesc {
  float start = 0.0f, length = 1.0f;
  uint32_t stretch = 0;
  std::vector<ChannelDesc> channels;
};
struct CurveEntryDesc {
  std::string tag = "KVAnimCurve";  // any other text is an entry without a curve
  CurveDesc curve;
};
struct TrackDesc {
  std::string type = "GroupTrack";  // written with a two-character prefix
  std::string name;
  int32_t subType = 0, traits = 0;
  uint32_t appliesOnce = 0;
  std::vector<std::pair<uint32_t, uint32_t>> attributes;  // kind, linked id (kind 0 only)
  std::vector<CurveEntryDesc> curves;
  std::vector<TrackDesc> children;
  uint32_t interpolation = 0;  // real, colour and audio-effect tracks
  std::vector<KeyDesc> keys;
};
inline TrackDesc Track(const std::string& type, const std::string& name) {
  TrackDesc t;
  t.type = type;
  t.name = name;
  return t;
}

struct SequenceDesc {
  std::string name = "seq";
  int32_t loopmode = 0;
  float playbackSpeed = 30.0f;
  int32_t playbackSpeedType = 0;
  float length = 60.0f;
  int32_t xorigin = 0, yorigin = 0;
  float volume = 1.0f;
  float reserved[2] = {0.0f, 0.0f};
  std::vector<KeyDesc> messages;
  std::vector<TrackDesc> tracks;
  std::vector<std::pair<int32_t, std::string>> events;  // event index, function name
  std::vector<KeyDesc> moments;
  bool absent = false;  // an empty entry of the sequence chunk
};

// The malformed variants; the fault is placed in the last entry, whose
// record is the last thing in its chunk.
enum class SequenceFault {
  None,
  CountPastChunk,  // the message-key count is far larger than the chunk
  OffsetOutsideImage,  // the entry's offset lies past the image
  TrackCutShort,  // the chunk ends inside the first track's fixed part
  CurveTooManyPoints,  // an embedded curve counts more points than follow
};

namespace sequence_writer {

inline void Text(ChunkBody& b, const std::string& s) {
  if (s.empty()) b.u32(0);
  else b.text(s);
}

inline void Channels(ChunkBody& b, const CurveDesc& c) {
  b.i32(static_cast<int32_t>(c.channels.size()));
  for (const CurveChannelDesc& ch : c.channels) {
    Text(b, ch.name);
    b.i32(ch.type).i32(ch.iterations).i32(static_cast<int32_t>(ch.points.size()));
    for (const CurvePointDesc& p : ch.points) b.f32(p.posx).f32(p.value).f32(p.inDx).f32(p.inDy).f32(p.outDx).f32(p.outDy);
  }
}

// An embedded curve: a word the reader skips, then the channels.
inline void Embedded(ChunkBody& b, const CurveDesc& c) {
  b.u32(0);
  Channels(b, c);
}

inline int32_t TypeCode(const std::string& type) {
  static const char* const kNames[20] = {"",           "GraphicTrack",      "AudioTrack",       "RealTrack",
                                         "ColourTrack", "BoolTrack",         "StringTrack",      "SequenceTrack",
                                         "ClipMaskTrack", "ClipMask_Mask",   "ClipMask_Subject", "GroupTrack",
                                         "",           "SpriteFramesTrack", "InstanceTrack",    "",
                                         "",           "TextTrack",         "ParticleTrack",    "AudioEffectTrack"};
  for (int32_t i = 1; i < 20; ++i)
    if (type == kNames[i]) return i;
  return -1;
}

// One channel record of keyframe type `type` (15 message events, 16 moments).
inline void Datum(ChunkBody& b, int32_t type, const ChannelDesc& d) {
  b.i32(d.channel);
  switch (type) {
    case 2: b.i32(d.sound).i32(d.emitter).i32(d.playbackMode); break;
    case 6: Text(b, d.text); break;
    case 17:
      Text(b, d.text);
      b.i32(d.wrap).u32(d.alignment).i32(d.fontIndex).i32(d.wrapMode).i32(d.origin);
      break;
    case 3:
    case 19:
    case 4:
      if (type == 4) b.u32(d.colour);
      else b.f32(d.real);
      b.i32(d.embedded.has_value() ? 1 : 0).i32(d.curveIndex);
      if (d.embedded) Embedded(b, *d.embedded);
      break;
    case 15:
      b.i32(static_cast<int32_t>(d.events.size()));
      for (const std::string& e : d.events) Text(b, e);
      break;
    case 16:
      b.i32(d.momentCount);
      if (d.momentCount > 0) Text(b, d.text);
      break;
    default: b.i32(d.index); break;
  }
}

inline void Keys(ChunkBody& b, int32_t type, const std::vector<KeyDesc>& keys, int32_t count) {
  b.i32(count);
  for (const KeyDesc& k : keys) {
    b.f32(k.start).f32(k.length).u32(k.stretch).u32(0).i32(static_cast<int32_t>(k.channels.size()));
    for (const ChannelDesc& d : k.channels) Datum(b, type, d);
  }
}

inline void Track(ChunkBody& b, const TrackDesc& t, SequenceFault fault) {
  b.text("KV" + t.type);
  Text(b, t.name);
  b.i32(t.subType);
  if (fault == SequenceFault::TrackCutShort) return;
  b.i32(t.traits).u32(t.appliesOnce);
  b.i32(static_cast<int32_t>(t.attributes.size())).i32(static_cast<int32_t>(t.curves.size()));
  b.i32(static_cast<int32_t>(t.children.size()));
  for (const auto& [kind, id] : t.attributes) {
    b.u32(kind);
    if (kind == 0) b.u32(id);
  }
  for (const CurveEntryDesc& e : t.curves) {
    b.text(e.tag);
    if (e.tag != "KVAnimCurve") continue;
    if (fault == SequenceFault::CurveTooManyPoints) {
      b.u32(0).i32(1).u32(0).i32(0).i32(16).i32(1000).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0);
      return;
    }
    Embedded(b, e.curve);
  }
  for (const TrackDesc& child : t.children) Track(b, child, SequenceFault::None);
  const int32_t type = TypeCode(t.type);
  if (type >= 8 && type <= 11) return;
  b.align4();
  if (type == 3 || type == 4 || type == 19) b.u32(t.interpolation);
  Keys(b, type, t.keys, static_cast<int32_t>(t.keys.size()));
}

}  // namespace sequence_writer

// A sequence record (no leading word). A fault is written into it and ends it.
inline void WriteSequenceRecord(ChunkBody& b, const SequenceDesc& s, SequenceFault fault = SequenceFault::None) {
  using namespace sequence_writer;
  Text(b, s.name);
  b.i32(s.loopmode).f32(s.playbackSpeed).i32(s.playbackSpeedType).f32(s.length).i32(s.xorigin).i32(s.yorigin);
  b.f32(s.volume).f32(s.reserved[0]).f32(s.reserved[1]);
  if (fault == SequenceFault::CountPastChunk) {
    b.i32(0x10000000);
    return;
  }
  Keys(b, 15, s.messages, static_cast<int32_t>(s.messages.size()));
  b.i32(static_cast<int32_t>(s.tracks.size()));
  for (size_t i = 0; i < s.tracks.size(); ++i) {
    const bool faulty = i == 0 && (fault == SequenceFault::TrackCutShort || fault == SequenceFault::CurveTooManyPoints);
    Track(b, s.tracks[i], faulty ? fault : SequenceFault::None);
    if (faulty) return;
  }
  b.i32(static_cast<int32_t>(s.events.size()));
  for (const auto& [event, name] : s.events) {
    b.i32(event);
    Text(b, name);
  }
  Keys(b, 16, s.moments, static_cast<int32_t>(s.moments.size()));
}

// The sequence a sprite record names: a word the reader skips, then the record.
inline void WriteSpriteSequenceRecord(ChunkBody& b, const std::string& label, const SequenceDesc& s) {
  b.label(label).u32(0);
  WriteSequenceRecord(b, s);
}

// "SEQN": a word the reader skips, the count, the offsets, the records.
inline ChunkBody& WriteSequenceChunk(PackageWriter& w, const std::vector<SequenceDesc>& sequences,
                                     SequenceFault fault = SequenceFault::None) {
  ChunkBody& b = w.chunk("SEQN");
  b.u32(1).u32(static_cast<uint32_t>(sequences.size()));
  for (size_t i = 0; i < sequences.size(); ++i) {
    const bool last = i + 1 == sequences.size();
    if (last && fault == SequenceFault::OffsetOutsideImage) b.u32(0xFFFFFF00u);
    else b.ref(sequences[i].absent ? "" : "seqn" + std::to_string(i));
  }
  for (size_t i = 0; i < sequences.size(); ++i) {
    if (sequences[i].absent) continue;
    const bool last = i + 1 == sequences.size();
    if (last && fault == SequenceFault::OffsetOutsideImage) continue;
    b.label("seqn" + std::to_string(i));
    WriteSequenceRecord(b, sequences[i], last ? fault : SequenceFault::None);
  }
  return b;
}

// "ACRV": a word the reader skips, the count, the offsets, then each curve:
// its name, a word not read and its channels. Only the point fault applies.
inline ChunkBody& WriteCurveChunk(PackageWriter& w, const std::vector<CurveDesc>& curves,
                                  SequenceFault fault = SequenceFault::None) {
  ChunkBody& b = w.chunk("ACRV");
  b.u32(1).u32(static_cast<uint32_t>(curves.size()));
  for (size_t i = 0; i < curves.size(); ++i) b.ref(curves[i].absent ? "" : "acrv" + std::to_string(i));
  for (size_t i = 0; i < curves.size(); ++i) {
    if (curves[i].absent) continue;
    b.label("acrv" + std::to_string(i));
    sequence_writer::Text(b, curves[i].name);
    b.u32(0);
    if (i + 1 == curves.size() && fault == SequenceFault::CurveTooManyPoints) {
      b.i32(1).u32(0).i32(0).i32(16).i32(1000).f32(0).f32(0).f32(0).f32(0).f32(0).f32(0);
      continue;
    }
    sequence_writer::Channels(b, curves[i]);
  }
  return b;
}

}  // namespace test

/*
 * Turns sequence and curve data in the package image into live objects in two steps: bytes are
 * parsed into plain records, and records that read completely are then built into collected
 * objects. The check functions run the parsing step alone and report the first entry that fails.
 * The chunk loaders parse every entry, then empty the shared table, build, and root each object
 * under its entry number. Curves must be loaded before sequences, because building a key looks up
 * the curve it names in g_AnimCurves.
 */
#include "Files/Sequence/Sequence_Load.h"

#include <cstring>

#include "Files/Base/PackageView.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Barrier.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Sampled.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Platform/MemoryManager.h"

namespace {

char* Copy(const char* text) { return text != nullptr ? MemoryManager::StrDup(text) : nullptr; }

// Reinterprets the bits rather than converting the number: 0x3F800000 gives 1.0f, not 1065353216.
// Going through memcpy avoids reading an integer through a float pointer, which the language does
// not define.
float FloatOf(uint32_t bits) {
  float f = 0.0f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// A chunk's list: a word not read, the count and the entry offsets.
bool ReadList(const PackageView& image, uint32_t body, uint32_t length, std::vector<uint32_t>* entries) {
  if (length < 8) return false;
  const uint64_t count = image.U32(body + 4);
  // The count is held in 64 bits so that count * 4 cannot wrap: 0x40000000 entries would come to 0
  // in 32 bits and pass. With length 20 at most 3 entries fit, and the test above keeps length - 8
  // from going below zero.
  if (count > INT32_MAX || count * 4 > length - 8) return false;
  for (uint32_t i = 0; i < count; ++i) entries->push_back(image.U32(body + 8 + 4 * i));
  return true;
}

// The type picks both the class made and the cast below, so the two must agree in each case. Null
// means no datum was made; AddKeys then leaves that channel out but still adds the key.
SequenceKeyframeData* BuildDatum(int32_t type, const DatumRecord& d) {
  SequenceKeyframeData* datum = SequenceKeyframeData_New(type);
  if (datum == nullptr) return nullptr;
  datum->channel = d.channel;
  switch (type) {
    case TRACK_TYPE_GRAPHIC: static_cast<SequenceGraphicKeyframeData*>(datum)->spriteIndex = d.a; break;
    case TRACK_TYPE_INSTANCE: static_cast<SequenceInstanceKeyframeData*>(datum)->objectIndex = d.a; break;
    case TRACK_TYPE_PARTICLE: static_cast<SequenceParticleKeyframeData*>(datum)->particleSystemIndex = d.a; break;
    case TRACK_TYPE_SEQUENCE: static_cast<SequenceSequenceKeyframeData*>(datum)->sequenceIndex = d.a; break;
    case TRACK_TYPE_SPRITE_FRAMES: static_cast<SequenceSpriteFramesKeyframeData*>(datum)->imageIndex = d.a; break;
    case TRACK_TYPE_BOOL:
      static_cast<SequenceBoolKeyframeData*>(datum)->value = static_cast<uint8_t>(d.a & 0xFF);
      break;
    case TRACK_TYPE_STRING: static_cast<SequenceStringKeyframeData*>(datum)->value = Copy(d.text); break;
    case TRACK_TYPE_AUDIO: {
      auto* audio = static_cast<SequenceAudioKeyframeData*>(datum);
      audio->soundIndex = d.a;
      audio->emitterIndex = d.b;
      audio->playbackMode = d.c;
      break;
    }
    case TRACK_TYPE_TEXT: {
      auto* text = static_cast<SequenceTextKeyframeData*>(datum);
      text->text = Copy(d.text);
      text->wrap = d.wrap == 1 ? 1 : 0;
      text->alignment = d.alignment;
      text->fontIndex = d.fontIndex;
      text->wrapMode = d.wrapMode;
      text->origin = d.origin;
      break;
    }
    case TRACK_TYPE_REAL:
    case TRACK_TYPE_COLOUR:
    case TRACK_TYPE_AUDIO_EFFECT: {
      auto* curved = static_cast<SequenceCurveKeyframeData*>(datum);
      if (type == TRACK_TYPE_COLOUR) static_cast<SequenceColourKeyframeData*>(datum)->colour = d.bits;
      else if (type == TRACK_TYPE_REAL) static_cast<SequenceRealKeyframeData*>(datum)->value = FloatOf(d.bits);
      else static_cast<SequenceAudioEffectKeyframeData*>(datum)->value = FloatOf(d.bits);
      curved->curveIndex = d.curveIndex;
      // An embedded curve is built with asAsset false, so it stays out of the curve table;
      // curveIndex is copied either way.
      if (d.embedded != 0 && d.curve != nullptr) curved->Embed(AnimCurve_Build(*d.curve, false));
      break;
    }
    case TRACK_TYPE_MESSAGE_EVENT: {
      auto* message = static_cast<SequenceMessageEventKeyframeData*>(datum);
      message->SetEvents(d.events.data(), static_cast<int32_t>(d.events.size()));
      break;
    }
    case TRACK_TYPE_MOMENT: static_cast<SequenceMomentKeyframeData*>(datum)->functionName = Copy(d.text); break;
    default: break;
  }
  return datum;
}

// Adds the keys to a store; keys at a frame the store holds are dropped.
// A sequence's message and moment keys snap to its end and last no time.
void AddKeys(SequenceKeyframeStoreBase* store, int32_t type, const std::vector<KeyRecord>& keys,
             const float* snapLength) {
  if (store == nullptr) return;
  for (const KeyRecord& k : keys) {
    float start = k.start, length = k.length;
    if (snapLength != nullptr) {
      // Keys a hair before the end count as at the end: with length 60, a key at 59.9999 moves to
      // 60. If another key already sits at 60, AddKeyframe then refuses the moved one.
      if (start < *snapLength && start > *snapLength - 0.0002f) start = *snapLength;
      length = 0.0f;
    }
    auto* map = new KeyframeChannelMap(1);
    if (map == nullptr || !map->Init()) {
      delete map;
      continue;
    }
    for (const DatumRecord& d : k.channels)
      if (SequenceKeyframeData* datum = BuildDatum(type, d)) map->Insert(d.channel, datum);
    // On success the key owns the map; on failure it is still held here and must be deleted. The
    // data objects in it are left to the collector.
    if (!store->AddKeyframe(k.stretch, map, start, length)) {
      delete map;
      continue;
    }
    // Curves of the table that a key names stay reachable through the store.
    map->ForEach([store](int32_t, SequenceKeyframeData* data) {
      // The map is still valid here although the key now owns it. An index with no curve in the
      // table is passed over, so the table must be filled before any sequence is built.
      auto* curved = dynamic_cast<SequenceCurveKeyframeData*>(data);
      if (curved == nullptr || curved->hasEmbeddedCurve != 0) return;
      if (AnimationCurve* named = g_AnimCurves.Get(curved->curveIndex)) GC_WriteBarrier(store, named);
    });
  }
}

// Builds a track with its whole subtree, calling itself for the children. Null when no track can
// be made for the type, and the caller then skips that track together with everything under it.
SequenceTrack* BuildTrack(const TrackRecord& t) {
  SequenceTrack* track = SequenceTrack_New(t.type);
  if (track == nullptr) return nullptr;
  track->SetName(t.name);
  track->m_subType = t.subType;
  track->m_traits = t.traits;
  track->m_appliesOnce = t.appliesOnce ? 1 : 0;
  for (const auto& [stored, linked] : t.attributes) {
    const auto kind = static_cast<int32_t>(stored);
    if (kind == TrackAttribute::kLink) track->AddAttribute(new TrackLinkAttribute(linked));
    else if (kind == TrackAttribute::kHidden) track->AddAttribute(new TrackHiddenAttribute());
    else if (kind == TrackAttribute::kDisabled) track->AddAttribute(new TrackDisabledAttribute());
  }
  // These curves enter the shared curve table. A later AnimCurve_LoadChunk would empty that table,
  // which is another reason to load curves first.
  for (const CurveRecord& curve : t.curves) track->AddCurve(AnimCurve_Build(curve, true));
  for (const TrackRecord& child : t.children)
    if (SequenceTrack* built = BuildTrack(child)) track->AddChild(built);
  if (auto* sampled = dynamic_cast<SampledTrack*>(track)) sampled->m_interpolation = t.interpolation;
  AddKeys(GetTrackKeyframeStore(track), t.type, t.keys, nullptr);
  track->MarkChanged();
  return track;
}

bool ReadRecordAt(const PackageView& image, uint32_t record, uint64_t end, SequenceRecord* out) {
  SequenceReader r{image, record, end};
  return Sequence_ReadRecord(r, out);
}

bool ReadCurveAt(const PackageView& image, uint32_t record, uint64_t end, CurveRecord* out) {
  SequenceReader r{image, record, end};
  out->name = r.Text();
  // Steps over the word between the name and the channels; without this the channels would be read
  // four bytes too early.
  r.U32();
  return AnimCurve_ReadChannels(r, out);
}

}  // namespace

AnimationCurve* AnimCurve_Build(const CurveRecord& record, bool asAsset) {
  AnimationCurve* curve = asAsset ? AnimCurve_New() : new AnimationCurve();
  if (curve == nullptr) return nullptr;
  MemoryManager::Free(curve->m_name);
  curve->m_name = Copy(record.name);
  std::vector<AnimationCurveChannel*> channels;
  for (const CurveChannelRecord& c : record.channels) {
    auto* channel = new AnimationCurveChannel();
    if (channel == nullptr) continue;
    channel->m_name = Copy(c.name);
    channel->m_type = c.type;
    channel->m_iterations = c.iterations;
    std::vector<CurvePoint*> points;
    for (const CurvePointRecord& p : c.points) {
      auto* point = new CurvePoint();
      if (point == nullptr) continue;
      point->posx = p.posx;
      point->value = p.value;
      point->inDx = p.inDx;
      point->inDy = p.inDy;
      point->outDx = p.outDx;
      point->outDy = p.outDy;
      point->MarkChanged();
      points.push_back(point);
    }
    channel->SetPoints(std::move(points));
    channels.push_back(channel);
  }
  curve->SetChannels(std::move(channels));
  return curve;
}

// Only the old name is freed first: tracks, keys and event functions are added to what the
// sequence holds, so it must be freshly constructed.
void Sequence_BuildFromRecord(CSequence* s, const SequenceRecord& record) {
  MemoryManager::Free(s->m_name);
  s->m_name = Copy(record.name);
  s->m_loopmode = record.loopmode;
  s->m_playbackSpeed = record.playbackSpeed;
  s->m_playbackSpeedType = record.playbackSpeedType;
  // Set before either AddKeys call below, since both snap their keys against m_length through a
  // pointer.
  s->m_length = record.length;
  s->m_xorigin = static_cast<float>(record.xorigin);
  s->m_yorigin = static_cast<float>(record.yorigin);
  s->m_volume = record.volume;
  s->m_reserved[0] = record.reserved[0];
  s->m_reserved[1] = record.reserved[1];
  AddKeys(s->m_messageEventKeyframes, SequenceKeyframeStoreBase::kMessageEventType, record.messages, &s->m_length);
  for (const TrackRecord& t : record.tracks)
    if (SequenceTrack* track = BuildTrack(t)) s->AddTrack(track);
  s->m_eventFunctionCount = 0;
  for (const EventFunctionRecord& e : record.events) {
    if (e.name == nullptr || e.name[0] == '\0') continue;
    // Counts named records, not distinct events: two names for one event add 2, and a record with
    // an empty name adds nothing.
    ++s->m_eventFunctionCount;
    s->AddEventFunction(e.event, e.name);
  }
  AddKeys(s->m_momentKeyframes, SequenceKeyframeStoreBase::kMomentType, record.moments, &s->m_length);
  // A sprite's frames: the store of its first track when that shows frames.
  SequenceTrack* first = s->m_firstTrack;
  // Worked out after the tracks are in place. The store stays the track's; the sequence keeps just
  // a pointer to it.
  s->m_hasSpriteFrames = first != nullptr && first->m_type == TRACK_TYPE_SPRITE_FRAMES;
  s->m_spriteFramesStore = s->m_hasSpriteFrames ? first->GetKeyframeStore() : nullptr;
  s->MarkChanged();
}

bool Sequence_CheckRecord(const PackageView& image, uint32_t record, uint64_t end) {
  SequenceRecord parsed;
  return ReadRecordAt(image, record, end, &parsed);
}

// Unlike Sequence_LoadChunk, this gives the sequence no table slot and no GC root, so the caller
// must keep it reachable.
bool Sequence_LoadRecord(CSequence* sequence, const PackageView& image, uint32_t record, uint64_t end) {
  if (sequence == nullptr || !image.Valid()) return false;
  SequenceRecord parsed;
  if (!ReadRecordAt(image, record, end, &parsed)) return false;
  Sequence_BuildFromRecord(sequence, parsed);
  return true;
}

// Offsets count from the start of the image, so an entry must be at least body, while end bounds
// the reader. Offset 0 is an empty entry and passes: for entries 0, good, bad the answer is 2.
int32_t Sequence_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  std::vector<uint32_t> entries;
  if (!ReadList(image, body, length, &entries)) return -2;
  const uint64_t end = uint64_t{body} + length;
  for (size_t i = 0; i < entries.size(); ++i) {
    // A record lies inside its chunk.
    if (entries[i] != 0 && (entries[i] < body || !Sequence_CheckRecord(image, entries[i], end)))
      return static_cast<int32_t>(i);
  }
  return -1;
}

int32_t AnimCurve_CheckChunk(const PackageView& image, uint32_t body, uint32_t length) {
  std::vector<uint32_t> entries;
  if (!ReadList(image, body, length, &entries)) return -2;
  const uint64_t end = uint64_t{body} + length;
  for (size_t i = 0; i < entries.size(); ++i) {
    CurveRecord parsed;
    if (entries[i] != 0 && (entries[i] < body || !ReadCurveAt(image, entries[i], end, &parsed)))
      return static_cast<int32_t>(i);
  }
  return -1;
}

void Sequence_LoadChunk(const PackageView& image, uint32_t body, uint32_t length) {
  std::vector<uint32_t> entries;
  if (!ReadList(image, body, length, &entries)) return;
  const uint64_t end = uint64_t{body} + length;
  // Every record is read before the table takes any sequence.
  std::vector<SequenceRecord> records(entries.size());
  // A failure here returns with the old table still whole, because Sequence_FreeAll has not run
  // yet.
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] != 0 && !ReadRecordAt(image, entries[i], end, &records[i])) return;
  Sequence_FreeAll();
  g_Sequences.slots.assign(entries.size(), nullptr);
  // Entry i takes slot i, so an empty entry leaves its slot empty and the
  // index of every sequence is its slot.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == 0) continue;
    auto* sequence = new CSequence();
    if (sequence == nullptr) continue;
    Sequence_BuildFromRecord(sequence, records[i]);
    sequence->m_index = static_cast<int32_t>(i);
    sequence->m_createdInIDE = 1;
    g_Sequences.slots[i] = sequence;
    // The live count must match the filled slots, since Sequence_New grows the table when it
    // equals the slot count. Three entries with the middle one 0 give 3 slots and a live count of
    // 2, so the next new sequence takes slot 1.
    ++g_Sequences.live;
    GC_AddRoot(sequence);
  }
}

// Works in the same order as Sequence_LoadChunk: read all, empty the table, then build, so an
// entry that does not read leaves the curves already loaded untouched.
void AnimCurve_LoadChunk(const PackageView& image, uint32_t body, uint32_t length) {
  std::vector<uint32_t> entries;
  if (!ReadList(image, body, length, &entries)) return;
  const uint64_t end = uint64_t{body} + length;
  std::vector<CurveRecord> records(entries.size());
  for (size_t i = 0; i < entries.size(); ++i)
    if (entries[i] != 0 && !ReadCurveAt(image, entries[i], end, &records[i])) return;
  AnimCurve_FreeAll();
  g_AnimCurves.slots.assign(entries.size(), nullptr);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i] == 0) continue;
    // Built with asAsset false because the slot is filled here by hand; true would enter the curve
    // in the table a second time, at a slot not tied to its entry.
    AnimationCurve* curve = AnimCurve_Build(records[i], false);
    if (curve == nullptr) continue;
    g_AnimCurves.slots[i] = curve;
    ++g_AnimCurves.live;
    curve->m_index = static_cast<int32_t>(i);
    curve->m_createdInIDE = 1;
    GC_AddRoot(curve);
  }
}

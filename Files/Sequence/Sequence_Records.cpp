/*
 * Decodes the words of sequence and curve records into plain structs through one bounded reader.
 * Sequence_ReadRecord takes the fields in stored order and descends through tracks, keys, channels
 * and embedded curves, so the order of the reads is the format itself. Failure is sticky: once
 * `ok` is false, reads give 0 and the loops stop, which is why many inner results go unchecked and
 * the final `ok` decides. A refused record may leave its struct half filled. Texts are kept as the
 * pointers the image hands out, not copied.
 */
#include "Files/Sequence/Sequence_Records.h"

#include <cstring>

#include "Files/Base/PackageView.h"
#include "Files/Sequence/Sequence_Track.h"

uint32_t SequenceReader::U32() {
  // `pos > end` has to be tested first, because the unsigned `end - pos` would otherwise wrap to a
  // huge number and pass. A refused read leaves `pos` where it was.
  if (!ok || pos > end || end - pos < 4) {
    ok = false;
    return 0;
  }
  const uint32_t v = ReadLE32(image.base + pos);
  pos += 4;
  return v;
}

float SequenceReader::F32() {
  const uint32_t bits = U32();
  float f = 0.0f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

int32_t SequenceReader::Count(uint64_t minBytes) {
  const int32_t n = I32();
  if (!ok) return 0;
  // The product is taken in 64 bits so that a large count cannot wrap. With 50 bytes left and
  // entries of 20, a count of 2 passes and 3 is refused, before a loop allocates anything for it.
  // A minBytes of 0 refuses negative counts only.
  if (n < 0 || static_cast<uint64_t>(n) * minBytes > end - pos) {
    ok = false;
    return 0;
  }
  return n;
}

const char* SequenceReader::Text() {
  const uint32_t offset = U32();
  if (!ok || offset == 0) return nullptr;
  if (!image.Text(offset)) {
    ok = false;
    return nullptr;
  }
  return image.TextAt(offset);
}

void SequenceReader::Align4() {
  const uint64_t aligned = (pos + 3) & ~uint64_t{3};
  if (aligned > end) ok = false;
  else pos = aligned;
}

namespace {

constexpr uint64_t kKeyHeader = 20;
constexpr uint64_t kTrackFixed = 32;
constexpr uint64_t kCurveChannel = 16;
constexpr uint64_t kCurvePoint = 24;

// The fixed size of a keyframe type's channel record.
uint64_t ChannelRecordSize(int32_t type) {
  // These are minimum sizes in bytes, channel word included: a text datum is seven words, 28
  // bytes. An embedded curve comes on top of its 16. ReadDatum must agree with them, or ReadKeys
  // would refuse valid counts.
  switch (type) {
    case TRACK_TYPE_AUDIO: return 16;
    case TRACK_TYPE_TEXT: return 28;
    case TRACK_TYPE_REAL:
    case TRACK_TYPE_COLOUR:
    case TRACK_TYPE_AUDIO_EFFECT: return 16;
    default: return 8;
  }
}

bool ReadDatum(SequenceReader& r, int32_t type, DatumRecord* d) {
  d->channel = r.I32();
  switch (type) {
    case TRACK_TYPE_AUDIO:
      d->a = r.I32();
      d->b = r.I32();
      d->c = r.I32();
      break;
    case TRACK_TYPE_STRING: d->text = r.Text(); break;
    case TRACK_TYPE_TEXT:
      d->text = r.Text();
      d->wrap = r.I32();
      d->alignment = r.U32();
      d->fontIndex = r.I32();
      d->wrapMode = r.I32();
      d->origin = r.I32();
      break;
    case TRACK_TYPE_REAL:
    case TRACK_TYPE_COLOUR:
    case TRACK_TYPE_AUDIO_EFFECT:
      d->bits = r.U32();
      d->embedded = r.I32();
      d->curveIndex = r.I32();
      if (r.ok && d->embedded != 0) {
        d->curve = std::make_unique<CurveRecord>();
        if (!AnimCurve_ReadEmbeddedRecord(r, d->curve.get())) return false;
      }
      break;
    case TRACK_TYPE_MESSAGE_EVENT: {
      const int32_t count = r.Count(4);
      for (int32_t e = 0; e < count && r.ok; ++e) d->events.push_back(r.Text());
      break;
    }
    case TRACK_TYPE_MOMENT: {
      const int32_t count = r.I32();
      if (count > 0) d->text = r.Text();
      break;
    }
    default: d->a = r.I32(); break;
  }
  return r.ok;
}

// Keys of a store of the keyframe type: count, then header and channels each.
bool ReadKeys(SequenceReader& r, int32_t type, std::vector<KeyRecord>* keys) {
  const int32_t count = r.Count(kKeyHeader);
  const uint64_t minChannel =
      type == TRACK_TYPE_MESSAGE_EVENT || type == TRACK_TYPE_MOMENT ? 8 : ChannelRecordSize(type);
  for (int32_t k = 0; k < count && r.ok; ++k) {
    KeyRecord key;
    key.start = r.F32();
    key.length = r.F32();
    key.stretch = r.U32() != 0;
    r.U32();  // the disabled flag is not taken from the package
    const int32_t channels = r.Count(minChannel);
    for (int32_t c = 0; c < channels && r.ok; ++c) {
      key.channels.emplace_back();
      ReadDatum(r, type, &key.channels.back());
    }
    keys->push_back(std::move(key));
  }
  return r.ok;
}

bool ReadTrack(SequenceReader& r, TrackRecord* t, int32_t depth) {
  // The root track is depth 0, so depths 0 to 64 are read; the limit keeps a crafted or broken
  // nesting from exhausting the stack.
  if (depth > kSequenceRecordDepth) return r.ok = false;
  const char* typeName = r.Text();
  t->name = r.Text();
  t->subType = r.I32();
  t->traits = r.I32();
  t->appliesOnce = r.U32() != 0;
  const int32_t attributes = r.Count(4);
  // Curves and children are only checked for sign here, since their smallest sizes are weighed
  // together below.
  const int32_t curves = r.Count(0);
  const int32_t children = r.Count(0);
  if (!r.ok) return false;
  // The type name's first two characters are a prefix.
  t->type = typeName != nullptr && std::strlen(typeName) >= 2 ? SequenceTrack_TypeOfName(typeName + 2) : -1;
  if (t->type <= 0) return r.ok = false;
  // A curve entry takes at least its 4-byte name offset and a child its eight fixed words: 10
  // curves and 3 children need 40 + 96 = 136 bytes.
  if (static_cast<uint64_t>(curves) * 4 + static_cast<uint64_t>(children) * kTrackFixed > r.end - r.pos)
    return r.ok = false;
  for (int32_t a = 0; a < attributes && r.ok; ++a) {
    const uint32_t kind = r.U32();
    // Only kind 0 carries a second word; reading one for other kinds would shift everything after
    // it.
    const uint32_t linked = kind == 0 ? r.U32() : 0;
    t->attributes.emplace_back(kind, linked);
  }
  for (int32_t k = 0; k < curves && r.ok; ++k) {
    const char* entry = r.Text();
    // An entry with another name, or none, uses up its offset word and adds no curve.
    if (entry == nullptr || std::strcmp(entry, "KVAnimCurve") != 0) continue;
    t->curves.emplace_back();
    AnimCurve_ReadEmbeddedRecord(r, &t->curves.back());
  }
  for (int32_t c = 0; c < children && r.ok; ++c) {
    t->children.emplace_back();
    ReadTrack(r, &t->children.back(), depth + 1);
  }
  if (!r.ok) return false;
  const int32_t type = t->type;
  // Clip masks, their two parts and groups (8 to 11) end after their children: neither padding nor
  // keys are read for them.
  if (type >= TRACK_TYPE_CLIP_MASK && type <= TRACK_TYPE_GROUP) return true;
  r.Align4();
  if (TrackType_IsSampled(type)) t->interpolation = r.I32();
  return ReadKeys(r, type, &t->keys);
}

}  // namespace

bool AnimCurve_ReadChannels(SequenceReader& r, CurveRecord* out) {
  const int32_t channels = r.Count(kCurveChannel);
  for (int32_t c = 0; c < channels && r.ok; ++c) {
    CurveChannelRecord channel;
    channel.name = r.Text();
    channel.type = r.I32();
    channel.iterations = r.I32();
    const int32_t points = r.Count(kCurvePoint);
    for (int32_t p = 0; p < points && r.ok; ++p) {
      CurvePointRecord point{};
      point.posx = r.F32();
      point.value = r.F32();
      point.inDx = r.F32();
      point.inDy = r.F32();
      point.outDx = r.F32();
      point.outDy = r.F32();
      channel.points.push_back(point);
    }
    // The channel is added even when a read inside it failed; callers go by the returned `ok`.
    out->channels.push_back(std::move(channel));
  }
  return r.ok;
}

bool AnimCurve_ReadEmbeddedRecord(SequenceReader& r, CurveRecord* out) {
  r.U32();
  return AnimCurve_ReadChannels(r, out);
}

bool Sequence_ReadRecord(SequenceReader& r, SequenceRecord* s) {
  s->name = r.Text();
  s->loopmode = r.I32();
  s->playbackSpeed = r.F32();
  s->playbackSpeedType = r.I32();
  s->length = r.F32();
  s->xorigin = r.I32();
  s->yorigin = r.I32();
  s->volume = r.F32();
  s->reserved[0] = r.F32();
  s->reserved[1] = r.F32();
  // 15 and 16 are the message-event and moment store types, which select how ReadDatum reads each
  // channel.
  ReadKeys(r, 15, &s->messages);
  const int32_t tracks = r.Count(kTrackFixed);
  for (int32_t t = 0; t < tracks && r.ok; ++t) {
    s->tracks.emplace_back();
    ReadTrack(r, &s->tracks.back(), 0);
  }
  const int32_t events = r.Count(8);
  for (int32_t e = 0; e < events && r.ok; ++e) {
    const int32_t event = r.I32();
    s->events.push_back({event, r.Text()});
  }
  ReadKeys(r, 16, &s->moments);
  return r.ok;
}

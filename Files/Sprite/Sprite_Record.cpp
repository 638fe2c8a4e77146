/*
 * Walks one sprite record in a package image and notes where its parts lie, giving up at the first
 * part that falls outside the image. Sprite_ParseRecord reads the fixed header, works out where it
 * ends and hands that offset to the walker for the record's kind. The walkers step forward part by
 * part, so a count must be checked before the next part can be found. A false result can leave the
 * layout half filled, so use it only after true.
 */
#include "Files/Sprite/Sprite_Record.h"

#include "Files/Base/PackageView.h"
#include "Files/Sequence/Sequence_Load.h"
#include "Files/Sprite/Sprite_Main.h"

namespace {

constexpr uint32_t kPageEntrySize = 22;

// A list of n page-entry offsets at `at`, each 0 or a whole entry.
bool PageEntries(const PackageView& image, uint32_t at, uint32_t n) {
  // The product is 64-bit on purpose: a count of 0x40000000 would wrap to 0 bytes in 32 bits and
  // pass the check.
  if (!image.Range(at, 4ull * n)) return false;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t entry = image.U32(at + 4 * i);
    if (entry == 0) continue;
    // Read in place as 16-bit fields.
    if (!image.Range(entry, kPageEntrySize) || (reinterpret_cast<uintptr_t>(image.base) + entry) % 2 != 0) return false;
  }
  return true;
}

// A count word then that many page-entry offsets; at moves past them.
bool CountedEntries(const PackageView& image, uint32_t* at, SpriteRecordLayout* out) {
  if (!image.Range(*at, 4)) return false;
  const int32_t n = image.I32(*at);
  if (n < 0) return false;
  out->entryCount = static_cast<uint32_t>(n);
  out->entries = *at + 4;
  if (!PageEntries(image, out->entries, out->entryCount)) return false;
  *at = out->entries + 4 * out->entryCount;
  return true;
}

bool Bitmap(const PackageView& image, uint32_t record, uint32_t at, SpriteRecordLayout* out) {
  // An unversioned record with frame word 3 has its three offsets straight at record + 60 and its
  // mask count at record + 72. A versioned one, or a frame word of 0, has a count word first:
  // version 1 counts at record + 76 and lists from record + 80.
  if (out->versioned || out->frameCount == 0) {
    if (!image.Range(at, 4)) return false;
    out->frameCount = image.I32(at);
    at += 4;
  }
  if (out->frameCount < 0) return false;
  out->entryCount = static_cast<uint32_t>(out->frameCount);
  out->entries = at;
  if (!PageEntries(image, at, out->entryCount)) return false;
  at += 4 * out->entryCount;
  if (!image.Range(at, 4)) return false;
  out->maskCount = image.I32(at);
  if (out->maskCount < 0) return false;
  // Without masks the box is not looked at, so a reversed one is accepted here.
  if (out->maskCount == 0) return true;
  const int64_t left = image.I32(record + 12), right = image.I32(record + 16);
  const int64_t bottom = image.I32(record + 20), top = image.I32(record + 24);
  const int64_t rows = bottom - top + 1, columns = right - left + 1;
  if (rows <= 0 || columns <= 0) return false;
  // Mask rows are padded to whole bytes: left 0 and right 9 give 10 columns in 2 bytes, so 5 rows
  // take 10 bytes.
  const uint64_t size = static_cast<uint64_t>(rows) * static_cast<uint64_t>((columns + 7) / 8);
  // Bounded by the image before the size is narrowed to 32 bits and multiplied by the mask count.
  if (size > image.size) return false;
  out->maskSize = static_cast<uint32_t>(size);
  out->masks = at + 4;
  return image.Range(out->masks, size * static_cast<uint64_t>(out->maskCount));
}

bool Skeleton(const PackageView& image, uint32_t at, SpriteRecordLayout* out) {
  if (!CountedEntries(image, &at, out)) return false;
  if (!image.Range(at, 4)) return false;
  out->skeletonVersion = image.U32(at);
  // A block of a later version is kept unread: the loader refuses it.
  if (out->skeletonVersion > 3) return true;
  const uint32_t further = out->skeletonVersion <= 1 ? 3 : 1;
  if (!image.Range(at, 16 + 4ull * further)) return false;
  out->skeletonLengths[0] = image.I32(at + 8);
  out->skeletonLengths[1] = image.I32(at + 12);
  for (uint32_t k = 0; k < further; ++k) out->skeletonWords[k] = image.U32(at + 16 + 4 * k);
  if (out->skeletonLengths[0] < 0 || out->skeletonLengths[1] < 0) return false;
  out->skeletonData = at + 16 + 4 * further;
  // The n-page layout ends in a 12-byte record per page.
  const uint64_t pages = out->skeletonVersion <= 1 ? 0 : 12ull * out->skeletonWords[0];
  // Version 2 with lengths 100 and 50 and a first word of 2 needs 100 + 50 + 24 = 174 bytes;
  // version 1 with the same lengths needs 150.
  return image.Range(out->skeletonData, static_cast<uint64_t>(out->skeletonLengths[0]) +
                                            static_cast<uint64_t>(out->skeletonLengths[1]) + pages);
}

bool Vector(const PackageView& image, uint32_t at, SpriteRecordLayout* out, int32_t entriesFrom) {
  if (!image.Range(at, 4)) return false;
  out->vectorFormat = image.U32(at);
  at += 4;
  // Compared as signed, so a format word of 0xFFFFFFFF counts as -1 and has no entry list. Without
  // a list the shape data starts right after the format word.
  if (static_cast<int32_t>(out->vectorFormat) >= entriesFrom && !CountedEntries(image, &at, out)) return false;
  out->vectorData = at;
  return true;
}

}  // namespace

bool Sprite_ParseRecord(const PackageView& image, uint32_t record, SpriteRecordLayout* out) {
  *out = SpriteRecordLayout{};
  if (!image.Range(record, 60) || !image.Text(image.U32(record))) return false;
  // Either the frame count itself or, when -1, the mark of a versioned header.
  const int32_t word = image.I32(record + 56);
  uint32_t at = record + 60;
  if (word == -1) {
    if (!image.Range(record, 76)) return false;
    out->versioned = true;
    out->version = image.I32(record + 60);
    out->kind = image.I32(record + 64);
    out->frameSpeed = ReadLEF32(image.base + record + 68);
    out->frameSpeedType = image.I32(record + 72);
    at = record + 76;
    // The header grows by a word at version 2 and again at 3, so the kind's own data starts at
    // record + 76, + 80 or + 84.
    if (out->version >= 2) {
      if (!image.Range(record, 80)) return false;
      out->sequence = image.U32(record + 76);
      at = record + 80;
    }
    if (out->version >= 3) {
      if (!image.Range(record, 84)) return false;
      out->nineSlice = image.U32(record + 80);
      at = record + 84;
    }
  } else {
    out->frameCount = word;
  }
  // The whole sequence record follows its skipped first word.
  if (out->sequence != 0 &&
      (!image.Range(out->sequence, 4) || !Sequence_CheckRecord(image, out->sequence + 4, image.size)))
    return false;
  if (out->nineSlice != 0 && !image.Range(out->nineSlice, 40)) return false;
  switch (out->kind) {
    case kSpriteBitmap: return Bitmap(image, record, at, out);
    case kSpriteVector: return Vector(image, at, out, 8);
    case kSpriteVector2: return Vector(image, at, out, 1);
    case kSpriteSkeleton: return Skeleton(image, at, out);
    default: return true;
  }
}

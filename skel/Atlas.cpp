/*
 * Turns atlas text into linked lists of pages and regions, and frees them again. Parse pulls
 * trimmed lines from a Reader and drives a Builder, which keeps at most one unfinished page header
 * and one unfinished region. A finished block is checked, linked into the atlas and from then on
 * owned by it; an unfinished one is freed by the Builder. The first failure is kept with its line
 * number, passed up as false through every step, and ends as a null atlas plus a message for the
 * calling thread.
 */
#include "skel/Atlas.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "Platform/MemoryManager.h"

namespace {

// Written only when a parse fails, so a later success leaves the old message in place. Callers get
// a pointer to this buffer, and the next failure on the same thread overwrites it.
thread_local char g_lastError[256];

// The source need not be terminated; the copy is, and its owner releases it with
// MemoryManager::Free.
char* CopyText(const char* begin, size_t length) {
  char* s = static_cast<char*>(QV_ALLOC(length + 1));
  memcpy(s, begin, length);
  s[length] = 0;
  return s;
}

// A view into the atlas text with no terminator, hence the `%.*s` in messages and CopyText for
// names that must outlive the text.
struct Slice {
  const char* begin;
  const char* end;
  size_t size() const { return size_t(end - begin); }
  // Lengths are compared first, so memcmp stays within the slice.
  bool Is(const char* word) const { return size() == strlen(word) && memcmp(begin, word, size()) == 0; }
};

// Counting '\r' as space lets lines ending in "\r\n" parse like those ending in "\n".
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r'; }

Slice Trim(Slice s) {
  while (s.begin < s.end && IsSpace(*s.begin)) s.begin++;
  while (s.end > s.begin && IsSpace(s.end[-1])) s.end--;
  return s;
}

struct Reader {
  const char* pos;
  const char* end;
  int line = 0;
  char fault[160] = {};
  int faultLine = 0;

  bool NextLine(Slice& out) {
    if (pos >= end) return false;
    const char* nl = static_cast<const char*>(memchr(pos, '\n', size_t(end - pos)));
    const char* lineEnd = nl ? nl : end;
    out = Trim({pos, lineEnd});
    pos = nl ? nl + 1 : end;
    line++;
    return true;
  }

  // Keeps the first failure only; faultLine 0 can mean none because lines count from 1. The
  // constant false lets callers fail and return in one statement.
  bool Fail(int at, const char* format, ...) {
    if (faultLine == 0) {
      va_list args;
      va_start(args, format);
      vsnprintf(fault, sizeof fault, format, args);
      va_end(args);
      faultLine = at;
    }
    return false;
  }
};

// Splits "a, b, c" into up to four trimmed values; false for more.
int SplitValues(Slice value, Slice* out) {
  // The count is one more than the commas: "1, 2" gives 2, "1,2," gives 3 with an empty last
  // value, and an empty value gives 1. A fifth value returns 5, which matches no count a caller
  // asks for, and `out` is never written past its four slots.
  int n = 0;
  const char* p = value.begin;
  for (;;) {
    const char* comma = p;
    while (comma < value.end && *comma != ',') comma++;
    if (n == 4) return 5;
    out[n++] = Trim({p, comma});
    if (comma == value.end) break;
    p = comma + 1;
  }
  return n;
}

// Takes an optional '-' and then digits only; empty text, a lone '-' and a leading '+' are
// refused.
bool ParseInt(Slice s, int& out) {
  const char* p = s.begin;
  bool negative = p < s.end && *p == '-';
  if (negative) p++;
  if (p == s.end) return false;
  long long v = 0;
  for (; p < s.end; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
    // Checked after each digit, so the long long cannot overflow however long the number is. The
    // limit holds for both signs, which leaves -2147483647 as the lowest value accepted.
    if (v > 0x7FFFFFFF) return false;
  }
  out = int(negative ? -v : v);
  return true;
}

bool ParseBool(Slice s, bool& out) {
  if (s.Is("true")) return out = true, true;
  if (s.Is("false")) return out = false, true;
  return false;
}

// Reads exactly `count` integers into `out`.
bool ReadInts(Reader& r, Slice key, Slice value, int count, int* out) {
  Slice parts[4];
  int n = SplitValues(value, parts);
  if (n != count) return r.Fail(r.line, "%.*s needs %d numbers", int(key.size()), key.begin, count);
  // A bad number midway leaves `out` partly filled, so callers read it only after success.
  for (int i = 0; i < n; i++)
    if (!ParseInt(parts[i], out[i])) return r.Fail(r.line, "bad number in %.*s", int(key.size()), key.begin);
  return true;
}

// The index found here is cast straight to spPageFormat, and likewise kFilters to spPageFilter, so
// both tables must keep the order of their enums.
const char* const kFormats[] = {"Alpha", "Intensity", "LuminanceAlpha", "RGB565", "RGBA4444", "RGB888", "RGBA8888"};
const char* const kFilters[] = {"Nearest",          "Linear",          "MipMap",           "MipMapNearestNearest",
                                "MipMapLinearNearest", "MipMapNearestLinear", "MipMapLinearLinear"};

template <size_t N>
int FindName(const char* const (&names)[N], Slice s) {
  for (size_t i = 0; i < N; i++)
    if (s.Is(names[i])) return int(i);
  return -1;
}

// These keys are errors in a page header. "size" is not listed because a header has one of its
// own.
bool IsRegionKey(Slice key) {
  for (const char* k : {"bounds", "offsets", "rotate", "index", "split", "pad", "xy", "orig", "offset"})
    if (key.Is(k)) return true;
  return false;
}

// The region being read and which of its keys were seen, since a zero in the region itself could
// also be a value from the text.
struct PendingRegion {
  spAtlasRegion* region = nullptr;
  int nameLine = 0;
  bool hasBounds = false, hasXY = false, hasSize = false, hasOriginal = false;
};

// Ownership moves by pointer: `header` and `pending.region` belong to the Builder until they are
// linked and cleared, then to the atlas. Clearing them is what keeps the destructor from freeing a
// linked node.
struct Builder {
  Reader& r;
  spAtlas* atlas;
  const char* dir;
  spAtlasPage* page = nullptr;  // the page whose regions are being read
  spAtlasPage* header = nullptr;  // a page whose header is being read, not linked yet
  int headerLine = 0;
  bool headerHasSize = false;
  // Each tail points at the null link where the next node goes, so appending needs no walk and the
  // lists keep the order of the text.
  spAtlasPage** pageTail;
  spAtlasRegion** regionTail;
  PendingRegion pending;

  Builder(Reader& reader, spAtlas* a, const char* d) : r(reader), atlas(a), dir(d) {
    pageTail = &atlas->pages;
    regionTail = &atlas->regions;
  }

  ~Builder() {
    spAtlasPage_free(header);
    spAtlasRegion_free(pending.region);
  }

  // Without an open header this succeeds and does nothing, so callers need not check. Failures
  // name the line of the page name, not the line that closed the block.
  bool CloseHeader() {
    if (!header) return true;
    if (!headerHasSize) return r.Fail(headerLine, "page %s has no size", header->name);
    if (header->width <= 0 || header->height <= 0)
      return r.Fail(headerLine, "page %s has size %d,%d", header->name, header->width, header->height);
    page = header;
    header = nullptr;
    *pageTail = page;
    pageTail = &page->next;
    size_t dirLength = strlen(dir), nameLength = strlen(page->name);
    // No separator is put between the two: "img/" and "a.png" give "img/a.png". The path exists
    // only for the duration of the createTexture call.
    char* path = static_cast<char*>(QV_ALLOC(dirLength + nameLength + 1));
    memcpy(path, dir, dirLength);
    memcpy(path + dirLength, page->name, nameLength + 1);
    _spAtlasPage_createTexture(page, path);
    MemoryManager::Free(path);
    return true;
  }

  // Needs `page` set and its size positive, which CloseHeader has ensured before any region
  // starts. A region that fails here stays in `pending` for the destructor to free.
  bool CloseRegion() {
    spAtlasRegion* region = pending.region;
    if (!region) return true;
    if (!pending.hasBounds && !(pending.hasXY && pending.hasSize))
      return r.Fail(pending.nameLine, "region %s has no bounds", region->name);
    // Without "orig" or "offsets" the region counts as untrimmed, its original size being its own
    // size.
    if (!pending.hasOriginal) {
      region->originalWidth = region->width;
      region->originalHeight = region->height;
    }
    // A region turned a quarter occupies its height across the page.
    bool quarter = region->degrees == 90 || region->degrees == 270;
    int across = quarter ? region->height : region->width;
    int down = quarter ? region->width : region->height;
    // On a 256x128 page, a region at 64,32 of size 32x16 turned 90 takes 16 across and 32 down: u
    // = 0.25, v = 0.25, u2 = 80/256 = 0.3125, v2 = 64/128 = 0.5.
    float pw = float(page->width), ph = float(page->height);
    region->u = float(region->x) / pw;
    region->v = float(region->y) / ph;
    // Bounds near the int range would overflow an int sum.
    region->u2 = float(int64_t(region->x) + across) / pw;
    region->v2 = float(int64_t(region->y) + down) / ph;
    region->page = page;
    *regionTail = region;
    regionTail = &region->next;
    pending = {};
    return true;
  }

  bool StartPage(Slice name) {
    header = spAtlasPage_create(atlas, "");
    // The name is a slice without a terminator, so the string made by spAtlasPage_create is
    // replaced by a copy of known length.
    MemoryManager::Free(header->name);
    header->name = CopyText(name.begin, name.size());
    // Zeroed memory would mean Alpha. The other keys may be left out on their zero values: Nearest
    // filters, ClampToEdge wraps and pma false.
    header->format = spPageFormat::RGBA8888;
    headerLine = r.line;
    headerHasSize = false;
    return true;
  }

  bool StartRegion(Slice name) {
    // The first region name under a page ends its header; later ones end the region before them.
    if (!CloseHeader() || !CloseRegion()) return false;
    pending.region = spAtlasRegion_create();
    pending.region->name = CopyText(name.begin, name.size());
    // Stands for no "index" key, as 0 is a valid index.
    pending.region->index = -1;
    pending.nameLine = r.line;
    return true;
  }

  // Keys known to neither block are skipped without an error, here and in RegionKey.
  bool PageKey(Slice key, Slice value) {
    int v[4];
    Slice parts[4];
    if (key.Is("size")) {
      if (!ReadInts(r, key, value, 2, v)) return false;
      header->width = v[0];
      header->height = v[1];
      headerHasSize = true;
    } else if (key.Is("format")) {
      int f = FindName(kFormats, value);
      if (f < 0) return r.Fail(r.line, "unknown format %.*s", int(value.size()), value.begin);
      header->format = spPageFormat(f);
    } else if (key.Is("filter")) {
      int min = -1, mag = -1;
      if (SplitValues(value, parts) == 2) {
        min = FindName(kFilters, parts[0]);
        mag = FindName(kFilters, parts[1]);
      }
      if (min < 0 || mag < 0) return r.Fail(r.line, "bad filter %.*s", int(value.size()), value.begin);
      header->minFilter = spPageFilter(min);
      header->magFilter = spPageFilter(mag);
    } else if (key.Is("repeat")) {
      bool x = value.Is("x") || value.Is("xy"), y = value.Is("y") || value.Is("xy");
      if (!x && !y && !value.Is("none")) return r.Fail(r.line, "bad repeat %.*s", int(value.size()), value.begin);
      header->uWrap = x ? spPageWrap::Repeat : spPageWrap::ClampToEdge;
      header->vWrap = y ? spPageWrap::Repeat : spPageWrap::ClampToEdge;
    } else if (key.Is("pma")) {
      if (!ParseBool(value, header->pma)) return r.Fail(r.line, "bad pma %.*s", int(value.size()), value.begin);
    } else if (IsRegionKey(key)) {
      return r.Fail(r.line, "region before any page");
    }
    return true;
  }

  // "bounds" equals "xy" plus "size", and "offsets" equals "offset" plus "orig"; either spelling
  // fills the same fields. When a key repeats, the last one wins.
  bool RegionKey(Slice key, Slice value) {
    spAtlasRegion* region = pending.region;
    int v[4];
    if (key.Is("bounds")) {
      if (!ReadInts(r, key, value, 4, v)) return false;
      region->x = v[0], region->y = v[1], region->width = v[2], region->height = v[3];
      pending.hasBounds = true;
    } else if (key.Is("offsets")) {
      if (!ReadInts(r, key, value, 4, v)) return false;
      region->offsetX = v[0], region->offsetY = v[1], region->originalWidth = v[2], region->originalHeight = v[3];
      pending.hasOriginal = true;
    } else if (key.Is("xy")) {
      if (!ReadInts(r, key, value, 2, v)) return false;
      region->x = v[0], region->y = v[1];
      pending.hasXY = true;
    } else if (key.Is("size")) {
      if (!ReadInts(r, key, value, 2, v)) return false;
      region->width = v[0], region->height = v[1];
      pending.hasSize = true;
    } else if (key.Is("orig")) {
      if (!ReadInts(r, key, value, 2, v)) return false;
      region->originalWidth = v[0], region->originalHeight = v[1];
      pending.hasOriginal = true;
    } else if (key.Is("offset")) {
      if (!ReadInts(r, key, value, 2, v)) return false;
      region->offsetX = v[0], region->offsetY = v[1];
    } else if (key.Is("rotate")) {
      bool turned;
      // "true" means 90 and "false" 0; otherwise the value must be one of the four quarter turns
      // in degrees.
      if (ParseBool(value, turned)) {
        region->degrees = turned ? 90 : 0;
      } else if (!ParseInt(value, v[0]) || (v[0] != 0 && v[0] != 90 && v[0] != 180 && v[0] != 270)) {
        return r.Fail(r.line, "bad rotate %.*s", int(value.size()), value.begin);
      } else {
        region->degrees = v[0];
      }
    } else if (key.Is("index")) {
      if (!ReadInts(r, key, value, 1, v)) return false;
      region->index = v[0];
    } else if (key.Is("split") || key.Is("pad")) {
      if (!ReadInts(r, key, value, 4, v)) return false;
      int*& target = key.Is("split") ? region->splits : region->pads;
      // A repeated key reuses the array it already has.
      if (!target) target = static_cast<int*>(QV_ALLOC(4 * sizeof(int)));
      memcpy(target, v, sizeof v);
    }
    return true;
  }
};

// An empty line ends the page block, and the next line without a colon names a page; later ones
// name regions. Any line with a colon is a key, split at the first one, so names cannot contain a
// colon.
bool Parse(Reader& r, Builder& b) {
  bool expectPage = true;
  Slice line;
  while (r.NextLine(line)) {
    if (line.size() == 0) {
      if (!b.CloseHeader() || !b.CloseRegion()) return false;
      b.page = nullptr;
      expectPage = true;
      continue;
    }
    const char* colon = static_cast<const char*>(memchr(line.begin, ':', line.size()));
    if (!colon) {
      if (expectPage) {
        if (!b.CloseRegion()) return false;
        b.StartPage(line);
        expectPage = false;
      } else if (!b.StartRegion(line)) {
        return false;
      }
      continue;
    }
    Slice key = Trim({line.begin, colon}), value = Trim({colon + 1, line.end});
    bool ok = b.pending.region ? b.RegionKey(key, value)
              : b.header       ? b.PageKey(key, value)
                               : r.Fail(r.line, "%s", b.atlas->pages ? "value outside a block" : "region before any page");
    if (!ok) return false;
  }
  // Text may end without an empty line, so the last block is closed here.
  return b.CloseHeader() && b.CloseRegion();
}

}  // namespace

spAtlas* spAtlas_create(const char* text, int length, const char* dir, void* rendererObject) {
  spAtlas* atlas = static_cast<spAtlas*>(QV_CALLOC(sizeof(spAtlas)));
  atlas->rendererObject = rendererObject;
  // A length of zero or less reads as empty text, which yields an atlas without pages, not a
  // failure.
  Reader reader{text, text + (length > 0 ? length : 0)};
  bool ok;
  {
    // The inner scope ends the Builder, and with it any unlinked header or region, before a failed
    // atlas is disposed.
    Builder builder(reader, atlas, dir ? dir : "");
    ok = Parse(reader, builder);
  }
  if (!ok) {
    snprintf(g_lastError, sizeof g_lastError, "Invalid atlas: %s at line %d", reader.fault, reader.faultLine);
    // Pages linked before the failure already went through createTexture, so the full dispose is
    // needed to hand them back.
    spAtlas_dispose(atlas);
    return nullptr;
  }
  return atlas;
}

void spAtlas_dispose(spAtlas* atlas) {
  if (!atlas) return;
  for (spAtlasPage* page = atlas->pages; page;) {
    spAtlasPage* next = page->next;
    _spAtlasPage_disposeTexture(page);
    spAtlasPage_free(page);
    page = next;
  }
  for (spAtlasRegion* region = atlas->regions; region;) {
    spAtlasRegion* next = region->next;
    spAtlasRegion_free(region);
    region = next;
  }
  MemoryManager::Free(atlas);
}

// Walks the list with an exact, case-sensitive compare; of duplicate names the earliest in the
// text wins.
spAtlasRegion* spAtlas_lookupRegion(const spAtlas* atlas, const char* name) {
  if (!atlas || !name) return nullptr;
  for (spAtlasRegion* region = atlas->regions; region; region = region->next)
    if (strcmp(region->name, name) == 0) return region;
  return nullptr;
}

const char* spAtlas_lastError() { return g_lastError; }

spAtlasPage* spAtlasPage_create(const spAtlas* atlas, const char* name) {
  spAtlasPage* page = static_cast<spAtlasPage*>(QV_CALLOC(sizeof(spAtlasPage)));
  page->atlas = atlas;
  page->name = CopyText(name, strlen(name));
  return page;
}

void spAtlasPage_free(spAtlasPage* page) {
  if (!page) return;
  MemoryManager::Free(page->name);
  MemoryManager::Free(page);
}

spAtlasRegion* spAtlasRegion_create() { return static_cast<spAtlasRegion*>(QV_CALLOC(sizeof(spAtlasRegion))); }

// Also frees a half-read region, whose arrays may not have been allocated yet.
void spAtlasRegion_free(spAtlasRegion* region) {
  if (!region) return;
  MemoryManager::Free(region->name);
  MemoryManager::Free(region->splits);
  MemoryManager::Free(region->pads);
  MemoryManager::Free(region);
}

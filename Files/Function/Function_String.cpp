/*
 * Implements string builtins over UTF-8 text, where positions count characters from 1 and the work
 * itself is done on byte pointers. A handler reads its arguments with the QVG readers, turns
 * character positions into pointers with StringSkipChars, and stores a new value in result. Edited
 * text is built in a local StringBuilder through StringAppendBytes, so the source text is not
 * written to. The searches share two walkers, one forward and one backward, which carry the
 * character number along with the pointer so that a hit needs no recount.
 */
#include "Files/Function/Function_String.h"

#include <algorithm>
#include <cstring>
#include <cwctype>

#include "Files/Base/Utf8.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"

// The walk ends at the terminator, so the returned pointer can be read whatever the count. For
// "ab" and a count of 5 it returns the terminator and sets *skipped to 2; a count of 0 or less
// returns p itself with 0 skipped.
const char* StringSkipChars(const char* p, int32_t count, int32_t* skipped) {
  int32_t n = 0;
  while (n < count && *p != 0) {
    p = Utf8Advance(p);
    ++n;
  }
  if (skipped != nullptr) *skipped = n;
  return p;
}

void StringAppendBytes(StringBuilder& builder, const char* text, size_t n) {
  // The limit keeps n + 1 within 32 bits; without it the cast below would wrap and too little room
  // would be reserved.
  if (n >= UINT32_MAX) return;
  // One byte more than n is reserved for the terminator, which length does not count, so the next
  // append overwrites it.
  char* at = builder.Reserve(static_cast<uint32_t>(n + 1));
  if (at == nullptr) return;
  memcpy(at, text, n);
  builder.length += static_cast<uint32_t>(n);
  builder.data[builder.length] = 0;
}

// Goes through a builder because SetRValueString is given terminated text, while these n bytes may
// lie in the middle of a longer one.
void StringSetResult(RValue* result, const char* text, size_t n) {
  StringBuilder builder;
  StringAppendBytes(builder, text, n);
  SetRValueString(result, builder.Text());
}

namespace {

inline void SetText(RValue* result, const char* text) { SetRValueString(result, text); }

// A 1-based position argument read as 1 when at or below 0.
inline int32_t Position(RValue* args, int index) {
  const int32_t pos = QVGI32(args, index);
  return pos < 1 ? 1 : pos;
}

// Forward byte search from p (standing on character number counter),
// moving one character at a time; 0 when nothing fits any more.
int32_t SearchForward(const char* text, size_t m, const char* p, int32_t counter, const char* needle, size_t n) {
  // Must come before last is worked out, since m - n is unsigned and would wrap.
  if (m < n) return 0;
  // The last byte offset at which the needle still fits. For "é" in "aéb", m is 4 and n is 2, so
  // last is offset 2; the match at offset 1 is reported as character 2.
  const char* last = text + (m - n);
  // An empty needle matches where the walk stands, so searching from the start gives 1, even in an
  // empty text.
  if (n == 0) return p <= last ? counter : 0;
  while (p <= last) {
    if (*p == *needle && memcmp(p, needle, n) == 0) return counter;
    if (*p == 0) break;
    p = Utf8Advance(p);
    ++counter;
  }
  return 0;
}

// Backward byte search from p (character number counter), stepping back one
// character at a time.
int32_t SearchBackward(const char* text, size_t m, const char* p, int32_t counter, const char* needle, size_t n) {
  if (m < n || m == 0) return 0;
  for (;;) {
    // The length test comes first so that memcmp stays inside the text. For "ab" in "abab" the
    // walk starts at character 4, where only one byte is left, then steps back and matches at
    // character 3.
    if (static_cast<size_t>(p - text) + n <= m && memcmp(p, needle, n) == 0) return counter;
    // Tested after the comparison, so the first character gets its turn before the search gives
    // up.
    if (p == text) return 0;
    p = Utf8Back(text, p);
    --counter;
  }
}

// The _ext searches: from the character at position start (0 read as 1,
// the walk stopping at the end); 0 for a start below lowest.
void SearchFromStart(RValue* result, RValue* args, int32_t lowest,
                     int32_t (*search)(const char*, size_t, const char*, int32_t, const char*, size_t)) {
  const char* needle = QVGS(args, 0);
  const char* text = QVGS(args, 1);
  const int32_t start = QVGI32(args, 2);
  // Set up front so that the early return below answers 0.
  SetRValueReal(result, 0.0);
  if (start < lowest) return;
  int32_t skipped = 0;
  // A start beyond the end leaves from at the terminator. The number of characters really skipped,
  // not start - 1, then keeps the counter in step with the pointer.
  const char* from = StringSkipChars(text, start - 1, &skipped);
  SetRValueReal(result, search(text, strlen(text), from, 1 + skipped, needle, strlen(needle)));
}

// The text with each character of the given case mapped by map.
void MapCase(RValue* result, const char* text, int (*isCase)(wint_t), wint_t (*map)(wint_t)) {
  StringBuilder builder;
  // The pointer serves just to tell whether memory was had; the writing is done by
  // StringAppendBytes, which reserves again as needed.
  char* out = builder.Reserve(static_cast<uint32_t>(strlen(text) * 4 / 3 + 8));
  while (out != nullptr && *text != 0) {
    // Utf8GetChar moves text past the character it reads, and this is what advances the loop.
    uint32_t c = Utf8GetChar(&text);
    // The mapping takes 16-bit characters: others stay as they are.
    if (c <= 0xFFFF && isCase(static_cast<wint_t>(c)) != 0) c = static_cast<uint32_t>(map(static_cast<wint_t>(c)));
    // Each character is encoded again from its code because the mapped one may take a different
    // number of bytes.
    char one[4];
    char* cursor = one;
    Utf8PutChar(&cursor, c);
    StringAppendBytes(builder, one, static_cast<size_t>(cursor - one));
  }
  SetText(result, builder.Text());
}

// Characters whose first byte passes keep; bytes from 0x80 up never do, so
// the answer does not hang on the locale.
void KeepCharacters(RValue* result, const char* text, bool letters, bool digits) {
  StringBuilder builder;
  // The output is never longer than the input, so this one reservation covers it and its
  // terminator.
  builder.Reserve(static_cast<uint32_t>(strlen(text) + 1));
  while (*text != 0) {
    const char* next = Utf8Advance(text);
    // Read as unsigned so that bytes from 0x80 up compare as large values and fall outside the
    // ranges below.
    const auto b = static_cast<unsigned char>(*text);
    const bool letter = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z');
    const bool digit = b >= '0' && b <= '9';
    if ((letters && letter) || (digits && digit)) StringAppendBytes(builder, text, static_cast<size_t>(next - text));
    text = next;
  }
  SetText(result, builder.Text());
}

// Copies unmatched input in runs: copied marks the end of what has been written out, while p looks
// ahead. The inserted text is not searched again. Replacing all "aa" in "aaa" with "b" gives "ba":
// the match moves p to 2, one byte is too short for another, and the tail is copied.
void ReplaceText(RValue* result, const char* text, const char* find, const char* with, bool all) {
  const size_t n = strlen(find);
  // An empty find would match everywhere without moving p, so the loop would not end.
  if (n == 0) {
    SetText(result, text);
    return;
  }
  const size_t withLength = strlen(with);
  StringBuilder builder;
  builder.Reserve(256);
  const char* end = text + strlen(text);
  const char* copied = text;
  const char* p = text;
  while (static_cast<size_t>(end - p) >= n) {
    if (*p == *find && memcmp(p, find, n) == 0) {
      StringAppendBytes(builder, copied, static_cast<size_t>(p - copied));
      StringAppendBytes(builder, with, withLength);
      p += n;
      copied = p;
      if (!all) break;
      continue;
    }
    p = Utf8Advance(p);
  }
  StringAppendBytes(builder, copied, static_cast<size_t>(end - copied));
  SetText(result, builder.Text());
}

}  // namespace

void F_Chr(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const uint32_t code = QVGU32(args, 0);
  // Room for a four-byte encoding and a terminator, which the zero fill provides. Code 0 writes
  // nothing and gives the empty text.
  char text[5] = {};
  char* cursor = text;
  if (code != 0) Utf8PutChar(&cursor, code);
  SetText(result, text);
}

void F_AnsiChar(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Just the low byte counts: 321 & 0xFF is 65, giving "A", and 256 gives the empty text. The byte
  // is stored raw, not encoded as UTF-8.
  const char text[2] = {static_cast<char>(QVGU32(args, 0) & 0xFF), 0};
  SetText(result, text);
}

void F_Ord(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  SetRValueReal(result, Utf8GetChar(&text));
}

void F_StringLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, Utf8Length(QVGS(args, 0)));
}

// Bytes rather than characters: "é" has a byte length of 2 and a string length of 1.
void F_StringByteLength(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetRValueReal(result, static_cast<double>(strlen(QVGS(args, 0))));
}

void F_StringCharAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  const char* at = StringSkipChars(text, Position(args, 1) - 1);
  StringSetResult(result, at, static_cast<size_t>(Utf8Advance(at) - at));
}

void F_StringOrdAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  const int32_t want = Position(args, 1) - 1;
  int32_t skipped = 0;
  const char* at = StringSkipChars(text, want, &skipped);
  // Falling short of the wanted skip means the position is out of range. For "abc", position 5
  // wants 4 but skips 3 and gives -1, while position 4 skips all 3 and reads the terminator.
  SetRValueReal(result, skipped < want ? -1.0 : static_cast<double>(Utf8GetChar(&at)));
}

void F_StringByteAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  const int32_t length = static_cast<int32_t>(strlen(text));
  int32_t pos = QVGI32(args, 1);
  // The upper clamp comes first, so an empty text still ends with pos at 1.
  if (pos > length) pos = length;
  if (pos < 1) pos = 1;
  // The empty text has no byte to read: its terminator answers 0.
  SetRValueReal(result, static_cast<unsigned char>(text[length == 0 ? 0 : pos - 1]));
}

void F_StringCopy(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  const int32_t pos = Position(args, 1);
  const int32_t count = QVGI32(args, 2);
  if (count <= 0) {
    SetText(result, "");
    return;
  }
  const char* from = StringSkipChars(text, pos - 1);
  // Counting on from the first pointer makes the range end at the terminator when count is too
  // large. For "héllo" with position 2 and count 3 the range is "éll", 4 bytes.
  const char* to = StringSkipChars(from, count);
  StringSetResult(result, from, static_cast<size_t>(to - from));
}

void F_StringPos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* needle = QVGS(args, 0);
  const char* text = QVGS(args, 1);
  SetRValueReal(result, SearchForward(text, strlen(text), text, 1, needle, strlen(needle)));
}

void F_StringPosExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SearchFromStart(result, args, 0, SearchForward);
}

void F_StringLastPos(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* needle = QVGS(args, 0);
  const char* text = QVGS(args, 1);
  const size_t m = strlen(text);
  // The walk starts on the last character, whose number equals the character count, so pointer and
  // counter agree from the first step.
  SetRValueReal(result, SearchBackward(text, m, Utf8Back(text, text + m), Utf8Length(text), needle, strlen(needle)));
}

void F_StringLastPosExt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // With a lowest start of 1, a start of 0 answers 0 here, while F_StringPosExt reads it as 1.
  SearchFromStart(result, args, 1, SearchBackward);
}

void F_StringCount(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* needle = QVGS(args, 0);
  const char* text = QVGS(args, 1);
  const size_t n = strlen(needle);
  const char* end = text + strlen(text);
  int32_t count = 0;
  // Moves one character after a match as well, so overlapping matches count: "aa" is found 3 times
  // in "aaaa". An empty needle counts once per character.
  for (const char* p = text; *p != 0 && static_cast<size_t>(end - p) >= n; p = Utf8Advance(p))
    if (memcmp(p, needle, n) == 0) ++count;
  SetRValueReal(result, count);
}

void F_StringStartsWith(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  const char* prefix = QVGS(args, 1);
  // strncmp stops at the terminator of a text shorter than the prefix. An empty prefix gives true.
  SetRValueBool(result, strncmp(text, prefix, strlen(prefix)) == 0);
}

void F_StringEndsWith(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  const char* suffix = QVGS(args, 1);
  const size_t m = strlen(text);
  const size_t n = strlen(suffix);
  SetRValueBool(result, n <= m && memcmp(text + m - n, suffix, n) == 0);
}

void F_StringSetByteAt(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  const int32_t pos = QVGI32(args, 1);
  const uint32_t byte = QVGU32(args, 2);
  const size_t length = strlen(text);
  // Out-of-range positions are reported and the text is returned unchanged; F_StringByteAt clamps
  // them instead.
  if (pos < 1 || static_cast<size_t>(pos) > length) {
    QVError("string_set_byte_at : index beyond end of string");
    SetText(result, text);
    return;
  }
  StringBuilder builder;
  StringAppendBytes(builder, text, length);
  if (builder.data == nullptr) return;
  builder.data[pos - 1] = static_cast<char>(byte & 0xFF);
  SetText(result, builder.Text());  // ends at its first 0 byte
}

void F_StringDelete(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  const int32_t pos = QVGI32(args, 1);
  const int32_t count = QVGI32(args, 2);
  // Makes the position 0-based: 1 and 0 both become 0, and negative values stay as offsets from
  // the end, so -1 is the last character. The 64-bit type leaves room for the sums and the
  // negation below.
  const int64_t i = pos > 0 ? int64_t{pos} - 1 : pos;
  const int64_t len = Utf8Length(text);
  if (i >= len) {
    SetText(result, text);
    return;
  }
  int64_t start = i >= 0 ? i : std::max<int64_t>(len + i, 0);
  int64_t n;
  if (count >= 0) {
    n = std::min<int64_t>(count, len - start);
  } else {
    // A negative count deletes backward and includes the start character. For "abcdef" with
    // position 4 and count -2, start is 3 and n is 2, so start moves to 2 and "cd" goes, leaving
    // "abef".
    n = std::min<int64_t>(-int64_t{count}, start + 1);
    start = start - n + 1;
  }
  const char* from = StringSkipChars(text, static_cast<int32_t>(start));
  const char* to = StringSkipChars(from, static_cast<int32_t>(n));
  StringBuilder builder;
  StringAppendBytes(builder, text, static_cast<size_t>(from - text));
  builder.Append(to);
  SetText(result, builder.Text());
}

void F_StringInsert(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* insertion = QVGS(args, 0);
  const char* text = QVGS(args, 1);
  // A position past the end yields the terminator, so the insertion is appended; one below 1 puts
  // it in front.
  const char* at = StringSkipChars(text, Position(args, 2) - 1);
  StringBuilder builder;
  StringAppendBytes(builder, text, static_cast<size_t>(at - text));
  builder.Append(insertion);
  builder.Append(at);
  SetText(result, builder.Text());
}

void F_StringReplace(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ReplaceText(result, QVGS(args, 0), QVGS(args, 1), QVGS(args, 2), false);
}

void F_StringReplaceAll(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  ReplaceText(result, QVGS(args, 0), QVGS(args, 1), QVGS(args, 2), true);
}

void F_StringRepeat(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // A temporary owned here and freed below. RepeatString gets the count through result, which is
  // why the count is stored there before the call.
  RValue text;
  CreateRValueString(&text, QVGS(args, 0));
  // Saturated, so a count past the integer range meets the text ceiling
  // instead of wrapping to some smaller count.
  SetRValueReal(result, QVGSize(args, 1));
  RepeatString(result, &text);
  FreeRValue(&text);
}

void F_StringLower(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  // Pairs the test for one case with the mapping to the other. Both functions follow the C locale
  // in force.
  MapCase(result, QVGS(args, 0), iswupper, towlower);
}

void F_StringUpper(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  MapCase(result, QVGS(args, 0), iswlower, towupper);
}

void F_StringLetters(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  KeepCharacters(result, QVGS(args, 0), true, false);
}

void F_StringDigits(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  KeepCharacters(result, QVGS(args, 0), false, true);
}

void F_StringLettersDigits(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  KeepCharacters(result, QVGS(args, 0), true, true);
}

void F_StringHashToNewline(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = QVGS(args, 0);
  StringBuilder builder;
  builder.Reserve(static_cast<uint32_t>(strlen(text) + 1));
  bool escaped = false;
  while (*text != 0) {
    const char* next = Utf8Advance(text);
    // The backslash was already appended on the previous turn, so it is overwritten in place. The
    // text a\#b#c becomes a#b, a line break, then c.
    if (*text == '#' && escaped && builder.length > 0) {
      builder.data[builder.length - 1] = '#';  // the backslash becomes the "#"
    } else if (*text == '#') {
      StringAppendBytes(builder, "\r\n", 2);
    } else {
      StringAppendBytes(builder, text, static_cast<size_t>(next - text));
    }
    // Must be set before text moves on, as it tests the character just handled.
    escaped = *text == '\\';
    text = next;
  }
  SetText(result, builder.Text());
}

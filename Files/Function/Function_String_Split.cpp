// Trimming, splitting, joining, concatenation and per-character calls.
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Base/Utf8.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Array.h"
#include "Files/Function/Function_String.h"

// Byte counts of trimmed text, -1 in *count when a set holds a non-string.
void TrimStartBySet(const char* text, ScriptArray* set, int32_t* count);
// The end forms give the number of bytes kept, whereas the start forms give the number of bytes
// removed.
void TrimEndBySet(const char* text, ScriptArray* set, int32_t* count);
void TrimStartWhitespace(const char* text, int32_t* count);
void TrimEndWhitespace(const char* text, int32_t* count);

namespace {

// An empty set passes, and trimming with it then removes nothing. The set must not be null.
bool SetHoldsOnlyStrings(const ScriptArray* set) {
  for (int32_t i = 0; i < set->length; ++i)
    if (GetRValueKind(&set->items[i]) != VALUE_STRING) return false;
  return true;
}

// A set member's text; empty members never match, as they would remove
// nothing and the trimming would not end.
inline const char* MemberText(const ScriptArray* set, int32_t i, size_t* length) {
  // A missing text gets length 0, so callers have to test the length before they use the pointer.
  const char* text = RValueStringText(&set->items[i]);
  *length = text != nullptr ? strlen(text) : 0;
  return text;
}

// Items selected from len by start s and length k: forward from start over
// n items, or backward from it when step is -1.
struct Range {
  int64_t start = 0;
  // At 0 the loops over a range do nothing and start is not read.
  int64_t n = 0;
  int step = 1;
};
// Clips the selection to the len items there are. With len 5, start -2 and length 10 give items 3
// and 4, while start 3 and length -2 give items 3 and 2, in that order.
Range SelectRange(int64_t s, int64_t k, int64_t len) {
  Range r;
  if (len <= 0) return r;
  // A start past the end is pulled back to the last item, so callers that want it refused must
  // test for it first. A negative start counts from the end and stops at 0.
  r.start = s >= 0 ? std::min(s, len - 1) : std::max(len + s, int64_t{0});
  if (k >= 0) {
    // The start item itself counts, so from start 3 of 5 at most 2 items remain.
    r.n = std::min(k, len - r.start);
  } else {
    // Compared before negating: the least 64-bit length has no negation.
    r.n = k <= -(r.start + 1) ? r.start + 1 : -k;
    r.step = -1;
  }
  return r;
}

inline int64_t Whole(double d) { return DoubleToInt64Sat(d); }

// Strings are appended as they stand; other kinds are turned into text by the builder.
void AppendValueText(StringBuilder& builder, const RValue* value) {
  if (GetRValueKind(value) == VALUE_STRING) {
    builder.Append(RValueStringText(value));
  } else {
    builder.FromRValue(value);
  }
}

// Splits text at any of the delimiters (tried in order, empty ones never
// match) into the result array.
void SplitInto(RValue* result, const char* text, const std::vector<const char*>& delimiters, bool removeEmpty,
               double maxSplits) {
  std::vector<size_t> lengths;
  // Stays at SIZE_MAX when there is no usable delimiter. The loop below is then skipped and the
  // whole text becomes one piece.
  size_t shortest = SIZE_MAX;
  for (const char* d : delimiters) {
    lengths.push_back(strlen(d));
    if (lengths.back() != 0) shortest = std::min(shortest, lengths.back());
  }
  // The pieces first, then the array in one size: growing it by one
  // element per piece would copy it each time.
  std::vector<std::pair<const char*, size_t>> pieces;
  // The pieces are pointers into text, so it has to stay in place until the last loop has copied
  // them into the array.
  const char* end = text + strlen(text);
  const char* pieceStart = text;
  const char* p = text;
  double splits = 0;
  // splits is compared as a double, so a limit of 2.5 allows 3 splits. The length test ends the
  // walk once not even the shortest delimiter fits.
  while (splits < maxSplits && shortest != SIZE_MAX && static_cast<size_t>(end - p) >= shortest) {
    size_t matched = 0;
    // The first delimiter in the list that matches wins, not the longest: with "a" before "ab",
    // the text "xaby" splits into "x" and "by".
    for (size_t i = 0; i < delimiters.size() && matched == 0; ++i) {
      const size_t n = lengths[i];
      if (n != 0 && static_cast<size_t>(end - p) >= n && memcmp(p, delimiters[i], n) == 0) matched = n;
    }
    if (matched == 0) {
      p = Utf8Advance(p);
      continue;
    }
    if (p != pieceStart || !removeEmpty) pieces.emplace_back(pieceStart, static_cast<size_t>(p - pieceStart));
    p += matched;
    pieceStart = p;
    // Counted even when the piece was dropped as empty. Splitting ",,a,b" at "," with a limit of 2
    // and empty pieces removed uses both splits on the leading commas and leaves the one piece
    // "a,b".
    splits += 1;
  }
  // The remainder after the last split. A text ending in a delimiter yields an empty last piece
  // here unless those are removed.
  if (end != pieceStart || !removeEmpty) pieces.emplace_back(pieceStart, static_cast<size_t>(end - pieceStart));
  ScriptArray* array = result->pArray;
  // With no pieces, result keeps the array its caller put there, which must exist before this
  // function runs.
  if (pieces.empty() || !ResizeRValueArray(array, static_cast<int32_t>(pieces.size()))) return;
  for (size_t i = 0; i < pieces.size(); ++i) StringSetResult(&array->items[i], pieces[i].first, pieces[i].second);
}

// Bit flags, so both ends are asked for by combining them.
enum TrimEnds { kTrimStart = 1, kTrimEnd = 2 };

void Trim(RValue* result, int32_t argc, RValue* args, int ends) {
  const char* text = QVGS(args, 0);
  ScriptArray* set = nullptr;
  if (argc >= 2) {
    if (GetRValueKind(&args[1]) != VALUE_ARRAY) {
      QVGArray(args, 1);  // reports
      return;
    }
    set = args[1].pArray;
    if (set == nullptr) return;
    // Checked before any trimming, because the set functions report a bad set as a count of -1,
    // which would be used below as an offset into text.
    if (!SetHoldsOnlyStrings(set)) {
      QVError("%s :: argument1 should be an array of strings", Function_CurrentName());
      return;
    }
  }
  int32_t start = 0;
  if ((ends & kTrimStart) != 0) {
    if (set != nullptr) {
      TrimStartBySet(text, set, &start);
    } else {
      TrimStartWhitespace(text, &start);
    }
  }
  // The end is trimmed from what the start trimming left, so the two cannot overlap. For "  ab "
  // start is 2, the rest is "ab " and keep becomes 2.
  const char* rest = text + start;
  int32_t keep = static_cast<int32_t>(strlen(rest));
  if ((ends & kTrimEnd) != 0) {
    if (set != nullptr) {
      TrimEndBySet(rest, set, &keep);
    } else {
      TrimEndWhitespace(rest, &keep);
    }
  }
  StringSetResult(result, rest, static_cast<size_t>(keep));
}

// Texts of the elements of args[arrayIndex] selected by the offset and
// length arguments that follow, joined by delimiter; result stays
// undefined after a report or the bounds line.
void JoinElements(RValue* result, int32_t argc, RValue* args, int arrayIndex, const char* delimiter) {
  // Callers differ in where the array stands, and the optional offset and length are looked for
  // right after it. With ["a","b","c","d"], offset 2, length -3 and delimiter ",", the result is
  // "c,b,a".
  if (GetRValueKind(&args[arrayIndex]) != VALUE_ARRAY) {
    QVGArray(args, arrayIndex);  // reports
    return;
  }
  const ScriptArray* array = args[arrayIndex].pArray;
  // A null array counts as empty, and with length 0 the default offset of 0 already meets the
  // bounds test below.
  const int64_t len = array != nullptr ? array->length : 0;
  const int64_t offset = argc > arrayIndex + 1 ? Whole(QVGR(args, arrayIndex + 1)) : 0;
  const int64_t length = argc > arrayIndex + 2 ? Whole(QVGR(args, arrayIndex + 2)) : len;
  // Has to precede SelectRange, which would turn such an offset into the last element.
  if (offset >= len) {
    ErrorConsole->Output("%s :: index is not within the array bounds.\n", Function_CurrentName());
    return;
  }
  const Range r = SelectRange(offset, length, len);
  StringBuilder builder;
  builder.Append("");
  for (int64_t i = 0, at = r.start; i < r.n; ++i, at += r.step) {
    // Tests the running count rather than the index, so the delimiter falls between elements in
    // either direction.
    if (i != 0) builder.Append(delimiter);
    AppendValueText(builder, &array->items[at]);
  }
  SetRValueString(result, builder.Text());
}

}  // namespace

void TrimStartBySet(const char* text, ScriptArray* set, int32_t* count) {
  if (!SetHoldsOnlyStrings(set)) {
    *count = -1;
    return;
  }
  const char* p = text;
  // After each removal the set is tried again from its first member, and the trimming ends when a
  // full pass removes nothing. Order matters: for "abc", the set "a", "ab" removes one byte, while
  // "ab", "a" removes two.
  for (bool removed = true; removed;) {
    removed = false;
    for (int32_t i = 0; i < set->length && !removed; ++i) {
      size_t n;
      const char* member = MemberText(set, i, &n);
      // strncmp stops at the terminator, so a member longer than the remaining text cannot match.
      if (n != 0 && strncmp(p, member, n) == 0) {
        p += n;
        removed = true;
      }
    }
  }
  *count = static_cast<int32_t>(p - text);
}

void TrimEndBySet(const char* text, ScriptArray* set, int32_t* count) {
  if (!SetHoldsOnlyStrings(set)) {
    *count = -1;
    return;
  }
  size_t end = strlen(text);
  for (bool removed = true; removed;) {
    removed = false;
    for (int32_t i = 0; i < set->length && !removed; ++i) {
      size_t n;
      const char* member = MemberText(set, i, &n);
      // The length test keeps the compared bytes from starting before text. The text itself is not
      // cut; end alone moves back.
      if (n != 0 && n <= end && memcmp(text + end - n, member, n) == 0) {
        end -= n;
        removed = true;
      }
    }
  }
  *count = static_cast<int32_t>(end);
}

void TrimStartWhitespace(const char* text, int32_t* count) {
  const char* p = text;
  while (*p != 0 && Utf8IsWhitespace(p)) p = Utf8Advance(p);
  *count = static_cast<int32_t>(p - text);
}

void TrimEndWhitespace(const char* text, int32_t* count) {
  // Walks forward and remembers the end of the last character that is not whitespace, so inner
  // blanks survive. " a b  " keeps 4 bytes, and a text of nothing but whitespace keeps 0.
  const char* keptEnd = text;
  for (const char* p = text; *p != 0;) {
    const char* next = Utf8Advance(p);
    if (!Utf8IsWhitespace(p)) keptEnd = next;
    p = next;
  }
  *count = static_cast<int32_t>(keptEnd - text);
}

void F_StringTrimStart(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Trim(result, argc, args, kTrimStart);
}

void F_StringTrimEnd(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Trim(result, argc, args, kTrimEnd);
}

void F_StringTrim(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  Trim(result, argc, args, kTrimStart | kTrimEnd);
}

void F_StringSplit(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  // The array is made first, so a call with too few arguments still returns an empty one.
  if (NewResultArray(result) == nullptr || argc < 2) return;
  const char* delimiter = QVGS(args, 1);
  const bool removeEmpty = argc > 2 && QVGB(args, 2);
  const double maxSplits = argc > 3 ? QVGR(args, 3) : 2147483647.0;
  // Written as a negated test so that a limit that is not a number ends up here too. The first
  // argument then becomes the single element as it is, without being read as text, and removeEmpty
  // has no effect.
  if (!(maxSplits > 0) || *delimiter == 0) {
    SetArrayElement(result, &args[0], reinterpret_cast<QVObjectBase*>(self), 0);
    return;
  }
  SplitInto(result, QVGS(args, 0), {delimiter}, removeEmpty, maxSplits);
}

void F_StringSplitExt(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  if (NewResultArray(result) == nullptr || argc < 2) return;
  if (GetRValueKind(&args[1]) != VALUE_ARRAY) {
    QVGArray(args, 1);  // reports
    return;
  }
  const bool removeEmpty = argc > 2 && QVGB(args, 2);
  const double maxSplits = argc > 3 ? QVGR(args, 3) : 2147483647.0;
  if (!(maxSplits > 0)) {
    SetArrayElement(result, &args[0], reinterpret_cast<QVObjectBase*>(self), 0);
    return;
  }
  ScriptArray* list = args[1].pArray;
  std::vector<const char*> delimiters;
  // A null list leaves delimiters empty, and empty members are passed on, as SplitInto skips them.
  for (int32_t i = 0; list != nullptr && i < list->length; ++i) delimiters.push_back(QVGS(list->items, i));
  SplitInto(result, QVGS(args, 0), delimiters, removeEmpty, maxSplits);
}

void F_StringJoin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  StringBuilder builder;
  builder.Append("");
  // Without a value after the delimiter the result is the empty text.
  if (argc >= 2) {
    const char* delimiter = QVGS(args, 0);
    for (int32_t i = 1; i < argc; ++i) {
      if (i != 1) builder.Append(delimiter);
      AppendValueText(builder, &args[i]);
    }
  }
  SetRValueString(result, builder.Text());
}

void F_StringJoinExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 2) {
    SetRValueString(result, "");
    return;
  }
  JoinElements(result, argc, args, 1, QVGS(args, 0));
}

void F_StringConcat(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) {
    QVError("string_concat :: needs at least 1 argument to operate on");
    return;
  }
  // A lone string is assigned directly, with no text built.
  if (argc == 1 && GetRValueKind(&args[0]) == VALUE_STRING) {
    AssignRValue(result, &args[0]);
    return;
  }
  StringBuilder builder;
  builder.Append("");
  for (int32_t i = 0; i < argc; ++i) AppendValueText(builder, &args[i]);
  SetRValueString(result, builder.Text());
}

void F_StringConcatExt(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1) return;
  // The array is argument 0 here, so offset and length are arguments 1 and 2.
  JoinElements(result, argc, args, 0, "");
}

void F_StringForeach(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  // Set first so that every return below leaves result undefined.
  SetRValueUndefined(result);
  if (argc < 2) return;
  RValue* callback = QVGCallable(args, 1, self, other);
  if (callback == nullptr) return;
  // The callback may change what held the text: walk a copy.
  StringBuilder text;
  text.Append(QVGS(args, 0));
  // Start of each character, so the range can be walked backward by index. The pointers lead into
  // the copy, which must not be changed while they are in use.
  std::vector<const char*> starts;
  for (const char* p = text.Text(); *p != 0; p = Utf8Advance(p)) starts.push_back(p);
  const auto len = static_cast<int64_t>(starts.size());
  const int64_t position = argc > 2 ? Whole(QVGR(args, 2)) : 1;
  const int64_t length = argc > 3 ? Whole(QVGR(args, 3)) : len;
  // Position 1 and position 0 both mean the first character, and negative ones count from the end.
  // An empty text has len 0, so without a position argument it takes the bounds branch.
  const int64_t s = position > 0 ? position - 1 : position;
  if (s >= len) {
    ErrorConsole->Output("string_foreach :: index is not within the string bounds.\n");
    return;
  }
  const Range r = SelectRange(s, length, len);
  for (int64_t i = 0, at = r.start; i < r.n; ++i, at += r.step) {
    RValue argv[2];
    SetRValueUndefined(&argv[0]);
    StringSetResult(&argv[0], starts[at], static_cast<size_t>(Utf8Advance(starts[at]) - starts[at]));
    // The callback gets the 1-based position. For "abc" with position -1 and length -2 the calls
    // are "c" with 3, then "b" with 2.
    SetRValueReal(&argv[1], static_cast<double>(at + 1));
    RValue returned;
    const bool goOn = CallArrayCallback(self, other, callback, 2, argv, &returned);
    // Both values are released before goOn is tested, so stopping early frees them as well.
    FreeRValue(&returned);
    FreeRValue(&argv[0]);
    if (!goOn) return;
  }
}

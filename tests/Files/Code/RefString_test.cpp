/*
 * Checks the text storage behind script values: counted string records, a growing text builder,
 * scratch text that lives for one frame, and the raw allocation calls. The string tests follow a
 * record from creation through sharing to its last release, reading its count directly along the
 * way. The scratch tests work on process-wide state, so their fixture recycles it before and after
 * each test, and sizes are expected relative to the base block found at the start. The threaded
 * tests join their workers before judging counts or text.
 */
#include "Files/Code/RefString.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "support/Values.h"

namespace {

RValue Number(double d) { return test::Real(d); }

TEST(RefString, NewStringValueOwnsACopy) {
  // The length counts bytes, not characters: c, a and f take one each and the accented letter two,
  // which makes 5.
  struct Case {
    const char* text;
    int32_t length;
  } cases[] = {{"hello", 5}, {"", 0}, {"caf\xc3\xa9", 5}};
  for (const Case& c : cases) {
    std::string source = c.text;
    RValue v;
    // CreateRValueString fills in the kind and the pointer but leaves the flags alone, so they
    // need a value before the call. SetRValueString, tested further down, clears them instead.
    v.flags = ERV_Default;
    CreateRValueString(&v, source.c_str());
    EXPECT_EQ(v.kind, VALUE_STRING);
    EXPECT_EQ(v.flags, ERV_Default) << "flags are the caller's";
    ASSERT_NE(v.pRefString, nullptr);
    EXPECT_EQ(v.pRefString->refCount.load(), 1);
    EXPECT_EQ(v.pRefString->length, c.length);
    EXPECT_NE(v.pRefString->text, source.c_str());
    source[0] = 'X';
    EXPECT_STREQ(v.pRefString->text, c.text);
    FreeRValue(&v);
    EXPECT_EQ(v.pRefString, nullptr);
  }
}

TEST(RefString, NullTextGivesARecordWithoutText) {
  RValue v;
  // Null text still yields a record, with a null text pointer and length 0. Readers go through
  // Text(), which turns that null into "".
  CreateRValueString(&v, nullptr);
  ASSERT_NE(v.pRefString, nullptr);
  EXPECT_EQ(v.pRefString->text, nullptr);
  EXPECT_EQ(v.pRefString->length, 0);
  EXPECT_STREQ(v.pRefString->Text(), "");
  FreeRValue(&v);
  EXPECT_EQ(DuplicateString(nullptr), nullptr);
}

TEST(RefString, SetReleasesTheOldStringAndClearsFlags) {
  RValue a;
  CreateRValueString(&a, "first");
  RefCountedString* shared = a.pRefString;
  shared->refCount.fetch_add(1);  // a second holder
  a.flags = ERV_Default;
  SetRValueString(&a, "second");
  // The count was 2, one for a and one for the extra holder. Replacing a's string drops only a's
  // share, so the old text can still be read until the release below.
  EXPECT_EQ(shared->refCount.load(), 1);
  EXPECT_STREQ(shared->text, "first");
  EXPECT_EQ(a.flags, 0u);
  EXPECT_EQ(a.kind, VALUE_STRING);
  EXPECT_STREQ(a.pRefString->text, "second");
  ReleaseRefString(shared);
  FreeRValue(&a);

  // A number has no string to release, but its flags are cleared all the same.
  RValue n = Number(4.5);
  n.flags = ERV_Writable;
  SetRValueString(&n, "x");
  EXPECT_EQ(n.flags, 0u);
  EXPECT_STREQ(n.pRefString->text, "x");
  FreeRValue(&n);
}

// The empty text is static: releasing the last reference frees only the
// record (the sanitizer would flag a free of the static text).
TEST(RefString, EmptyStringRecordNeverFreesItsText) {
  RValue v;
  CreateRValueEmptyString(&v);
  ASSERT_NE(v.pRefString, nullptr);
  // The top bit of the length field marks text the record does not own. The raw field is therefore
  // negative as an int32_t, and Length() has to be used to get 0.
  EXPECT_EQ(static_cast<uint32_t>(v.pRefString->length), 0x80000000u);
  EXPECT_FALSE(v.pRefString->OwnsText());
  EXPECT_EQ(v.pRefString->Length(), 0);
  EXPECT_STREQ(v.pRefString->text, "");
  EXPECT_EQ(v.pRefString->refCount.load(), 1);
  const char* text = v.pRefString->text;
  RValue w;
  CreateRValueEmptyString(&w);
  EXPECT_EQ(w.pRefString->text, text) << "one static text";
  EXPECT_NE(w.pRefString, v.pRefString) << "a record of its own";
  FreeRValue(&v);
  FreeRValue(&w);
}

// A single-use record destroyed with delete: text and record are each
// given back once.
TEST(RefString, DeletingASingleUseRecordFreesItOnce) {
  RValue v;
  CreateRValueString(&v, "single use");
  // The record is deleted directly, bypassing the count, which works only while v is its sole
  // holder. v is left dangling and must not be passed to FreeRValue afterwards.
  delete v.pRefString;
  RValue e;
  CreateRValueEmptyString(&e);
  delete e.pRefString;
}

TEST(RefString, ReleaseFromManyThreadsFreesExactlyOnce) {
  constexpr int kThreads = 8;
  constexpr int kPerThread = 20000;
  for (int round = 0; round < 3; ++round) {
    RValue v;
    CreateRValueString(&v, "shared between threads");
    RefCountedString* record = v.pRefString;
    // The references are taken up front: 1 + 8 * 20000 = 160001. The threads drop 160000 of them,
    // so v's own reference must be what remains.
    record->refCount.fetch_add(kThreads * kPerThread);
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&] {
        // Spinning on the flag makes the threads start releasing together, instead of one
        // finishing before the next is created.
        while (!go.load()) {}
        for (int i = 0; i < kPerThread; ++i) ReleaseRefString(record);
      });
    }
    go = true;
    // Meanwhile the main thread takes and drops references of its own.
    for (int i = 0; i < kPerThread; ++i) {
      RValue copy;
      copy.kind = VALUE_STRING;
      copy.flags = 0;
      // v's reference is held throughout, so the count never reaches zero here and the copy always
      // adds to a live record. Each pass adds one and drops one.
      CopyRValue(&copy, &v);
      FreeRValue(&copy);
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(record->refCount.load(), 1);
    FreeRValue(&v);  // the last reference frees it; a miscount leaks or double-frees
  }
  ReleaseRefStringSafe(nullptr);
}

TEST(StringBuilder, GrowsByHalfAndStaysTerminated) {
  StringBuilder b;
  // Null is ignored before any allocation, so an untouched builder keeps its null data pointer.
  b.Append(nullptr);
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.capacity, 0u);
  b.Append("0123456789");
  EXPECT_EQ(b.capacity, 16u);  // (11 * 3) / 2
  EXPECT_EQ(b.length, 10u);
  EXPECT_STREQ(b.data, "0123456789");
  b.Append(nullptr);
  EXPECT_EQ(b.length, 10u);
  b.Append("abcde");  // 10 + 6 = 16 bytes: one short of fitting, grows to 24
  EXPECT_EQ(b.capacity, 24u);
  EXPECT_STREQ(b.data, "0123456789abcde");
  b.Append("");
  EXPECT_EQ(b.length, 15u);
  b.Free();
  EXPECT_EQ(b.data, nullptr);
  EXPECT_EQ(b.capacity, 0u);
  EXPECT_EQ(b.length, 0u);
}

TEST(StringBuilder, ReserveAnswersTheEndOfTheText) {
  struct Case {
    uint32_t capacity;  // after the reserve
    uint32_t length;  // before
    uint32_t n;
  } cases[] = {
      {6, 0, 4},  // empty: (4 * 3) / 2
      {9, 3, 3},  // 6 * 3 / 2 covers 3 + 3
      {30, 3, 17},  // 1.5 x the old 6 is too small: (3 + 17) * 3 / 2
  };
  for (const Case& c : cases) {
    StringBuilder b;
    if (c.length > 0) {
      char* at = b.Reserve(4);
      // Reserve only makes room and does not advance the length, so the caller writes the text
      // with its terminator and sets the length itself. The capacity of 6 is (4 * 3) / 2.
      memcpy(at, "abc", 4);
      b.length = 3;
      ASSERT_EQ(b.capacity, 6u);
    }
    char* at = b.Reserve(c.n);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at, b.data + b.length);
    EXPECT_EQ(b.capacity, c.capacity) << c.length << "+" << c.n;
    // Reserving alone keeps the text as it was, terminated.
    EXPECT_STREQ(b.Text(), c.length > 0 ? "abc" : "");
    // This overwrites the terminator at the end of the text, so it has to come after the Text()
    // check.
    memset(at, 'z', c.n);  // the sanitizer checks the room is really there
  }
}

TEST(StringBuilder, ManyAppendsKeepTheWholeText) {
  StringBuilder b;
  std::string expected;
  for (int i = 0; i < 2000; ++i) {
    // Every third piece has no comma, and the numbers grow from one digit to eight, so the appends
    // meet the end of the buffer at varying offsets.
    std::string piece = std::to_string(i * 7919) + (i % 3 == 0 ? "" : ",");
    b.Append(piece.c_str());
    expected += piece;
  }
  EXPECT_EQ(b.length, expected.size());
  EXPECT_EQ(std::string(b.data), expected);
  // Growing by half keeps the capacity below twice the text; the 16 is slack for short texts.
  EXPECT_LT(b.capacity, expected.size() * 2 + 16);
}

TEST(StringBuilder, FromRValueAppendsTheTextForm) {
  StringBuilder b;
  b.Append("n=");
  RValue three = Number(3);
  b.FromRValue(&three);
  b.Append(" s=");
  RValue s;
  s.flags = 0;
  CreateRValueString(&s, "abc");
  b.FromRValue(&s);
  EXPECT_STREQ(b.data, "n=3 s=abc");
  EXPECT_EQ(b.length, 9u);
  FreeRValue(&s);
}

class TempStrings : public ::testing::Test {
 protected:
  // A known state: a base block of at least 200 bytes, nothing handed out.
  void SetUp() override {
    RecycleTempStrings();
    // The tests subtract 40 from the base size and then ask for 100 more, so they need a
    // reasonably large base. An oversized request followed by a recycle is what raises it.
    if (GetTempStringStats().baseSize < 200) {
      AllocTempString(200);
      RecycleTempStrings();
    }
  }
  void TearDown() override { RecycleTempStrings(); }
};

TEST_F(TempStrings, OverflowOpensALargerBlockThatBecomesTheBase) {
  const TempStringStats start = GetTempStringStats();
  const uint32_t base = static_cast<uint32_t>(start.baseSize);
  EXPECT_EQ(start.remaining, base);
  EXPECT_EQ(start.overflowBlocks, 0);
  char* first = AllocTempString(base - 40);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetTempStringStats().remaining, 40u);
  // Only 40 bytes are left, so a block of one and a half times the base opens. With a base of 200
  // it holds 300, and 200 remain after this request.
  char* second = AllocTempString(100);
  ASSERT_NE(second, nullptr);
  TempStringStats grown = GetTempStringStats();
  EXPECT_EQ(grown.overflowBlocks, 1);
  EXPECT_EQ(grown.capacity, static_cast<int32_t>(base * 3 / 2));
  EXPECT_EQ(grown.remaining, base * 3 / 2 - 100);
  memset(first, 'a', base - 40);
  memset(second, 'b', 100);
  EXPECT_EQ(first[0], 'a');  // the older block stays valid this frame

  RecycleTempStrings();
  TempStringStats recycled = GetTempStringStats();
  EXPECT_EQ(recycled.baseSize, base * 3 / 2);
  EXPECT_EQ(recycled.overflowBlocks, 0);
  // The same two requests now fit in one block: with an old base of 200 they take 160 + 100 = 260
  // of 300.
  AllocTempString(base - 40);
  AllocTempString(100);
  EXPECT_EQ(GetTempStringStats().overflowBlocks, 0);
}

TEST_F(TempStrings, ARequestBeyondHalfAgainSizesTheBlockByTheRequest) {
  const uint32_t base = static_cast<uint32_t>(GetTempStringStats().baseSize);
  const uint32_t big = base * 4;
  // Half again the base is too small here, so the request sets the size: for a base of 200, 800
  // bytes are asked for and the block gets 1200.
  char* p = AllocTempString(big);
  ASSERT_NE(p, nullptr);
  memset(p, 'q', big);
  TempStringStats s = GetTempStringStats();
  EXPECT_EQ(s.capacity, static_cast<int32_t>(big * 3 / 2));
  EXPECT_EQ(s.remaining, big * 3 / 2 - big);
}

TEST_F(TempStrings, OnlyTheLastAllocationCanBeGivenBack) {
  char* p = AllocTempString(10);
  char* q = AllocTempString(20);
  // Allocations lie back to back, with no header or padding between them.
  EXPECT_EQ(q, p + 10);
  const uint32_t after = GetTempStringStats().remaining;
  FreeTempString(p);
  EXPECT_EQ(GetTempStringStats().remaining, after);
  FreeTempString(q);
  EXPECT_EQ(GetTempStringStats().remaining, after + 20);
  // Giving back the same text twice must not add its 20 bytes again.
  FreeTempString(q);
  EXPECT_EQ(GetTempStringStats().remaining, after + 20);
  EXPECT_EQ(AllocTempString(5), q);
  FreeTempString(nullptr);
}

TEST_F(TempStrings, ThreadsGetDisjointScratchText) {
  constexpr int kThreads = 6;
  constexpr int kEach = 300;
  std::vector<std::vector<char*>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread appends only to its own inner vector, and the outer one is sized beforehand, so
    // the bookkeeping needs no lock.
    threads.emplace_back([t, &got] {
      for (int i = 0; i < kEach; ++i) {
        // Sizes run from 1 to 90 and include the terminator; size 1 is an empty text. The check
        // after the joins repeats this formula, so the two must stay the same.
        const size_t n = 1 + static_cast<size_t>((i * 37 + t) % 90);
        char* p = AllocTempString(n);
        ASSERT_NE(p, nullptr);
        memset(p, 'A' + t, n - 1);
        p[n - 1] = '\0';
        got[t].push_back(p);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kEach; ++i) {
      const size_t n = 1 + static_cast<size_t>((i * 37 + t) % 90);
      EXPECT_EQ(std::string(got[t][i]), std::string(n - 1, static_cast<char>('A' + t))) << t << "/" << i;
    }
  }
}

TEST(QVAllocation, ZeroBytesIsNullWithoutAReport) {
  ErrorSuppressScope scope;
  // Cleared first, so a set flag afterwards could only come from the zero-byte request.
  g_ErrorFlag = false;
  EXPECT_EQ(QVAlloc(0), nullptr);
  EXPECT_FALSE(g_ErrorFlag);
  char* p = static_cast<char*>(QVAlloc(8));
  ASSERT_NE(p, nullptr);
  memcpy(p, "1234567", 8);
  p = static_cast<char*>(QVRealloc(p, 64));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "1234567");
  QVFree(p);
  QVFree(nullptr);
}

TEST(IsHexDigit, MatchesTheHexadecimalDigitsExactly) {
  // The range covers bytes passed as signed char, which can be negative, as well as unsigned ones
  // up to 255.
  for (int c = -128; c < 256; ++c) {
    const bool expected = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    EXPECT_EQ(IsHexDigit(c), expected) << c;
  }
}

}  // namespace

TEST(StringBuilder, AppendIntAddsTheDecimalTextAndMoreCanFollow) {
  // The lowest int32_t is written as -2147483647 - 1 because 2147483648 does not fit in an int.
  const struct {
    int32_t value;
    const char* text;
  } cases[] = {{0, "0"}, {7, "7"}, {-1, "-1"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
  for (const auto& c : cases) {
    StringBuilder b;
    b.Append("x");
    // The call answers the builder itself, which is what makes the chain below possible.
    EXPECT_EQ(&b.AppendInt(c.value), &b);
    EXPECT_EQ(b.length, 1 + strlen(c.text)) << c.text;
    EXPECT_EQ(std::string(b.data), std::string("x") + c.text);
  }
  StringBuilder b;
  b.AppendInt(12).AppendInt(-3).Append("!");
  EXPECT_STREQ(b.data, "12-3!");
  EXPECT_EQ(b.length, 5u);
}

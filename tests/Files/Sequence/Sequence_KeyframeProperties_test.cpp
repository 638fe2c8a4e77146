// The script properties of keyframes and keyframe data: the channel map's
// reads and writes, the per-class values and their conversions, colours,
// curve and sequence references and message names.
#include "Files/Sequence/Sequence_KeyframeProperties.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "support/BuiltinCall.h"
#include "support/SequenceWorld.h"
#include "support/Values.h"

namespace {

using test::ReadProperty;
using test::WriteProperty;

// An array value of numbers, strings or structs; the caller frees it.
RValue Array(std::initializer_list<RValue> items) {
  RValue array = gctest::NewArray();
  int32_t i = 0;
  for (const RValue& item : items) {
    // The list's items are const and FreeRValue needs a value it may change, hence the copy.
    // Freeing it gives up what the item brought in, so the caller has only the finished array left
    // to free.
    RValue held = item;
    gctest::SetElement(&array, i++, held);  // the array takes its own reference
    FreeRValue(&held);
  }
  return array;
}

// The helpers go through the script accessors and hand back plain C++ values. Each reader frees
// the RValue it read, and a result of the wrong kind comes back as a marker, null or an empty
// vector, so it shows up as a failed comparison.
class KeyframeProperties : public test::SequenceWorld {
 protected:
  // Accepts a real or a 32-bit integer, since properties may answer with either. Any other kind
  // gives -999, a number that no test here expects.
  static double Number(QVObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue v = ReadProperty(o, name, index);
    const double d = GetRValueKind(&v) == VALUE_REAL ? v.val : (GetRValueKind(&v) == VALUE_INT32 ? v.v32 : -999);
    FreeRValue(&v);
    return d;
  }
  // The characters are copied into the std::string before the value is freed. The marker differs
  // from "", so an empty text and a missing one can be told apart.
  static std::string Text(QVObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue v = ReadProperty(o, name, index);
    std::string out = GetRValueKind(&v) == VALUE_STRING ? v.pRefString->Text() : "<not a string>";
    FreeRValue(&v);
    return out;
  }
  // The pointer outlives the freed value, so it is good for comparing while something else holds
  // the object. A property that answers with a number, such as a curve of -1, gives null.
  static QVObjectBase* Object(QVObjectBase* o, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue v = ReadProperty(o, name, index);
    QVObjectBase* out = GetRValueKind(&v) == VALUE_OBJECT ? v.pObj : nullptr;
    FreeRValue(&v);
    return out;
  }
  // The elements are read as reals without a check of their kind. A result that is no array gives
  // an empty vector, just as an empty array does.
  static std::vector<double> Numbers(QVObjectBase* o, const char* name) {
    RValue v = ReadProperty(o, name);
    std::vector<double> out;
    if (GetRValueKind(&v) == VALUE_ARRAY)
      for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].val);
    FreeRValue(&v);
    return out;
  }
  // Every element must be a string, because pRefString is followed unchecked.
  static std::vector<std::string> Texts(QVObjectBase* o, const char* name) {
    RValue v = ReadProperty(o, name);
    std::vector<std::string> out;
    if (GetRValueKind(&v) == VALUE_ARRAY)
      for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].pRefString->Text());
    FreeRValue(&v);
    return out;
  }
  // Keeps the order of the returned array, which is what the channel tests compare. The elements
  // must be structs.
  static std::vector<QVObjectBase*> Objects(QVObjectBase* o, const char* name) {
    RValue v = ReadProperty(o, name);
    std::vector<QVObjectBase*> out;
    if (GetRValueKind(&v) == VALUE_ARRAY)
      for (int32_t i = 0; i < v.pArray->length; ++i) out.push_back(v.pArray->items[i].pObj);
    FreeRValue(&v);
    return out;
  }
  // Takes the value over and frees it after the write, so a caller must not free or reuse what it
  // passed. That is why a table entry holding an array or a string is written once.
  static void Write(QVObjectBase* o, const char* name, RValue v, int32_t index = ARRAY_INDEX_NONE) {
    WriteProperty(o, name, &v, index);
    FreeRValue(&v);
  }
  // The cast is unchecked, so D has to be the class that the type number creates: 3 goes with
  // SequenceRealKeyframeData and 4 with SequenceColourKeyframeData.
  template <typename D>
  static D* New(int32_t type, int32_t channel) {
    auto* d = static_cast<D*>(SequenceKeyframeData_New(type));
    d->channel = channel;
    return d;
  }
};

// Two orders are in play: the map files a datum under the number it had when written, while a
// whole read sorts by the number it has now.
TEST_F(KeyframeProperties, ChannelsReadInChannelOrderAndGoInUnderTheirNumberAtTheWrite) {
  SequenceKeyframeBase* key = SequenceKeyframe_New(3);
  // The key is rooted because a collection runs further down, and the data must be seen to live or
  // die by the key's map alone.
  GC_AddRoot(key);
  auto* three = New<SequenceRealKeyframeData>(3, 3);
  auto* zero = New<SequenceRealKeyframeData>(3, 0);
  auto* one = New<SequenceRealKeyframeData>(3, 1);
  Write(key, "channels", Array({objtest::Struct(three), objtest::Struct(zero), objtest::Struct(one)}));
  EXPECT_EQ(Objects(key, "channels"), (std::vector<QVObjectBase*>{zero, one, three}));
  EXPECT_EQ(Object(key, "channels", 0), Keyframe_GetFirstChannel(key)->value) << "an index counts map slots";

  // A datum's later channel moves nothing in the map; the sorted read shows it.
  Write(zero, "channel", objtest::Number(5));
  // The slot made for channel 0 still leads to this datum, yet the sort sees channel 5 and puts it
  // behind 1 and 3.
  EXPECT_EQ(key->channels->Find(0)->value, zero);
  EXPECT_EQ(Objects(key, "channels"), (std::vector<QVObjectBase*>{one, three, zero}));
  EXPECT_EQ(Number(zero, "channel"), 5);

  auto* first = New<SequenceRealKeyframeData>(3, 0);
  auto* second = New<SequenceRealKeyframeData>(3, 0);
  // This write replaces the whole map, so the three earlier data lose their holder. Of the two new
  // ones, both on channel 0, the second takes the slot from the first.
  Write(key, "channels", Array({objtest::Struct(first), objtest::Struct(second)}));
  EXPECT_EQ(Objects(key, "channels"), (std::vector<QVObjectBase*>{second})) << "the later of one channel stays";
  GC_Collect(4);
  EXPECT_TRUE(gctest::InTable(second)) << "the key keeps its data";
  EXPECT_FALSE(gctest::InTable(three)) << "a datum the map let go is collected";

  // Gathers the script errors raised from here on. Taking them also empties the list, so each
  // check sees just the errors since the one before.
  test::BuiltinCaller call;
  // The entry number in a message is the position of the offending element. In the second case
  // entry 0 is good and entry 1 is of type 5 while the key is of type 3, so one bad element
  // refuses the whole array. A value that is no array is dropped without an error.
  const struct {
    const char* what;
    RValue value;
    int32_t index;
    const char* error;
  } refused[] = {
      {"an index", Array({objtest::Struct(second)}), 0,
       "Can't currently set an individual element of the channels property"},
      {"data of another class", Array({objtest::Struct(second), objtest::Struct(SequenceKeyframeData_New(5))}),
       ARRAY_INDEX_NONE, "Entry 1 in array passed to channels property is not an keyframe channel"},
      {"a number among data", Array({objtest::Number(1)}), ARRAY_INDEX_NONE,
       "Entry 0 in array passed to channels property is not an keyframe channel"},
      {"no array", objtest::Number(1), ARRAY_INDEX_NONE, ""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    Write(key, "channels", c.value, c.index);
    EXPECT_EQ(call.TakeErrors(), c.error);
    // The map still holds its old datum, which shows that the elements are checked before the old
    // contents go.
    EXPECT_EQ(Objects(key, "channels"), (std::vector<QVObjectBase*>{second}));
  }
  // The map has one entry, so 0 is the last good index and 1 is the first refused.
  ReadProperty(key, "channels", 1);
  EXPECT_EQ(call.TakeErrors(), "trying to access index 1 from an array with 1 elements");
  GC_RemoveRoot(key);
}

// Scripts give alpha, red, green, blue from 0 to 1. The word holds alpha in its top byte, then
// blue, green and red, so {1, 1, 0, 0} becomes 0xFF0000FF.
TEST_F(KeyframeProperties, ColoursAreFourComponentsOfOneWord) {
  // Components are scaled by 255 and cut, not rounded: 0.5 gives 127.5 and so 0x7F. A red of 2
  // gives 510, or 0x1FE, of which 0xFE stays, while a huge blue ends at 0xFF. In the refused cases
  // the stored word is the untouched white of a new datum.
  const struct {
    const char* what;
    std::vector<double> written;  // one entry: written as a number
    int32_t index;
    uint32_t stored;
    const char* error;
  } cases[] = {
      {"opaque red", {1, 1, 0, 0}, ARRAY_INDEX_NONE, 0xFF0000FFu, ""},
      {"half alpha, green", {0.5, 0, 1, 0}, ARRAY_INDEX_NONE, 0x7F00FF00u, ""},
      {"past 1 keeps the low byte, below 0 gives 0", {1, 2, -1, 1e30}, ARRAY_INDEX_NONE, 0xFFFF00FEu, ""},
      {"a number is the word itself", {0x11223344}, ARRAY_INDEX_NONE, 0x11223344u, ""},
      {"two entries", {1, 2}, ARRAY_INDEX_NONE, 0xFFFFFFFFu, "Invalid array passed to color property"},
      {"an index", {0.5}, 1, 0xFFFFFFFFu, "trying to index a property which is not an array"},
  };
  // Both spellings must reach the same field, so every case runs under each of them.
  for (const char* name : {"colour", "color"}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(name) + ": " + c.what);
      auto* d = New<SequenceColourKeyframeData>(4, 0);
      // Gives the datum a curve index to lose; with the default of -1 a detached curve could not
      // be told from one never set.
      d->curveIndex = 0;
      // The value is built anew in each pass because Write frees it and the outer loop goes
      // through the cases twice.
      RValue value = objtest::Number(c.written[0]);
      if (c.written.size() > 1) {
        value = gctest::NewArray();
        for (size_t i = 0; i < c.written.size(); ++i)
          gctest::SetElement(&value, static_cast<int32_t>(i), objtest::Number(c.written[i]));
      }
      test::BuiltinCaller call;
      Write(d, name, value, c.index);
      EXPECT_EQ(call.TakeErrors(), c.error);
      EXPECT_EQ(d->colour, c.stored);
      // An empty error text marks the accepted cases. A refused write has to leave the curve index
      // at 0 as well as the colour.
      EXPECT_EQ(d->curveIndex, *c.error == '\0' ? -1 : 0) << "an accepted colour detaches the curve";
    }
  }

  auto* d = New<SequenceColourKeyframeData>(4, 0);
  EXPECT_EQ(Numbers(d, "colour"), (std::vector<double>{1, 1, 1, 1})) << "a new colour is opaque white";
  EXPECT_EQ(Number(d, "curve"), -1);
  d->colour = 0xFF0000FFu;
  EXPECT_EQ(Numbers(d, "color"), (std::vector<double>{1, 1, 0, 0}));
  // Index 3 is blue, the third byte from the bottom. 0x33 is 51, and 51 / 255 is 0.2, which as a
  // float differs from the double 0.2, so the expected value is computed in float too.
  d->colour = 0x00330000u;
  EXPECT_EQ(Number(d, "colour", 3), 0x33 / 255.0f) << "blue, in single precision";
  test::BuiltinCaller call;
  ReadProperty(d, "colour", 4);
  EXPECT_EQ(call.TakeErrors(), "trying to access index 4 from an array with 4 elements");
}

// Checks the default, the conversion on the way in or out, and the change serial of each property
// in one pass.
TEST_F(KeyframeProperties, EachClassHasItsOwnValuesWithTheirDefaults) {
  // Where the last column differs from the written number, a conversion is at work. 4.7 is cut to
  // 4, a bool turns 7 into 1, and each alignment keeps its low byte: 258 is 256 + 2 and reads 2,
  // 513 is 512 + 1 and reads 1.
  const struct {
    int32_t type;
    const char* property;
    double fresh;
    RValue written;
    double read;
  } cases[] = {
      {1, "spriteIndex", -1, objtest::Number(4.7), 4},
      {2, "soundIndex", -1, objtest::Number(3), 3},
      {2, "emitterIndex", -1, objtest::Number(2), 2},
      {2, "playbackMode", 0, objtest::Number(1), 1},
      {3, "value", 0, objtest::Number(0.25), 0.25},
      {5, "value", 0, objtest::Number(7), 1},
      {13, "imageIndex", 0, objtest::Number(6), 6},
      {14, "objectIndex", -1, objtest::Number(8), 8},
      {17, "wrap", 0, objtest::Number(1), 1},
      {17, "wrapMode", 0, objtest::Number(2), 1},
      {17, "alignmentH", 0, objtest::Number(258), 2},
      {17, "alignmentV", 0, objtest::Number(513), 1},
      {17, "origin", 0, objtest::Number(4), 4},
      {17, "fontIndex", -1, objtest::Number(9), 9},
      {18, "particleSystemIndex", -1, objtest::Number(5), 5},
      {19, "value", 0, objtest::Number(-3), -3},
      {7, "channel", -1, objtest::Number(2), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.property);
    // A new datum for every row, so that the default is read before anything has been written.
    SequenceKeyframeData* d = SequenceKeyframeData_New(c.type);
    EXPECT_EQ(Number(d, c.property), c.fresh);
    // Taken just before the write, so a greater serial afterwards can come only from that write.
    const int64_t serial = d->changeSerial;
    Write(d, c.property, c.written);
    EXPECT_EQ(Number(d, c.property), c.read);
    EXPECT_GT(d->changeSerial, serial) << "a write is a change";
  }
  auto* text = static_cast<SequenceTextKeyframeData*>(SequenceKeyframeData_New(17));
  // The table saw wrapMode read back as 1 after a write of 2. The field shows that the cut happens
  // in the read, not in the write.
  Write(text, "wrapMode", objtest::Number(2));
  EXPECT_EQ(text->wrapMode, 2) << "stored whole";
  // The vertical alignment is written second and the horizontal one read afterwards, so a write
  // that spilled over into its neighbour would show here.
  Write(text, "alignmentH", objtest::Number(1));
  Write(text, "alignmentV", objtest::Number(2));
  EXPECT_EQ(Number(text, "alignmentH"), 1) << "the two alignments keep apart";

  // Texts: any value as text, none read as "".
  for (int32_t type : {6, 17}) {
    const char* name = type == 6 ? "value" : "text";
    SequenceKeyframeData* d = SequenceKeyframeData_New(type);
    EXPECT_EQ(Text(d, name), "");
    Write(d, name, objtest::String("hello"));
    EXPECT_EQ(Text(d, name), "hello");
    // A number is accepted and turned into its text instead of being refused.
    Write(d, name, objtest::Number(12));
    EXPECT_EQ(Text(d, name), "12");
  }

  // Classes made one after another keep their own prototypes.
  SequenceKeyframeData* particle = SequenceKeyframeData_New(18);
  // Made right after the particle datum on purpose: a prototype shared between the classes would
  // show the other's property in one of the four lookups.
  SequenceKeyframeData* instance = SequenceKeyframeData_New(14);
  EXPECT_NE(QVObjectBase::FindMember(instance->m_prototype, "objectIndex"), nullptr);
  EXPECT_EQ(QVObjectBase::FindMember(instance->m_prototype, "particleSystemIndex"), nullptr);
  EXPECT_NE(QVObjectBase::FindMember(particle->m_prototype, "particleSystemIndex"), nullptr);
  EXPECT_EQ(QVObjectBase::FindMember(particle->m_prototype, "objectIndex"), nullptr);

  test::BuiltinCaller call;
  // Even index 0 is refused on a property that holds a single value, and the default of -1 stays.
  Write(particle, "particleSystemIndex", objtest::Number(1), 0);
  EXPECT_EQ(call.TakeErrors(), "trying to index a property which is not an array");
  EXPECT_EQ(Number(particle, "particleSystemIndex"), -1);
}

// A curve in the table is kept by its index and a curve outside it by reference. A write of one
// form clears the other, so at most one is set.
TEST_F(KeyframeProperties, CurvesAreHeldByIndexOrByReference) {
  AnimationCurve* registered = AnimCurve_New();
  // The index writes below use a literal 0, so the curve must have got that slot.
  ASSERT_EQ(registered->m_index, 0);
  // Made with new instead of AnimCurve_New, so it has no place in the table and can be kept by
  // reference alone.
  auto* embedded = new AnimationCurve();
  GC_AddRoot(embedded);
  for (int32_t type : {3, 4, 19}) {
    SCOPED_TRACE(type);
    auto* d = static_cast<SequenceCurveKeyframeData*>(SequenceKeyframeData_New(type));
    test::BuiltinCaller call;
    Write(d, "curve", objtest::Struct(embedded));
    EXPECT_EQ(Object(d, "curve"), embedded);
    EXPECT_EQ(d->hasEmbeddedCurve, 1);
    EXPECT_EQ(d->curveIndex, -1);
    // No curve is registered at 99. The embedded one set above has to survive this refusal and
    // that of the struct below, which is a datum and not a curve.
    Write(d, "curve", objtest::Number(99));
    EXPECT_EQ(call.TakeErrors(), "Invalid curve passed to curve property of keyframe channel");
    EXPECT_EQ(Object(d, "curve"), embedded) << "a refused curve keeps the old one";
    Write(d, "curve", objtest::Struct(d));
    EXPECT_EQ(call.TakeErrors(), "Invalid curve passed to curve property of keyframe channel");
    // The index is resolved on the read, so the script gets the curve object back although just
    // the number is stored.
    Write(d, "curve", objtest::Number(0));
    EXPECT_EQ(Object(d, "curve"), registered);
    EXPECT_EQ(d->embeddedCurve, nullptr);
    Write(d, "curve", objtest::Struct(registered));
    EXPECT_EQ(d->curveIndex, 0) << "a registered curve by index";
    EXPECT_EQ(d->hasEmbeddedCurve, 0);
    // The colour type names its constant differently from the two value types; either write has to
    // drop the curve.
    if (type == 4) Write(d, "colour", objtest::Number(0));
    else Write(d, "value", objtest::Number(2));
    EXPECT_EQ(Number(d, "curve"), -1) << "a constant detaches the curve";
    EXPECT_EQ(call.TakeErrors(), "");
  }
  GC_RemoveRoot(embedded);
}

// A key does not have to be touched itself to count as changed: the serial of the curve behind one
// of its data is enough.
TEST_F(KeyframeProperties, ARealKeyIsNewerWhenItsRegisteredCurveChanges) {
  AnimationCurve* curve = AnimCurve_New();
  for (int32_t type : {3, 19}) {
    SCOPED_TRACE(type);
    SequenceKeyframeBase* key = SequenceKeyframe_New(type);
    auto* d = static_cast<SequenceCurveKeyframeData*>(SequenceKeyframeData_New(type));
    d->channel = 0;
    Write(d, "curve", objtest::Struct(curve));
    Write(key, "channels", Array({objtest::Struct(d)}));
    ASSERT_EQ(key->channels->count, 1);
    // Read after both writes, which move serials themselves, so only the curve's change can make
    // the key newer than this.
    const int64_t seen = key->changeSerial;
    EXPECT_FALSE(key->HasChangedSince(seen));
    curve->MarkChanged();
    EXPECT_TRUE(key->HasChangedSince(seen)) << "the curve's change reaches the key";
    // The key takes over the curve's own serial instead of drawing a fresh one. It is compared
    // after HasChangedSince has been asked.
    EXPECT_EQ(key->changeSerial, curve->changeSerial);
  }
}

TEST_F(KeyframeProperties, MessageNamesAreStringsOnly) {
  auto* d = static_cast<SequenceMessageEventKeyframeData*>(SequenceKeyframeData_New(15));
  // A good list goes in first, so that each refusal below has something to leave unchanged.
  Write(d, "events", Array({objtest::String("go"), objtest::String("stop")}));
  EXPECT_EQ(Texts(d, "events"), (std::vector<std::string>{"go", "stop"}));
  EXPECT_EQ(Text(d, "events", 1), "stop");
  test::BuiltinCaller call;
  // A bare string is not taken as a list of one name; it is ignored without an error, like any
  // value that is no array.
  const struct {
    const char* what;
    RValue value;
    int32_t index;
    const char* error;
  } refused[] = {
      {"a number among the names", Array({objtest::String("a"), objtest::Number(3)}), ARRAY_INDEX_NONE,
       "Entry 1 in array passed to events property is not a string"},
      {"an index", Array({objtest::String("a")}), 0,
       "Can't currently set an individual element of the events property"},
      {"no array", objtest::String("a"), ARRAY_INDEX_NONE, ""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    Write(d, "events", c.value, c.index);
    EXPECT_EQ(call.TakeErrors(), c.error);
    EXPECT_EQ(Texts(d, "events"), (std::vector<std::string>{"go", "stop"}));
  }
  ReadProperty(d, "events", 2);
  EXPECT_EQ(call.TakeErrors(), "Trying to access entry 2 in an array with 2 elements");
  // An empty array is valid and clears the names. The count is checked as well, because Texts also
  // gives an empty vector for a value that is no array.
  Write(d, "events", Array({}));
  EXPECT_EQ(d->eventCount, 0);
  EXPECT_EQ(Texts(d, "events"), std::vector<std::string>{});
}

TEST_F(KeyframeProperties, ANestedSequenceIsAnExistingSlotOrAStruct) {
  // Two sequences are needed: one to be set and kept through the refusals, the other to show that
  // a later write still moves the index.
  CSequence* s = Sequence_New(&g_Sequences);
  CSequence* other = Sequence_New(&g_Sequences);
  auto* d = static_cast<SequenceSequenceKeyframeData*>(SequenceKeyframeData_New(7));
  EXPECT_EQ(Number(d, "sequence"), -1);
  test::BuiltinCaller call;
  // The rows build on each other through the one datum. The first sets the index, the next three
  // must leave it there, and the last moves it, so their order matters.
  const struct {
    const char* what;
    RValue value;
    int32_t index;
    const char* error;
  } cases[] = {
      {"an existing slot", objtest::Number(other->m_index), other->m_index, ""},
      {"an empty slot", objtest::Number(40), other->m_index,
       "Invalid sequence passed to sequence property of keyframe channel"},
      {"a negative index", objtest::Number(-1), other->m_index,
       "Invalid sequence passed to sequence property of keyframe channel"},
      {"a track struct", objtest::Struct(SequenceTrack_New(3)), other->m_index,
       "Invalid sequence passed to sequence property of keyframe channel"},
      {"a sequence struct", objtest::Struct(s), s->m_index, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Write(d, "sequence", c.value);
    EXPECT_EQ(call.TakeErrors(), c.error);
    EXPECT_EQ(d->sequenceIndex, c.index);
  }
  // Though set from a struct, the reference is kept as an index, and the read turns it back into
  // the object.
  EXPECT_EQ(Object(d, "sequence"), s);
}

}  // namespace

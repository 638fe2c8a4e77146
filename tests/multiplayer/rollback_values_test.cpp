// The value encoding of rollback snapshots against hand-written bytes, and
// its decoding back into values.
#include <gtest/gtest.h>

#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/Game/Game_Load.h"
#include "Files/Function/Function_Method.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/MethodCall.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sequence/AnimCurve_Class.h"
#include "multiplayer/RollbackWorld.h"
#include "multiplayer/rollback_deserialize.h"
#include "multiplayer/rollback_serialize.h"

namespace {

using test::Bytes;

// Fixture for value round trips. Encode turns one value into bytes and Decode turns bytes back
// into a value. Unless a serializer is passed in, both start from fresh state, so object ids begin
// at 0 for each value and nothing carries over between calls.
class RollbackValues : public test::RollbackWorld {
 protected:
  static QVObjectBase* Struct(RValue* holder) { return JS_NewEmptyStruct(holder); }
  // The array is resized to its full length before the loop, because the numbers are stored
  // straight through items[k] and need their slots to exist. An empty list gives length 0 and the
  // loop does nothing.
  static ScriptArray* Array(RValue* holder, std::initializer_list<double> items) {
    SetRValueUndefined(holder);
    ScriptArray* a = NewResultArray(holder);
    ResizeRValueArray(a, static_cast<int32_t>(items.size()));
    int32_t k = 0;
    for (double d : items) SetRValueReal(&a->items[k++], d);
    return a;
  }
  // One lone value written with a fresh writer.
  static std::vector<uint8_t> Encode(const RValue& value, RollbackSerializer* s = nullptr) {
    // Without a serializer from the caller, this one has an empty instanceMap, so instance
    // references are written with their raw ids instead of table positions.
    RollbackSerializer fresh;
    CBuffer buffer(16, BUFFER_GROW, 1);
    SerializeRValue(s != nullptr ? s : &fresh, &buffer, nullptr, &value);
    return test::Written(buffer);
  }
  // Bytes read back as one lone value (the caller frees it).
  static RValue Decode(const std::vector<uint8_t>& bytes, std::vector<int32_t> ids = {}) {
    // One byte more than the input keeps the requested size above zero for an empty vector. The
    // memcpy goes around the buffer's own write calls, so size is then set by hand to the real
    // byte count.
    CBuffer buffer(static_cast<int32_t>(bytes.size()) + 1, BUFFER_FIXED, 1);
    memcpy(buffer.data, bytes.data(), bytes.size());
    buffer.size = static_cast<int32_t>(bytes.size());
    // The deserializer is given a pointer into ids, which is a by-value parameter and so outlives
    // the read below.
    RollbackDeserializer d(ids.data(), static_cast<int32_t>(ids.size()));
    RValue out;
    SetRValueUndefined(&out);
    // The result is ignored on purpose: malformed streams also come through here, and their tests
    // look at what was left in out. It was set to undefined first, so a read that stores nothing
    // yields VALUE_UNDEFINED.
    DeserializeRValue(&d, &buffer, nullptr, nullptr, &out);
    return out;
  }
};

TEST_F(RollbackValues, LoneValuesEncodeAsTheirGoldenBytes) {
  RValue emptyStruct, nullArray, vec3, instanceRef, number, text;
  Struct(&emptyStruct);
  // An array value with no array behind it, built field by field. It is written as kind 2, marker
  // 3 and a zero, with no length or elements after it.
  nullArray.pArray = nullptr;
  nullArray.flags = 0;
  nullArray.kind = VALUE_ARRAY;
  vec3.v64 = 0;
  vec3.flags = 0;
  vec3.kind = VALUE_VEC3;
  SetRValueRef(&instanceRef, RefKind::Instance, 100777);
  SetRValueReal(&number, 2.5);
  CreateRValueString(&text, "hi");
  RollbackSerializer mapped;
  // Only 100001 has a position, so the reference to 100777 cannot be mapped and is written as the
  // bare kind 5. With mapping off, the same reference keeps kind 15, its id and its type.
  mapped.instanceMap.emplace(100001, 0);
  // A null writer means a fresh one, and a null report means that nothing may be reported. The
  // vec3 row expects both: its kind word is still written, with no payload, and one report is
  // made.
  struct Case {
    const char* what;
    const RValue* value;
    RollbackSerializer* writer;
    std::vector<uint8_t> bytes;
    const char* report;
  } cases[] = {
      {"empty struct", &emptyStruct, nullptr, Bytes().u32(6).s32(0).s32(0).u8(0).s32(0).s32(0).b, nullptr},
      {"null array", &nullArray, nullptr, Bytes().u32(2).u8(3).s32(0).b, nullptr},
      {"unmapped instance reference", &instanceRef, &mapped, {5, 0, 0, 0}, nullptr},
      {"instance reference, mapping off", &instanceRef, nullptr,
       Bytes().u32(15).s32(100777).u32(static_cast<uint32_t>(RefKind::Instance)).b, nullptr},
      {"vec3", &vec3, nullptr, Bytes().u32(4).b, "Can't serialize RValue with kind=4 (vec3)."},
      {"number", &number, nullptr, Bytes().u32(0).f64(2.5).b, nullptr},
      {"string", &text, nullptr, Bytes().u32(1).str("hi").b, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports().clear();
    EXPECT_EQ(Encode(*c.value, c.writer), c.bytes);
    ASSERT_EQ(Reports().size(), c.report != nullptr ? 1u : 0u);
    if (c.report != nullptr) EXPECT_EQ(Reports()[0], c.report);
  }
  FreeRValue(&text);
}

TEST_F(RollbackValues, SharedAndSelfHeldObjectsBecomeBackReferencesWithIdsRunningAcrossInstances) {
  CInstance* a = Make(kManaged);
  CInstance* b = Make(kManaged);
  RValue array, inner, self, boxed;
  Array(&array, {7});
  QVObjectBase::AddRValue(a, "first", &array, ERV_Default);
  QVObjectBase::AddRValue(a, "second", &array, ERV_Default);
  SetRValueObject(&self, a);
  QVObjectBase::AddRValue(a, "zself", &self, ERV_Default);
  QVObjectBase::AddReal(a, "zgone", 1.0);
  // An unset member is left out of the count as well as the list: four names were added to this
  // instance, yet the expected bytes start with 3.
  QVObjectBase::FindMember(a, "zgone")->kind = VALUE_UNSET;
  QVObjectBase* s = Struct(&inner);
  // The struct holds itself, so writing it must end in a back reference rather than recurse. Its
  // id therefore has to be known before its members are written.
  QVObjectBase::AddRValue(s, "me", &inner, ERV_Default);
  QVObjectBase::AddRValue(b, "third", &inner, ERV_Default);
  // Drops the local hold on the array. Both members still reach it, and it is written in full
  // under "first" and as marker 1 with id 0 under "second".
  FreeRValue(&array);

  // One writer serves both member lists, because it holds the table of objects already written. A
  // second writer would restart the ids at 0.
  RollbackSerializer writer;
  CBuffer buffer(16, BUFFER_GROW, 1);
  ASSERT_TRUE(SerializeMemberList(&writer, &buffer, a, a->m_members));
  EXPECT_EQ(test::Written(buffer), Bytes()
                                       .s32(3)
                                       .str("first").u32(2).u8(0).s32(0).s32(1).u32(0).f64(7)
                                       .str("second").u32(2).u8(1).s32(0)
                                       .str("zself").u32(6).s32(0).s32(1).s32(-1).s32(kManaged)
                                       .b);
  // Rewinding lets the second list be compared on its own while the writer keeps its ids. The
  // array took id 0 in the first list, and the instance's own reference took none, so the struct
  // under "third" gets id 1.
  buffer.position = 0;
  ASSERT_TRUE(SerializeMemberList(&writer, &buffer, b, b->m_members));
  EXPECT_EQ(test::Written(buffer), Bytes()
                                       .s32(1)
                                       .str("third").u32(6).s32(0).s32(0).u8(0).s32(1)
                                       .s32(1).str("me").u32(6).s32(0).s32(0).u8(1).s32(1)
                                       .b);
  (void)boxed;
}

TEST_F(RollbackValues, SharingAndCyclesComeBackAsTheyWere) {
  RValue outer, shared, array, ctor;
  QVObjectBase* o = Struct(&outer);
  QVObjectBase* t = Struct(&shared);
  QVObjectBase::AddReal(t, "n", 3);
  QVObjectBase* made = Struct(&ctor);
  // A name other than the default, to show below that it is not carried through the bytes.
  made->m_class = "Enemy";
  QVObjectBase::AddReal(made, "hp", 9);
  Array(&array, {1, 2});
  QVObjectBase::AddRValue(o, "a", &shared, ERV_Default);
  QVObjectBase::AddRValue(o, "b", &shared, ERV_Default);
  QVObjectBase::AddRValue(o, "c", &array, ERV_Default);
  QVObjectBase::AddRValue(o, "d", &array, ERV_Default);
  // Closes a cycle: the outer struct is a member of itself, next to a struct and an array that are
  // each held twice.
  QVObjectBase::AddRValue(o, "loop", &outer, ERV_Default);
  QVObjectBase::AddRValue(o, "made", &ctor, ERV_Default);
  FreeRValue(&array);

  RValue back = Decode(Encode(outer));
  ASSERT_EQ(GetRValueKind(&back), VALUE_OBJECT);
  QVObjectBase* r = back.pObj;
  // The result must be a new object. Otherwise the identity checks below would also pass on the
  // original graph.
  ASSERT_NE(r, o);
  RValue* a = QVObjectBase::FindMember(r, "a");
  RValue* bb = QVObjectBase::FindMember(r, "b");
  RValue* c = QVObjectBase::FindMember(r, "c");
  RValue* d = QVObjectBase::FindMember(r, "d");
  RValue* loop = QVObjectBase::FindMember(r, "loop");
  RValue* m = QVObjectBase::FindMember(r, "made");
  ASSERT_TRUE(a && bb && c && d && loop && m);
  EXPECT_EQ(a->pObj, bb->pObj);
  EXPECT_EQ(QVObjectBase::FindMember(a->pObj, "n")->val, 3);
  ASSERT_EQ(GetRValueKind(c), VALUE_ARRAY);
  EXPECT_EQ(c->pArray, d->pArray);
  ASSERT_EQ(c->pArray->length, 2);
  EXPECT_EQ(c->pArray->items[1].val, 2);
  // The reader meets this back reference while it is still filling the outer struct, and must give
  // that same new object, not a second copy.
  EXPECT_EQ(loop->pObj, r);
  // Members survive but the class name does not: "Enemy" comes back as the plain struct name, with
  // hp still 9.
  EXPECT_STREQ(m->pObj->m_class, "___struct___");
  EXPECT_EQ(QVObjectBase::FindMember(m->pObj, "hp")->val, 9);
  EXPECT_TRUE(Reports().empty());
  FreeRValue(&back);
}

TEST_F(RollbackValues, AMethodBoundToAStructComesBackBound) {
  int32_t function = -1;
  ASSERT_TRUE(Function_Find("cleanup", &function));
  RValue holder, args[2], method;
  QVObjectBase* owner = Struct(&holder);
  QVObjectBase::AddReal(owner, "k", 1);
  // BindMethod takes its arguments as script values: first the object to bind, then the function
  // id as a real.
  SetRValueObject(&args[0], owner);
  SetRValueReal(&args[1], function);
  SetRValueUndefined(&method);
  BindMethod(&method, nullptr, nullptr, args);
  ASSERT_EQ(GetRValueKind(&method), VALUE_OBJECT);
  // The struct now holds a method whose bound self is that struct, so the cycle runs through a
  // function object instead of a plain member.
  QVObjectBase::AddRValue(owner, "call", &method, ERV_Default);

  RValue back = Decode(Encode(holder));
  RValue* call = QVObjectBase::FindMember(back.pObj, "call");
  ASSERT_NE(call, nullptr);
  ASSERT_EQ(GetRValueKind(call), VALUE_OBJECT);
  // The kind is checked before the static_cast, which does no check of its own.
  ASSERT_EQ(call->pObj->m_kind, OBJECT_KIND_FUNCTION);
  auto* f = static_cast<FunctionObject*>(call->pObj);
  EXPECT_EQ(GetMethodFunctionId(f), function);
  ASSERT_EQ(GetRValueKind(&f->m_boundSelf), VALUE_OBJECT);
  // The bound self must be the decoded struct. Pointing at the original owner would mean that the
  // binding was not rebuilt.
  EXPECT_EQ(f->m_boundSelf.pObj, back.pObj);
  EXPECT_TRUE(Reports().empty());
  FreeRValue(&back);
}

TEST_F(RollbackValues, ACurveComesBackFieldForFieldWithItsPackageFlagAsOne) {
  AnimationCurve* curve = AnimCurve_New();
  ASSERT_NE(curve, nullptr);
  curve->m_name = DuplicateString("bounce");
  // Set to 2 so that a plain copy of the number would show: it must come back as 1.
  curve->m_createdInIDE = 2;
  std::vector<AnimationCurveChannel*> channels;
  for (int c = 0; c < 2; ++c) {
    auto* channel = new AnimationCurveChannel();
    channel->m_name = DuplicateString(c == 0 ? "x" : "y");
    channel->m_type = c + 1;
    channel->m_iterations = 8 + c;
    std::vector<CurvePoint*> points;
    for (int p = 0; p < 2; ++p) {
      auto* point = new CurvePoint();
      point->posx = static_cast<float>(p);
      // Channel 0 gets 0 and 0.5, channel 1 gets 0.5 and 1, so swapped channels or points would be
      // noticed. These values and -1.25 are exact in a float, which is why the comparisons below
      // can ask for equality.
      point->value = 0.5f * static_cast<float>(c + p);
      point->outDy = -1.25f;
      points.push_back(point);
    }
    channel->SetPoints(points);
    channels.push_back(channel);
  }
  curve->SetChannels(channels);
  RValue value;
  SetRValueObject(&value, curve);

  // Counted after the source curve exists, so any difference after decoding comes from the copy
  // alone.
  const int32_t live = g_AnimCurves.live;
  RValue back = Decode(Encode(value));
  ASSERT_EQ(GetRValueKind(&back), VALUE_OBJECT);
  ASSERT_EQ(back.pObj->m_kind, OBJECT_KIND_ANIMCURVE);
  auto* r = static_cast<AnimationCurve*>(back.pObj);
  EXPECT_NE(r, curve);
  EXPECT_EQ(g_AnimCurves.live, live) << "a loaded copy takes no table slot";
  EXPECT_EQ(r->m_index, -1);
  EXPECT_STREQ(r->m_name, "bounce");
  EXPECT_EQ(r->m_createdInIDE, 1);
  ASSERT_EQ(r->m_channels.size(), 2u);
  for (size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const AnimationCurveChannel* a = curve->m_channels[c];
    const AnimationCurveChannel* b = r->m_channels[c];
    EXPECT_STREQ(b->m_name, a->m_name);
    EXPECT_EQ(b->m_type, a->m_type);
    EXPECT_EQ(b->m_iterations, a->m_iterations);
    // Stops here on a size mismatch, since the loop indexes both point lists with the same p.
    ASSERT_EQ(b->m_points.size(), a->m_points.size());
    for (size_t p = 0; p < a->m_points.size(); ++p) {
      EXPECT_EQ(b->m_points[p]->posx, a->m_points[p]->posx);
      EXPECT_EQ(b->m_points[p]->value, a->m_points[p]->value);
      EXPECT_EQ(b->m_points[p]->outDy, a->m_points[p]->outDy);
    }
  }
}

TEST_F(RollbackValues, MalformedStreamsAreReportedAndReadOn) {
  const uint32_t instanceType = static_cast<uint32_t>(RefKind::Instance);
  // Each stream has one fault and must give exactly one report; kind is what the value holds
  // afterwards. The stream with object kind 7 also carries a member "x", which must not cause a
  // second report.
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    std::vector<int32_t> ids;
    const char* report;
    uint32_t kind;
  } cases[] = {
      {"index out of the id table", Bytes().u32(15).s32(7).u32(instanceType).b, {100001, 100002, 100003},
       "Instance mapping is enabled but we tried to deserialise an out of range index. 7 is not in [0, 3].", VALUE_REF},
      {"bad marker", Bytes().u32(6).s32(0).s32(0).u8(9).b, {},
       "Invalid ReferenceKind 9 (malformed input?).", VALUE_UNDEFINED},
      {"back reference to nothing", Bytes().u32(6).s32(0).s32(0).u8(1).s32(42).b, {},
       "RefID 42 has no object (malformed input?).", VALUE_UNDEFINED},
      {"vec3", Bytes().u32(4).b, {}, "Invalid RValue in deserialisation.", VALUE_UNDEFINED},
      {"unknown object kind", Bytes().u32(6).s32(0).s32(7).u8(0).s32(0).s32(1).str("x").u32(0).f64(1).b, {},
       "No idea how to create OBJECT_KIND=7.", VALUE_UNDEFINED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reports().clear();
    RValue v = Decode(c.bytes, c.ids);
    ASSERT_EQ(Reports().size(), 1u);
    EXPECT_EQ(Reports()[0], c.report);
    EXPECT_EQ(GetRValueKind(&v), c.kind);
    // Index 7 does not fit a table of three ids, so no id can be looked up; the value stays a
    // reference holding 7.
    if (c.kind == VALUE_REF) EXPECT_EQ(v.v32, 7) << "the index itself is kept as the id";
    FreeRValue(&v);
  }
}

TEST_F(RollbackValues, InstanceValuesAreWrittenByIdAndFilledOnceTheirInstanceExists) {
  CInstance* wall = Make(kPlain);
  RValue wallValue;
  SetRValueObject(&wallValue, wall);
  // An instance is written as its id and object index, with no marker, reference id or members,
  // unlike a struct.
  EXPECT_EQ(Encode(wallValue), Bytes().u32(6).s32(0).s32(1).s32(wall->i_id).s32(kPlain).b);

  // A struct whose member names an instance that is made only afterwards.
  const int32_t later = static_cast<int32_t>(GeneralInfo.lastInstanceId) + 1;
  // A struct with two members: "friend" names the id that the next instance is expected to get,
  // and "ghost" names 555, which is not made here.
  const std::vector<uint8_t> bytes =
      Bytes().u32(6).s32(0).s32(0).u8(0).s32(0).s32(2)
          .str("friend").u32(6).s32(0).s32(1).s32(later).s32(kManaged)
          .str("ghost").u32(6).s32(0).s32(1).s32(555).s32(kManaged).b;
  CBuffer buffer(static_cast<int32_t>(bytes.size()), BUFFER_FIXED, 1);
  memcpy(buffer.data, bytes.data(), bytes.size());
  // Kept in the test instead of going through Decode, because the references still waiting for
  // their instances must last until ResolvePendingInstanceRefs is called on the same deserializer.
  RollbackDeserializer d;
  RValue out;
  SetRValueUndefined(&out);
  ASSERT_TRUE(DeserializeRValue(&d, &buffer, nullptr, nullptr, &out));
  ASSERT_EQ(GetRValueKind(&out), VALUE_OBJECT);
  EXPECT_EQ(QVObjectBase::FindMember(out.pObj, "friend")->pObj, nullptr) << "not made yet";
  CInstance* made = Make(kManaged);
  // The rest depends on this: if the new instance got another id, "friend" could not be matched to
  // it.
  ASSERT_EQ(made->i_id, later);
  // Fills "friend" in place inside the decoded struct. "ghost" finds no instance, so it stays null
  // and causes the single report expected below.
  ResolvePendingInstanceRefs(&d);
  EXPECT_EQ(QVObjectBase::FindMember(out.pObj, "friend")->pObj, made);
  EXPECT_EQ(QVObjectBase::FindMember(out.pObj, "ghost")->pObj, nullptr);
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{"Couldn't find instance 555 of object 0 (oPlayer) referenced in rollback data."}));
  FreeRValue(&out);
}

TEST_F(RollbackValues, ReferencesKeepTheirTypeAndInstanceReferencesFollowTheIdTable) {
  RValue sprite, instance;
  // Index 3 lies outside the two-entry id table used for decoding, so a sprite wrongly looked up
  // there could not come back as 3 without a report.
  SetRValueRef(&sprite, RefKind::Sprite, 3);
  SetRValueRef(&instance, RefKind::Instance, 100002);
  RollbackSerializer writer;
  // Writer and reader share positions, not ids: 100002 is written as position 1, and entry 1 of
  // the reader's table turns it into 200002.
  writer.instanceMap = {{100001, 0}, {100002, 1}};
  RValue spriteBack = Decode(Encode(sprite, &writer), {200001, 200002});
  RValue instanceBack = Decode(Encode(instance, &writer), {200001, 200002});
  EXPECT_EQ(RefTypeOf(&spriteBack), RefKind::Sprite);
  EXPECT_EQ(RefIndexOf(&spriteBack), 3);
  EXPECT_EQ(RefTypeOf(&instanceBack), RefKind::Instance);
  EXPECT_EQ(RefIndexOf(&instanceBack), 200002) << "position 1 of the id table";
  EXPECT_TRUE(Reports().empty());
}

}  // namespace

// The script-side content of the debugger's replies, read back byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "support/DebugTestSupport.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Debug/Debug_GameData.h"
#include "Files/Debug/Debug_Packet.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_PathTimeline.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "support/PhysicsBodies.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "support/ObjectTestSupport.h"

namespace {

using dbgtest::Reader;
using objtest::Number;

// Has the reply writers fill an IBuffer and reads it back field by field with Reader; Left() at 0
// shows that nothing extra was sent. Values share one format, a 32-bit kind word and a payload
// whose size depends on the kind, and pages put their counts before the entries, so one wrong size
// shifts all that follows. The edit test goes the other way: it stores a value through the setters
// and inspects the slot it should have reached. The known-name limit, the pending message and
// GlobalObject steer the output, so TearDown resets them for the next test.
class DebugDataTest : public objtest::ObjectLayerTest {
 protected:
  IBuffer buffer{256, BUFFER_GROW, 1};
  // The resets stand here and not at the end of the tests, because a failed ASSERT returns early
  // and would skip them. The structures are freed while the object layer is still up.
  void TearDown() override {
    DataStructures_FreeAll();
    Debug_SetPendingMessage(nullptr);
    GlobalObject = nullptr;
    g_DebugKnownNameLimit = 100000;
    objtest::ObjectLayerTest::TearDown();
  }
};

// ---------------------------------------------------------------------------
// Values

TEST_F(DebugDataTest, ValuesAreSentAsKindWordAndPayload) {
  // A string value whose text pointer is null, which is a different case from an empty text.
  RefCountedString nullText(nullptr, 0);
  RValue nullString;
  nullString.pRefString = &nullText;
  nullString.flags = 0;
  nullString.kind = VALUE_STRING;
  RValue text = objtest::String("hi");
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue structValue = objtest::Struct(obj);
  RValue nullStruct = objtest::Struct(nullptr);
  RValue i32;
  i32.v64 = 0;
  i32.v32 = -7;
  i32.flags = 0;
  i32.kind = VALUE_INT32;
  RValue i64;
  i64.v64 = 0x123456789ALL;
  i64.flags = 0;
  i64.kind = VALUE_INT64;
  RValue boolean = Number(1.0);
  boolean.kind = VALUE_BOOL;
  RValue undefined = objtest::Undefined();
  RValue unset = objtest::Undefined();
  unset.kind = VALUE_UNSET;

  struct Case {
    const char* what;
    RValue* value;
    size_t payload;  // bytes after the kind word
  };
  // Strings send a length word and the bytes with their NUL: "hi" is 4 + 3, and the marker
  // "<null>" is 4 + 7. A struct sends an 8-byte address and a 4-byte kind. Undefined and unset end
  // after the kind word, so a reader must choose the payload size by kind.
  const Case cases[] = {
      {"real", nullptr, 8},         {"bool", &boolean, 8},
      {"string", &text, 4 + 3},     {"null text", &nullString, 4 + 7},
      {"struct", &structValue, 12}, {"null struct", &nullStruct, 12},
      {"int32", &i32, 4},           {"int64", &i64, 8},
      {"undefined", &undefined, 0}, {"unset", &unset, 0},
  };
  RValue real = Number(2.5);
  for (const Case& c : cases) {
    IBuffer b(64, BUFFER_GROW, 1);
    // The first row has no pointer because real is declared after the table; it is filled in here.
    RValue* v = c.value != nullptr ? c.value : &real;
    Debug_WriteRValue(&b, v);
    EXPECT_EQ(static_cast<size_t>(b.usedSize), 4 + c.payload) << c.what;
    Reader r(b);
    EXPECT_EQ(r.U32(), v->kind) << c.what;
  }
  {
    IBuffer b(64, BUFFER_GROW, 1);
    Debug_WriteRValue(&b, &nullString);
    Reader r(b);
    r.U32();
    EXPECT_EQ(r.Text(), "<null>");
  }
  {
    IBuffer b(64, BUFFER_GROW, 1);
    Debug_WriteRValue(&b, &structValue);
    // Several values back to back also show that each one ends where the next begins.
    Debug_WriteRValue(&b, &nullStruct);
    Debug_WriteRValue(&b, &i32);
    Debug_WriteRValue(&b, &real);
    Reader r(b);
    r.U32();
    EXPECT_EQ(r.U64(), reinterpret_cast<uintptr_t>(obj));
    EXPECT_EQ(r.S32(), 0);  // plain struct kind
    r.U32();
    // A null struct still sends address and kind, both zero, so its size does not depend on the
    // pointer.
    EXPECT_EQ(r.U64(), 0u);
    EXPECT_EQ(r.S32(), 0);
    r.U32();
    EXPECT_EQ(r.S32(), -7);
    r.U32();
    EXPECT_EQ(r.F64(), 2.5);
  }
  FreeRValue(&text);
}

TEST_F(DebugDataTest, NullTextIsSentAsNullMarker) {
  // The two cases stay distinguishable for the receiver: null text arrives as the marker, empty
  // text as length 1, since the length counts the NUL.
  Debug_WriteString(&buffer, nullptr);
  Debug_WriteString(&buffer, "");
  Reader r(buffer);
  EXPECT_EQ(r.Text(), "<null>");
  EXPECT_EQ(r.U32(), 1u);  // just the NUL
  r.Skip(1);
  EXPECT_EQ(r.Left(), 0u);
}

// ---------------------------------------------------------------------------
// Pages

TEST_F(DebugDataTest, PageHeaderCounts) {
  struct Case {
    int32_t total, start, n;
  };
  // A start of -1 means none was given: up to 50 entries go whole, and 51 or more send a count of
  // 0. With a start, the count is what remains, at most 50: 60 from 0 gives 50 and 60 from 30
  // gives 30. For 10 from 20 the remainder would be -10, which becomes 0.
  const Case cases[] = {
      {40, -1, 40}, {50, -1, 50}, {51, -1, 0}, {60, -1, 0},
      {60, 0, 50},  {60, 30, 30}, {60, 60, 0}, {10, 20, 0},  // past the end: no entries, never a negative count
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    IBuffer b(16, BUFFER_GROW, 1);
    // The returned count is the one written to the header, so a caller that loops over it sends
    // exactly what it announced.
    EXPECT_EQ(Debug_WritePageHeader(&b, c.total, c.start), c.n) << c.total << "," << c.start;
    Reader r(b);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.total));
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(c.n));
  }
}

TEST_F(DebugDataTest, ListPageWithoutStartSendsSmallListsWhole) {
  // One size on each side of the 50-entry limit.
  for (int32_t size : {40, 60}) {
    const int32_t index = DsList_Create();
    CDsList* list = DsList_Get(index);
    for (int32_t i = 0; i < size; ++i) {
      RValue v = Number(i);
      list->Add(&v);
    }
    IBuffer b(64, BUFFER_GROW, 1);
    Debug_WriteDSListPage(&b, index, -1);
    Reader r(b);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(size));
    const uint32_t n = r.U32();
    EXPECT_EQ(n, size <= 50 ? static_cast<uint32_t>(size) : 0u);
    for (uint32_t i = 0; i < n; ++i) {
      EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
      EXPECT_EQ(r.F64(), static_cast<double>(i));
    }
    // For 60 elements this shows that no values follow the zero count.
    EXPECT_EQ(r.Left(), 0u) << size;
  }
}

TEST_F(DebugDataTest, PagesOfEachStructureStartWhereAsked) {
  const int32_t list = DsList_Create();
  const int32_t stack = DsStack_Create();
  const int32_t queue = DsQueue_Create();
  const int32_t priority = DsPriority_Create();
  for (int32_t i = 0; i < 5; ++i) {
    RValue v = Number(i);
    DsList_Get(list)->Add(&v);
    DsStack_Get(stack)->Push(&v);
    DsQueue_Get(queue)->Enqueue(&v);
    // The priority is ten times the value, so the expected priority can be worked out from the
    // value read back.
    DsPriority_Get(priority)->Add(&v, 10.0 * i);
  }
  DsQueue_Get(queue)->Dequeue();  // head now at 1

  struct Case {
    const char* what;
    // The four writers share one signature, so a single loop can check them all.
    void (*write)(IBuffer*, int32_t, int32_t);
    int32_t index, start;
    uint32_t total;
    std::vector<double> values;
    bool priorities;
  };
  // The start counts in the order each structure hands out its elements. The stack counts from the
  // top, so 1 skips the 4 and sends 3, 2, 1, 0. The queue counts from its head, now 1, so 1 skips
  // that and sends 2, 3, 4. The priority queue sends each value with its priority after it, here
  // 30 and 40.
  const Case cases[] = {
      {"list", Debug_WriteDSListPage, list, 2, 5, {2, 3, 4}, false},
      {"stack", Debug_WriteDSStackPage, stack, 1, 5, {3, 2, 1, 0}, false},
      {"queue", Debug_WriteDSQueuePage, queue, 1, 4, {2, 3, 4}, false},
      {"priority", Debug_WriteDSPriorityPage, priority, 3, 5, {3, 4}, true},
  };
  for (const Case& c : cases) {
    IBuffer b(64, BUFFER_GROW, 1);
    c.write(&b, c.index, c.start);
    Reader r(b);
    EXPECT_EQ(r.U32(), c.total) << c.what;
    ASSERT_EQ(r.U32(), c.values.size()) << c.what;
    for (double expected : c.values) {
      EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL)) << c.what;
      EXPECT_EQ(r.F64(), expected) << c.what;
      if (c.priorities) {
        EXPECT_EQ(r.F64(), expected * 10.0) << c.what;
      }
    }
    EXPECT_EQ(r.Left(), 0u) << c.what;

    // A freed or unknown index answers the missing-structure word alone.
    IBuffer missing(16, BUFFER_GROW, 1);
    // Just one structure of each kind was made, so the next index names none.
    c.write(&missing, c.index + 1, 0);
    Reader m(missing);
    EXPECT_EQ(m.U32(), 0xFFFFFFFFu) << c.what;
    EXPECT_EQ(m.Left(), 0u) << c.what;
  }
}

TEST_F(DebugDataTest, MapPageWalksBucketsAndAnnouncesOnlyWhatItSends) {
  // The arguments after the count come in threes: key, number, text. A null text stores the
  // number, so "c" is the one entry holding a string.
  const int32_t index = CreateDsMap(3, "a", 1.0, nullptr, "b", 2.0, nullptr, "c", 0.0, "three");
  ASSERT_GE(index, 0);
  {
    IBuffer b(64, BUFFER_GROW, 1);
    GetDSMap(&b, index, -1);
    Reader r(b);
    EXPECT_EQ(r.U32(), 3u);
    ASSERT_EQ(r.U32(), 3u);
    std::vector<std::string> keys;
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_STRING));
      keys.push_back(r.Text());
      r.SkipValue();
    }
    // The walk follows the buckets and not the order of insertion, so the keys are sorted before
    // they are compared.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(r.Left(), 0u);
  }
  // A count larger than the entries the buckets hold: the walk runs out, each
  // missing entry is reported and the header is corrected to what was sent.
  CDsMap* map = FindDsMap(index);
  // Claims five entries where the buckets hold three. From start 1 the header first announces 4,
  // but only two real entries are left, so two error lines are printed and the count is corrected
  // to 2.
  map->table.count = 5;
  test::ConsoleCapture capture;
  IBuffer b(64, BUFFER_GROW, 1);
  GetDSMap(&b, index, 1);
  Reader r(b);
  EXPECT_EQ(r.U32(), 5u);
  ASSERT_EQ(r.U32(), 2u);
  // Two entries of a key and a value each.
  for (int i = 0; i < 4; ++i) r.SkipValue();
  EXPECT_EQ(r.Left(), 0u);
  const std::string line = "GetDSMap ERROR: mapSize=5 startIndex=1 count=4\n";
  EXPECT_EQ(test::ConsoleCapture::Text(), line + line);
  // The true count goes back before TearDown frees the map.
  map->table.count = 3;
}

TEST_F(DebugDataTest, GridPageColumns) {
  RValue small;
  CreateDsGrid(&small, 4, 3);
  RValue large;
  CreateDsGrid(&large, 30, 30);
  const int32_t s = RefIndexOf(&small);
  const int32_t l = RefIndexOf(&large);
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 4; ++x) {
      // Each cell names its own place, so swapped axes would show: column 2, row 1 holds 21.
      RValue v = Number(x * 10 + y);
      DsGrid_Get(s)->Set(x, y, &v);
    }
  struct Case {
    int32_t grid, start;
    uint32_t width, height, columns, firstColumn;
  };
  // Without a start the 12 cells of the small grid go whole and the 900 of the large one not at
  // all. With a start, one column is sent: column 2 of the small grid is three cells.
  const Case cases[] = {
      {s, -1, 4, 3, 4, 0},   {s, 2, 4, 3, 1, 2},   {s, 4, 4, 3, 0, 0},  // a column past the grid sends none
      {l, -1, 30, 30, 0, 0}, {l, 7, 30, 30, 1, 7},
  };
  for (const Case& c : cases) {
    IBuffer b(64, BUFFER_GROW, 1);
    Debug_WriteDSGridPage(&b, c.grid, c.start);
    Reader r(b);
    EXPECT_EQ(r.U32(), c.width);
    EXPECT_EQ(r.U32(), c.height);
    ASSERT_EQ(r.U32(), c.columns) << c.start;
    // Cells are sent column by column, with the row running fastest.
    for (uint32_t x = c.firstColumn; x < c.firstColumn + c.columns; ++x)
      for (uint32_t y = 0; y < c.height; ++y) {
        EXPECT_EQ(r.U32(), static_cast<uint32_t>(VALUE_REAL));
        const double v = r.F64();
        // The large grid was never filled, so only the kind of its cells is checked.
        if (c.grid == s) {
          EXPECT_EQ(v, x * 10.0 + y);
        }
      }
    EXPECT_EQ(r.Left(), 0u);
  }
}

// ---------------------------------------------------------------------------
// Edits

TEST_F(DebugDataTest, EditsCheckTheirIndicesAndStoreCopies) {
  const int32_t list = DsList_Create();
  const int32_t stack = DsStack_Create();
  const int32_t queue = DsQueue_Create();
  const int32_t priority = DsPriority_Create();
  for (int32_t i = 0; i < 3; ++i) {
    RValue v = Number(i);
    DsList_Get(list)->Add(&v);
    DsStack_Get(stack)->Push(&v);
    DsQueue_Get(queue)->Enqueue(&v);
    DsPriority_Get(priority)->Add(&v, i);
  }
  // Moves the head to the second element, so queue index 0 must resolve to items[1]. Two elements
  // remain, which puts index 2 out of range.
  DsQueue_Get(queue)->Dequeue();
  const int32_t map = CreateDsMap(1, "k", 5.0, nullptr);
  RValue grid;
  CreateDsGrid(&grid, 2, 2);
  const int32_t g = RefIndexOf(&grid);

  RValue text = objtest::String("new");
  // A result of 1 means stored and 0 refused. Rows expecting 0 have no slot to look at.
  struct Case {
    const char* what;
    int32_t (*edit)(int32_t, int32_t, const RValue*);
    int32_t index, element;
    int32_t result;
    const RValue* (*slot)(int32_t index);  // where the element lives
  };
  // Indices are those the pages use, not array positions: stack index 0 is the top, items[2] of
  // three, and queue index 0 is the head, items[1].
  const Case cases[] = {
      {"list", Debug_SetDSListValue, list, 1, 1,
       [](int32_t i) -> const RValue* { return &DsList_Get(i)->m_Elements.items[1]; }},
      {"list range", Debug_SetDSListValue, list, 3, 0, nullptr},
      {"list missing", Debug_SetDSListValue, list + 1, 0, 0, nullptr},
      {"stack top", Debug_SetDSStackValue, stack, 0, 1,
       [](int32_t i) -> const RValue* { return &DsStack_Get(i)->m_Elements.items[2]; }},
      {"stack range", Debug_SetDSStackValue, stack, -1, 0, nullptr},
      {"queue head", Debug_SetDSQueueValue, queue, 0, 1,
       [](int32_t i) -> const RValue* { return &DsQueue_Get(i)->m_Elements.items[1]; }},
      {"queue range", Debug_SetDSQueueValue, queue, 2, 0, nullptr},
      {"priority", Debug_SetDSPriorityValue, priority, 2, 1,
       [](int32_t i) -> const RValue* { return &DsPriority_Get(i)->m_Values.items[2]; }},
      {"map", Debug_SetDSMapValue, map, 0, 1,
       [](int32_t i) -> const RValue* { return &FindDsMap(i)->FindString("k")->value; }},
      {"map range", Debug_SetDSMapValue, map, 1, 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.edit(c.index, c.element, &text), c.result) << c.what;
    if (c.slot == nullptr) continue;
    const RValue* slot = c.slot(c.index);
    // An ASSERT, because the next line follows the string pointer, which a slot still holding its
    // old number would not have.
    ASSERT_EQ(GetRValueKind(slot), static_cast<uint32_t>(VALUE_STRING)) << c.what;
    EXPECT_STREQ(slot->pRefString->Text(), "new") << c.what;
  }
  // The grid setter takes a column and a row, so it does not fit the table above.
  EXPECT_EQ(Debug_SetDSGridValue(g, 1, 1, &text), 1);
  EXPECT_STREQ(DsGrid_Get(g)->Get(1, 1)->pRefString->Text(), "new");
  EXPECT_EQ(Debug_SetDSGridValue(g, 2, 0, &text), 0);
  EXPECT_EQ(Debug_SetDSGridValue(g, 0, -1, &text), 0);
  // Every store holds its own reference: the caller's one plus six edits.
  EXPECT_EQ(text.pRefString->refCount.load(), 7);
  // Neither a stored nor a refused edit may leave an entry on the context stack.
  EXPECT_EQ(g_ContextStack.count, 0);
  FreeRValue(&text);
}

// ---------------------------------------------------------------------------
// Instances, variables and the state update

TEST_F(DebugDataTest, InstanceRecordFieldOrder) {
  auto* inst = new CInstance(100005, 3);
  inst->i_x = 12.5f;
  inst->i_timer[3] = -1;
  inst->i_timer[0] = 7;
  inst->i_flags = INSTANCE_VISIBLE | INSTANCE_ON_LAYER_KIND4;
  CPhysicsWorld world;
  ASSERT_EQ(test::BindShape(&world, inst, {}), 0);
  CPhysicsObject* physics = inst->i_physicsObject;
  physics->SetBullet(true);
  physics->SetRotation(90.0f);
  // The inertia is given about the body's origin: that about the centre of mass plus mass times
  // squared distance. The centre (3, 4) lies at squared distance 25, so 1 + 2 * 25 = 51, which
  // field 72 must return.
  physics->SetMassData(2.0f, 3.0f, 4.0f, 1.0f + 2.0f * 25.0f);  // 1 about the centre
  physics->SetAwake(false);
  inst->FindOrAllocSlot(100002)->val = 4.0;
  inst->FindOrAllocSlot(100002)->kind = VALUE_REAL;
  inst->FindOrAllocSlot(100003);  // an unset member is not sent
  // Above every id used here, so the user variable goes out by number and not by name.
  g_DebugKnownNameLimit = 200000;
  Debug_WriteInstanceData(&buffer, inst);

  Reader r(buffer);
  std::vector<uint32_t> words;
  // The record opens with 79 words of fixed layout, so they can be read in one go and checked by
  // position.
  for (int i = 0; i < 79; ++i) words.push_back(r.U32());
  // Field numbers count from 1 and the vector from 0: field 3 is words[2]. The memcpy reinterprets
  // the word's bits as a float without converting the number.
  auto asFloat = [&](int field) {
    float f;
    memcpy(&f, &words[field - 1], 4);
    return f;
  };
  EXPECT_EQ(words[0], 100005u);
  EXPECT_EQ(words[1], 3u);
  EXPECT_EQ(asFloat(3), 12.5f);
  EXPECT_EQ(words[22], 7u);  // alarm 0
  EXPECT_EQ(words[25], 0xFFFFFFFFu);  // alarm 3 off
  EXPECT_EQ(words[34], 0xFFFFFFFFu);  // no path
  EXPECT_EQ(asFloat(39), 1.0f);  // path_scale without path state
  EXPECT_EQ(words[45], 1u);  // visible
  EXPECT_EQ(words[56], 1u);  // body active
  EXPECT_EQ(words[57], 0u);  // fixed rotation
  // Angular velocity third (a sleeping body has none), the angle after the six zeros.
  EXPECT_EQ(asFloat(59), 0.0f);
  for (int field = 60; field <= 65; ++field) EXPECT_EQ(words[field - 1], 0u) << field;
  EXPECT_NEAR(asFloat(66), 90.0f, 1e-4);
  EXPECT_EQ(words[66], 1u);  // bullet
  EXPECT_EQ(words[69], 1u);  // dynamic
  EXPECT_EQ(words[70], 0u);  // kinematic
  EXPECT_EQ(asFloat(72), 1.0f + 2.0f * 25.0f);
  EXPECT_EQ(asFloat(73), 2.0f);
  EXPECT_EQ(words[73], 1u);  // asleep
  EXPECT_EQ(words[74], 0xFFFFFFFFu);  // no timeline
  EXPECT_EQ(asFloat(77), -1.0f);
  // From here on fields are tagged values of varying size, so they have to be read in sequence.
  r.SkipValue();  // layer
  EXPECT_EQ(r.SkipValue(), static_cast<uint32_t>(VALUE_UNDEFINED));  // no sequence
  EXPECT_EQ(r.U32(), 0u);  // not on a UI layer
  EXPECT_EQ(r.U32(), 2u);  // kind-4 placement
  EXPECT_EQ(r.U32(), 1u);  // one set user variable
  EXPECT_EQ(r.S32(), 100002);
  EXPECT_EQ(r.SkipValue(), static_cast<uint32_t>(VALUE_REAL));
  EXPECT_EQ(r.Left(), 0u);

  // Path state and a body-less instance.
  IBuffer second(256, BUFFER_GROW, 1);
  CPathTimelineRecord path;
  path.pathIndex = 4;
  path.pathScale = 2.0f;
  path.timelineIndex = 1;
  inst->i_pathTimeline = &path;
  // The pointer must be null before the next write, since that is how the writer sees that the
  // instance has no body.
  PhysicsObject_Destroy(physics);
  PhysicsObject_Free(physics);
  inst->i_physicsObject = nullptr;
  Debug_WriteInstanceData(&second, inst);
  Reader s(second);
  std::vector<uint32_t> w2;
  for (int i = 0; i < 79; ++i) w2.push_back(s.U32());
  EXPECT_EQ(w2[34], 4u);
  float scale;
  memcpy(&scale, &w2[38], 4);
  EXPECT_EQ(scale, 2.0f);
  // Without a body the 18 physics fields are still sent, as zeros, so the fields behind them keep
  // their place: the timeline stays at index 74.
  for (int field = 57; field <= 74; ++field) EXPECT_EQ(w2[field - 1], 0u) << field;
  EXPECT_EQ(w2[74], 1u);
  // The record is a local of this test, so it is detached before it goes out of scope.
  inst->i_pathTimeline = nullptr;
}

TEST_F(DebugDataTest, NamedVariablesPastTheKnownLimitCarryTheirNames) {
  Variable_InitNameTables(0, 4);
  // Ids are handed out in order from 100000, so "a" is 100000 and "c" is 100002.
  for (const char* name : {"a", "b", "c"}) Variable_AddName(name);
  auto* inst = new CInstance(100001, 0);
  for (int32_t id : {100000, 100002}) {
    RValue* slot = inst->FindOrAllocSlot(id);
    slot->val = id;
    slot->kind = VALUE_REAL;
  }
  // Falls between the two stored ids: 100000 is below it and goes as a number, while 100002 is
  // past it and goes as -1 followed by the name.
  g_DebugKnownNameLimit = 100001;
  Debug_WriteNamedVariables(&buffer, inst);
  Reader r(buffer);
  ASSERT_EQ(r.U32(), 2u);
  // Counting both forms avoids relying on the order in which the slots are walked.
  int sawNumber = 0, sawName = 0;
  for (int i = 0; i < 2; ++i) {
    const int32_t id = r.S32();
    if (id == -1) {
      EXPECT_EQ(r.Text(), "c");
      sawName += 1;
    } else {
      EXPECT_EQ(id, 100000);
      sawNumber += 1;
    }
    r.SkipValue();
  }
  EXPECT_EQ(sawNumber, 1);
  EXPECT_EQ(sawName, 1);
  Variable_FreeNameTables();
}

TEST_F(DebugDataTest, GlobalsSkipFunctionsEngineObjectsAndNullStructs) {
  Variable_InitNameTables(3, 0);
  g_GlobalVariableNames.names[0] = DuplicateString("score");
  g_GlobalVariableNames.count = 3;
  GlobalObject = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* fn = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_FUNCTION);
  *GlobalObject->FindOrAllocSlot(100000) = Number(1);
  *GlobalObject->FindOrAllocSlot(100001) = objtest::Struct(fn);
  *GlobalObject->FindOrAllocSlot(100002) = objtest::Struct(nullptr);
  *GlobalObject->FindOrAllocSlot(5) = Number(2);  // built-in ids are not globals of the game
  // The same global in both forms: with the limit at 100000 its id is no longer below it, so -1
  // and the name are sent; with 200000 the number is enough.
  for (int32_t limit : {100000, 200000}) {
    g_DebugKnownNameLimit = limit;
    IBuffer b(64, BUFFER_GROW, 1);
    Debug_WriteGlobalVariables(&b, true);
    Reader r(b);
    // One of four slots survives: the function, the null struct and the built-in id are left out
    // of the count as well as the entries.
    ASSERT_EQ(r.U32(), 1u);
    if (limit == 100000) {
      EXPECT_EQ(r.S32(), -1);
      EXPECT_EQ(r.Text(), "score");
    } else {
      // Globals are numbered from 0, so id 100000 goes out as 0, whereas instance variables keep
      // their full id.
      EXPECT_EQ(r.S32(), 0);
    }
    EXPECT_EQ(r.SkipValue(), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(r.Left(), 0u);
  }
  IBuffer off(16, BUFFER_GROW, 1);
  Debug_WriteGlobalVariables(&off, false);
  // Switched off, the block still sends its count, so a reader finds the next block in its place.
  EXPECT_EQ(Reader(off).U32(), 0u);
  Variable_FreeNameTables();
}

TEST_F(DebugDataTest, StateUpdateWithoutRunningCode) {
  Debug_SetPendingMessage("boom");
  // The second round shows that sending the message used it up.
  for (int round = 0; round < 2; ++round) {
    IBuffer b(256, BUFFER_GROW, 1);
    // Only graphics is requested; the blocks left out still write a zero count.
    Debug_WriteStateUpdate(&b, DEBUG_REQUEST_GRAPHICS);
    Reader r(b);
    // All bits set stands where the running code would be given, as no code is running.
    EXPECT_EQ(r.U64(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(r.U32(), 0u);  // globals off
    EXPECT_EQ(r.Text(), "");  // console block
    for (int i = 0; i < 6; ++i) r.U32();  // data-structure counts
    EXPECT_EQ(r.U32(), 0u);  // room instances off
    ASSERT_EQ(r.U32(), 40u);
    // Of the 40 graphics words, 37 are skipped here and the last three are checked.
    for (int i = 0; i < 37; ++i) r.U32();
    EXPECT_EQ(r.U32(), 0xFFFFFFFFu);  // draw colour
    EXPECT_EQ(r.U32(), 255u);
    EXPECT_EQ(r.U32(), 0u);
    EXPECT_EQ(r.U32(), 0u);  // no textures
    EXPECT_EQ(r.U32(), 0u);  // nor surfaces
    // The pending message goes out once, then the empty text.
    EXPECT_EQ(r.Text(), round == 0 ? "boom" : "");
    EXPECT_EQ(r.Left(), 0u);
  }
  EXPECT_EQ(g_DebugPendingMessage, nullptr);
}

TEST_F(DebugDataTest, StructVariablesFollowThePrototypeChainAndSkipSharedPrototypes) {
  Variable_InitNameTables(0, 4);
  // Variable_AddName returns a position in the name table; adding 100000 turns it into the id used
  // for slots.
  const int32_t own = 100000 + Variable_AddName("own");
  const int32_t inherited = 100000 + Variable_AddName("inherited");
  const int32_t hidden = 100000 + Variable_AddName("hidden");
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* proto = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  QVObjectBase* method = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // The class name marks this object as a shared prototype. It is linked into the chain like the
  // others, so only the mark can keep its member out.
  method->m_class = "[[Method]]";
  SetPrototype(obj, proto);
  SetPrototype(proto, method);
  *obj->FindOrAllocSlot(own) = Number(1);
  *proto->FindOrAllocSlot(inherited) = Number(2);
  // A constructor's statics carry the runtime's initialised mark: no member.
  *proto->FindOrAllocSlot(VM_STATIC_INITIALISED_ID) = Number(1);
  *method->FindOrAllocSlot(hidden) = Number(3);
  Debug_WriteStructVariables(&buffer, obj);
  Reader r(buffer);
  // Two of the four slots are sent: the initialised mark and the hidden member are missing. The
  // object's own member comes before the inherited one.
  ASSERT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.Text(), "own");
  r.SkipValue();
  EXPECT_EQ(r.Text(), "inherited");
  r.SkipValue();
  EXPECT_EQ(r.Left(), 0u);
  Variable_FreeNameTables();
}

}  // namespace

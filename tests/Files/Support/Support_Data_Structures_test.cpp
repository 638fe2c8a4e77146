// The data-structure store: tables, ds_exists, the DS group, holders,
// nested destruction and the shutdown of every table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/BuiltinCall.h"
#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "support/DsTestSupport.h"
#include "support/GCTestSupport.h"
#include "support/SlotWork.h"

namespace {

RValue Num(double d) { return objtest::Number(d); }
// Builds a reference value by hand: the type fills the upper 32 bits of v64 and the index the
// lower 32. The index passes through uint32_t first, because a negative int32_t widened directly
// would set all the upper bits and drown the type. Index 5 gives (type << 32) | 5.
RValue Ref(RefKind type, int32_t index) {
  RValue v;
  v.v64 = static_cast<int64_t>((static_cast<uint64_t>(type) << 32) | static_cast<uint32_t>(index));
  v.flags = 0;
  v.kind = VALUE_REF;
  return v;
}

// Each test starts with a registry that holds just what DS_InitFunctions put there, and with no
// structures left by the test before. SetUp makes the root set before any structure exists, and
// TearDown removes it after the structures are gone, since a map that holds an object keeps a
// rooted holder.
class DataStructuresTest : public gctest::CollectorTest {
 protected:
  void SetUp() override {
    gctest::CollectorTest::SetUp();
    GC_CreateRootSet();
    Function_ResetRegistry();
    DS_InitFunctions();
  }
  void TearDown() override {
    DataStructures_FreeAll();
    // Freed slots below a table's length would change where the next test's
    // structures go.
    dstest::ForgetTables();
    Function_ResetRegistry();
    GC_DestroyRootSet();
    gctest::CollectorTest::TearDown();
  }
  // Reserving only picks the index; the caller has to fill the slot. Both steps stay under one
  // DsLockScope, so nobody else who takes g_DsLock meets the reserved slot still empty. The table
  // keeps the map, and DataStructures_FreeAll in TearDown destroys it.
  CDsMap* NewMap(int32_t* index) {
    DsLockScope lock(g_DsLock);
    *index = DsMap_ReserveIndex();
    return DsTables.maps.slots[*index] = new CDsMap();
  }
  test::BuiltinCaller call;
};

TEST_F(DataStructuresTest, TablesReuseTheFirstFreeSlotAndGrowBySixteen) {
  // Indices are counted from the length found here, so the checks do not assume that the table
  // starts at 0. Seventeen stacks need more than one step of 16 slots.
  const int32_t base = DsTables.stacks.length;
  for (int i = 0; i < 17; ++i) EXPECT_EQ(DsStack_Create(), base + i);
  EXPECT_EQ(DsTables.stacks.length, base + 17);
  EXPECT_EQ(DsTables.stacks.capacity % 16, 0);
  EXPECT_GE(DsTables.stacks.capacity, base + 17);
  // The higher slot is freed first on purpose: a table that reused slots in the order they were
  // freed would hand out base + 3 next, not base.
  EXPECT_TRUE(DsStack_Destroy(base + 3));
  EXPECT_TRUE(DsStack_Destroy(base));
  EXPECT_EQ(DsStack_Create(), base) << "the lowest free slot first";
  EXPECT_EQ(DsStack_Create(), base + 3);
  EXPECT_EQ(DsTables.stacks.length, base + 17) << "length never shrinks";
}

TEST_F(DataStructuresTest, ReservingAnIndexTakesTheSameWorkHoweverManyAreHeld) {
  // An IndexTable gives the measuring code three calls: one that makes a structure and returns its
  // index, one that destroys it, and one that reads the count kept by the table's freed member.
  const test::IndexTable stacks{&DsStack_Create, [](int32_t i) { EXPECT_TRUE(DsStack_Destroy(i)); },
                                [] { return DsTables.stacks.freed.Looks(); }};
  // A map is reserved and stored in two steps, so this lambda does both under the lock to match
  // the single call DsStack_Create.
  const test::IndexTable maps{[] {
                                int32_t index = 0;
                                DsLockScope lock(g_DsLock);
                                index = DsMap_ReserveIndex();
                                DsTables.maps.slots[index] = new CDsMap(1);
                                return index;
                              },
                              [](int32_t i) { EXPECT_TRUE(DsMap_Destroy(i)); },
                              [] { return DsTables.maps.freed.Looks(); }};
  for (const test::IndexTable* table : {&stacks, &maps}) {
    // DataStructures_FreeAll empties the slots but leaves the lengths alone, so ForgetTables has
    // to follow for the measurement to start from fresh tables.
    DataStructures_FreeAll();
    dstest::ForgetTables();
    test::ExpectLinearWork([table](int32_t n) { return test::ChurnWork(*table, n); }, 2000);
  }
}

TEST_F(DataStructuresTest, GrowthFromAnEmptyTableIsSixteenSlotsAtATime) {
  // A local table rather than one from DsTables, so the capacity starts from nothing whatever
  // earlier tests did.
  DsTable<CDsQueue> table;
  for (int i = 0; i < 16; ++i) {
    ASSERT_EQ(table.ReserveIndex(), i);
    table.slots[i] = reinterpret_cast<CDsQueue*>(&table);  // occupied; never read
  }
  EXPECT_EQ(table.capacity, 16);
  // The 17th call returns index 16, which does not fit a capacity of 16. Its slot is never filled,
  // yet the length becomes 17: reserving raises the length, not storing.
  table.ReserveIndex();
  EXPECT_EQ(table.capacity, 32) << "the 17th structure grows the array";
  EXPECT_EQ(table.length, 17);
  // The entries are no real queues, so only the array itself is freed.
  MemoryManager::Free(table.slots);
}

TEST_F(DataStructuresTest, DsExistsChecksKindReferenceTypeAndSlot) {
  int32_t mapIndex = 0;
  NewMap(&mapIndex);
  // CreateDsGrid delivers its result through this value, which is made undefined beforehand so
  // that it holds something valid when the call writes to it.
  RValue grid;
  SetRValueUndefined(&grid);
  CreateDsGrid(&grid, 2, 2);
  const int32_t gridIndex = RefIndexOf(&grid);
  // Every kind has its own table, so one number can name a live grid and no list. A plain number
  // is judged by the kind argument alone, while a reference must also carry the matching type. The
  // number equal to the table's length is the first one out of range.
  const struct {
    const char* what;
    RValue value;
    int32_t kind;
    bool expected;
  } cases[] = {
      {"map by number", Num(mapIndex), DS_KIND_MAP, true},
      {"map by reference", Ref(RefKind::DsMap, mapIndex), DS_KIND_MAP, true},
      {"list reference, kind map", Ref(RefKind::DsList, mapIndex), DS_KIND_MAP, false},
      {"kind 7", Num(mapIndex), 7, false},
      {"kind 0", Num(mapIndex), 0, false},
      {"undefined", objtest::Undefined(), DS_KIND_MAP, false},
      {"negative", Num(-1), DS_KIND_MAP, false},
      {"past the length", Num(DsTables.maps.length), DS_KIND_MAP, false},
      {"grid by number", Num(gridIndex), DS_KIND_GRID, true},
      {"no list there", Num(gridIndex), DS_KIND_LIST, false},
  };
  for (const auto& c : cases) {
    RValue r = call.Call("ds_exists", {c.value, Num(c.kind)});
    EXPECT_EQ(r.kind, uint32_t(VALUE_BOOL)) << c.what;
    EXPECT_EQ(r.val != 0, c.expected) << c.what;
  }
  // A false answer is an ordinary result: none of the bad kinds, types or indices above may raise
  // an error.
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(DataStructuresTest, ArgumentsAreCheckedAgainstTheKindsTable) {
  const int32_t live = DsList_Create();
  // Three arguments for one list table: a good reference, a plain number one past the last index,
  // and a reference with a good index but the type of another kind.
  RValue args[3] = {Ref(RefKind::DsList, live), Num(DsTables.lists.length), Ref(RefKind::DsMap, live)};
  EXPECT_EQ(DsArgument(args, 0, RefKind::DsList, DsTables.lists), DsList_Get(live));
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(DsArgument(args, 1, RefKind::DsList, DsTables.lists), nullptr);
  // The message counts arguments from 1, so position 1 is reported as argument 2. The max it names
  // is the table's length, which is itself no valid index: with one list in a fresh table the text
  // ends in "requested 1 max is 1".
  EXPECT_EQ(call.TakeErrors(), "Unknown Function argument 2 invalid reference to (ds_list) - requested " +
                                   std::to_string(DsTables.lists.length) + " max is " +
                                   std::to_string(DsTables.lists.length));
  EXPECT_EQ(DsArgument(args, 2, RefKind::DsList, DsTables.lists), nullptr) << "a map reference is no list";
  EXPECT_NE(call.TakeErrors(), "");
}

TEST_F(DataStructuresTest, GroupRegistersEveryNameOnceInOrder) {
  // This must be an ASSERT, since the checks below read the table up to entry 136. The count holds
  // only because SetUp clears the registry before it registers the group.
  ASSERT_EQ(g_BuiltinCount, 137);
  EXPECT_STREQ(g_BuiltinTable[0].name, "ds_set_precision");
  EXPECT_STREQ(g_BuiltinTable[1].name, "ds_exists");
  EXPECT_STREQ(g_BuiltinTable[2].name, "ds_stack_create");
  EXPECT_STREQ(g_BuiltinTable[136].name, "ds_grid_to_mp_grid");
  EXPECT_EQ(g_BuiltinTable[136].argc, -1);
  int32_t id = -1;
  ASSERT_TRUE(Function_Find("ds_grid_set_grid_region", &id));
  EXPECT_EQ(g_BuiltinTable[id].argc, 8);
  // One call through the registry shows that an entry leads to a working function. FreeRValue then
  // releases the returned value; the map stays in its table until TearDown.
  RValue r = call.Call("ds_map_create", {});
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(RefTypeOf(&r), RefKind::DsMap);
  FreeRValue(&r);
}

TEST_F(DataStructuresTest, PrecisionIsTheAbsoluteValue) {
  // The precision is one shared value reached through the reference that DsPrecision returns.
  // Without the restore at the end, later tests would compare with 0.5.
  const double saved = DsPrecision();
  call.Call("ds_set_precision", {Num(-0.5)});
  EXPECT_EQ(DsPrecision(), 0.5);
  DsPrecision() = saved;
}

// A mark turns a stored number into ownership of the structure it names. Both lists are stored as
// plain numbers under two keys, but only the marked one may go when the map is cleared; the other
// index is just a number to the map.
TEST_F(DataStructuresTest, ClearDestroysMarkedNestedListsOnly) {
  int32_t mapIndex = 0;
  CDsMap* map = NewMap(&mapIndex);
  const int32_t owned = DsList_Create();
  const int32_t kept = DsList_Create();
  RValue k1 = Num(1), k2 = Num(2);
  RValue ownedValue = Num(owned);
  RValue keptValue = Num(kept);
  dstest::AddMarked(map, &k1, &ownedValue, DS_MARK_LIST);
  map->Add(&k2, &keptValue);
  map->Clear();
  EXPECT_EQ(FindDsList(owned), nullptr);
  // The message comes from the FindDsList call above, which reports a missing index. Clearing
  // nested structures leaves no error by itself, as the chain tests below check.
  EXPECT_EQ(call.TakeErrors(), "Data structure with index does not exist.");
  EXPECT_NE(FindDsList(kept), nullptr);
  EXPECT_EQ(map->Count(), 0);
  EXPECT_EQ(DsList_Create(), owned) << "the nested list's index is free again";
}

TEST_F(DataStructuresTest, MapAndListOwningEachOtherAreDestroyedOnceEach) {
  int32_t mapIndex = 0;
  CDsMap* map = NewMap(&mapIndex);
  const int32_t listIndex = DsList_Create();
  CDsList* list = DsList_Get(listIndex);
  RValue key = Num(0);
  RValue toList = Num(listIndex);
  RValue toMap = Num(mapIndex);
  dstest::AddMarked(map, &key, &toList, DS_MARK_LIST);
  // This closes the circle: the map owns the list and the list owns the map. Destroying the map
  // reaches the list, which leads back to the map already being destroyed, and that second arrival
  // must not destroy it again.
  dstest::AddMarked(list, &toMap, DS_MARK_MAP);
  EXPECT_TRUE(DsMap_Destroy(mapIndex));
  EXPECT_EQ(FindDsMap(mapIndex), nullptr);
  EXPECT_EQ(DsList_Get(listIndex), nullptr);
  // And from the list's side: a list destroyed while it owns a map that
  // owns it.
  int32_t second = 0;
  CDsMap* other = NewMap(&second);
  const int32_t secondList = DsList_Create();
  RValue toSecondMap = Num(second);
  RValue plainList = Num(secondList);
  dstest::AddMarked(other, &key, &plainList, DS_MARK_LIST);
  dstest::AddMarked(DsList_Get(secondList), &toSecondMap, DS_MARK_MAP);
  EXPECT_TRUE(DsList_Destroy(secondList));
  EXPECT_EQ(FindDsMap(second), nullptr);
}

// Follows a holder through its life: absent for plain values, created and rooted with the first
// object, released by Clear, and gone after the next collection.
TEST_F(DataStructuresTest, HoldersComeWithTheFirstObjectAndKeepItAlive) {
  int32_t mapIndex = 0;
  CDsMap* map = NewMap(&mapIndex);
  RValue k = Num(1);
  RValue text = objtest::String("text");
  map->Add(&k, &text);
  RValue k2 = Num(2), n = Num(3);
  map->Add(&k2, &n);
  EXPECT_EQ(map->holder, nullptr) << "numbers and strings need no holder";
  FreeRValue(&text);

  QVObjectBase* held = gctest::NewStruct();
  RValue k3 = Num(3);
  RValue structValue = gctest::StructValue(held);
  map->Add(&k3, &structValue);
  // Kept in a local because Clear sets map->holder to null, and the checks after it still need the
  // address.
  DsReference* holder = map->holder;
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->kind, DS_KIND_MAP);
  EXPECT_EQ(holder->m_kind, OBJECT_KIND_ENGINE_REF);
  EXPECT_TRUE(GC_IsRooted(holder));
  GC_Collect(4);
  EXPECT_TRUE(gctest::InTable(held)) << "held only by the map";

  map->Clear();
  EXPECT_EQ(map->holder, nullptr);
  // Clear only releases and unroots the holder; its memory lasts until a collection. These reads
  // therefore have to come before GC_Collect, after which just the address may be looked up in the
  // table.
  EXPECT_EQ(holder->kind, DS_KIND_RELEASED);
  EXPECT_FALSE(GC_IsRooted(holder));
  GC_Collect(4);
  EXPECT_FALSE(gctest::InTable(held));
  EXPECT_FALSE(gctest::InTable(holder));
}

TEST_F(DataStructuresTest, FreeAllEmptiesEveryKindAndResetsAsyncLoad) {
  int32_t mapIndex = 0;
  NewMap(&mapIndex);
  DsList_Create();
  DsStack_Create();
  DsQueue_Create();
  DsPriority_Create();
  RValue grid;
  SetRValueUndefined(&grid);
  CreateDsGrid(&grid, 1, 1);
  // Points the current async map at a live map, so the -1 expected below can only come from
  // DataStructures_FreeAll. Otherwise the index would go on naming a destroyed map.
  g_CurrentAsyncMap = mapIndex;
  const int32_t lengths[] = {DsTables.maps.length, DsTables.lists.length, DsTables.grids.length};
  DataStructures_FreeAll();
  EXPECT_EQ(g_CurrentAsyncMap, -1);
  for (int32_t i = 0; i < DsTables.maps.length; ++i) EXPECT_EQ(DsTables.maps.slots[i], nullptr);
  for (int32_t i = 0; i < DsTables.lists.length; ++i) EXPECT_EQ(DsTables.lists.slots[i], nullptr);
  for (int32_t i = 0; i < DsTables.stacks.length; ++i) EXPECT_EQ(DsTables.stacks.slots[i], nullptr);
  for (int32_t i = 0; i < DsTables.queues.length; ++i) EXPECT_EQ(DsTables.queues.slots[i], nullptr);
  for (int32_t i = 0; i < DsTables.grids.length; ++i) EXPECT_EQ(DsTables.grids.slots[i], nullptr);
  for (int32_t i = 0; i < DsTables.priorities.length; ++i) EXPECT_EQ(DsTables.priorities.slots[i], nullptr);
  // Lengths stay as they were, so the loops above really did visit the slots that had held
  // structures instead of running over empty ranges.
  EXPECT_EQ(DsTables.maps.length, lengths[0]);
  EXPECT_EQ(DsTables.lists.length, lengths[1]);
  EXPECT_EQ(DsTables.grids.length, lengths[2]);
}

// A chain of structures, each owning the next through a marked value: maps
// by map marks, lists by list marks, or the two kinds in turn.
enum class ChainKind { Maps, Lists, MapsAndLists };
// How the first of a chain goes: destroyed, cleared, or with everything.
enum class ChainEnd { Destroy, Clear, FreeAll };

// The index alone does not identify a structure, since map 0 and list 0 can both exist; isMap
// picks the table.
struct Link {
  bool isMap;
  int32_t index;
};

// Asks the table directly instead of calling FindDsList, which leaves an error for a missing
// index; the chain test expects no errors at its end.
bool Live(const Link& link) {
  return link.isMap ? DsTables.maps.Find(link.index) != nullptr : DsTables.lists.Find(link.index) != nullptr;
}

// Builds depth structures and puts each one, marked, into the one before it, so the first owns the
// whole chain. MapsAndLists with depth 3 gives a map, a list and a map: the list is stored in the
// first map with DS_MARK_LIST, the second map in the list with DS_MARK_MAP.
std::vector<Link> MakeChain(ChainKind kind, int32_t depth) {
  std::vector<Link> chain;
  chain.reserve(static_cast<size_t>(depth));
  DsLockScope lock(g_DsLock);
  for (int32_t i = 0; i < depth; ++i) {
    const bool isMap = kind == ChainKind::Maps || (kind == ChainKind::MapsAndLists && i % 2 == 0);
    Link link{isMap, 0};
    if (isMap) {
      link.index = DsMap_ReserveIndex();
      DsTables.maps.slots[link.index] = new CDsMap(1);
    } else {
      link.index = DsList_Create();
    }
    if (!chain.empty()) {
      RValue owned = Num(link.index);
      // The mark names the kind of the owned structure; the owner's kind only decides which
      // AddMarked overload is called.
      const uint32_t mark = isMap ? DS_MARK_MAP : DS_MARK_LIST;
      const Link& owner = chain.back();
      if (owner.isMap) {
        RValue key = Num(0);
        dstest::AddMarked(DsTables.maps.Find(owner.index), &key, &owned, mark);
      } else {
        dstest::AddMarked(DsTables.lists.Find(owner.index), &owned, mark);
      }
    }
    chain.push_back(link);
  }
  return chain;
}

// Deep enough to run the native stack out when each level takes a frame.
constexpr int32_t kDeepChain = 100000;

TEST_F(DataStructuresTest, NestedChainsOfAnyDepthAreDestroyedWhole) {
  const struct {
    const char* what;
    ChainKind kind;
    ChainEnd end;
  } cases[] = {
      {"maps destroyed", ChainKind::Maps, ChainEnd::Destroy},
      {"lists destroyed", ChainKind::Lists, ChainEnd::Destroy},
      {"maps and lists destroyed", ChainKind::MapsAndLists, ChainEnd::Destroy},
      {"maps cleared", ChainKind::Maps, ChainEnd::Clear},
      {"lists cleared", ChainKind::Lists, ChainEnd::Clear},
      {"maps and lists at the end", ChainKind::MapsAndLists, ChainEnd::FreeAll},
      {"lists at the end", ChainKind::Lists, ChainEnd::FreeAll},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<Link> chain = MakeChain(c.kind, kDeepChain);
    const Link first = chain.front();
    switch (c.end) {
      case ChainEnd::Destroy:
        EXPECT_TRUE(first.isMap ? DsMap_Destroy(first.index) : DsList_Destroy(first.index));
        break;
      case ChainEnd::Clear:
        if (first.isMap) {
          DsTables.maps.Find(first.index)->Clear();
        } else {
          DsTables.lists.Find(first.index)->Clear();
        }
        break;
      case ChainEnd::FreeAll: DataStructures_FreeAll(); break;
    }
    EXPECT_EQ(Live(first), c.end == ChainEnd::Clear) << "a cleared structure stays";
    // Counted into one number, so a broken chain gives a single failure and not one for each of
    // its 99999 owned links.
    int32_t live = 0;
    for (size_t i = 1; i < chain.size(); ++i) live += Live(chain[i]) ? 1 : 0;
    EXPECT_EQ(live, 0) << "every owned structure goes with the first";
    // A cleared first structure is still in its table, and this removes it before the next case
    // builds its chain.
    DataStructures_FreeAll();
  }
  EXPECT_EQ(call.TakeErrors(), "");
}

TEST_F(DataStructuresTest, ADeepChainThatReturnsToItsStartIsDestroyedOnceEach) {
  // The last map owns the first: each goes once, the cycle ends at the first.
  std::vector<Link> chain = MakeChain(ChainKind::MapsAndLists, kDeepChain);
  RValue toFirst = Num(chain.front().index);
  // kDeepChain is even, so the last link sits at the odd position 99999 and is a list. The line
  // below relies on that when it looks in the lists table.
  ASSERT_FALSE(chain.back().isMap);
  dstest::AddMarked(DsTables.lists.Find(chain.back().index), &toFirst, DS_MARK_MAP);
  // A map beside the chain keeps its index.
  int32_t outside = 0;
  NewMap(&outside);
  EXPECT_TRUE(DsMap_Destroy(chain.front().index));
  for (const Link& link : chain) EXPECT_FALSE(Live(link)) << link.index;
  EXPECT_NE(FindDsMap(outside), nullptr);
}

}  // namespace

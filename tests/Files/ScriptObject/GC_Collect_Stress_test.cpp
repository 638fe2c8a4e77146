// Churn: 100,000 structs and arrays made, linked into a changing graph and
// dropped across many collector steps. A model of the graph says what must
// be alive; the real graph is read back against it after every step (a freed
// object would be read after free, a recycled one would carry the wrong tag),
// and full collections must leave exactly the reachable objects.
#include <gtest/gtest.h>

#include <random>
#include <unordered_set>
#include <vector>

#include "support/GCTestSupport.h"
#include "Files/ScriptObject/FunctionObject.h"
#include "Files/ScriptObject/GCRootSet.h"

namespace {

using gctest::CollectorTest;
using gctest::SetElement;
using gctest::SetMember;

constexpr int32_t kRootBase = 100000;  // member ids of the global object's slots
constexpr int32_t kTag = 100900;
constexpr int32_t kChildBase = 100901;
constexpr int kRootSlots = 256;

struct Node {
  bool isArray;
  std::vector<int32_t> children;  // node ids
};

class Churn {
 public:
  explicit Churn(QVObjectBase* global, uint32_t seed) : global_(global), random_(seed) {
    rootIds_.assign(kRootSlots, -1);
  }

  // Makes one node, maybe linking it to what some root slot holds now, and
  // puts it into a random root slot (what was there may become garbage).
  void MakeOne() {
    const int32_t id = int32_t(nodes_.size());
    Node node;
    node.isArray = (random_() % 3) == 0;
    RValue made;
    if (node.isArray) {
      made = gctest::NewArray();
      SetElement(&made, 0, objtest::Number(id));
    } else {
      made = gctest::StructValue(gctest::NewStruct());
      SetMember(made.pObj, kTag, objtest::Number(id));
    }
    const int links = (random_() % 10) < 3 ? 1 + int(random_() % 2) : 0;
    for (int l = 0; l < links; ++l) {
      const int slot = int(random_() % kRootSlots);
      if (rootIds_[size_t(slot)] < 0) continue;
      RValue* child = global_->m_members->Find(kRootBase + slot);
      const int32_t index = int32_t(node.children.size());
      if (node.isArray)
        SetElement(&made, 1 + index, *child);
      else
        SetMember(made.pObj, kChildBase + index, *child);
      node.children.push_back(rootIds_[size_t(slot)]);
    }
    nodes_.push_back(node);
    const int slot = int(random_() % kRootSlots);
    SetMember(global_, kRootBase + slot, made);
    FreeRValue(&made);  // the maker's own reference
    rootIds_[size_t(slot)] = id;
    // Now and then an older node gets a link to the new one: old-to-young
    // stores for the barrier, and cycles.
    if (random_() % 10 == 0) AddLink(int(random_() % kRootSlots), slot);
  }

  void AddLink(int fromSlot, int toSlot) {
    const int32_t from = rootIds_[size_t(fromSlot)];
    if (from < 0 || nodes_[size_t(from)].children.size() >= 6) return;
    RValue* container = global_->m_members->Find(kRootBase + fromSlot);
    RValue* target = global_->m_members->Find(kRootBase + toSlot);
    Node& node = nodes_[size_t(from)];
    const int32_t index = int32_t(node.children.size());
    if (node.isArray)
      SetElement(container, 1 + index, *target);
    else
      SetMember(container->pObj, kChildBase + index, *target);
    node.children.push_back(rootIds_[size_t(toSlot)]);
  }

  void DropOne() {
    const int slot = int(random_() % kRootSlots);
    if (rootIds_[size_t(slot)] < 0) return;
    SetMember(global_, kRootBase + slot, objtest::Undefined());
    rootIds_[size_t(slot)] = -1;
  }

  // Reads the whole real graph against the model; answers the number of
  // distinct live nodes.
  size_t Verify() {
    std::unordered_set<int32_t> seen;
    for (int slot = 0; slot < kRootSlots; ++slot) {
      const int32_t id = rootIds_[size_t(slot)];
      if (id < 0) continue;
      RValue* value = global_->m_members->Find(kRootBase + slot);
      EXPECT_NE(value, nullptr);
      if (value == nullptr) continue;
      Walk(value, id, &seen);
    }
    return seen.size();
  }

 private:
  void Walk(const RValue* value, int32_t id, std::unordered_set<int32_t>* seen) {
    const Node& node = nodes_[size_t(id)];
    if (node.isArray) {
      ASSERT_EQ(GetRValueKind(value), uint32_t(VALUE_ARRAY));
      ScriptArray* array = value->pArray;
      ASSERT_NE(array, nullptr);
      ASSERT_EQ(array->holder->m_array, array);
      ASSERT_GE(array->length, 1);
      ASSERT_EQ(array->items[0].val, double(id));
      if (!seen->insert(id).second) return;
      ASSERT_GE(array->length, int32_t(1 + node.children.size()));
      for (size_t c = 0; c < node.children.size(); ++c) Walk(&array->items[1 + c], node.children[c], seen);
    } else {
      ASSERT_EQ(GetRValueKind(value), uint32_t(VALUE_OBJECT));
      QVObjectBase* obj = value->pObj;
      ASSERT_NE(obj->m_members, nullptr);
      RValue* tag = obj->m_members->Find(kTag);
      ASSERT_NE(tag, nullptr);
      ASSERT_EQ(tag->val, double(id));
      if (!seen->insert(id).second) return;
      for (size_t c = 0; c < node.children.size(); ++c) {
        RValue* child = obj->m_members->Find(kChildBase + int32_t(c));
        ASSERT_NE(child, nullptr);
        Walk(child, node.children[c], seen);
      }
    }
  }

  QVObjectBase* global_;
  std::mt19937 random_;
  std::vector<Node> nodes_;
  std::vector<int32_t> rootIds_;
};

class CollectorStress : public CollectorTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CollectorStress, ChurnFreesNothingLiveAndKeepsNothingDead) {
  g_ArrayCopyOnWrite = GetParam() ? 1 : 0;
  QVObjectBase* global = MakeGlobal();
  Churn churn(global, 12345u);
  std::mt19937 random(777u);
  constexpr int kSteps = 500;
  constexpr int kPerStep = 200;
  for (int step = 0; step < kSteps; ++step) {
    for (int i = 0; i < kPerStep; ++i) {
      churn.MakeOne();
      if (i % 4 == 0) churn.DropOne();
    }
    if (step % 25 == 24) {
      GC_Collect(int32_t(random() % 5));
    } else {
      GC_Collect(-1);
    }
    const size_t live = churn.Verify();
    if (HasFatalFailure()) return;
    if (step % 50 == 49) {
      // A full collection leaves the reachable nodes and the global object.
      GC_Collect(4);
      ASSERT_EQ(size_t(g_GCObjectTable.used), live + 1) << "step " << step;
      gctest::ExpectTableConsistent();
    }
  }
  // Everything dropped: one full collection frees all of it.
  for (int slot = 0; slot < kRootSlots; ++slot) SetMember(global, kRootBase + slot, objtest::Undefined());
  GC_Collect(4);
  EXPECT_EQ(g_GCObjectTable.used, 1);
  gctest::ExpectTableConsistent();
}

INSTANTIATE_TEST_SUITE_P(CopyOnWrite, CollectorStress, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? std::string("On") : std::string("Off"); });

// Arrays inside arrays and structs that all die in one sweep, with copy on
// write counting references: whichever order they sit in the table, no
// release may touch an array that is already gone.
struct NestingCase {
  const char* name;
  bool innerFirst;
  bool structOwner;
};

class DeadNesting : public CollectorTest, public ::testing::WithParamInterface<NestingCase> {};

TEST_P(DeadNesting, NestedArraysDieTogetherWithoutTouchingFreedOnes) {
  const NestingCase& c = GetParam();
  g_ArrayCopyOnWrite = 1;
  MakeGlobal();
  for (int round = 0; round < 3; ++round) {
    RValue inner;
    RValue outer;
    if (c.innerFirst) {
      inner = gctest::NewArray();
      outer = gctest::NewArray();
    } else {
      outer = gctest::NewArray();
      inner = gctest::NewArray();
    }
    RValue text = objtest::String("text");
    SetElement(&inner, 0, text);
    FreeRValue(&text);
    SetElement(&outer, 0, inner);
    SetElement(&outer, 1, inner);
    if (c.structOwner) {
      QVObjectBase* owner = gctest::NewStruct();
      SetMember(owner, kTag, inner);
      SetMember(owner, kTag + 1, outer);
    }
    FreeRValue(&inner);
    FreeRValue(&outer);
    GC_Collect(round == 1 ? 4 : 0);
    EXPECT_EQ(g_GCObjectTable.used, 1) << round;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DeadNesting,
                         ::testing::Values(NestingCase{"InnerFirst", true, false}, NestingCase{"OuterFirst", false, false},
                                           NestingCase{"InnerFirstInStruct", true, true},
                                           NestingCase{"OuterFirstInStruct", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Every kind of object the table holds dying in one sweep, each referring
// to the others: none may be read after another was destroyed.
TEST_F(CollectorTest, ObjectsOfEveryKindDieTogether) {
  g_ArrayCopyOnWrite = 1;
  MakeGlobal();
  // The method prototype stays rooted, as the package loader arranges.
  GC_CreateRootSet();
  GetMethodPrototype();
  const int32_t base = g_GCObjectTable.used;
  for (int round = 0; round < 4; ++round) {
    QVObjectBase* plain = gctest::NewStruct();
    auto* method = new FunctionObject();
    auto* instance = new CInstance(100000 + round, -1);
    RValue array = gctest::NewArray();
    RValue inner = gctest::NewArray();
    SetElement(&inner, 0, gctest::StructValue(method));
    SetElement(&array, 0, inner);
    SetElement(&array, 1, gctest::StructValue(instance));
    SetElement(&array, 2, gctest::StructValue(plain));
    SetMember(plain, kTag, gctest::StructValue(method));
    SetMember(plain, kTag + 1, array);
    SetMember(instance, kTag, inner);
    SetMember(instance, kTag + 1, gctest::StructValue(plain));
    PushContextStack(method);
    const RValue self = gctest::StructValue(plain);
    AssignRValue(&method->m_boundSelf, &self);
    PopContextStack();
    FreeRValue(&array);
    FreeRValue(&inner);
    GC_Collect(round);
    EXPECT_EQ(g_GCObjectTable.used, base) << round;
  }
}

}  // namespace

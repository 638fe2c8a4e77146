#pragma once
// Two instances far apart for the collision tests: a at (100, 50) and b at
// (300, 50), so nothing they test against each other touches by accident.
#include <vector>

#include "Files/Object/Object_Instance.h"
#include "support/StepHarness.h"

namespace skeltest {

class SkeletonPairWorld : public test::SpeedStepHarness {
 protected:
  // False when the room did not start with just the two.
  bool StartPair(const test::ObjectDef& a, const test::ObjectDef& b) {
    if (Start({a, b}) == nullptr) return false;
    std::vector<CInstance*> all = Active(g_CurrentRoom);
    if (all.size() != 2) return false;
    a_ = all[0];
    b_ = all[1];
    a_->SetPosition(100, 50);
    b_->SetPosition(300, 50);
    return true;
  }
  CInstance* a_ = nullptr;
  CInstance* b_ = nullptr;
};

}  // namespace skeltest

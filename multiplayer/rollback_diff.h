#pragma once
// Explains a sync-test mismatch: two snapshots of one frame decoded side by
// side, every differing field and reachable value printed on the error
// console. One object per comparison.
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_set>

#include "Files/ScriptObject/QVObjectBase.h"

struct ScriptArray;
class AnimationCurve;
class AnimationCurveChannel;
class CurvePoint;

class RollbackStateDiff {
 public:
  RollbackStateDiff() = default;
  RollbackStateDiff(const RollbackStateDiff&) = delete;
  RollbackStateDiff& operator=(const RollbackStateDiff&) = delete;

  void Diff(const uint8_t* orig, int32_t origLength, const uint8_t* rollback, int32_t rollbackLength);
  // Every compared field and value of one snapshot, equal or not.
  void Dump(const uint8_t* state, int32_t length);

  void DiffVarMaps(int32_t position, const char* objectName, const std::string& path, const VarSlotMap* o,
                   const VarSlotMap* r);
  void DiffRValue(int32_t position, const char* objectName, const std::string& path, const RValue* o,
                  const RValue* r);
  void DiffArrays(int32_t position, const char* objectName, const std::string& path, const ScriptArray* o,
                  const ScriptArray* r);
  void DiffObjects(int32_t position, const char* objectName, const std::string& path, QVObjectBase* o,
                   QVObjectBase* r, const RValue* oValue, const RValue* rValue);
  void DiffAnimationCurve(int32_t position, const char* objectName, const std::string& path, const AnimationCurve* o,
                          const AnimationCurve* r);
  void DiffCurveChannel(int32_t position, const char* objectName, const std::string& path,
                        const AnimationCurveChannel* o, const AnimationCurveChannel* r);
  void DiffCurvePoint(int32_t position, const char* objectName, const std::string& path, const CurvePoint* o,
                      const CurvePoint* r);

  void DiffField(int32_t position, const char* objectName, const char* label, int32_t o, int32_t r);
  void DiffField(int32_t position, const char* objectName, const char* label, uint32_t o, uint32_t r);
  void DiffField(int32_t position, const char* objectName, const char* label, uint64_t o, uint64_t r);
  void DiffField(int32_t position, const char* objectName, const char* label, float o, float r);
  void DiffField(int32_t position, const char* objectName, const char* label, const char* o, const char* r);

  std::unordered_set<const void*> m_visited;
  bool m_printAll = false;

 private:
  // Methods' selves live here for the whole comparison, so no slot address
  // is ever reused by a later value. They hold no reference of their own.
  std::deque<RValue> m_selves;
};

#pragma once
// Shared by the member, name-table and function-object tests: a clean object
// layer with fresh variable-name tables and a root set per test, and capture
// of runtime error messages.
#include <string>
#include <vector>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Code/RefString.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "support/ObjectTestSupport.h"

namespace fntest {

// Every QVError message while it lives; QVError returns to its caller.
class Errors {
 public:
  Errors() {
    Error_SetThrower(&Record);
    List().clear();
  }
  ~Errors() { Error_SetThrower(nullptr); }
  static std::vector<std::string>& List() {
    static std::vector<std::string> list;
    return list;
  }
  std::string Last() const { return List().empty() ? "" : List().back(); }
  size_t Count() const { return List().size(); }

 private:
  static void Record(RuntimeErrorThrowInfo& info) { List().push_back(info.message != nullptr ? info.message : ""); }
};

class FunctionsTest : public objtest::ObjectLayerTest {
 protected:
  void SetUp() override {
    objtest::ObjectLayerTest::SetUp();
    Variable_InitNameTables(0, 4);
    g_PackageSuppliesVariableNames = true;
    GC_CreateRootSet();
  }
  // The language layer's root struct prototype cannot be forgotten from
  // here, so only one test of a program may make it (GetStructPrototype).
  void TearDown() override {
    GC_DestroyRootSet();
    objtest::ObjectLayerTest::TearDown();
    Variable_FreeNameTables();
  }
  static QVObjectBase* NewStruct() { return QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT); }
  static int32_t MemberCount(QVObjectBase* obj) { return obj->m_members != nullptr ? obj->m_members->count : 0; }
};

}  // namespace fntest

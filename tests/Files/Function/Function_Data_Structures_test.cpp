// Assembled scripts calling the DS and Buffers builtins through the
// interpreter's call instruction.
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Support/Support_Data_Structures.h"
#include "support/VMTest.h"

namespace {

class DataBuiltinsScript : public vmtest::VMTest {
 protected:
  void SetUp() override {
    Function_ResetRegistry();
    VMTest::SetUp();
    VM_RegisterOpsHandlers();
    DS_InitFunctions();
    Buffer_InitFunctions();
    Buffer_FreeAll();
  }
  void TearDown() override {
    Buffer_FreeAll();
    DataStructures_FreeAll();
    VMTest::TearDown();
    Function_ResetRegistry();
  }
  // "call.i <id> <argc>" for a registered name.
  static std::string Call(const char* name, int argc) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    return "call.i " + std::to_string(id) + " " + std::to_string(argc) + "\n";
  }
  static std::string Push(double d) { return "push.d " + std::to_string(d) + "\nconv.d.v\n"; }
};

TEST_F(DataBuiltinsScript, ScriptCreatesWritesAndReadsABuffer) {
  // Arguments go on the stack last first; the first buffer takes index 0.
  const std::string source = Push(1) + Push(BUFFER_FIXED) + Push(8) + Call("buffer_create", 3) + "popz.v\n" + Push(7) +
                             Push(BUFFER_U8) + Push(0) + Call("buffer_write", 3) + "popz.v\n" + Push(0) +
                             Push(BUFFER_SEEK_START) + Push(0) + Call("buffer_seek", 3) + "popz.v\n" + Push(BUFFER_U8) +
                             Push(0) + Call("buffer_read", 2) + "ret.v\n";
  RValue r = Run(Code(source));
  EXPECT_EQ(GetRValueKind(&r), uint32_t(VALUE_INT32));
  EXPECT_EQ(r.v32, 7);
  ASSERT_NE(Buffer_GetByIndex(0), nullptr);
  EXPECT_EQ(Buffer_GetByIndex(0)->usedSize, 1);
}

TEST_F(DataBuiltinsScript, ScriptAsksWhetherAStructureExists) {
  const int32_t map = CreateDsMap(0);
  RValue yes = Run(Code(Push(DS_KIND_MAP) + Push(map) + Call("ds_exists", 2) + "ret.v\n"));
  EXPECT_EQ(GetRValueKind(&yes), uint32_t(VALUE_BOOL));
  EXPECT_EQ(yes.val, 1.0);
  RValue no = Run(Code(Push(DS_KIND_LIST) + Push(map) + Call("ds_exists", 2) + "ret.v\n"));
  EXPECT_EQ(no.val, 0.0);
}

}  // namespace

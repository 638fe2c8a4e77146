/*
 * Runs extension startup from end to end: a test describes extensions as records, Prepare loads
 * them and lets preparation open their libraries and fill the global function table, and the
 * checks call through that table by id. What happened inside a library is read from counters it
 * exports, reached through a second handle on the same file. That works because opening a loaded
 * library again gives the same image with the same state. Initialisation and finalisation must
 * follow preparation, since they look up the functions it bound.
 */
#include "Files/Extension/Extension_Lifecycle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Extension/Extension_External.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Host/Module/Module.h"
#include "support/ConsoleCapture.h"
#include "support/ConvertTestSupport.h"
#include "support/ExtensionRecords.h"
#include "support/GameFolders.h"
#include "support/Values.h"

namespace {

namespace fs = std::filesystem;
using test::ExtensionDesc;

class ExtensionStartup : public test::GameFoldersTest {
 protected:
  void SetUp() override {
    test::GameFoldersTest::SetUp();
    // One library is copied under three names because each path loads as an image of its own, with
    // its own counters. Under a single name, a.so and b.so could not be counted apart.
    for (const char* name : {"libext.so", "a.so", "b.so"}) fs::copy_file(KOVRA_TEST_EXTERNAL, game_ / name);
    fs::copy_file(KOVRA_TEST_EXTERNAL_CPP, game_ / "cpp.so");
  }
  void TearDown() override {
    // Extensions and libraries are let go before the base teardown, the reverse of the order in
    // SetUp.
    Extension_FreeAll();
    External_FreeAll();
    test::GameFoldersTest::TearDown();
  }
  // An export of a game-folder library, through a handle of our own.
  template <typename F>
  F Export(const char* file, const char* name) {
    void* h = host::module::Open((game_ / file).c_str());
    EXPECT_NE(h, nullptr) << file;
    // The handle is kept because the returned function pointer is valid only while the library
    // stays open.
    handles_.push_back(h);
    return reinterpret_cast<F>(host::module::Symbol(h, name));
  }
  void Prepare(const std::vector<ExtensionDesc>& extensions) {
    test::LoadExtensionRecords(extensions);
    Extension_Prepare();
  }
  // The destructor runs after TearDown, so the exports stay callable for the whole test body, even
  // across a second Prepare.
  ~ExtensionStartup() override {
    for (void* h : handles_) host::module::Close(h);
  }
  std::vector<void*> handles_;
  test::ConsoleCapture console_;
  test::ErrorCapture errors_;
};

TEST_F(ExtensionStartup, PreparationBindsDeclaredFunctionsByIdOnly) {
  ExtensionDesc e{"", "E", "1", "", {}, {}};
  // Three files cover three outcomes: a library that loads but lacks one of its exports (id 3), a
  // library that does not exist (id 7), and a script file, whose id 5 gets no binding.
  e.files = {{"libext.so", "", "", 1, {{"add", "ext_add", 0, 1, 2, {2, 2}}, {"gone", "missing", 3}}},
             {"missing.so", "", "", 1, {{"lost", "ext_add", 7, 1, 2, {2, 2}}}},
             {"script.krl", "", "", 1, {{"scripted", "x", 5}}}};
  // Id 9 would raise the count to 10 if this extension were prepared, so the count of 8 below also
  // shows that it was skipped.
  ExtensionDesc own{"PellumGames", "Own", "1", "", {}, {}};
  own.files = {{"cpp.so", "", "", 1, {{"ownfn", "ext_add", 9}}}};
  Prepare({e, own});
  const ExtensionFunctionTable& t = g_ExtensionFunctionTable;
  // The count is the highest id plus one: 7 + 1 = 8. It says nothing about how many ids in between
  // are bound.
  ASSERT_EQ(t.count, 8) << "the highest id of the extensions that are prepared";
  const bool bound[8] = {true, false, false, true, false, false, false, true};
  for (int32_t i = 0; i < 8; ++i) {
    const ExtensionBinding* b = t.Find(i);
    EXPECT_EQ(b != nullptr, bound[i]) << i;
    if (b != nullptr) EXPECT_EQ(b->kind, EXTENSION_KIND_LIBRARY) << i;
  }
  ASSERT_NE(t.Find(0), nullptr);
  // A binding can exist without anything to call. An index of 0 or more names a loaded library,
  // while -1 marks a declared function whose library or export was not found.
  EXPECT_GE(t.Find(0)->libraryIndex, 0);
  EXPECT_EQ(t.Find(3)->libraryIndex, -1) << "a missing export";
  EXPECT_EQ(t.Find(7)->libraryIndex, -1) << "a library that did not load";
  // Export opens cpp.so itself here, so a count of 0 means that no initialiser ran during
  // preparation.
  EXPECT_EQ(Export<int (*)()>("cpp.so", "ext_cpp_init_calls")(), 0) << "the built-in extension is never loaded";

  RValue args[] = {test::Real(2), test::Real(3)};
  // -5 is neither the sum 5 nor the fallback 0, so it tells a result that was left alone from one
  // that was written.
  RValue result = test::Real(-5);
  EXPECT_TRUE(Extension_CallFunction(nullptr, nullptr, 0, 2, args, &result));
  EXPECT_EQ(result.val, 5);
  EXPECT_TRUE(Extension_CallFunction(nullptr, nullptr, 7, 2, args, &result));
  EXPECT_EQ(result.val, 0) << "bound to nothing callable: 0";
  // The ids are one below the range, a gap between bound ids, the script file's id, and 8, the
  // first one past the end.
  for (int32_t id : {-1, 1, 5, 8}) {
    result = test::Real(-5);
    EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, id, 2, args, &result)) << id;
    EXPECT_EQ(result.val, -5) << "left as it was";
  }
}

// The binding of an id costs the same whatever the id: the largest an int
// holds and one far past the number of functions both bind and call.
TEST_F(ExtensionStartup, AnyIdBindsForWhatItsOneEntryCosts) {
  ExtensionDesc e{"", "E", "1", "", {}, {}};
  e.files = {{"libext.so", "", "", 1,
              {{"top", "ext_add", INT32_MAX, 1, 2, {2, 2}}, {"far", "ext_add", 400000000, 1, 2, {2, 2}}}}};
  Prepare({e});
  const ExtensionFunctionTable& t = g_ExtensionFunctionTable;
  // The count needs 64 bits: INT32_MAX + 1 is 2147483648, which overflows an int32_t. The widening
  // has to come before the addition.
  EXPECT_EQ(t.count, int64_t{INT32_MAX} + 1);
  // Storage follows the number of functions, two here, and not the highest id. A table indexed by
  // id would need over two billion entries.
  EXPECT_EQ(t.bindings.size(), 2u);
  RValue args[] = {test::Real(2), test::Real(3)};
  for (int32_t id : {INT32_MAX, 400000000}) {
    RValue result = test::Real(-5);
    EXPECT_TRUE(Extension_CallFunction(nullptr, nullptr, id, 2, args, &result)) << id;
    EXPECT_EQ(result.val, 5) << id;
  }
  RValue result = test::Real(-5);
  // This id lies within the count and next to a bound one, so the lookup has to match exactly and
  // not merely check the range.
  EXPECT_FALSE(Extension_CallFunction(nullptr, nullptr, 399999999, 2, args, &result)) << "no function has it";
  EXPECT_EQ(result.val, -5);
  int32_t callable = 0;
  EXPECT_TRUE(Function_Find("far", &callable));
  // A function found by name is known by the extension base plus its own id, held in an int32_t.
  // Adding the base to INT32_MAX leaves that range, so "top" cannot be found by name although it
  // was called by id above.
  EXPECT_EQ(callable, FUNCTION_ID_EXTENSION_BASE + 400000000);
  EXPECT_FALSE(Function_Find("top", &callable)) << "no callable id holds it";
}

TEST_F(ExtensionStartup, EachLibraryFileGetsItsOwnFreshTable) {
  ExtensionDesc e{"", "E", "1", "", {}, {}};
  // The files declare no functions, yet they are still opened and initialised.
  e.files = {{"a.so", "", "", 1, {}}, {"b.so", "", "", 1, {}}, {"cpp.so", "", "", 1, {}}};
  Prepare({e});
  for (const char* file : {"a.so", "b.so"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Export<int (*)()>(file, "ext_init_calls")(), 1);
    // 800 bytes is 100 pointers of 8 bytes, the same 100 entries that the loop below visits.
    EXPECT_EQ(Export<unsigned long (*)()>(file, "ext_table_size")(), 800u);
    auto entry = Export<void* (*)(int)>(file, "ext_table_entry");
    // Libraries reach the runner by position, so moving an entry would make them call the wrong
    // function without a compile error.
    EXPECT_EQ(entry(3), reinterpret_cast<void*>(&QVError));
    for (int n = 0; n < 100; ++n) EXPECT_NE(entry(n), nullptr) << n;
  }
  EXPECT_EQ(Export<int (*)()>("cpp.so", "ext_cpp_init_calls")(), 1) << "the mangled initialiser";
  EXPECT_EQ(Export<unsigned long (*)()>("cpp.so", "ext_cpp_init_size")(), 800u);
}

TEST_F(ExtensionStartup, InterfaceEntriesKeepTheirContracts) {
  QVRunnerInterface table;
  InitRunnerInterface(&table);
  // Entries are untyped, so the signature in each cast below is part of the contract and the
  // compiler cannot check it.
  void** e = table.entries;
  EXPECT_EQ(e[55], &g_AsyncRequestCounter);

  auto encode = reinterpret_cast<bool (*)(const void*, int32_t, char*, int32_t)>(e[65]);
  char out[16];
  std::memset(out, '#', sizeof out);
  // "YWJj" and its terminator take 5 bytes, yet 7 is refused and 8 accepted: the capacity asked
  // for is larger than what this input fills.
  EXPECT_FALSE(encode("abc", 3, out, 7));
  EXPECT_EQ(out[0], '#') << "nothing written";
  EXPECT_TRUE(encode("abc", 3, out, 8));
  EXPECT_STREQ(out, "YWJj");

  RValue s;
  reinterpret_cast<void (*)(RValue*)>(e[75])(&s);
  ASSERT_EQ(GetRValueKind(&s), VALUE_OBJECT);
  auto addDouble = reinterpret_cast<void (*)(RValue*, const char*, double)>(e[77]);
  for (const char* name : {"m1", "m2", "m3", "m4", "m5"}) addDouble(&s, name, 1.0);
  const char* names[4] = {};
  // On entry count is the room in names, on return the number filled in. The call itself returns
  // the total, so 5 members with room for 2 give 5 and a count of 2, and names[2] is left null.
  int32_t count = 2;
  EXPECT_EQ(reinterpret_cast<int32_t (*)(RValue*, const char**, int32_t*)>(e[92])(&s, names, &count), 5);
  EXPECT_EQ(count, 2);
  EXPECT_NE(names[1], nullptr);
  EXPECT_EQ(names[2], nullptr);
  FreeRValue(&s);

  const int32_t buffer = Buffer_Create(16, 1, 1);
  // Both outputs start with values that cannot pass the checks, so the call must write them. The
  // buffer has room for 16 bytes but nothing in it, which gives size 0 and a null pointer.
  void* data = &count;
  int32_t size = -1;
  EXPECT_TRUE(reinterpret_cast<bool (*)(int32_t, void**, int32_t*)>(e[51])(buffer, &data, &size));
  EXPECT_EQ(size, 0);
  EXPECT_EQ(data, nullptr);
  EXPECT_FALSE(reinterpret_cast<bool (*)(int32_t, void**, int32_t*)>(e[51])(buffer + 100, &data, &size));
  buffer_delete(buffer);

  RValue undefined;
  SetRValueUndefined(&undefined);
  // An unknown extension answers with the text of an undefined value, not with null.
  EXPECT_STREQ(reinterpret_cast<const char* (*)(const char*)>(e[99])("NoSuchExtension"), QVGS(&undefined, 0));

  using NewLock = void* (*)();
  using LockOp = void (*)(void*);
  void* lock = reinterpret_cast<NewLock>(e[41])();
  reinterpret_cast<LockOp>(e[43])(lock);
  reinterpret_cast<LockOp>(e[43])(lock);  // the owner may lock again
  reinterpret_cast<LockOp>(e[44])(lock);
  // Two locks need two unlocks before the lock is destroyed.
  reinterpret_cast<LockOp>(e[44])(lock);
  reinterpret_cast<LockOp>(e[42])(lock);
  reinterpret_cast<LockOp>(e[42])(nullptr);
}

TEST_F(ExtensionStartup, InitialisationRunsEachFilesFunctionAndStopsAtAMissingOne) {
  ExtensionDesc e{"", "E", "1", "", {}, {}};
  // "lost" is declared but its library does not load, so it is bound to nothing callable. Running
  // it counts as done and does not stop initialisation.
  e.files = {{"libext.so", "start", "end", 1, {{"start", "ext_start", 0}, {"end", "ext_end", 1}}},
             {"missing.so", "lost", "", 1, {{"lost", "ext_start", 2}}}};
  Prepare({e});
  EXPECT_TRUE(Extension_Initialize()) << "a function of a library that failed gives 0 and goes on";
  EXPECT_EQ(Export<int (*)()>("libext.so", "ext_started")(), 1);
  EXPECT_TRUE(Extension_Finalize());
  EXPECT_EQ(Export<int (*)()>("libext.so", "ext_ended")(), 1);
  EXPECT_EQ(errors_.Take(), "");

  ExtensionDesc bad{"", "Bad", "1", "", {}, {}};
  // "nope" differs from "lost" above: no function of that name is declared at all, and that ends
  // the run before the second file.
  bad.files = {{"libext.so", "nope", "nope_end", 1, {}}, {"libext.so", "start", "", 1, {{"start", "ext_start", 0}}}};
  Prepare({bad});
  EXPECT_FALSE(Extension_Initialize());
  EXPECT_EQ(errors_.Take(), "Could not locate initialization function nope");
  // The counter still holds the 1 from the first half, as the test's own handle keeps the image
  // loaded. Running the second file would have made it 2.
  EXPECT_EQ(Export<int (*)()>("libext.so", "ext_started")(), 1) << "the files after it are not run";
  EXPECT_FALSE(Extension_Finalize());
  EXPECT_EQ(errors_.Take(), "Could not locate finalization function nope_end");
}

}  // namespace

/*
 * Takes native extension libraries through loading, definition and calling, using small shared
 * objects copied into the test's game folder. External_LoadLibrary gives a handle, External_Define
 * ties an exported name and its argument kinds to an index in a shared table, and Extension_Call
 * takes that index with script values and writes a script result. The table, the loaded libraries
 * and the call switch outlive a single test, so the fixture releases or resets them after each
 * one. Failures are judged largely by the captured console text, which is why messages are
 * compared word for word.
 */
#include "Files/Extension/Extension_External.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Extension/Extension_Lifecycle.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Host/Module/Module.h"
#include "support/ConsoleCapture.h"
#include "support/ExtensionRecords.h"
#include "support/GameFolders.h"
#include "support/Values.h"

namespace {

namespace fs = std::filesystem;

// Builds a file image of the given size that starts with these bytes and is zero after them. The
// size must be at least the number of bytes, since the loop does not check it.
std::string Bytes(std::initializer_list<int> bytes, size_t size) {
  std::string s(size, '\0');
  size_t k = 0;
  for (int b : bytes) s[k++] = static_cast<char>(b);
  return s;
}
// Stores the value low byte first, as the file headers built here expect; the four bytes must
// already lie inside the string.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) s[at + k] = static_cast<char>(v >> (8 * k));
}
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v);
  s[at + 1] = static_cast<char>(v >> 8);
}

class ExternalLibraries : public test::GameFoldersTest {
 protected:
  void SetUp() override {
    test::GameFoldersTest::SetUp();
    fs::copy_file(KOVRA_TEST_EXTERNAL, game_ / "libext.so");
    // Drops whatever the set-up printed, so that message counts cover only the test's own actions.
    test::ConsoleCapture::Clear();
  }
  void TearDown() override {
    // A failed assertion can leave a test while calls are switched off, so the switch is set back
    // here too.
    g_ExtensionCallsEnabled = true;
    Extension_FreeAll();
    External_FreeAll();
    for (RValue& v : held_) FreeRValue(&v);
    test::GameFoldersTest::TearDown();
  }
  // A library of the game folder's, loaded as the start-up loads it.
  void* Load(const char* name) {
    char path[EXTERNAL_PATH_SIZE];
    return External_LoadLibrary(name, path);
  }
  // The cast checks nothing: F has to be the real type of the exported function.
  template <typename F>
  F Export(void* handle, const char* name) {
    void* a = host::module::Symbol(handle, name);
    EXPECT_NE(a, nullptr) << name;
    return reinterpret_cast<F>(a);
  }
  // Takes over the arguments and frees them after the call, so callers must not. The result stays
  // in held_ until TearDown, but the next Call may move the vector's storage, so a returned
  // reference is good only until then.
  RValue& Call(int32_t index, std::vector<RValue> args) {
    held_.emplace_back();
    Extension_Call(nullptr, nullptr, index, static_cast<int32_t>(args.size()), args.data(), &held_.back());
    for (RValue& a : args) FreeRValue(&a);
    return held_.back();
  }
  static size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  std::vector<RValue> held_;
  test::ConsoleCapture console_;
};

// A name that is not found as written is tried in other forms: "ext.dll" finds ext_x64.so and
// "plain.dll" finds plain.so. The tries in between print nothing; only when all of them fail does
// one message appear, under the name as written.
TEST_F(ExternalLibraries, AlternativeNamesAreTriedQuietlyAfterTheName) {
  fs::rename(game_ / "libext.so", game_ / "ext_x64.so");
  char path[EXTERNAL_PATH_SIZE];
  EXPECT_NE(External_LoadLibrary("ext.dll", path), nullptr);
  EXPECT_STREQ(path, "ext.dll") << "the path of the name as written";
  EXPECT_FALSE(test::ConsoleCapture::Contains("LoadLibraryW"));
  fs::rename(game_ / "ext_x64.so", game_ / "plain.so");
  EXPECT_NE(External_LoadLibrary("plain.dll", path), nullptr) << "the .so of a .dll name";
  // The file gets its name back so that the live wallpaper check below asks for a library that
  // does exist; the refusal then comes from the mode alone.
  fs::rename(game_ / "plain.so", game_ / "ext_x64.so");

  // The counter runs for the whole process, so tests compare differences and not absolute values.
  const int32_t examined = External_DiagnosisCount();
  EXPECT_EQ(External_LoadLibrary("noext", path), nullptr);
  EXPECT_EQ(Count(test::ConsoleCapture::Text(), "LoadLibraryW(\"noext\") failed with error code 126 ("), 1u);
  EXPECT_TRUE(test::ConsoleCapture::Contains(". File doesn't exist.\n"));
  EXPECT_EQ(External_DiagnosisCount(), examined + 1);

  LiveWallpaperMode = 1;
  EXPECT_EQ(External_LoadLibrary("ext_x64.so", path), nullptr);
  LiveWallpaperMode = 0;
  EXPECT_TRUE(test::ConsoleCapture::Contains("Unable to load DLL ext_x64.so in Live Wallpaper\n"));
}

// Each image is broken at a different point, so the expected texts also pin the order of the
// checks: size, signature, header offset, header signature, then machine type.
TEST_F(ExternalLibraries, TheDiagnosisNamesWhatIsWrongWithTheFile) {
  std::string tooSmallPe = Bytes({'M', 'Z'}, 64);
  std::string peCut = Bytes({'M', 'Z'}, 100);
  Put32(peCut, 60, 90);  // 90 + 18 is past the 100 bytes
  std::string pe = Bytes({'M', 'Z'}, 200);
  // In a DOS header the 32-bit field at offset 60 gives the position of the PE header, here
  // directly behind it at 64.
  Put32(pe, 60, 64);
  Put32(pe, 64, 0x00004550);
  // The machine type follows the four-byte PE signature, hence offset 68. 0x8664 is the 34404
  // printed in the message.
  Put16(pe, 68, 0x8664);
  std::string notPe = pe;
  Put32(notPe, 64, 0x12345678);
  std::string arm = Bytes({0x7f, 'E', 'L', 'F', 2, 1, 1}, 128);
  // In an ELF header the 16-bit machine type is at offset 18.
  Put16(arm, 18, 40);
  // Byte 4 is the ELF class, 1 for 32-bit and 2 for 64-bit. The machine type is still 40 here, yet
  // the 32-bit text is expected, so the class has to be checked before the machine.
  std::string elf32 = arm;
  elf32[4] = 1;
  // The first two bytes, CF FA, read low byte first give the 0xfacf in the message.
  const std::string mac = Bytes({0xCF, 0xFA, 0xED, 0xFE}, 128);
  struct Case {
    const char* name;
    std::string bytes;  // "" with a name: nothing is written
    std::string text;
  };
  const Case cases[] = {
      {"missing.so", "", "File doesn't exist."},
      {"empty.so", std::string(), "The file is empty."},
      {"small.so", tooSmallPe, "The file is too small to be a valid DLL."},
      {"cut.so", peCut,
       "The file is not a valid DLL (file size of 100B is too small to fit a PE header at reported offset 90)."},
      {"notpe.so", notPe,
       "The file is not a valid DLL (expected PE header at offset 64 to start with 0x00004550, got 0x12345678)."},
      {"pe.dll", pe, "The file is a Windows DLL (machine 34404, x64/AMD64); this runner loads shared objects (.so) only."},
      {"arm.so", arm, "Machine type mismatch - library is type 40 (ARM), game is type 62 (x86-64)."},
      {"elf32.so", elf32, "The file is a 32-bit shared object; this runner loads 64-bit ones only."},
      {"mac.so", mac, "The file is not a valid DLL (expected a 0x5a4d signature, got 0xfacf). Looks like a Mac binary (DyLib)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The missing and the empty case both have no bytes, so the name decides: every file but
    // missing.so is written, empty.so with length 0.
    if (std::string(c.name) != "missing.so") Put(game_ / c.name, c.bytes);
#if defined(__aarch64__)
    // The expected text names x86-64 as the game's machine, which does not hold in an ARM64 build.
    if (std::string(c.name) == "arm.so") continue;
#endif
    EXPECT_EQ(DiagnoseLibraryFile((game_ / c.name).c_str()), c.text);
  }
  fs::create_directories(game_ / "folder.so");
  EXPECT_EQ(DiagnoseLibraryFile((game_ / "folder.so").c_str()), "Path points to a directory, not a file.");
  EXPECT_STREQ(MachineTypeName(0x1c4), "ARMNT");
  EXPECT_STREQ(MachineTypeName(0xaa64), "ARM64");
  EXPECT_STREQ(MachineTypeName(7), "Unknown");
}

// The library file itself is well formed but depends on another that cannot be found. The
// examination then returns an empty text, and the message ends after the system's own words.
TEST_F(ExternalLibraries, AGoodLibraryThatFailsCarriesTheSystemsTextOnly) {
  fs::copy_file(KOVRA_TEST_NEEDS, game_ / "needs.so");
  const int32_t examined = External_DiagnosisCount();
  EXPECT_EQ(Load("needs.so"), nullptr);
  EXPECT_EQ(Load("needs.so"), nullptr);
  EXPECT_EQ(External_DiagnosisCount(), examined + 1) << "the same failing path is examined once";
  const std::string text = test::ConsoleCapture::Text();
  // For a file that exists the message carries its full path, whereas a name that was not found is
  // shown bare.
  const std::string head = "LoadLibraryW(\"" + (game_ / "needs.so").string() + "\") failed with error code 193 (\"";
  EXPECT_EQ(Count(text, head), 2u) << text;
  EXPECT_NE(text.find("libkovra_test_needed.so"), std::string::npos) << "the system's text names the dependency";
  EXPECT_EQ(text.find("\"). "), std::string::npos) << "an empty diagnosis adds nothing";
}

TEST_F(ExternalLibraries, DefinitionsFindTheirExportAndKeepTheFirst) {
  void* handle = Load("libext.so");
  ASSERT_NE(handle, nullptr);
  const uint32_t two[] = {0, 0};
  const int32_t f = External_Define(handle, "libext.so", "ext_add", 2, two, 0);
  ASSERT_GE(f, 0);
  EXPECT_EQ(External_Get(f)->callType, EXTERNAL_CALL_PLAIN);
  const void* address = External_Get(f)->address;
  // Defining the same name again returns the existing index instead of adding an entry, so indexes
  // already handed out stay valid.
  EXPECT_EQ(External_Define(handle, "libext.so", "ext_add", 2, two, 0), f);
  EXPECT_EQ(External_Get(f)->address, address);

  fs::copy_file(KOVRA_TEST_DECORATED, game_ / "decorated.so");
  void* decorated = Load("decorated.so");
  ASSERT_NE(decorated, nullptr);
  // The decorated name ends in the size of the arguments: two 8-byte numbers make the 16 of _f@16.
  // The argument count therefore takes part in finding the export.
  const int32_t f16 = External_Define(decorated, "decorated.so", "f", 2, two, 0);
  ASSERT_GE(f16, 0);
  EXPECT_EQ(External_Get(f16)->callType, EXTERNAL_CALL_DECORATED) << "found as _f@16";
  EXPECT_EQ(Call(f16, {test::Real(3), test::Real(4)}).val, 12) << "called like a plain one";

  const int32_t before = External_Count();
  uint32_t kinds[20] = {};
  // Twenty numbers exceed the limit of 16. The next refusal uses only five parameters, but one is
  // a string, and beyond four all must be numbers. Neither refusal adds an entry.
  EXPECT_EQ(External_Define(handle, "libext.so", "ext_sum16", 20, kinds, 0), -1);
  EXPECT_TRUE(test::ConsoleCapture::Contains(
      "ERROR :: Extension function ext_sum16 has too many parameters (limit 16) - has 20\n"));
  kinds[2] = EXTERNAL_KIND_STRING;
  EXPECT_EQ(External_Define(handle, "libext.so", "nowhere", 5, kinds, 0), -1);
  EXPECT_TRUE(test::ConsoleCapture::Contains(
      "ERROR :: Extension function nowhere has more than 4 parameters and they are not all numbers\n"))
      << "the limits come before the missing export";
  EXPECT_FALSE(test::ConsoleCapture::Contains("Could not find function \"nowhere\""));
  EXPECT_EQ(External_Count(), before);
}

// A repeated definition checks no limit, so an entry may come to hold more
// arguments than a native call passes: such a call gives 0 and calls nothing.
TEST_F(ExternalLibraries, ARepeatedDefinitionPastTheLimitIsKeptButNotCalled) {
  void* handle = Load("libext.so");
  ASSERT_NE(handle, nullptr);
  const uint32_t numbers[20] = {};
  const int32_t sum = External_Define(handle, "libext.so", "ext_sum16", 16, numbers, 0);
  ASSERT_GE(sum, 0);
  test::ConsoleCapture::Clear();
  EXPECT_EQ(External_Define(handle, "libext.so", "ext_sum16", 20, numbers, 0), sum);
  EXPECT_EQ(External_Get(sum)->argumentCount, 20);
  EXPECT_FALSE(test::ConsoleCapture::Contains("too many parameters")) << "the repeat checks no limit";
  // The entry's own count of 20 blocks the call, not the number of values passed, so passing 16
  // gives 0 as well.
  for (int32_t n : {20, 16}) {
    std::vector<RValue> args;
    for (int k = 1; k <= n; ++k) args.push_back(test::Real(k));
    RValue& r = Call(sum, args);
    EXPECT_EQ(GetRValueKind(&r), VALUE_REAL) << n;
    EXPECT_EQ(r.val, 0) << n;
  }
  // Another repeat stores 16 again and makes the entry callable: 1 + 2 + ... + 16 = 136.
  EXPECT_EQ(External_Define(handle, "libext.so", "ext_sum16", 16, numbers, 0), sum);
  std::vector<RValue> sixteen;
  for (int k = 1; k <= 16; ++k) sixteen.push_back(test::Real(k));
  EXPECT_EQ(Call(sum, sixteen).val, 136) << "back within the limit, called again";
}

TEST_F(ExternalLibraries, RegisterCallbacksIsCalledAtDefinition) {
  void* handle = Load("libext.so");
  ASSERT_NE(handle, nullptr);
  // The handler below captures nothing, so what it sees has to go into statics. The list is
  // cleared because statics keep their values if the test is repeated in one process.
  static std::vector<int32_t> seen;
  static double from = 0;
  seen.clear();
  SetAsyncEventDispatcher([](int32_t subtype) {
    seen.push_back(subtype);
    RValue key;
    SetRValueString(&key, "from");
    if (CDsMap* map = FindDsMap(g_CurrentAsyncMap))
      if (const DsMapPair* p = map->Find(&key)) from = p->value.val;
    FreeRValue(&key);
  });
  // Defining the function is enough to run it; no Extension_Call follows. It receives four
  // function pointers, which ext_callback hands back by position, so their order is fixed.
  ASSERT_GE(External_Define(handle, "libext.so", "ext_RegisterCallbacks_now", 4, nullptr, 0), 0);
  auto callback = Export<void* (*)(int)>(handle, "ext_callback");
  EXPECT_EQ(callback(0), reinterpret_cast<void*>(&PostAsyncEvent));
  EXPECT_EQ(callback(1), reinterpret_cast<void*>(&CreateDsMap));
  EXPECT_EQ(callback(2), reinterpret_cast<void*>(&DsMapAddDouble));
  EXPECT_EQ(callback(3), reinterpret_cast<void*>(&DsMapAddString));
  // The event posted by the library waits in a queue and reaches the handler only here, so this
  // must come before the checks and before the handler is removed.
  ProcessAsyncRequests();
  SetAsyncEventDispatcher(nullptr);
  EXPECT_EQ(seen, std::vector<int32_t>{70});
  EXPECT_EQ(from, 7.0);
  DataStructures_FreeAll();
}

// Up to four arguments, each decimal digit is a kind plus 1: the last digit is the result, the one
// before it the first argument, and so on leftwards. Kinds {0, 1} with result 1 give 212. Beyond
// four, where all are numbers, the code is count * 1000000 plus the result digit, so 16 arguments
// with result 1 give 16000002.
TEST_F(ExternalLibraries, SignatureCodesFollowTheKinds) {
  void* handle = Load("libext.so");
  ASSERT_NE(handle, nullptr);
  struct Case {
    std::vector<uint32_t> kinds;
    uint32_t result;
    int32_t code;
  };
  const Case cases[] = {
      {{}, 0, 1},        {{}, 1, 2},           {{0}, 0, 11},          {{1}, 0, 21},
      {{0, 1}, 1, 212},  {{1, 1, 1, 1}, 0, 22221}, {{0, 0, 0, 0, 0}, 0, 5000001}, {std::vector<uint32_t>(16, 0), 1, 16000002},
  };
  for (const Case& c : cases) {
    // A repeated definition takes the new shape.
    const int32_t i = External_Define(handle, "libext.so", "ext_add", static_cast<int32_t>(c.kinds.size()),
                                      c.kinds.data(), c.result);
    ASSERT_GE(i, 0);
    EXPECT_EQ(External_Get(i)->signature, c.code);
  }
  std::vector<int32_t> codes;
  for (int32_t n = 0; n <= 4; ++n) {
    // Bit 0 is the result kind and bit a + 1 the kind of argument a. Counts 0 to 4 give 2 + 4 + 8
    // + 16 + 32 = 62 combinations.
    for (int32_t bits = 0; bits < (1 << (n + 1)); ++bits) {
      uint32_t kinds[4];
      for (int32_t a = 0; a < n; ++a) kinds[a] = (bits >> (a + 1)) & 1;
      const int32_t i = External_Define(handle, "libext.so", "ext_add", n, kinds, bits & 1);
      codes.push_back(External_Get(i)->signature);
    }
  }
  // std::unique finds only neighbouring duplicates, so the codes are sorted first.
  std::sort(codes.begin(), codes.end());
  EXPECT_EQ(codes.size(), 62u);
  EXPECT_EQ(std::unique(codes.begin(), codes.end()), codes.end()) << "62 distinct calls";
}

TEST_F(ExternalLibraries, CallsConvertArgumentsAndResults) {
  void* handle = Load("libext.so");
  const uint32_t numbers[16] = {};
  const int32_t add = External_Define(handle, "libext.so", "ext_add", 2, numbers, 0);
  EXPECT_EQ(Call(add, {test::StringValue("9"), test::Real(2)}).val, 2) << "a string for a number is 0.0";
  const uint32_t text[] = {1, 0};
  const int32_t length = External_Define(handle, "libext.so", "ext_length_plus", 2, text, 0);
  EXPECT_EQ(Call(length, {test::Real(5), test::Real(1)}).val, -99) << "a number for a string is null";
  const int32_t none = External_Define(handle, "libext.so", "ext_null_text", 0, nullptr, 1);
  RValue& empty = Call(none, {});
  EXPECT_EQ(GetRValueKind(&empty), VALUE_STRING);
  EXPECT_STREQ(QVGS(&empty, 0), "") << "reads as the empty string";
  const int32_t sum = External_Define(handle, "libext.so", "ext_sum16", 16, numbers, 0);
  std::vector<RValue> sixteen;
  for (int k = 1; k <= 16; ++k) sixteen.push_back(test::Real(k * 0.5));
  // Half of 1 to 16 added up, 136 / 2. The fractions show that arguments are passed as doubles and
  // not rounded.
  EXPECT_EQ(Call(sum, sixteen).val, 68);

  fs::copy_file(KOVRA_TEST_EXTERNAL_CPP, game_ / "cpp.so");
  void* cpp = Load("cpp.so");
  ASSERT_NE(cpp, nullptr);
  // Twenty parameters without kinds would be refused for a plain export. A script-style function
  // receives the script values themselves, so the limits do not apply.
  const int32_t script = External_Define(cpp, "cpp.so", "ext_script", 20, nullptr, 0);
  ASSERT_GE(script, 0) << "found under the mangled name, beyond the limits";
  EXPECT_EQ(External_Get(script)->callType, EXTERNAL_CALL_BUILTIN);
  // 603 is 100 * (1 + 2 + 3) + 3, so the function saw three arguments and not the 20 defined. One
  // argument of 1 gives 101 below.
  EXPECT_EQ(Call(script, {test::Real(1), test::Real(2), test::Real(3)}).val, 603) << "the caller's count and values";

  g_ExtensionCallsEnabled = false;
  RValue& off = Call(add, {test::Real(1), test::Real(2)});
  EXPECT_EQ(GetRValueKind(&off), VALUE_REAL);
  EXPECT_EQ(off.val, 0);
  EXPECT_EQ(Call(script, {test::Real(1)}).val, 101) << "script-style calls still run";
  g_ExtensionCallsEnabled = true;

  EXPECT_EQ(Call(9999, {}).val, 0) << "past the table";
  // Releasing a library keeps its entries in the table, so old indexes still resolve, but calls
  // through them give 0.
  External_Free("libext.so");
  EXPECT_EQ(Call(add, {test::Real(1), test::Real(2)}).val, 0);
  EXPECT_EQ(External_Define(handle, "libext.so", "ext_add", 2, numbers, 0), add);
  EXPECT_EQ(External_Get(add)->handle, nullptr) << "defined again, still released";
}

TEST_F(ExternalLibraries, ThePreGraphicsLibraryIsTheFirstPresentFile) {
  fs::rename(game_ / "libext.so", game_ / "b.so");
  // Names are separated by |, and the empty one between the two bars is passed over. a.so does not
  // exist, so b.so is loaded and given the argument.
  Extension_RunPreGraphicsLibrary("a.so||b.so", "argument text");
  // Opening the file again reaches the instance that already ran, which is why the argument it
  // stored can be read back. The close below balances this open.
  void* b = host::module::Open((game_ / "b.so").c_str());
  ASSERT_NE(b, nullptr);
  EXPECT_STREQ(Export<const char* (*)()>(b, "ext_pregraphics_argument")(), "argument text");
  host::module::Close(b);
  Extension_RunPreGraphicsLibrary("x.so|y.so", "");
  EXPECT_TRUE(test::ConsoleCapture::Contains("Failed to initialized extension, tried files: x.so|y.so.\n"));
}

}  // namespace

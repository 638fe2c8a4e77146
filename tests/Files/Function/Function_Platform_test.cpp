// The platform group: the stub tables, the fixed answers, the cloud and
// analytics checks, system information, URL opening and the digests.
#include "Files/Function/Function_Platform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Function/Function_Digest.h"
#include "Files/Function/Function_PlatformStubs.h"
#include "Files/Function/Function_Url.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Shell/MachineId.h"
#include "Host/Shell/Url.h"
#include "Platform/Digest.h"
#include "support/FileGroupFixture.h"

namespace {

using filetest::Num;

// Built on first use and kept for the whole process, so entries outlive the test that made them;
// SetUp empties the list, and tests with several rows clear it per row. The opener hook takes a
// plain function pointer, which cannot capture the fixture, hence a list reachable without one.
std::vector<std::string>& Opened() {
  static std::vector<std::string> list;
  return list;
}
// Copies the text, so nothing in the list points into the caller's buffer. Returning true makes
// url_open answer 0.
bool RecordUrl(const char* url) {
  Opened().push_back(url);
  return true;
}
// Stands for a shell that cannot open the address: url_open then answers 1 and prints a console
// line. It records nothing.
bool RefuseUrl(const char*) { return false; }

class PlatformGroupTest : public filetest::FileGroupTest {
 protected:
  void SetUp() override {
    filetest::FileGroupTest::SetUp();
    Pellum_RegisterFunctions(PellumShellRows{});
    WinStore_RegisterStubs();
    Opened().clear();
    // The opener is process-wide. With the recorder installed before each test body, the URL
    // functions end in Opened() instead of starting a browser.
    host::shell::SetUrlOpener(&RecordUrl);
  }
  // Puts back the process-wide hooks and flag a test may have changed. The live wallpaper test
  // leaves its flag at 1, which would add reports to later URL calls if it were not cleared here.
  void TearDown() override {
    host::shell::SetUrlOpener(nullptr);
    host::shell::SetMachineIdFile(nullptr);
    LiveWallpaperMode = 0;
    filetest::FileGroupTest::TearDown();
  }
  // Taking the errors also empties them, so each call yields only what was reported since the
  // previous one. Tables rely on this to check one row at a time.
  std::string Errors() { return call.TakeErrors(); }
  // The case tables keep their arguments in vectors.
  RValue CallWith(const char* name, const std::vector<RValue>& a) {
    // A braced list has its length fixed at compile time, so each run-time size needs its own
    // call. The last branch reads a[4] and passes exactly five values: a row with more arguments
    // needs a new case, or the extra ones are dropped.
    switch (a.size()) {
      case 0: return call.Call(name, {});
      case 1: return call.Call(name, {a[0]});
      case 2: return call.Call(name, {a[0], a[1]});
      case 3: return call.Call(name, {a[0], a[1], a[2]});
      case 4: return call.Call(name, {a[0], a[1], a[2], a[3]});
      default: return call.Call(name, {a[0], a[1], a[2], a[3], a[4]});
    }
  }
  double NumberWith(const char* name, const std::vector<RValue>& a) {
    RValue r = CallWith(name, a);
    // An answer that is not a real becomes NaN, which equals nothing, so comparing with any
    // expected number fails. The number is read out before the value is freed.
    const double n = GetRValueKind(&r) == VALUE_REAL ? r.val : std::nan("");
    FreeRValue(&r);
    return n;
  }
};

TEST_F(PlatformGroupTest, StubTablesHoldTheirNamesOnceEach) {
  EXPECT_EQ(PlatformStubs_Zero().size(), 53u);
  EXPECT_EQ(PlatformStubs_MinusOne().size(), 430u);
  EXPECT_EQ(PlatformStubs_Win8().size(), 33u);
  EXPECT_EQ(PlatformStubs_Uwp().size(), 21u);
  // A second registration of any name would have been reported at SetUp.
  EXPECT_EQ(Errors(), "");
  std::set<std::string> names;
  // Walks the whole registered table, not just the four stub lists; insert gives false in second
  // when the name is already there, and the message then names the duplicate.
  for (int32_t i = 0; i < g_BuiltinCount; ++i)
    EXPECT_TRUE(names.insert(g_BuiltinTable[i].name).second) << g_BuiltinTable[i].name;
  // The minus-one names end with the switch_* ones, before the language builtins.
  EXPECT_STREQ(PlatformStubs_MinusOne().back().name, "switch_mask_profanity");
  int32_t last = -1, language = -1;
  ASSERT_TRUE(Function_Find("switch_mask_profanity", &last));
  ASSERT_TRUE(Function_Find("@@NewKRLArray@@", &language));
  // With the win8 comparison below, this fixes the order of three positions:
  // switch_mask_profanity, then @@NewKRLArray@@, then the win8 name. Inserting a registration
  // between them is fine, moving one past another is not.
  EXPECT_LT(last, language);
  int32_t first = -1;
  ASSERT_TRUE(Function_Find("iap_activate", &first));
  int32_t win8 = -1;
  ASSERT_TRUE(Function_Find("win8_livetile_tile_notification", &win8));
  EXPECT_LT(language, win8);
}

TEST_F(PlatformGroupTest, FixedAnswersSampledAcrossTheTables) {
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double result;  // NaN: undefined
    const char* printed;
  };
  const double undefined = std::nan("");
  const std::vector<Case> cases = {
      {"switch_show_store", {}, -1, ""},
      {"xboxone_get_user_count", {}, -1, ""},
      {"psn_tick", {Num(1)}, -1, ""},
      {"achievement_login", {}, 0, ""},
      {"winphone_tile_title", {Num(1)}, 0, ""},
      {"extension_stubfunc_real", {}, 0, ""},
      {"win8_share_url", {Str("a"), Str("b"), Str("c")}, 0, "Windows8 functionality not supported\n"},
      {"uwp_appbar_enable", {Num(1)}, 0, "Windows UWP functionality not supported\n"},
      {"iap_status", {}, undefined, "IAP routine has been deprecated. Please see Helpdesk for more details. "},
      {"code_is_compiled", {}, 0, ""},
      {"os_check_permission", {Str("x")}, 0, ""},
      {"os_lock_orientation", {Num(1)}, 0, ""},
      {"os_set_orientation_lock", {Num(1), Num(0)}, 0, ""},
      {"os_powersave_enable", {Num(1)}, undefined, ""},
      {"analytics_event", {Str("e")}, undefined, ""},
      {"shop_leave_rating", {Str("a"), Str("b"), Str("c"), Str("d")}, undefined, ""},
      {"device_get_tilt_x", {}, 0, ""},
      {"device_is_keypad_open", {}, 0, ""},
      {"Pellum_IsKeypadOpen", {}, 0, ""},
  };
  for (const Case& c : cases) {
    // Cleared per row, so text printed by an earlier stub cannot satisfy a later row.
    console.Clear();
    RValue r = CallWith(c.name, c.args);
    // NaN marks an expected undefined and cannot be tested with ==, so isnan selects the check on
    // the kind instead of the value.
    if (std::isnan(c.result)) EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED) << c.name;
    else EXPECT_EQ(r.val, c.result) << c.name;
    FreeRValue(&r);
    // Searching for an empty string succeeds at position 0, so rows with "" accept whatever the
    // console holds.
    EXPECT_NE(console.All().find(c.printed), std::string::npos) << c.name << ": " << console.All();
    EXPECT_EQ(Errors(), "") << c.name;
  }
  // Checked apart from the table, whose result column holds only numbers.
  EXPECT_EQ(S("extension_stubfunc_string", {}), "");
}

// Arguments after the event name are read in twos. In the first row "k", 1 is good and 2, 3 is
// bad; in the second both pairs are bad, yet the text appears once. The third row ends in a key
// without a value, and that leftover is not reported.
TEST_F(PlatformGroupTest, AnalyticsPairsAreCheckedAllBeforeOneReport) {
  struct Case {
    std::vector<RValue> args;
    const char* errors;
  } cases[] = {
      {{Str("e"), Str("k"), Num(1), Num(2), Num(3)}, "malformed analytics parameter must be string, number pair"},
      {{Str("e"), Num(1), Num(1), Num(2), Str("x")}, "malformed analytics parameter must be string, number pair"},
      {{Str("e"), Str("k"), Num(1), Str("x")}, ""},
      {{Str("e"), Str("k"), Num(1)}, ""},
  };
  for (const Case& c : cases) {
    {
      RValue r = CallWith("analytics_event_ext", c.args);
      FreeRValue(&r);
    }
    EXPECT_EQ(Errors(), c.errors);
  }
}

TEST_F(PlatformGroupTest, CloudCallsAnswerTheNextRequestIdWithoutTakingIt) {
  // Read before any call: successful rows must all answer this same number, and the counter must
  // still hold it at the end.
  const int32_t next = g_AsyncRequestCounter;
  // Gives cloud_file_save one name that exists. A name that does not exist answers 0 with a
  // console line, not an error, which is why its row expects no error text.
  Put(save_ / "up.txt", "data");
  struct Case {
    const char* name;
    std::vector<RValue> args;
    double result;
    const char* errors;
  };
  const std::vector<Case> cases = {
      {"cloud_string_save", {Num(5), Str("desc")}, static_cast<double>(next), ""},
      {"cloud_string_save", {Num(5), Num(6)}, 0, "Illegal argument type"},
      {"cloud_string_save", {Str("x")}, 0, "Illegal argument count"},
      {"cloud_file_save", {Str("up.txt"), Str("desc")}, static_cast<double>(next), ""},
      {"cloud_file_save", {Str("missing.txt"), Str("desc")}, 0, ""},
      // A path longer than a fixed 1,024-byte buffer overflowed it.
      {"cloud_file_save", {Str(std::string(1500, 'n').c_str()), Str("desc")}, 0, ""},
      {"cloud_synchronise", {}, static_cast<double>(next), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NumberWith(c.name, c.args), c.result) << c.name;
    EXPECT_EQ(Errors(), c.errors) << c.name;
  }
  EXPECT_EQ(g_AsyncRequestCounter, next);
  EXPECT_TRUE(console.Contains("ERROR!!! :: Failed to open file: missing.txt\n")) << console.All();
}

TEST_F(PlatformGroupTest, SystemInformation) {
  EXPECT_EQ(GetOSVersion(), 655360.0);
  const std::filesystem::path id = root_ / "machine-id";
  struct Case {
    const char* file;  // null: an identity that cannot be read
    const char* udid;
  } cases[] = {{"0123abcd\n", "0123abcd"}, {nullptr, "NOT SUPPORTED"}};
  for (const Case& c : cases) {
    if (c.file != nullptr) Put(id, c.file);
    // The second pass names a file this test never writes, which forces the fallback text. The
    // first file ends in a newline that the expected udid lacks, so the reading has to strip it.
    host::shell::SetMachineIdFile(c.file != nullptr ? id.c_str() : (root_ / "none").c_str());
    RValue r = call.Call("os_get_info", {});
    ASSERT_EQ(GetRValueKind(&r), VALUE_REF);
    // The reference carries the map's index in its low 32 bits; the mask drops the upper half
    // before the lookup.
    CDsMap* map = FindDsMap(static_cast<int32_t>(r.v64 & 0xFFFFFFFF));
    ASSERT_NE(map, nullptr);
    RValue key = objtest::String("udid");
    DsMapPair* udid = map->Find(&key);
    ASSERT_NE(udid, nullptr);
    EXPECT_STREQ(udid->value.pRefString->Text(), c.udid);
    // The key is only needed for the search, and each string is freed before the variable is
    // reused for the next one.
    FreeRValue(&key);
    key = objtest::String("is64bit");
    DsMapPair* is64 = map->Find(&key);
    ASSERT_NE(is64, nullptr);
    EXPECT_EQ(is64->value.val, 1.0);
    FreeRValue(&key);
    key = objtest::String("video_adapter_description");
    EXPECT_NE(map->Find(&key), nullptr);
    FreeRValue(&key);
    FreeRValue(&r);
  }
  RValue connected = call.Call("os_is_network_connected", {Num(7)});
  EXPECT_EQ(GetRValueKind(&connected), VALUE_BOOL);
  EXPECT_EQ(connected.val, 0.0);
  // An unsupported parameter is reported, but the call still answers a boolean false.
  EXPECT_EQ(Errors(), "os_is_network_connected called with unsupported attempt_connection parameter (7)\n");
  RValue asked = call.Call("os_is_network_connected", {Num(0)});
  // Whether a network is present depends on the machine, so only the kind is checked. The same
  // goes for the language below, of which only the two-letter length is fixed.
  EXPECT_EQ(GetRValueKind(&asked), VALUE_BOOL);
  EXPECT_EQ(Errors(), "");
  EXPECT_EQ(S("os_get_language", {}).size(), 2u);
  EXPECT_EQ(S("os_get_config", {}), "Default");
  EXPECT_GT(N("get_timer", {}), 0.0);
}

TEST_F(PlatformGroupTest, PauseEventLastsExactlyOneStepAfterADeactivation) {
  g_PauseEventThisFrame = false;
  // Raised once, before the loop. The first update turns it into a pause, the second ends the
  // pause and the third finds nothing to do, giving 1, 0, 0.
  RawInput.deactivatedToOtherApplication = true;
  const double expected[] = {1, 0, 0};
  for (double paused : expected) {
    Pellum_UpdatePauseEvent();
    EXPECT_EQ(N("os_is_paused", {}), paused);
  }
  EXPECT_NE(console.All().find("Pause event has been registered for this frame\nPause event has been unregistered\n"),
            std::string::npos)
      << console.All();
  // Two unregistered lines in a row would mean the idle third step printed again.
  EXPECT_EQ(console.All().find("unregistered\nPause event has been unregistered"), std::string::npos);
}

TEST_F(PlatformGroupTest, UrlsReachTheOpenerNormalised) {
  Put(save_ / "a.txt", "x");
  // A bare name that matches a saved file is turned into a file address by url_open itself. A file
  // address passed in by the script is refused, as two rows below show.
  const std::string saved = "file://" + (save_ / "a.txt").string();
  struct Case {
    const char* name;
    std::vector<RValue> args;
    std::string opened;  // "" when nothing reaches the opener
    const char* errors;
  };
  const std::vector<Case> cases = {
      {"url_open", {Str("http://a.b//c\\d")}, "http://a.b/c/d", ""},
      {"url_open", {Str("https:///x//y")}, "https://x/y", ""},
      {"url_open", {Str("file:////x//y")}, "", "Requested URI protocol is not supported."},
      {"url_open", {Str("mailto:someone@example.com")}, "mailto:someone@example.com", ""},
      {"url_open", {Str("a.txt")}, saved, ""},
      {"url_open",
       {Str("nothing.txt")},
       "",
       "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
      {"url_open",
       {Str(std::string(1500, 'n').c_str())},
       "",
       "Protocol missing from URL. Should start with http, https, mailto etc or reference a saved or included file."},
      {"url_open", {Str("JavaScript:x")}, "", "Requested URI protocol is not supported."},
      {"url_open", {Str("FILE:/x")}, "", "Requested URI protocol is not supported."},
      {"url_open", {Num(1)}, "", "Illegal argument type"},
      {"url_open_ext", {Str("http://e.f"), Str("_blank")}, "http://e.f", ""},
      {"url_open_full", {Str("http://g.h"), Str("_blank"), Str("")}, "http://g.h", ""},
  };
  for (const Case& c : cases) {
    Opened().clear();
    // Refused addresses and wrong argument types answer 0 as well, so only the error text and the
    // recorded list tell them from an opened one.
    EXPECT_EQ(NumberWith(c.name, c.args), 0) << c.name;
    EXPECT_EQ(Errors(), c.errors) << c.name;
    if (c.opened.empty()) EXPECT_TRUE(Opened().empty()) << c.name;
    else EXPECT_EQ(Opened(), std::vector<std::string>{c.opened}) << c.name;
  }
  EXPECT_EQ(S("url_get_domain", {Str("http://x.y")}), "localhost");
  // Normalising alone accepts file addresses and keeps three slashes, two for the scheme and one
  // for the root. Text without a scheme has no pair to protect, so its leading slashes shrink to
  // one.
  EXPECT_EQ(Url_Normalise("file:////x//a.txt"), "file:///x/a.txt");
  EXPECT_EQ(Url_Normalise("//x\\\\y"), "/x/y");
}

TEST_F(PlatformGroupTest, UrlOpeningFailuresAndLiveWallpaperReports) {
  host::shell::SetUrlOpener(&RefuseUrl);
  EXPECT_EQ(N("url_open", {Str("http://a.b")}), 1);
  EXPECT_TRUE(console.Contains("OpenURL: ShellExecute failed\n"));
  host::shell::SetUrlOpener(&RecordUrl);
  LiveWallpaperMode = 1;
  EXPECT_EQ(N("url_open_ext", {Str("http://a.b"), Str("")}), 0);
  // Both names appear because url_open_ext reports and then goes through url_open, which reports
  // too. The bar separates two collected errors.
  EXPECT_EQ(Errors(),
            "Error :: url_open_ext invalid in a Live Wallpaper\n|Error :: url_open invalid in a Live Wallpaper\n");
  // The report does not stop the call: the address still reaches the opener. The refused call
  // earlier left no entry, so this is the only one.
  EXPECT_EQ(Opened(), std::vector<std::string>{"http://a.b"});
}

TEST_F(PlatformGroupTest, DigestsOfTextsAndFiles) {
  // The same name in both folders with different bytes shows which wins: the expected digest is
  // that of the saved copy. only.bin then shows the fall back to the included files.
  Put(save_ / "both.bin", "saved");
  Put(game_ / "both.bin", "included");
  Put(game_ / "only.bin", "included");
  struct Case {
    const char* name;
    const char* argument;
    std::string result;
  };
  // Must outlive the table, whose rows hold bare pointers to their arguments.
  const std::string longName(1500, 'n');
  // Works on a counted string, so zero bytes are hashed too. The UTF-16 rows need this: "ab" is 61
  // 00 62 00, and without the explicit length 4 the text would end after its first byte.
  const auto md5Of = [](const std::string& bytes) {
    MD5Context c;
    MD5Init(&c);
    MD5Update(&c, bytes.data(), static_cast<uint32_t>(bytes.size()));
    MD5Final(&c);
    // 32 hex digits and the terminating zero.
    char hex[33];
    MD5ToHex(&c, hex);
    return std::string(hex);
  };
  const Case cases[] = {
      {"md5_string_utf8", "", "d41d8cd98f00b204e9800998ecf8427e"},
      {"sha1_string_utf8", "", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"md5_string_unicode", "ab", md5Of(std::string("a\0b\0", 4))},
      // U+1F600: low 16 bits F600, then 0001, not the surrogate pair.
      {"md5_string_unicode", "\xF0\x9F\x98\x80", md5Of(std::string("\x00\xF6\x01\x00", 4))},
      {"md5_file", "both.bin", md5Of("saved")},
      {"md5_file", "only.bin", md5Of("included")},
      {"md5_file", "none.bin", ""},
      {"md5_file", longName.c_str(), ""},
      {"sha1_file", "none.bin", ""},
      {"base64_encode", "hello", "aGVsbG8="},
      {"base64_decode", "aGVsbG8=", "hello"},
      {"base64_decode", "QQBC", "A"},  // 41 00 42: the text ends at the zero byte
  };
  for (const Case& c : cases) EXPECT_EQ(S(c.name, {Str(c.argument)}), c.result) << c.name << "(" << c.argument << ")";
  // One unit for the letter and two for U+1F600, which lies above the 16-bit range.
  EXPECT_EQ(Utf8ToUtf16("a\xF0\x9F\x98\x80").size(), 3u);
}

}  // namespace

namespace {

// Without a video system the clipboard is the process's own.
TEST_F(PlatformGroupTest, ClipboardKeepsTheLastTextHeadless) {
  static const FunctionEntry kClipboard[] = {
      {"clipboard_has_text", F_ClipboardHasText, 0},
      {"clipboard_set_text", F_ClipboardSetText, 1},
      {"clipboard_get_text", F_ClipboardGetText, 0},
  };
  Function_AddTable(kClipboard);
  struct Case {
    const char* text;
    double hasText;
  } cases[] = {{"x", 1}, {"\xC3\xA9t\xC3\xA9", 1}, {"", 0}};
  // The accented row must come back byte for byte as UTF-8. The empty text comes last, so it has
  // to replace a stored one and turn clipboard_has_text back to 0.
  for (const Case& c : cases) {
    RValue r = call.Call("clipboard_set_text", {Str(c.text)});
    EXPECT_EQ(GetRValueKind(&r), VALUE_UNDEFINED);
    FreeRValue(&r);
    EXPECT_EQ(S("clipboard_get_text", {}), c.text);
    EXPECT_EQ(N("clipboard_has_text", {}), c.hasText);
  }
  // Without its argument the call answers a real 0, where a proper call answers undefined.
  RValue none = call.Call("clipboard_set_text", {});
  EXPECT_EQ(GetRValueKind(&none), VALUE_REAL);
  EXPECT_EQ(none.val, 0.0);
}

}  // namespace

/*
 * Drives IniFile through parsing, reading, writing, deleting and flushing, first on texts in
 * memory and then on files in a game folder and a save area. The memory tests fill a nameless
 * IniFile through Parsed and look at it with the readers or through the text that Flush builds.
 * Several feed that text to a second Parsed, which checks the parser and the writer against each
 * other. The disk tests depend on which folder holds a copy and on the two constructor flags. Text
 * from Flush and from the copy helpers belongs to the caller and goes back through
 * MemoryManager::Free.
 */
#include "support/GameFolders.h"
#include "Files/Base/IniFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "Files/Run/Run_Folders.h"
#include "Platform/MemoryManager.h"

namespace {

namespace fs = std::filesystem;

// Parses text into a file with no name (nothing is ever written).
struct Parsed {
  // With a null name and both flags off the constructor has nothing to load, so the content comes
  // from OpenFromString alone. The text passes as a C string, so it would end at an embedded zero
  // byte.
  explicit Parsed(const std::string& text) : ini(nullptr, false, false) { ini.OpenFromString(text.c_str()); }
  // Copies the block from Flush before releasing it. A null result becomes "<null>", so a test
  // that expects "" also proves that Flush returned real, empty text.
  std::string Flushed() {
    char* text = ini.Flush();
    std::string s = text ? text : "<null>";
    MemoryManager::Free(text);
    return s;
  }
  IniFile ini;
};

// A null value and an empty one are different results: "k=" leaves no key at all, while k="" keeps
// a key whose value is empty.
TEST(IniParse, KeysAndValues) {
  struct Case {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* value;  // null: the key is absent
  };
  // A name runs up to the next "=", even across a line break, so "foo\nk=1" yields the one name
  // "foo\nk". Quoted pieces that touch are joined without their quotes: "x'" then 'y"' then ""
  // gives x'y". A value that is blank once its comment is cut drops the key, and reading goes on
  // at the next line.
  const Case cases[] = {
      {"comment and blanks cut", "[a]\nk = 12 ; note\n", "a", "k", "12"},
      {"hash comment", "[a]\nk=v # note", "a", "k", "v"},
      {"tabs cut", "[a]\nk=\tv w\t \r\n", "a", "k", "v w"},
      {"empty value dropped", "[a]\nk=\nj=1\n", "a", "k", nullptr},
      {"key after dropped one", "[a]\nk=\nj=1\n", "a", "j", "1"},
      {"value at end dropped", "[a]\nk=   ", "a", "k", nullptr},
      {"only a comment dropped", "[a]\nk = ; c\nj=2\n", "a", "k", nullptr},
      {"line after comment value", "[a]\nk = ; c\nj=2\n", "a", "j", "2"},
      {"empty quotes kept", "[a]\nk=\"\"\n", "a", "k", ""},
      {"double quoted", "[a]\nk=\"a # b ; \" rest\nj=1", "a", "k", "a # b ; "},
      {"rest after quote ignored", "[a]\nk=\"x\" j=2\nm=3", "a", "m", "3"},
      {"text after the closing quote dropped", "[a]\nk=\"x\"y 'z'\n", "a", "k", "x"},
      {"adjacent quoted pieces join", "[a]\nk=\"x'\"'y\"'\"\"\n", "a", "k", "x'y\""},
      {"single quoted", "[a]\nk='it \"s'\n", "a", "k", "it \"s"},
      {"unclosed quote ends at line", "[a]\nk=\"abc\nj=1\n", "a", "k", "abc"},
      {"unclosed quote next key", "[a]\nk=\"abc\nj=1\n", "a", "j", "1"},
      {"name blanks and marks cut", "[a]\n  na me ;# = v\n", "a", "na me", "v"},
      {"line without equals joins next name", "[a]\nfoo\nk=1\n", "a", "foo\nk", "1"},
      {"LF comment line", "; top\n[s]\n# c\nkey=1\n", "s", "key", "1"},
      {"CR only lines", "[s]\r; c\rkey=1\rk2=2", "s", "k2", "2"},
      {"CRLF lines", "[s]\r\n; c\r\nkey=1\r\n", "s", "key", "1"},
      {"section blanks kept", "[ x ]\nk=1", " x ", "k", "1"},
      {"byte-order mark", "\xEF\xBB\xBF[a]\nk=1\n", "a", "k", "1"},
      {"case-sensitive names", "[A]\nK=1\n", "a", "k", nullptr},
      {"first duplicate key wins", "[a]\nk=1\nk=2\n", "a", "k", "1"},
      {"key before any section lost", "k=1\n[a]\nj=2\n", "a", "k", nullptr},
      {"equals in value", "[a]\nk=x=y\n", "a", "k", "x=y"},
  };
  for (const Case& c : cases) {
    Parsed p(c.text);
    // In the case-sensitivity row the text holds only section "A", so GetKey must also give null
    // when the section itself is absent.
    const IniKey* key = p.ini.GetKey(c.section, c.key);
    if (c.value == nullptr) {
      EXPECT_EQ(key, nullptr) << c.name;
    } else {
      // ASSERT leaves the whole test on a null key, because the next line dereferences it.
      ASSERT_NE(key, nullptr) << c.name;
      EXPECT_EQ(key->value, c.value) << c.name;
    }
  }
}

TEST(IniParse, TextsWithoutSections) {
  for (const char* text : {"", "k=1\nj=2\n", "; only [comments]", "\xEF\xBB\xBF", "   \n\n"}) {
    Parsed p(text);
    // "; only [comments]" has its "[" inside the skipped comment.
    EXPECT_EQ(p.ini.SectionCount(), 0u) << text;
    EXPECT_EQ(p.Flushed(), "");
  }
  // Everything before the first "[" is skipped, even inside a line.
  Parsed p("k=v ; see [x]\nj=1\n");
  // Only a comment that starts its line is skipped in the search for the first section. Here the
  // ";" follows "k=v", so the "[x]" after it still opens a section and j=1 lands there.
  EXPECT_NE(p.ini.GetSection("x"), nullptr);
  // ReadString gives a C string. Wrapping one side in std::string makes this compare characters
  // and not addresses.
  EXPECT_EQ(p.ini.ReadString("x", "j", "-"), std::string("1"));
}

// Comparing the flushed texts covers section names, keys, values and their order at once, so a
// mark that leaked into the first name would show.
TEST(IniParse, ByteOrderMarkReadsTheSame) {
  const std::string body = "[a]\nk=1\n[b]\nj = two\n";
  Parsed plain(body), marked("\xEF\xBB\xBF" + body);
  EXPECT_EQ(plain.Flushed(), marked.Flushed());
}

// Flush puts each value in quotes and ends lines with CRLF, whatever the input used. Blanks around
// "a b c" are lost on reading while those inside stay.
TEST(IniWrite, FlushKeepsFirstSeenOrderAndQuotes) {
  Parsed p("[z]\nb=1\na= a b c \n[m]\nx=1\n");
  // Section "c" does not exist yet: WriteString creates it behind the parsed ones, just as the new
  // key "y" goes behind "x" in section "m".
  p.ini.WriteString("c", "k", "v");
  p.ini.WriteString("m", "y", "2");
  p.ini.WriteString("z", "b", "9");  // an existing key keeps its place
  const std::string text = p.Flushed();
  EXPECT_EQ(text, "[z]\r\nb=\"9\"\r\na=\"a b c\"\r\n[m]\r\nx=\"1\"\r\ny=\"2\"\r\n[c]\r\nk=\"v\"\r\n");
  Parsed again(text);
  EXPECT_STREQ(again.ini.ReadString("z", "a", "-"), "a b c");
  // Flushing the reread text must give the same bytes, so repeated load and save cycles do not
  // change a file.
  EXPECT_EQ(again.Flushed(), text);
}

// The writer uses double quotes unless the value contains one, then single quotes, and splits the
// value when it holds both kinds. For it's "x" the first piece is double-quoted and runs to the
// first double quote, giving "it's ", and the rest follows as '"x"'. The reader joins the touching
// pieces again.
TEST(IniWrite, QuotesInValuesReadBackUnchanged) {
  struct Case {
    const char* value;
    const char* written;  // the value as it appears after "k="
  } cases[] = {
      {"plain # ; ", R"("plain # ; ")"},
      {"", R"("")"},
      {R"(say "hi")", R"('say "hi"')"},
      {R"(")", R"('"')"},
      // Both kinds of quote: quoted pieces of alternating kinds, one after another.
      {R"(it's "x")", R"("it's "'"x"')"},
      {R"("'"'')", R"('"'"'"'"'"''")"},
      {R"( "a" 'b' ; c )", R"(" "'"a" '"'b' ; c ")"},
  };
  for (const Case& c : cases) {
    Parsed p("");
    ASSERT_TRUE(p.ini.WriteString("s", "k", c.value));
    const std::string text = p.Flushed();
    EXPECT_EQ(text, std::string("[s]\r\nk=") + c.written + "\r\n") << c.value;
    Parsed again(text);
    // The default "<missing>" can't be mistaken for a stored value, so the row with the empty
    // value proves that the key survived.
    EXPECT_STREQ(again.ini.ReadString("s", "k", "<missing>"), c.value) << text;
  }
}

// Deleting gives up the key's place, so writing it again appends it after "c". Overwriting without
// the delete would have kept it first.
TEST(IniWrite, RecreatedKeyMovesToTheEnd) {
  Parsed p("[s]\na=1\nb=2\nc=3\n");
  EXPECT_TRUE(p.ini.DeleteKey("s", "a"));
  EXPECT_TRUE(p.ini.WriteString("s", "a", "4"));
  EXPECT_EQ(p.Flushed(), "[s]\r\nb=\"2\"\r\nc=\"3\"\r\na=\"4\"\r\n");
}

TEST(IniWrite, ReadersAndDefaults) {
  Parsed p("[n]\ni=12abc\nf=2.5e1\nneg=-7\nx=abc\n");
  struct Case {
    const char* key;
    int asInt;
    float asFloat;
  };
  // Numbers are read from the start of the value as far as they go: "12abc" gives 12, and "2.5e1"
  // gives 2 as an integer but 25 as a float. Text with no number gives 0 and not the default,
  // since the default stands in only for a key that is missing.
  const Case cases[] = {{"i", 12, 12.0f}, {"f", 2, 25.0f}, {"neg", -7, -7.0f}, {"x", 0, 0.0f}, {"missing", 99, 1.5f}};
  for (const Case& c : cases) {
    EXPECT_EQ(p.ini.ReadInt("n", c.key, 99), c.asInt) << c.key;
    EXPECT_EQ(p.ini.ReadFloat("n", c.key, 1.5f), c.asFloat) << c.key;
  }
  EXPECT_STREQ(p.ini.ReadString("nope", "i", "dflt"), "dflt");
  EXPECT_STREQ(p.ini.ReadString("n", "nope", "dflt"), "dflt");
  // A null section counts as not found, and the default is handed back as it is, even when it is
  // null.
  EXPECT_EQ(p.ini.ReadString(nullptr, "i", nullptr), nullptr);
  // Narrowed to single precision.
  Parsed q("[n]\nf=0.1\n");
  EXPECT_EQ(q.ini.ReadFloat("n", "f", 0), 0.1f);
}

// Parsing leaves the flag clear, and so do deletes that find nothing. A write sets it even when it
// fails, so a set flag does not prove that the content changed.
TEST(IniWrite, WritesAndDeletesSetDirty) {
  Parsed p("[s]\nk=1\n");
  EXPECT_FALSE(p.ini.IsDirty());
  EXPECT_FALSE(p.ini.DeleteKey("s", "none"));
  EXPECT_FALSE(p.ini.DeleteKey("none", "k"));
  EXPECT_FALSE(p.ini.DeleteSection("none"));
  EXPECT_FALSE(p.ini.IsDirty());

  EXPECT_FALSE(p.ini.WriteString(nullptr, "k", "v"));
  EXPECT_TRUE(p.ini.IsDirty());  // set before the arguments are looked at
  EXPECT_FALSE(p.ini.WriteString("s", nullptr, "v"));
  // A null value is accepted and stored as an empty string, unlike a null section or key, which
  // makes the write fail.
  EXPECT_TRUE(p.ini.WriteString("s", "n", nullptr));
  EXPECT_STREQ(p.ini.ReadString("s", "n", "-"), "");

  EXPECT_TRUE(p.ini.DeleteSection("s"));
  EXPECT_EQ(p.ini.GetSection("s"), nullptr);
  EXPECT_EQ(p.Flushed(), "");
}

// Writes to this section name are taken as requests to the object. They report success for unknown
// keys and even for null ones, and the section never comes into being.
TEST(IniWrite, SystemCommandStoresNothing) {
  Parsed p("[s]\nk=1\n");
  struct Case {
    const char* key;
    const char* value;
  };
  const Case cases[] = {{"INI_FILE_FLUSH", "NOW"}, {"INI_FILE_FLUSH", "LATER"}, {"OTHER", "NOW"}, {nullptr, nullptr}};
  for (const Case& c : cases) EXPECT_TRUE(p.ini.WriteString("SYSTEM_COMMAND", c.key, c.value));
  EXPECT_EQ(p.ini.GetSection("SYSTEM_COMMAND"), nullptr);
}

// A repeated section header continues the first section of that name: its
// keys are kept, the first of a duplicated key wins, and the section keeps
// its first place.
TEST(IniParse, RepeatedSectionMergesIntoTheFirst) {
  // The second "[a]" adds j to the existing section, and its k=9 is ignored because k=1 came
  // first. Two sections result, with "a" still ahead of "b".
  Parsed p("[a]\nk=1\n[b]\nm=2\n[a]\nj=3\nk=9\n");
  EXPECT_EQ(p.ini.SectionCount(), 2u);
  EXPECT_STREQ(p.ini.ReadString("a", "j", "-"), "3");
  EXPECT_STREQ(p.ini.ReadString("a", "k", "-"), "1");
  EXPECT_EQ(p.Flushed(), "[a]\r\nk=\"1\"\r\nj=\"3\"\r\n[b]\r\nm=\"2\"\r\n");
}

// Parsed has already loaded the first text, so this second load must merge: section "a" gains j
// and keeps k.
TEST(IniParse, OpenFromStringAddsToWhatIsThere) {
  Parsed p("[a]\nk=1\n");
  p.ini.OpenFromString("[a]\nj=2\n[b]\nx=3\n");
  EXPECT_STREQ(p.ini.ReadString("a", "k", "-"), "1");
  EXPECT_STREQ(p.ini.ReadString("a", "j", "-"), "2");
  EXPECT_STREQ(p.ini.ReadString("b", "x", "-"), "3");
}

TEST(IniText, WideAndNarrowCopies) {
  const char text[] = "a\xE9z";
  uint16_t* wide = WidenCopy(text);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide[0], 'a');
  // 0xE9 is -23 as a signed char, and sign extension to 16 bits makes it 0xFFE9 and not 0x00E9.
  EXPECT_EQ(wide[1], 0xFFE9);  // widened with its sign
  EXPECT_EQ(wide[2], 'z');
  EXPECT_EQ(wide[3], 0);
  // Narrowing keeps the low byte of each unit: 0x263A becomes 0x3A, a colon, and 0x00E9 becomes
  // 0xE9.
  const uint16_t dialog[] = {'C', ':', 0x263A, 0x00E9, 0};
  char* narrow = CopyOpenFileDialogName(dialog);
  ASSERT_NE(narrow, nullptr);
  EXPECT_STREQ(narrow, "C:\x3A\xE9");
  MemoryManager::Free(wide);
  MemoryManager::Free(narrow);
  EXPECT_EQ(WidenCopy(nullptr), nullptr);
  EXPECT_EQ(CopyOpenFileDialogName(nullptr), nullptr);
}

// Files: the game folder is the current directory, the save area a folder
// beside it, both fresh for each test.
using IniFileOnDisk = test::GameFoldersTest;

TEST_F(IniFileOnDisk, SaveAreaCopyWinsUnlessGameFilesOnly) {
  Put(game_ / "opts.ini", "[s]\nwhere=game\n");
  Put(save_ / "opts.ini", "[s]\nwhere=save\n");
  {
    // The second argument loads the file inside the constructor. The third, when true, limits the
    // lookup to the game folder, as the next block shows with both copies present.
    IniFile ini("opts.ini", true, false);
    EXPECT_STREQ(ini.ReadString("s", "where", "-"), "save");
  }
  {
    IniFile ini("opts.ini", true, true);
    EXPECT_STREQ(ini.ReadString("s", "where", "-"), "game");
  }
  // Without the save copy, the same arguments that found "save" above must fall back to the game
  // folder.
  fs::remove(save_ / "opts.ini");
  {
    IniFile ini("opts.ini", true, false);
    EXPECT_STREQ(ini.ReadString("s", "where", "-"), "game");
  }
  // ini_open's form loads on Parse.
  IniFile lazy("opts.ini", false, false);
  EXPECT_EQ(lazy.SectionCount(), 0u);
  EXPECT_TRUE(lazy.Parse());
  EXPECT_STREQ(lazy.ReadString("s", "where", "-"), "game");
}

TEST_F(IniFileOnDisk, GameFilesOnlyNeverFallsBackToTheSaveArea) {
  Put(save_ / "only_save.ini", "[s]\nk=1\n");
  IniFile ini("only_save.ini", true, true);
  // The constructor has no result to return, so a file that was not found shows only as an object
  // with no sections.
  EXPECT_EQ(ini.SectionCount(), 0u);
}

TEST_F(IniFileOnDisk, MissingFileIsEmpty) {
  IniFile ini("absent.ini", true, false);
  EXPECT_EQ(ini.SectionCount(), 0u);
  EXPECT_EQ(ini.ReadInt("s", "k", 5), 5);
  IniFile lazy("absent.ini", false, false);
  // With delayed loading the failure is reported, as the result of Parse.
  EXPECT_FALSE(lazy.Parse());
}

TEST_F(IniFileOnDisk, FlushWritesToTheSaveAreaOnlyWhenDirty) {
  Put(game_ / "g.ini", "[s]\nk=1\n");
  IniFile ini("g.ini", true, false);
  // Flush builds and returns its text even when nothing changed, so it must be freed here too.
  // Only the write to disk depends on the dirty flag.
  char* text = ini.Flush();
  MemoryManager::Free(text);
  EXPECT_FALSE(fs::exists(save_ / "g.ini"));  // nothing changed

  ini.WriteString("s", "k", "2");
  text = ini.Flush();
  EXPECT_EQ(Get(save_ / "g.ini"), text);
  EXPECT_EQ(Get(save_ / "g.ini"), "[s]\r\nk=\"2\"\r\n");
  // Saving never touches the game folder's copy, which keeps its old value and its LF line ends.
  EXPECT_EQ(Get(game_ / "g.ini"), "[s]\nk=1\n");
  // A successful write clears the flag, so another Flush without changes would have nothing to
  // save.
  EXPECT_FALSE(ini.IsDirty());
  MemoryManager::Free(text);
}

TEST_F(IniFileOnDisk, FlushNowRequestWritesAtOnce) {
  IniFile ini("now.ini", false, false);
  ini.WriteString("s", "k", "v");
  EXPECT_FALSE(fs::exists(save_ / "now.ini"));
  // The request itself saves the pending change, with no call to Flush and no text for the caller
  // to free.
  EXPECT_TRUE(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
  EXPECT_EQ(Get(save_ / "now.ini"), "[s]\r\nk=\"v\"\r\n");
  EXPECT_EQ(ini.GetSection("SYSTEM_COMMAND"), nullptr);
  // Any other request writes nothing.
  fs::remove(save_ / "now.ini");
  // The value is matched with regard to case, so "now" is not the request "NOW".
  ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "now");
  EXPECT_FALSE(fs::exists(save_ / "now.ini"));
}

}  // namespace

/*
 * Pins the assembler's syntax to exact 32-bit words and checks that a listing assembles back to
 * the words it came from. The table kMnemonics feeds both the encoding test and the coverage test,
 * so a newly known opcode fails the suite until it has a row. Later tests take labels, string
 * tables, directives, unbound names and whole programs in turn, then words that are not valid
 * instructions. Round trips compare words, not text, because one instruction can be spelled in
 * several ways. The last table, kErrors, ties each bad input to its line number and part of its
 * message.
 */
#include "support/Assembler.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/VM_Instruction.h"

namespace {

using test::AsmError;
using test::Assembler;
using test::Program;

// Expected words are built by OR-ing these ids with flag bits, as in 0xA0000000u | kX or
// 0x05000000u | kF, so an id must leave the top byte clear. 100001 is 0x186A1 and does.
constexpr int32_t kX = 100001;  // bound to "x"
constexpr int32_t kF = 100003;  // bound to "f"

// Binds only "x" and "f". The error table counts on "y" and "g" being unknown, so binding either
// here would break those rows.
Assembler Bound() {
  Assembler a;
  a.bindVariable("x", kX).bindFunction("f", kF);
  return a;
}

// The first word is the instruction and the others are its operands. The tests read words[0]
// unchecked, so a row needs at least one word.
struct MnemonicCase {
  const char* text;
  std::vector<uint32_t> words;
};

// One line per instruction form, with the words the format fixes for it.
const MnemonicCase kMnemonics[] = {
    {"conv.i.v", {0x07520000}},
    {"mul.v.v", {0x08550000}},
    {"div.d.d", {0x09000000}},
    {"rem.i.i", {0x0A220000}},
    {"mod.l.i", {0x0B230000}},
    {"add.i.d", {0x0C020000}},
    {"sub.s.v", {0x0D560000}},
    {"and.b.b", {0x0E440000}},
    {"or.i.l", {0x0F320000}},
    {"xor.v.i", {0x10250000}},
    {"shl.i.i", {0x13220000}},
    {"shr.i.i 0x8000", {0x14228000}},
    {"set.d.d eq", {0x15000300}},
    {"set.v.i gt", {0x15250600}},
    {"set.s.s 9", {0x15660900}},
    {"neg.d", {0x11000000}},
    {"not.b", {0x12040000}},
    {"pop.v.v self.x", {0x4555FFFF, 0xA0000000u | kX}},
    {"pop.i.v local.x[]", {0x4552FFF9, 0x20000000u | kX}},
    {"pop.v.i *.x[]", {0x45250000, static_cast<uint32_t>(kX)}},
    {"pop.v.v global.x write", {0x4555FFFB, 0xB0000000u | kX}},
    {"pop.v.~ keyed.x", {0x4585FFF6, 0xA0000000u | kX}},
    {"pop.e.v 16 0", {0x455F0004}},
    {"pop.e.i -4 8", {0x452F02FF}},
    {"popv.v.v", {0x0555FFF6}},
    {"pushv.v", {0x8005FFF6}},
    {"pushv.v stacktop", {0x8005FFF7}},
    {"push.i.e 5", {0x840F0005}},
    {"dup.v 1", {0x86050001}},
    {"dup.i swap 1 2", {0x86029001}},
    {"call.v 2", {0x99050002}},
    {"call.i f 3", {0xD9020003, static_cast<uint32_t>(kF)}},
    {"call.i 499999 1", {0xD9020001, 499999}},
    {"ret.v", {0x9C050000}},
    {"exit.i", {0x9D020000}},
    {"popz.v", {0x9E050000}},
    {"b +2", {0xB6000002}},
    {"bt -1", {0xB77FFFFF}},
    {"bf 0", {0xB8000000}},
    {"pushenv struct +3", {0xBA800003}},
    {"popenv -2", {0xBB7FFFFE}},
    {"popenv exit", {0xBBF00000}},
    {"push.d 1.5", {0xC0000000, 0x00000000, 0x3FF80000}},
    {"push.f 2.5", {0xC0010000, 0x40200000}},
    {"push.i -2", {0xC0020000, 0xFFFFFFFE}},
    {"push.i f", {0xC0020000, static_cast<uint32_t>(kF)}},
    {"push.l 0x100000002", {0xC0030000, 2, 1}},
    {"push.l -1", {0xC0030000, 0xFFFFFFFF, 0xFFFFFFFF}},
    {"push.b true", {0xC0040000, 1}},
    {"push.v other.x[] write", {0xC005FFFE, 0x30000000u | kX}},
    {"push.v self.x write", {0xC005FFFF, 0xB0000000u | kX}},
    {"push.v 100005.x", {0xC0050005, 0xE0000000u | kX}},
    {"push.v 3.x", {0xC0050003, 0xA0000000u | kX}},
    {"push.v argument.7", {0xC005FFF1, 0xA0000007}},
    {"push.v static.x", {0xC005FFF0, 0xA0000000u | kX}},
    {"push.s 3", {0xC0060000, 3}},
    {"push.ds 1", {0xC0070000, 1}},
    {"push.e -1", {0xC00FFFFF}},
    {"push.l.v local.x", {0xC105FFF9, 0xA0000000u | kX}},
    {"push.g.v global.x", {0xC205FFFB, 0xA0000000u | kX}},
    {"push.b.v builtin.12", {0xC305FFFA, 0xA000000C}},
    {"pushref 5 12", {0xFF02FFF5, 0x0500000C}},
    {"pushref 5 f", {0xFF02FFF5, 0x05000000u | kF}},
    {"isnullish", {0xFF0FFFF6}},
    {"restorearef", {0xFF0FFFF7}},
    {"savearef", {0xFF0FFFF8}},
    {"setstatic", {0xFF0FFFF9}},
    {"isstaticok", {0xFF0FFFFA}},
    {"setowner", {0xFF0FFFFB}},
    {"pushac", {0xFF0FFFFC}},
    {"popaf", {0xFF0FFFFD}},
    {"pushaf", {0xFF0FFFFE}},
    {"chkindex", {0xFF0FFFFF}},
    {"break", {0xFFFF0000}},
    {"break 0", {0xFF0F0000}},
    {"break 0x1234", {0xFF0F1234}},
};

TEST(Assembler, MnemonicTableEncodesAndRoundTrips) {
  const Assembler a = Bound();
  for (const auto& c : kMnemonics) {
    SCOPED_TRACE(c.text);
    Program p = a.assemble(c.text);
    EXPECT_EQ(p.words, c.words);
    // Every instruction length agrees with the decoder's rule.
    EXPECT_EQ(static_cast<size_t>(VM_InstructionLength(p.words[0])), 4 * p.words.size());
    std::string text = a.disassemble(p.words);
    // Without this check a form the disassembler cannot express would still pass, since .word
    // lines assemble back to the same words.
    EXPECT_EQ(text.find(".word"), std::string::npos) << text;
    // The listing may spell the row differently, for example a bound name where the row has a
    // number, so the words are compared and not the text.
    EXPECT_EQ(a.assemble(text).words, c.words) << text;
  }
}

TEST(Assembler, EveryOpcodeAndExtendedNameIsCovered) {
  std::set<uint32_t> opcodes, subs;
  for (const auto& c : kMnemonics) {
    // The opcode is the top byte: 0xFF0FFFF6 gives 0xFF. For break words the low 16 bits pick the
    // extended name, here 0xFFF6 for isnullish.
    opcodes.insert(c.words[0] >> 24);
    if ((c.words[0] >> 24) == VMOP_BREAK) subs.insert(c.words[0] & 0xFFFF);
  }
  // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would never end.
  for (int op = 0; op < 256; ++op) {
    if (VM_IsKnownOpcode(static_cast<uint8_t>(op))) {
      EXPECT_TRUE(opcodes.count(op)) << VM_OpcodeName(static_cast<uint8_t>(op));
    }
  }
  // Walks the extended names as one unbroken range. In the rows above it runs from pushref at
  // 0xFFF5 to chkindex at 0xFFFF, so a gap or a missing row shows up here.
  for (uint32_t sub = VMBRK_PUSHREF; sub <= VMBRK_CHKINDEX; ++sub) EXPECT_TRUE(subs.count(sub)) << sub;
}

TEST(Assembler, LabelsResolveForwardAndBackwardInBytes) {
  // Uses all three comment marks, a label on its own line, a label before an instruction and a
  // label after the last instruction.
  Program p = Assembler().assemble(R"(
    ; count down from 3
    push.i 3
  top:
    push.e 0            // 4-byte word
    bt done
    b top               # backward
  done: exit.i
  end:
  )");
  // push.i takes 8 bytes, so "top" is 8. Three one-word instructions follow, which puts "done" at
  // 20, and exit.i ends the program at 24.
  EXPECT_EQ(p.label("top"), 8);
  EXPECT_EQ(p.label("done"), 20);
  EXPECT_EQ(p.label("end"), 24);
  // The operand counts words from the branch itself, not from the instruction after it: (20 - 12)
  // / 4 = 2.
  EXPECT_EQ(p.words[3], 0xB7000002u);  // bt at 12 -> 20
  // A backward branch is negative in the low 23 bits: (8 - 16) / 4 = -2, stored as 0x7FFFFE.
  EXPECT_EQ(p.words[4], 0xB67FFFFEu);  // b at 16 -> 8
  EXPECT_THROW(p.label("missing"), std::out_of_range);
}

TEST(Assembler, StringsUsePresetTableThenAppend) {
  Assembler a;
  a.setStrings({"a", "b"});
  // The second and third texts differ only in spelling, since \x41 is "A". They must share one
  // table entry, which shows that escapes are decoded before the lookup.
  Program p = a.assemble("push.s \"b\"\npush.s \"c\\n\\\"q\\\"\\x41\"\npush.s \"c\\n\\\"q\\\"A\"\npush.ds \"d\"");
  EXPECT_EQ(p.words[1], 1u);
  EXPECT_EQ(p.words[3], 2u);
  EXPECT_EQ(p.words[5], 2u);  // the same text again
  // push.ds has its own table, so its first text gets index 0 whatever push.s has added.
  EXPECT_EQ(p.words[7], 0u);
  EXPECT_EQ(p.strings, (std::vector<std::string>{"a", "b", "c\n\"q\"A"}));
  EXPECT_EQ(p.debugStrings, (std::vector<std::string>{"d"}));
  // The disassembler quotes texts it has in its table.
  Assembler b;
  // The words hold only indexes, so the second assembler needs the tables of the finished program
  // to print the texts.
  b.setStrings(p.strings).setDebugStrings(p.debugStrings);
  std::string text = b.disassemble(p.words);
  EXPECT_NE(text.find("push.s \"c\\n\\\"q\\\"A\""), std::string::npos) << text;
  EXPECT_EQ(b.assemble(text).words, p.words);
}

TEST(Assembler, DirectivesBindNamesInTheText) {
  // Directives emit no words: four lines give two instructions of two words each.
  Program p = Assembler().assemble(".var hp 100020\n.func heal 7\npush.v self.hp\ncall.i heal 0");
  EXPECT_EQ(p.words, (std::vector<uint32_t>{0xC005FFFF, 0xA0000000u | 100020, 0xD9020000, 7}));
}

TEST(Assembler, RuntimeNamesBetweenAtSignsAreNames) {
  Program p = Assembler().allowUnboundNames().assemble("call.i @@try_hook@@ 2\ncall.i @@This@@ 0\ncall.i $PRINT 1");
  // A fatal check, because the lines below index the list and would read past its end if a site
  // were missing.
  ASSERT_EQ(p.functionSites.size(), 3u);
  EXPECT_EQ(p.functionSites[0].name, "@@try_hook@@");
  EXPECT_EQ(p.functionSites[1].name, "@@This@@");
  EXPECT_EQ(p.functionSites[2].name, "$PRINT");
  // Two at signs with nothing between them are no name, and a name in at signs cannot serve as a
  // label.
  EXPECT_THROW(Assembler().allowUnboundNames().assemble("call.i @@ 0"), test::AsmError);
  EXPECT_THROW(Assembler().assemble("@@x@@: exit.i"), test::AsmError);
}

TEST(Assembler, ProgramRoundTripsWithNamesAndLabels) {
  Assembler a = Bound();
  a.bindVariable("y", 100002);
  const char* source = R"(
      push.v self.x
      push.e 1
      conv.i.v
      add.v.v
      pop.v.v self.x
      pushenv 7
    body:
      push.v other.y[]
      call.i f 1
      popz.v
      popenv body
      push.s "done"
      ret.v
  )";
  Program p = a.assemble(source);
  // Without the program's strings the listing could not quote "done", as this assembler started
  // with an empty table.
  a.setStrings(p.strings);
  // Offsets are switched on so that reassembling also proves the trailing comments are skipped.
  std::string text = a.disassemble(p.words, true);
  EXPECT_NE(text.find("push.v other.y[]"), std::string::npos) << text;
  EXPECT_NE(text.find("call.i f 1"), std::string::npos) << text;
  // Label names are not stored in the words, so "body" is lost and the listing makes up a name
  // starting with L.
  EXPECT_NE(text.find("popenv L"), std::string::npos) << text;
  EXPECT_EQ(a.assemble(text).words, p.words) << text;
}

TEST(Assembler, UnrepresentableWordsComeOutAsWordLines) {
  const std::vector<uint32_t> words = {
      0x01000000,  // no instruction of the set
      0x45500000, 1,          2,  // pop.d.v: an 8-byte operand is no variable reference
      0x15000301,  // set with stray low bits
      0xC0050000, 0x08000001,  // bit 27 in a variable reference
      0xC0000000, 0x3FF00000,  // push.d whose operand runs past the end
  };
  std::string text = test::Disassemble(words);
  EXPECT_NE(text.find(".word 0x01000000"), std::string::npos) << text;
  EXPECT_NE(text.find(".word 0x45500000 0x00000001 0x00000002"), std::string::npos) << text;
  EXPECT_NE(text.find(".word 0xC0000000 0x3FF00000"), std::string::npos) << text;
  // The set with stray bits and the reference with bit 27 have no text check of their own. This
  // comparison catches a bit lost from either.
  EXPECT_EQ(test::Assemble(text).words, words) << text;
}

// Whatever the words, the listing assembles back to them.
TEST(Assembler, RandomWordsRoundTrip) {
  // The seed is fixed, so a failing round comes back on the next run of the same build.
  std::mt19937 rng(1234);
  // 0x00 and 0x63 have no row in kMnemonics and feed the .word path.
  const uint8_t opcodes[] = {0x05, 0x07, 0x0C, 0x11, 0x15, 0x45, 0x80, 0x84, 0x86, 0x99, 0x9C,
                             0xB6, 0xB7, 0xBA, 0xBB, 0xC0, 0xC1, 0xC3, 0xD9, 0xFF, 0x00, 0x63};
  const Assembler a = Bound();
  for (int round = 0; round < 200; ++round) {
    std::vector<uint32_t> words;
    for (int i = 0; i < 24; ++i) {
      uint32_t w = rng();
      // Three words in four get a listed opcode; the rest keep a random top byte.
      if (rng() % 4 != 0) w = (w & 0x00FFFFFF) | static_cast<uint32_t>(opcodes[rng() % sizeof opcodes]) << 24;
      if (rng() % 2) {  // plausible type fields, so most words read as instructions
        const int types[] = {0, 1, 2, 3, 4, 5, 6, 7, 15};
        // The two type fields are bits 16 to 19 and 20 to 23, which the mask clears first.
        w = (w & 0xFF00FFFF) | static_cast<uint32_t>(types[rng() % 9] << 16 | types[rng() % 9] << 20);
      }
      // Gives offsets from -4 to 4 words. A random 23-bit offset would nearly always point outside
      // the 24 words, leaving targets within the listing untested. The mask turns -4 into
      // 0x7FFFFC.
      if ((w >> 24) == VMOP_B && rng() % 2) w = (w & 0xFF800000) | ((rng() % 9 - 4) & 0x7FFFFF);  // near targets
      words.push_back(w);
    }
    std::string text = a.disassemble(words);
    ASSERT_EQ(a.assemble(text).words, words) << text;
  }
}

struct ErrorCase {
  const char* text;
  int line;
  const char* message;  // a part of it
};

const ErrorCase kErrors[] = {
    {"add.i.d\nfoo.i", 2, "unknown instruction 'foo.i'"},
    {"add.q.d", 1, "unknown type suffix '.q'"},
    {"add.i", 1, "'add' takes 2 type suffixes, got 1"},
    {"push.g 5", 1, "'push.g' takes 1 type suffix, got 0"},
    {"; note\n\n  b nowhere", 3, "unknown label 'nowhere'"},
    {"pop.v.v self.y", 1, "unknown variable 'y'"},
    {"call.i g 1", 1, "unknown function 'g'"},
    {"call.d 1 1", 1, "call takes .i"},
    {"push.s \"abc", 1, "unterminated string"},
    {"push.s \"a\\q\"", 1, "unknown escape"},
    {"push.i 5000000000", 1, "int32 out of range"},
    {"push.d abc", 1, "bad number 'abc'"},
    {"push.e 70000", 1, "immediate out of range"},
    {"L1:\nL1:", 2, "label 'L1' defined twice"},
    {"1bad: exit.i", 1, "bad label name"},
    {"push.v self", 1, "bad variable reference"},
    {"push.v moon.x", 1, "unknown instance target 'moon'"},
    {"push.v 50000.x", 1, "instance target out of range"},
    {"push.v self.x sideways", 1, "unexpected 'sideways'"},
    {"pop.e.v 6 0", 1, "multiples of 4"},
    {"pop.d.v self.x", 1, "has no variable operand"},
    {"push.u", 1, "push has no constant of type .u"},
    {"ret.v 1", 1, "takes no operands"},
    {"dup.i swap 1", 1, "usage"},
    {"chkindex 3", 1, "takes no operands"},
    {".bogus 1", 1, "unknown directive '.bogus'"},
    {"\"text\"", 1, "expected an instruction"},
    {"b 4194304", 1, "branch offset out of range"},
};

TEST(Assembler, ErrorsNameTheLine) {
  const Assembler a = Bound();
  for (const auto& c : kErrors) {
    SCOPED_TRACE(c.text);
    try {
      a.assemble(c.text);
      // Reached only when nothing was thrown; without it, input wrongly accepted would pass.
      ADD_FAILURE() << "no error";
    } catch (const AsmError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_NE(e.message().find(c.message), std::string::npos) << e.what();
      // rfind with position 0 can match only at the start, so this demands the prefix and not just
      // its presence.
      EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << e.what();
    }
  }
}

}  // namespace

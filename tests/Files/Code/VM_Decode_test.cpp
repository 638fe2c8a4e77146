// Pre-decoding: one decoding per distinct words, the index map, and the
// specialised handlers chosen at decode time.
#include "support/VMTest.h"

namespace vmtest {
namespace {

// Checks what decoding a block of instruction words yields: handler pointers, an index map and a
// cache entry. The fixture puts marker functions into the dispatch tables before a test decodes
// anything, so comparing a decoded pointer with a marker's address tells which handler was chosen.
// The markers are compared, not run. Tests of empty, shared and cut-off code also execute it,
// seeding the result where it must stay untouched.
uint8_t* PopLocalMarker(uint32_t, uint8_t* sp, const uint32_t*, VMExecContext*) { return sp; }
uint8_t* ConvIntMarker(uint32_t, uint8_t* sp, const uint32_t*, VMExecContext*) { return sp; }
uint8_t* BuiltinMarker(uint32_t, uint8_t* sp, const uint32_t*, VMExecContext*) { return sp; }
uint8_t* ScriptMarker(uint32_t, uint8_t* sp, const uint32_t*, VMExecContext*) { return sp; }
uint8_t* GeneralCallMarker(uint32_t, uint8_t* sp, const uint32_t*, VMExecContext*) { return sp; }

class VMDecode : public VMTest {
 protected:
  void SetUp() override {
    VMTest::SetUp();
    g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST] = PopLocalMarker;
    g_VMSpecialHandlers[VM_SPECIAL_CONV_INT_TO_VAR] = ConvIntMarker;
    g_VMSpecialHandlers[VM_SPECIAL_CALL_BUILTIN_FAST] = BuiltinMarker;
    g_VMSpecialHandlers[VM_SPECIAL_CALL_SCRIPT_FAST] = ScriptMarker;
    g_VMHandlerTable[25] = GeneralCallMarker;
  }

  // Returns a borrowed pointer: blocks_ owns the block until TearDown, and growth of the vector
  // moves the unique_ptrs, not the blocks.
  VMCodeBlock* Block(const std::string& source) {
    int32_t length = 0;
    uint32_t* words = Words(source, &length);
    blocks_.push_back(std::make_unique<VMCodeBlock>(words, length, 0, 0));
    return blocks_.back().get();
  }

  // Destroying a block also takes its entry out of the decode cache, so the blocks go before the
  // base fixture is torn down.
  void TearDown() override {
    blocks_.clear();
    VMTest::TearDown();
  }

  std::vector<std::unique_ptr<VMCodeBlock>> blocks_;
};

TEST_F(VMDecode, CallByConstantIdIsSpecialisedExceptCallByValueAndExtensions) {
  struct Case {
    int32_t id;
    VMHandler expected;
  };
  // The ids sit on both sides of each boundary: 99999 is the last builtin and 100000 the first
  // script. 499999 takes the general handler although 499998 and 500000 are scripts, so a plain
  // range check would not pass.
  const Case cases[] = {
      {0, BuiltinMarker},           {99999, BuiltinMarker},  {100000, ScriptMarker},      {123456, ScriptMarker},
      {499998, ScriptMarker},       {500000, ScriptMarker},  {499999, GeneralCallMarker}, {500001, GeneralCallMarker},
      {1000000, GeneralCallMarker}, {-1, GeneralCallMarker},
  };
  for (const Case& c : cases) {
    VMCodeBlock* block = Block("call.i " + std::to_string(c.id) + " 2");
    VMHandler* handlers = VM_DecodeCodeBlock(block);
    ASSERT_NE(handlers, nullptr);
    EXPECT_EQ(handlers[0], c.expected) << "id " << c.id;
  }
}

TEST_F(VMDecode, FrequentFormsGetTheirSpecialisedHandlers) {
  struct Case {
    const char* source;
    VMHandler expected;
  };
  // Each near miss changes one part of a specialised form, the scope or an operand type, and must
  // fall back to the generic table entry.
  const Case cases[] = {
      {"pop.v.v local.1", PopLocalMarker},      {"pop.v.v self.1", g_VMHandlerTable[5]},
      {"pop.i.v local.1", g_VMHandlerTable[5]}, {"conv.i.v", ConvIntMarker},
      {"conv.d.v", g_VMHandlerTable[7]},        {"conv.v.i", g_VMHandlerTable[7]},
      {"ret.v", g_VMHandlerTable[28]},
  };
  for (const Case& c : cases) {
    VMHandler* handlers = VM_DecodeCodeBlock(Block(c.source));
    ASSERT_NE(handlers, nullptr) << c.source;
    EXPECT_EQ(handlers[0], c.expected) << c.source;
  }
}

TEST_F(VMDecode, TheIndexMapNumbersInstructionsAndSkipsOperandWords) {
  // push.d has two operand words; the operand of the call looks like ret.v.
  VMCodeBlock* block = Block("push.e 1\npush.d 2\npopz.d\ncall.i -1677393920 0\nret.i");
  // As an unsigned word -1677393920 is 0x9C050000. Were the operand not skipped, it would be
  // counted as an instruction and shift the numbers after it.
  ASSERT_EQ(block->words[6], 0x9C050000u);
  ASSERT_NE(VM_DecodeCodeBlock(block), nullptr);
  // push.e keeps its value in its own word, so push.d starts at word 1 and its operands, words 2
  // and 3, map to -1. The call at word 5 is instruction 3, and ret.i at word 7 is 4.
  const int32_t expected[] = {0, 1, -1, -1, 2, 3, -1, 4, 5};
  ASSERT_EQ(block->length, 8 * 4);
  // The bound is inclusive because the map has one entry past the last word, holding the
  // instruction count: here entry 8 is 5.
  for (int32_t i = 0; i <= block->length / 4; ++i) EXPECT_EQ(block->indexMap[i], expected[i]) << "word " << i;
}

TEST_F(VMDecode, AnEmptyBlockHasOneHandlerAndOneMapEntry) {
  VMCodeBlock block(nullptr, 0, 0, 0);
  VMHandler* handlers = VM_DecodeCodeBlock(&block);
  ASSERT_NE(handlers, nullptr);
  EXPECT_EQ(block.indexMap[0], 0);
  RValue r = Run(Code(""), 0, nullptr, Real(5));
  EXPECT_EQ(r.val, 5.0);
}

TEST_F(VMDecode, BlocksOverTheSameWordsShareOneDecoding) {
  int32_t length = 0;
  uint32_t* words = Words("push.d 3\nret.d", &length);
  auto first = std::make_unique<VMCodeBlock>(words, length, 0, 0);
  auto second = std::make_unique<VMCodeBlock>(words, length, 0, 0);
  VMHandler* a = VM_DecodeCodeBlock(first.get());
  VMHandler* b = VM_DecodeCodeBlock(second.get());
  EXPECT_EQ(a, b);
  EXPECT_EQ(first->indexMap, second->indexMap);
  ASSERT_NE(VMCodeCache_Find(words), nullptr);
  // The cache is looked up by the address of the words and names the block that was decoded first.
  EXPECT_EQ(*VMCodeCache_Find(words), first.get());

  // The first one going leaves the cache without it, and the second one
  // still runs on the shared arrays.
  first.reset();
  EXPECT_EQ(VMCodeCache_Find(words), nullptr);
  auto* code = new CCode(-1);
  // release() hands the raw block to the code record, so the unique_ptr no longer deletes it at
  // the end of the scope.
  code->body = second.release();
  RValue r = Run(code);
  EXPECT_EQ(r.val, 3.0);
  delete code;
}

TEST_F(VMDecode, BlocksOverTheSameWordsWithOtherLengthsDecodeOnTheirOwn) {
  int32_t length = 0;
  uint32_t* words = Words("push.d 3\nret.d\npush.d 4\nret.d", &length);
  VMCodeBlock whole(words, length, 0, 0);
  // 16 bytes cover push.d (12) and ret.d (4), so the part has two instructions and its end entry,
  // at word 4, is 2. Reusing the longer decoding would let it run on into the second push.d.
  VMCodeBlock part(words, 16, 0, 0);
  ASSERT_NE(VM_DecodeCodeBlock(&whole), nullptr);
  ASSERT_NE(VM_DecodeCodeBlock(&part), nullptr);
  EXPECT_NE(whole.indexMap, part.indexMap);
  EXPECT_EQ(part.indexMap[16 / 4], 2);
}

TEST_F(VMDecode, AnInstructionCutOffByTheEndIsAFaultNotARead) {
  int32_t length = 0;
  uint32_t* words = Words("push.d 1\npush.d 2\nret.d", &length);
  auto* code = new CCode(-1);
  code->body = new VMCodeBlock(words, 16, 0, 0);  // the second push.d lacks its operand
  // Suppression lets the fault set g_ErrorFlag and return here instead of ending the process.
  g_ErrorSuppressed = true;
  // The seed of -1 must survive: the 1 pushed before the fault may not become the result.
  RValue r = Run(code, 0, nullptr, Real(-1));
  EXPECT_TRUE(g_ErrorFlag);
  EXPECT_EQ(r.val, -1.0);
  delete code;
}

}  // namespace
}  // namespace vmtest

#include "Files/Code/VM_Decode.h"

#include <cstring>
#include <vector>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Exception.h"
#include "Files/Code/VM_Exec.h"
#include "Files/Code/VM_FastForms.h"
#include "Files/Code/VM_Instruction.h"
#include "Files/Code/VM_Ops_Ext.h"
#include "Files/Code/VM_Ops_With.h"
#include "Platform/CHashMap.h"
#include "Platform/MemoryManager.h"

// The arrays of one decoding. Blocks over the same words share them; the last
// block to let go frees them, so a block that borrowed a decoding never points
// at freed arrays when the block that made it dies first.
struct VMDecoding {
  int32_t refs;
  int32_t length;
  int32_t count;  // instructions
  const uint32_t* words;
  VMHandler* handlers;
  int32_t* indexMap;
  uint8_t* forms;
  const void** formEntries;
  const void** callEntries;  // formEntries, or an array of its own (NumberLocals)
  VMLocalSlotCache* localSlots;
  VMBranchTarget* branchTargets;
  int32_t* localIds;
  int32_t localIdCount;
  uint64_t localsKey;
  VMDecoding* prev;  // every live decoding, for VM_RedecodeWord
  VMDecoding* next;
};

VMHandler g_VMHandlerTable[32];
VMHandler g_VMSpecialHandlers[VM_SPECIAL_COUNT];

namespace {

// Keyed by the words address; a hit is confirmed on the whole address.
uint32_t HashCodeCacheKey(int64_t key) { return (static_cast<uint32_t>(key) + 1u) & 0x7FFFFFFFu; }
using CodeCacheRules =
    hashmap_detail::Rules<int64_t, VMCodeBlock*, HashCodeCacheKey, hashmap_detail::EqualInt64, true, true, false>;
class CodeCacheMap : public CHashMapLong<CodeCacheRules, 8> {};
CodeCacheMap* g_pCodeCache = nullptr;

VMDecoding* g_Decodings = nullptr;

int64_t CacheKey(const uint32_t* words) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(words)); }

uint8_t* VM_TruncatedInstruction(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  VMError(ctx, "Instruction %08x at %d runs past the end of the code", word, ctx->currentPc);
  return sp;
}

VMHandler ChooseHandler(uint32_t word, const uint32_t* operand) {
  int slot = VM_HandlerIndex(word);
  VMHandler special = nullptr;
  if (slot == 5 && VM_Type1(word) == VMT_VAR && VM_Type2(word) == VMT_VAR && VM_Immediate(word) == VM_TARGET_LOCAL &&
      VM_HasOperand(word)) {
    special = g_VMSpecialHandlers[VM_SPECIAL_POP_LOCAL_FAST];
  } else if (slot == 7 && (word & 0xF00u) == 0 && VM_TypeByte(word) == 0x52) {
    special = g_VMSpecialHandlers[VM_SPECIAL_CONV_INT_TO_VAR];
  } else if (slot == 25 && VM_Type1(word) == VMT_INT && VM_HasOperand(word)) {
    int32_t id = static_cast<int32_t>(*operand);
    if (id >= 0 && id < 100000) {
      special = g_VMSpecialHandlers[VM_SPECIAL_CALL_BUILTIN_FAST];
    } else if (id >= 100000 && id <= 500000 && id != 499999) {
      special = g_VMSpecialHandlers[VM_SPECIAL_CALL_SCRIPT_FAST];
    }
  }
  return special != nullptr ? special : g_VMHandlerTable[slot];
}

void* AllocArray(uint64_t bytes) {
  void* p = MemoryManager::Alloc(bytes, __FILE__, __LINE__, false);
  if (p == nullptr)
    QVError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
  return p;
}

// The length of the instruction at `at`, by the word under any breakpoint, so
// the instruction layout does not change while breakpoints are written.
int32_t LayoutLength(const uint32_t* at) {
  return static_cast<int32_t>(VM_InstructionLength(VM_WordUnderBreakpoint(at)));
}

// The address of each instruction, by the index map.
std::vector<const uint32_t*> InstructionAddresses(const VMDecoding* d) {
  std::vector<const uint32_t*> at(static_cast<size_t>(d->count));
  for (int32_t w = 0; w < d->length / 4; ++w)
    if (d->indexMap[w] >= 0) at[static_cast<size_t>(d->indexMap[w])] = d->words + w;
  return at;
}

VMHandler HandlerAt(const VMDecoding* d, const uint32_t* at) {
  // An instruction whose operand would lie past the end never reads it.
  const int32_t off = static_cast<int32_t>(at - d->words) * 4;
  return off + LayoutLength(at) > d->length ? VM_TruncatedInstruction : ChooseHandler(*at, at + 1);
}

// The inline forms of every instruction by its handler and its word as they
// are now, runs fused, and the targets of the branches among them.
void FillForms(VMDecoding* d) {
  const std::vector<const uint32_t*> at = InstructionAddresses(d);
  for (int32_t n = 0; n < d->count; ++n) {
    const uint32_t* p = at[static_cast<size_t>(n)];
    d->forms[n] = d->handlers[n] == VM_TruncatedInstruction ? VM_FORM_CALL : VM_FastFormOf(d->handlers[n], *p, p + 1);
    VMBranchTarget target{-1, 0};
    if (d->forms[n] == VM_FORM_B || d->forms[n] == VM_FORM_BT || d->forms[n] == VM_FORM_BF) {
      const int32_t to = VM_BranchTarget(static_cast<int32_t>(p - d->words) * 4, *p);
      // The end of the block is the place after the last instruction.
      target.index = to == d->length                              ? d->count
                     : to >= 0 && to < d->length && (to & 3) == 0 ? d->indexMap[to >> 2]
                                                                  : -1;
      target.pc = to;
    }
    d->branchTargets[n] = target;
  }
  VM_FuseForms(d->forms, d->count, at.data());
  d->forms[d->count] = VM_FORM_END;
  const void* const* entries = VM_FormEntryPoints();
  for (int32_t n = 0; n <= d->count; ++n) {
    const void* variant =
        n < d->count ? VM_RunVariantEntryPoint(d->forms[n], VM_RunVariantAt(d->forms, at.data(), n)) : nullptr;
    d->formEntries[n] = variant != nullptr ? variant : entries[d->forms[n]];
  }
}

// The local an instruction names by its own operand, or -1: push.l.v, and
// push.v or pop.v.v of a local with the target in the instruction.
int32_t NamedLocal(const VMDecoding* d, const uint32_t* at) {
  const uint32_t word = VM_WordUnderBreakpoint(at);
  if (!VM_HasOperand(word) || (at - d->words + 2) * 4 > d->length) return -1;
  const uint32_t ref = at[1];
  const uint8_t op = VM_Opcode(word);
  if (op == VMOP_PUSHLOC) return VM_VarId(ref);
  const bool pop = VM_HandlerIndex(word) == VM_HandlerIndex(uint32_t{VMOP_POP} << 24);
  if (!pop && (op != VMOP_PUSH || VM_Type1(word) != VMT_VAR)) return -1;
  if (VM_Immediate(word) != VM_TARGET_LOCAL || VM_VarTargetOnStack(ref)) return -1;
  return VM_VarId(ref);
}

// Numbers the locals the body's instructions name, first seen first, under
// the decoding's key, so a frame's own locals laid out by it give a local's
// slot by its number, with no lookup. A body naming very many gets no
// layout: making it would cost each call more than the lookups it saves.
constexpr int32_t kMostLaidOutLocals = 64;
void NumberLocals(VMDecoding* d, const std::vector<const uint32_t*>& at) {
  std::vector<int32_t> ids;
  for (int32_t n = 0; n < d->count; ++n) {
    const int32_t id = NamedLocal(d, at[static_cast<size_t>(n)]);
    if (id < 0) continue;
    size_t k = 0;
    while (k < ids.size() && ids[k] != id) ++k;
    if (k == ids.size()) ids.push_back(id);
  }
  if (ids.empty() || ids.size() > static_cast<size_t>(kMostLaidOutLocals)) return;
  d->localIds = static_cast<int32_t*>(AllocArray(ids.size() * sizeof(int32_t)));
  if (d->localIds == nullptr) return;
  memcpy(d->localIds, ids.data(), ids.size() * sizeof(int32_t));
  d->localIdCount = static_cast<int32_t>(ids.size());
  d->localsKey = hashmap_detail::NewStampBlock();
  // A call entering the body anywhere makes its locals first, so that the
  // record its last call gave back is taken before any local instruction
  // runs; the test is made here once, not by each call.
  auto* entries = static_cast<const void**>(AllocArray((static_cast<uint64_t>(d->count) + 1) * sizeof(void*)));
  if (entries == nullptr) return;
  const void* const enter = VM_EnterLocalsEntryPoint();
  for (int32_t n = 0; n <= d->count; ++n) entries[n] = enter;
  d->callEntries = entries;
}

void Link(VMDecoding* d) {
  d->prev = nullptr;
  d->next = g_Decodings;
  if (g_Decodings != nullptr) g_Decodings->prev = d;
  g_Decodings = d;
}

void Unlink(VMDecoding* d) {
  if (d->prev != nullptr) d->prev->next = d->next;
  else g_Decodings = d->next;
  if (d->next != nullptr) d->next->prev = d->prev;
}

VMDecoding* Decode(const uint32_t* words, int32_t length) {
  int32_t count = 0;
  for (int32_t off = 0; off < length; ++count) off += LayoutLength(words + (off >> 2));

  int32_t mapEntries = length / 4;
  auto* handlers = static_cast<VMHandler*>(AllocArray((static_cast<uint64_t>(count) + 1) * sizeof(VMHandler)));
  if (handlers == nullptr) return nullptr;
  auto* indexMap = static_cast<int32_t*>(AllocArray((static_cast<uint64_t>(mapEntries) + 1) * sizeof(int32_t)));
  if (indexMap == nullptr) {
    MemoryManager::Free(handlers);
    return nullptr;
  }
  memset(indexMap, 0xFF, static_cast<size_t>(mapEntries) * sizeof(int32_t));
  auto* forms = static_cast<uint8_t*>(AllocArray(static_cast<uint64_t>(count) + 1));
  auto* formEntries = static_cast<const void**>(AllocArray((static_cast<uint64_t>(count) + 1) * sizeof(void*)));
  auto* localSlots =
      static_cast<VMLocalSlotCache*>(AllocArray((static_cast<uint64_t>(count) + 1) * sizeof(VMLocalSlotCache)));
  auto* branchTargets =
      static_cast<VMBranchTarget*>(AllocArray((static_cast<uint64_t>(count) + 1) * sizeof(VMBranchTarget)));
  if (forms == nullptr || formEntries == nullptr || localSlots == nullptr || branchTargets == nullptr) {
    MemoryManager::Free(handlers);
    MemoryManager::Free(indexMap);
    MemoryManager::Free(forms);
    MemoryManager::Free(formEntries);
    MemoryManager::Free(localSlots);
    MemoryManager::Free(branchTargets);
    return nullptr;
  }
  memset(static_cast<void*>(localSlots), 0, (static_cast<size_t>(count) + 1) * sizeof(VMLocalSlotCache));

  auto* decoding =
      new VMDecoding{1,           length,     count,         words,   handlers, indexMap, forms,   formEntries,
                     formEntries, localSlots, branchTargets, nullptr, 0,        0,        nullptr, nullptr};
  int32_t n = 0;
  for (int32_t off = 0; off < length; ++n) {
    indexMap[off >> 2] = n;
    handlers[n] = HandlerAt(decoding, words + (off >> 2));
    off += LayoutLength(words + (off >> 2));
  }
  // The look-ahead after the last instruction and a jump to the end land here.
  handlers[count] = VM_UnhandledInstruction;
  indexMap[mapEntries] = count;
  FillForms(decoding);
  NumberLocals(decoding, InstructionAddresses(decoding));
  branchTargets[count] = VMBranchTarget{-1, 0};
  Link(decoding);
  return decoding;
}

void Release(VMDecoding* decoding) {
  if (decoding == nullptr || --decoding->refs > 0) return;
  Unlink(decoding);
  MemoryManager::Free(decoding->handlers);
  MemoryManager::Free(decoding->indexMap);
  MemoryManager::Free(decoding->forms);
  if (decoding->callEntries != decoding->formEntries) MemoryManager::Free(decoding->callEntries);
  MemoryManager::Free(decoding->formEntries);
  MemoryManager::Free(decoding->localSlots);
  MemoryManager::Free(decoding->branchTargets);
  MemoryManager::Free(decoding->localIds);
  delete decoding;
}

}  // namespace

VMCodeBlock::VMCodeBlock(uint32_t* w, int32_t len, int32_t locals, int32_t args)
    : length(len < 0 ? 0 : (len & ~3)),
      localsCount(locals),
      argumentCount(args),
      words(w),
      handlers(nullptr),
      indexMap(nullptr),
      forms(nullptr),
      formEntries(nullptr),
      callEntries(nullptr),
      localSlots(nullptr),
      branchTargets(nullptr),
      localIds(nullptr),
      localIdCount(0),
      localsKey(0),
      decoding(nullptr) {
  if (words == nullptr) length = 0;
}

VMCodeBlock::~VMCodeBlock() {
  VMCodeBlock** cached = VMCodeCache_Find(words);
  if (cached != nullptr && *cached == this) VMCodeCache_Remove(words);
  Release(decoding);
  decoding = nullptr;
  handlers = nullptr;
  indexMap = nullptr;
  forms = nullptr;
  formEntries = nullptr;
  callEntries = nullptr;
  localSlots = nullptr;
  branchTargets = nullptr;
  localIds = nullptr;
  localIdCount = 0;
  localsKey = 0;
}

VMHandler* VM_DecodeCodeBlock(VMCodeBlock* block) {
  if (block->handlers != nullptr) return block->handlers;
  VM_InitHandlers();
  if ((reinterpret_cast<uintptr_t>(block->words) & 3) != 0) {
    QVError("Code block words are not aligned to 4 bytes");
    return nullptr;
  }
  VMCodeBlock** cached = VMCodeCache_Find(block->words);
  if (cached != nullptr) {
    VMDecoding* shared = (*cached)->decoding;
    // Share only a decoding that covers exactly these words.
    if (shared != nullptr && shared->length == block->length) {
      ++shared->refs;
      block->decoding = shared;
      block->indexMap = shared->indexMap;
      block->handlers = shared->handlers;
      block->forms = shared->forms;
      block->formEntries = shared->formEntries;
      block->callEntries = shared->callEntries;
      block->localSlots = shared->localSlots;
      block->branchTargets = shared->branchTargets;
      block->localIds = shared->localIds;
      block->localIdCount = shared->localIdCount;
      block->localsKey = shared->localsKey;
      return block->handlers;
    }
  } else {
    VMCodeCache_Insert(block->words, block);
  }
  VMDecoding* decoding = Decode(block->words, block->length);
  if (decoding == nullptr) {
    cached = VMCodeCache_Find(block->words);
    if (cached != nullptr && *cached == block) VMCodeCache_Remove(block->words);
    return nullptr;
  }
  block->decoding = decoding;
  block->indexMap = decoding->indexMap;
  block->handlers = decoding->handlers;
  block->forms = decoding->forms;
  block->formEntries = decoding->formEntries;
  block->callEntries = decoding->callEntries;
  block->localSlots = decoding->localSlots;
  block->branchTargets = decoding->branchTargets;
  block->localIds = decoding->localIds;
  block->localIdCount = decoding->localIdCount;
  block->localsKey = decoding->localsKey;
  return block->handlers;
}

void VM_RedecodeWord(const uint32_t* address) {
  for (VMDecoding* d = g_Decodings; d != nullptr; d = d->next) {
    if (address < d->words || address >= d->words + d->length / 4) continue;
    const int32_t n = d->indexMap[address - d->words];
    if (n < 0) continue;  // an operand word: its instruction reads it as it is
    d->handlers[n] = HandlerAt(d, address);
    FillForms(d);
  }
}

VMCodeBlock** VMCodeCache_Find(const uint32_t* words) {
  if (g_pCodeCache == nullptr) return nullptr;
  auto* slot = g_pCodeCache->Find(CacheKey(words));
  return slot != nullptr ? &slot->value : nullptr;
}

void VMCodeCache_Insert(const uint32_t* words, VMCodeBlock* block) {
  if (g_pCodeCache == nullptr) {
    g_pCodeCache = new CodeCacheMap();
    g_pCodeCache->Init();
  }
  g_pCodeCache->Insert(CacheKey(words), block);
}

void VMCodeCache_Remove(const uint32_t* words) {
  if (g_pCodeCache == nullptr) return;
  g_pCodeCache->Delete(CacheKey(words));
  if (g_pCodeCache->count == 0) {
    // The cache goes with its last block, so nothing is left over at exit.
    delete g_pCodeCache;
    g_pCodeCache = nullptr;
  }
}

uint8_t* VM_UnhandledInstruction(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  VMError(ctx, "Unhandled instruction %08x", word);
  return sp;
}

void VM_RegisterCoreHandlers();
void VM_RegisterOpsHandlers();
void VM_RegisterPushHandlers();
void VM_RegisterPopHandlers();
void VM_RegisterStackHandlers();

void VM_InitHandlers() {
  static bool initialised = false;
  if (initialised) return;
  initialised = true;
  for (VMHandler& h : g_VMHandlerTable) h = VM_UnhandledInstruction;
  VM_RegisterCoreHandlers();
  // Handler files of the instruction groups register here.
  VM_RegisterOpsHandlers();
  VM_RegisterPushHandlers();
  VM_RegisterPopHandlers();
  VM_RegisterStackHandlers();
  VM_RegisterWithHandlers();
  VM_RegisterExtHandlers();
  Exception_Init();
}

void VM_SetHandler(int slot, VMHandler handler) {
  VM_InitHandlers();
  if (slot < 0 || slot >= 32) return;
  g_VMHandlerTable[slot] = handler != nullptr ? handler : VM_UnhandledInstruction;
}

void VM_SetSpecialHandler(VMSpecialHandler which, VMHandler handler) {
  VM_InitHandlers();
  if (which < 0 || which >= VM_SPECIAL_COUNT) return;
  g_VMSpecialHandlers[which] = handler;
}

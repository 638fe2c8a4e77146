/*
 * Reads shader containers and checks their programs before a translator takes them. CheckProgram
 * locates the one program chunk, gathers the signature masks of each register, copies the tokens
 * to aligned memory and runs ProgramCheck over them. That class walks the tokens once, recording
 * declarations as they come and testing later instructions against them, and stops at the first
 * broken rule with a message. WidenVaryings instead edits the signature masks in a copy of the
 * container and renews its checksum.
 */
#include "Host/Gpu/ShaderContainer.h"

#include <cctype>
#include <cstring>

#include "Host/Digest/Md5Block.h"

namespace host::gpu {

namespace {

// Copies the bytes because p may be unaligned. The caller must already know that four bytes are
// there.
uint32_t Word(const uint8_t* p) {
  uint32_t w;
  memcpy(&w, p, 4);
  return w;
}

// Register kinds of the token stream.
enum Reg : uint32_t {
  kTemp = 0,
  kInput = 1,
  kOutput = 2,
  kIndexable = 3,
  kImm32 = 4,
  kImm64 = 5,
  kSampler = 6,
  kResource = 7,
  kBuffer = 8,
  kImmBuffer = 9,
  kPrimitiveId = 11,
  kOutDepth = 12,
  kNull = 13,
  kOutCoverage = 15,
  kInCoverage = 35,
  kOutDepthGe = 38,
  kOutDepthLe = 39,
};

// Opcodes with a layout or a meaning of their own.
enum Op : uint32_t {
  kBreak = 2,
  kBreakc = 3,
  kCase = 6,
  kContinue = 7,
  kContinuec = 8,
  kDefault = 10,
  kElse = 18,
  kEndif = 21,
  kEndloop = 22,
  kEndswitch = 23,
  kIf = 31,
  kLoop = 48,
  kCustomData = 53,
  kSwitch = 76,
  kDclResource = 88,
  kDclBuffer = 89,
  kDclSampler = 90,
  kDclIndexRange = 91,
  kDclInput = 95,
  kDclInputPsSiv = 100,
  kDclOutput = 101,
  kDclOutputSiv = 103,
  kDclTemps = 104,
  kDclIndexable = 105,
  kDclGlobalFlags = 106,
};

constexpr uint32_t kRegisters = 32;  // inputs and outputs of one stage
// These size the declaration tables in ProgramCheck, so an index from the tokens is compared with
// them before it is used.
constexpr uint32_t kResources = 128, kSamplers = 16, kBuffers = 14;

// What an instruction that is not a declaration looks like: how many
// destinations lead, and where its resource and sampler operands stand (-1: none).
struct Shape {
  // An opcode that ShapeOf does not list keeps this false and is refused.
  bool known = false;
  uint8_t destinations = 1;
  int8_t resource = -1, sampler = -1;
};

// The system values a stage takes in or gives out: position 1, clip and cull
// distances 2 and 3, target-array and viewport indices 4 and 5, vertex,
// primitive and instance ids 6 to 8, front face 9, sample index 10, and the
// pixel outputs 64 to 68.
bool SystemValueFits(bool pixel, bool input, uint32_t name) {
  if (name == 0) return true;
  // A vertex input may be named 6 or 8 only, so name 1 is refused there but accepted on a vertex
  // output.
  if (!pixel) return input ? name == 6 || name == 8 : name >= 1 && name <= 5;
  return input ? (name >= 1 && name <= 5) || name == 7 || name == 9 || name == 10 : name >= 64 && name <= 68;
}

Shape ShapeOf(uint32_t op) {
  Shape s;
  // Opcodes 88 to 107 are declarations, which Instruction handles before it asks here. Those it
  // has no case for, 92 to 94 and 107, arrive here and come back unknown.
  const bool core = op <= 87 && op != 4 && op != 5 && op != 9 && op != 19 && op != 20 && op != 44 && op != 53;
  if (!core && !(op >= 108 && op <= 111) && !(op >= 121 && op <= 142)) return s;
  s.known = true;
  switch (op) {
    case 2:
    case 3:
    case 6:
    case 7:
    case 8:
    case 10:
    case 13:
    case 18:
    case 21:
    case 22:
    case 23:
    case 31:
    case 48:
    case 58:
    case 62:
    case 63:
    // With no destination, each operand is checked as one that is read, such as the condition of
    // an if.
    case 76: s.destinations = 0; break;
    case 38:
    case 77:
    case 78:
    case 81:
    case 132:
    case 133:
    case 142: s.destinations = 2; break;
    default: break;
  }
  switch (op) {
    case 45:
    case 46:
    // Positions count from 0 and include the destinations: for ld, 0 is the result, 1 the address
    // and 2 the resource.
    case 61: s.resource = 2; break;  // ld, ld_ms, resinfo
    case 69:
    case 70:
    case 71:
    case 72:
    case 73:
    case 74:
    case 108:
    case 109:
    case 126:  // sampling
      s.resource = 2;
      s.sampler = 3;
      break;
    case 110:
    case 111:
    case 121: s.resource = 1; break;  // sample_pos, sample_info, bufinfo
    case 127:
    case 128:  // gather4 with offsets
      s.resource = 3;
      s.sampler = 4;
      break;
    default: break;
  }
  return s;
}

// One decoded operand. Where relative[i] is set, index[i] holds just the constant part of the
// index, or 0 if there is none. The words of an immediate value are skipped and not kept here.
struct Operand {
  uint32_t type = 0, dim = 0;
  // Stays 0xF for an operand that picks its components by a swizzle or a single name.
  uint32_t mask = 0xF;  // the components a mask names
  uint32_t index[3] = {0, 0, 0};
  bool relative[3] = {false, false, false};
};

// The tables fill up as the walk goes on, so one object checks one program. It keeps pointers and
// a reference to the caller's code, signature and error, which must outlive Run.
class ProgramCheck {
 public:
  // signature: the components the input and the output signature give each register.
  ProgramCheck(const uint32_t* code, uint32_t end, bool pixel, const uint8_t (&signature)[2][kRegisters], bool model5,
               std::string* error)
      : code_(code), end_(end), pixel_(pixel), model5_(model5), signature_(signature), error_(error) {}

  bool Run() {
    uint32_t instructions = 0;
    // The first two words are the version and the length, so instructions start at 2.
    for (uint32_t at = 2; at < end_;) {
      if (++instructions > kProgramMaxInstructions) return Fail("too many instructions");
      const uint32_t token = code_[at];
      const uint32_t op = token & 0x7FF;
      if (op == kCustomData) {
        // A data block has its length in its second word, counting both leading words. Fewer than
        // 2 would be no valid step, and the space left is tested before that word is read.
        if (end_ - at < 2 || code_[at + 1] < 2 || code_[at + 1] > end_ - at) return Fail("data block past the program");
        const uint32_t length = code_[at + 1];
        // The contents are vectors of four words: a length of 18 gives (18 - 2) / 4 = 4 vectors.
        // Other kinds of data block are stepped over unread.
        if ((token >> 11) == 3) {  // the immediate constant buffer
          if (immBuffer_ || (length - 2) % 4 != 0) return Fail("bad immediate constant buffer");
          immBuffer_ = true;
          immVectors_ = (length - 2) / 4;
        }
        at += length;
        continue;
      }
      const uint32_t length = (token >> 24) & 0x7F;
      // A length of 0 would keep the walk in place forever. Comparing with end_ - at cannot wrap,
      // since at is below end_ here.
      if (length == 0 || length > end_ - at) return Fail("instruction past the program");
      const uint32_t stop = at + length;
      uint32_t p = at + 1;
      // Extended opcode tokens: texel offsets, resource kind, return type (1 to 3), one of each at most.
      for (bool more = (token >> 31) != 0; more; more = (code_[p++] >> 31) != 0) {
        // The kind reads as 0 once the instruction has ended, so no word past stop is touched. p -
        // at is 1, 2 and 3 for three modifiers; a fourth makes it 4 and is refused.
        const uint32_t kind = p < stop ? code_[p] & 0x3F : 0;
        if (p >= stop || p - at > 3 || kind < 1 || kind > 3) return Fail("bad instruction modifier");
      }
      if (!Instruction(token, p, stop)) return false;
      at = stop;
    }
    if (!flow_.empty()) return Fail("flow control left open");
    return true;
  }

 private:
  // Returning false lets callers write "condition || Fail(...)". A later call replaces the
  // message, so a declaration that fails inside Read reports its own text and not the narrower
  // one.
  bool Fail(const char* why) {
    *error_ = why;
    return false;
  }

  // Declarations are handled first and fill the tables; the rest get their shape, go through Flow
  // and have their operands read up to stop.
  bool Instruction(uint32_t token, uint32_t p, uint32_t stop) {
    const uint32_t op = token & 0x7FF;
    Operand o;
    switch (op) {
      case kDclTemps:
        // A declaration of 0 temporaries is accepted, so temps_ alone could not tell whether one
        // was seen; the flag does.
        if (stop - p != 1 || tempsDeclared_) return Fail("bad temporary register declaration");
        if (code_[p] > kProgramMaxTemps) return Fail("too many temporary registers");
        tempsDeclared_ = true;
        temps_ = code_[p];
        return true;
      case kDclIndexable: {
        if (stop - p != 3) return Fail("bad indexable register declaration");
        const uint32_t reg = code_[p], count = code_[p + 1], components = code_[p + 2];
        // A count of 0 marks an undeclared register in indexable_, so it cannot be declared. The
        // limit on reg also bounds how far the resize below can grow the vector.
        if (count == 0 || components == 0 || components > 4 || reg >= kProgramMaxTemps ||
            (reg < indexable_.size() && indexable_[reg] != 0)) {
          return Fail("bad indexable register declaration");
        }
        // indexableTotal_ never passes the limit, so this subtraction cannot wrap, where adding a
        // huge count to the total could.
        if (count > kProgramMaxTemps - indexableTotal_) return Fail("too many temporary registers");
        indexableTotal_ += count;
        if (indexable_.size() <= reg) indexable_.resize(reg + 1, 0);
        indexable_[reg] = count;
        return true;
      }
      case kDclGlobalFlags: return p == stop || Fail("bad declaration");  // the flags are in the opcode token
      case kDclResource: {
        // The kind of texture (1 buffer to 10 cube array) and the four
        // components' return types (1 unorm to 5 float).
        const uint32_t kind = (token >> 11) & 0x1F;
        // The index is tested against the table size before the lookup, and exactly one word must
        // remain, which the loop below reads as the return types.
        if (!Read(&p, stop, 0, &o) || o.type != kResource || o.index[0] >= kResources || resources_[o.index[0]] != 0 ||
            kind < 1 || kind > 10 || p + 1 != stop) {
          return Fail("bad resource declaration");
        }
        for (int c = 0; c < 4; ++c) {
          // Each component has four bits: 0x5555 gives type 5 four times, while a 0 in any of the
          // four is refused.
          const uint32_t type = (code_[p] >> (4 * c)) & 0xF;
          if (type < 1 || type > 5) return Fail("bad resource declaration");
        }
        resources_[o.index[0]] = static_cast<uint8_t>(kind);
        return true;
      }
      case kDclBuffer:
        // In a declaration the second index is the buffer's size in vectors, so it must be
        // constant. It cannot be 0, which stands for undeclared in bufferVectors_.
        if (!Read(&p, stop, 0, &o) || o.type != kBuffer || p != stop || o.relative[1] || o.index[0] >= kBuffers ||
            bufferVectors_[o.index[0]] != 0 || o.index[1] == 0 || o.index[1] > kProgramMaxBufferVectors) {
          return Fail("bad constant buffer declaration");
        }
        bufferVectors_[o.index[0]] = o.index[1];
        return true;
      case kDclSampler:
        if (!Read(&p, stop, 0, &o) || o.type != kSampler || o.index[0] >= kSamplers || samplers_[o.index[0]])
          return Fail("bad sampler declaration");
        samplers_[o.index[0]] = true;
        return p == stop || Fail("bad sampler declaration");
      case kDclIndexRange:
        // From register 30 a range of 2 fits the 32 registers and a range of 3 does not. Nothing
        // is recorded, as Read refuses computed indices on inputs and outputs.
        if (!Read(&p, stop, 0, &o) || (o.type != kInput && o.type != kOutput) || p + 1 != stop ||
            o.index[0] >= kRegisters || code_[p] > kRegisters - o.index[0]) {
          return Fail("bad index range declaration");
        }
        return true;
      default: break;
    }
    if (op >= kDclInput && op <= kDclOutputSiv) {
      const bool input = op <= kDclInputPsSiv;
      // Read is told the operand is written so that it insists on a mask. Temporaries, indexable
      // registers and immediates are excluded by hand because Usable would accept them as inputs.
      if (!Read(&p, stop, 0, &o, true) || o.type == kTemp || o.type == kIndexable || o.type == kImm32 ||
          !Usable(o, input) || !Declared(o)) {
        return Fail("bad input or output declaration");
      }
      // A declared register lies in its signature.
      if (o.type == kInput || o.type == kOutput) {
        const uint8_t mask = static_cast<uint8_t>(o.mask);
        // A signature mask of 0x3 covers x and y, so declaring 0x7 on that register leaves z
        // uncovered and fails.
        if ((signature_[input ? 0 : 1][o.index[0]] & mask) != mask) return Fail("register outside its signature");
        // Masks are joined, as one register may be declared in parts: 0x3 and then 0xC make 0xF.
        declared_[input ? 0 : 1][o.index[0]] |= mask;
      }
      const bool named = op != kDclInput && op != 98 && op != kDclOutput;  // a system-value name follows
      // The length is tested first, so code_[p] is read only when the name word is there.
      if (p + (named ? 1 : 0) != stop || (named && !SystemValueFits(pixel_, input, code_[p])))
        return Fail("bad input or output declaration");
      return true;
    }
    const Shape shape = ShapeOf(op);
    // Opcodes from 121 up need shader model 5, even where their shape is known.
    if (!shape.known || (op >= 121 && !model5_)) return Fail("instruction not supported");
    if (!Flow(op)) return false;
    // The operand's position n decides its role: written while below the number of destinations,
    // then resource or sampler at the places the shape gives, and otherwise a value that is read.
    for (int n = 0; p < stop; ++n) {
      if (!Read(&p, stop, 0, &o, n < shape.destinations)) return false;
      if (n == shape.resource) {
        if (o.type != kResource || o.index[0] >= kResources || resources_[o.index[0]] == 0)
          return Fail("resource used without declaration");
        // Buffers and multisampled textures are read, never sampled.
        const uint8_t kind = resources_[o.index[0]];
        if (shape.sampler >= 0 && (kind == 1 || kind == 4 || kind == 9)) return Fail("resource cannot be sampled");
      } else if (n == shape.sampler) {
        if (o.type != kSampler || o.index[0] >= kSamplers || !samplers_[o.index[0]])
          return Fail("sampler used without declaration");
      } else if (!Usable(o, n >= shape.destinations) || !Declared(o)) {
        return false;
      } else if ((o.type == kInput || o.type == kOutput) && declared_[o.type == kInput ? 0 : 1][o.index[0]] == 0) {
        return Fail("input or output used without declaration");
      }
    }
    return true;
  }

  // Structured flow control, as the translator walks it.
  bool Flow(uint32_t op) {
    // Searches all open blocks and not just the innermost, because a break often stands in an if
    // within its loop: with "li" open it is accepted.
    auto inside = [this](char kind) {
      for (char c : flow_) {
        if (c == kind) return true;
      }
      return false;
    };
    switch (op) {
      case kIf:
      case kLoop:
      case kSwitch:
        if (flow_.size() >= kProgramMaxNesting) return Fail("flow control nested too deep");
        flow_.push_back(op == kIf ? 'i' : op == kLoop ? 'l' : 's');
        return true;
      case kElse:
        if (flow_.empty() || flow_.back() != 'i') return Fail("else outside an if");
        // Turning 'i' into 'e' makes a second else fail, while endif accepts either letter.
        flow_.back() = 'e';
        return true;
      case kEndif:
        if (flow_.empty() || (flow_.back() != 'i' && flow_.back() != 'e')) return Fail("endif outside an if");
        flow_.pop_back();
        return true;
      case kEndloop:
        if (flow_.empty() || flow_.back() != 'l') return Fail("endloop outside a loop");
        flow_.pop_back();
        return true;
      case kEndswitch:
        if (flow_.empty() || flow_.back() != 's') return Fail("endswitch outside a switch");
        flow_.pop_back();
        return true;
      case kCase:
      case kDefault:
        // Unlike break, a case must have its switch as the innermost block; with "si" open it is
        // refused.
        if (flow_.empty() || flow_.back() != 's') return Fail("case outside a switch");
        return true;
      case kBreak:
      case kBreakc:
        if (!inside('l') && !inside('s')) return Fail("break outside a loop or switch");
        return true;
      case kContinue:
      case kContinuec:
        if (!inside('l')) return Fail("continue outside a loop");
        return true;
      default: return true;
    }
  }

  // One operand with its indices; depth counts nested relative addresses.
  bool Read(uint32_t* p, uint32_t stop, int depth, Operand* o, bool written = false) {
    if (*p >= stop) return Fail("operand past its instruction");
    const uint32_t token = code_[(*p)++];
    const uint32_t components = token & 3;
    if (components == 3) return Fail("operand kind not supported");
    // Four components are picked by a mask, a swizzle or one component; an
    // empty mask names none.
    // What is written or declared names its components by a mask.
    const uint32_t selection = (token >> 2) & 3;
    if (components == 2 &&
        (selection == 3 || (selection == 0 && ((token >> 4) & 0xF) == 0) || (written && selection != 0))) {
      return Fail("bad component selection");
    }
    *o = Operand{};
    o->type = (token >> 12) & 0xFF;
    o->dim = (token >> 20) & 3;
    if (components == 2 && selection == 0) o->mask = (token >> 4) & 0xF;
    // One extended operand token at most, a modifier (negate, absolute) and nothing more.
    if ((token >> 31) != 0) {
      if (*p >= stop) return Fail("operand past its instruction");
      const uint32_t modifier = code_[(*p)++];
      // A set top bit would announce yet another extended token. Kind 1 is the modifier, with
      // values 0 to 3.
      if ((modifier >> 31) != 0 || (modifier & 0x3F) != 1 || ((modifier >> 6) & 0xFF) > 3)
        return Fail("bad operand modifier");
    }
    if (o->type == kImm32) {
      // One component brings one word and four bring four. The words are bounded by what is left
      // of the instruction before they are skipped.
      const uint32_t words = components == 1 ? 1 : components == 2 ? 4 : 0;
      if (words == 0 || o->dim != 0 || words > stop - *p) return Fail("bad immediate value");
      *p += words;
      return true;
    }
    if (o->type == kImm64) return Fail("double-precision values are not supported");
    for (uint32_t i = 0; i < o->dim; ++i) {
      // Each index has three bits, from bit 22, 25 or 28. 0 is a constant, 2 a nested operand, and
      // 3 a constant followed by a nested operand: cb0[r1.x + 4] gives index[1] = 4 with
      // relative[1] set.
      const uint32_t representation = (token >> (22 + 3 * i)) & 7;
      if (representation != 0 && representation != 2 && representation != 3) return Fail("bad register index");
      if (representation != 2) {
        if (*p >= stop) return Fail("operand past its instruction");
        o->index[i] = code_[(*p)++];
      }
      if (representation != 0) {
        Operand by;
        // The outer operand is at depth 0, so two levels of nesting pass and a third stops here.
        // This also bounds the recursion on any input.
        if (depth >= 2) return Fail("register index nested too deep");
        if (!Read(p, stop, depth + 1, &by)) return false;
        // The register that supplies the index must pass the same checks as one used directly, so
        // its declaration has to come earlier.
        if ((by.type != kTemp && by.type != kIndexable && by.type != kInput) || !Declared(by))
          return Fail("bad register index");
        o->relative[i] = true;
      }
    }
    uint32_t dims;
    switch (o->type) {
      case kTemp:
      case kInput:
      case kOutput:
      case kSampler:
      case kResource:
      case kImmBuffer: dims = 1; break;
      case kIndexable:
      case kBuffer: dims = 2; break;
      case kNull: dims = 0; break;
      case kPrimitiveId:
      case kOutDepth:
      case kOutCoverage:
      case kInCoverage:
      case kOutDepthGe:
      case kOutDepthLe:
        if (!pixel_) return Fail("register kind not supported");
        dims = 0;
        break;
      default: return Fail("register kind not supported");
    }
    // A kind with the wrong number of indices stops here, so later code can trust that index[1]
    // was read for a constant buffer or an indexable register.
    if (o->dim != dims) return Fail("bad register index");
    // Registers are vectors of four, the special values single ones, and
    // null, samplers and resources may have none.
    const bool vector = o->type <= kIndexable || o->type == kBuffer || o->type == kImmBuffer;
    const bool none = o->type == kNull || o->type == kSampler || o->type == kResource;
    // Vectors need component code 2, null, samplers and resources take 0 or 2, and the special
    // values need 1.
    if (vector ? components != 2 : none ? components == 1 : components != 1) return Fail("bad component count");
    // Only arrays take a computed index: x#[..], cb#[..] and the immediate buffer.
    const uint32_t array = o->type == kImmBuffer ? 0 : o->type == kIndexable || o->type == kBuffer ? 1 : 3;
    for (uint32_t i = 0; i < o->dim; ++i) {
      if (o->relative[i] && i != array) return Fail("computed index not supported");
    }
    return true;
  }

  // Whether the kind can stand where it is: written by a destination, or read.
  bool Usable(const Operand& o, bool read) {
    switch (o.type) {
      case kTemp:
      case kIndexable: return true;
      case kInput:
      case kPrimitiveId:
      case kInCoverage:
      case kImm32:
      case kBuffer:
      case kImmBuffer: return read || Fail("a register that cannot be written is written");
      case kOutput:
      case kNull:
      case kOutDepth:
      case kOutCoverage:
      case kOutDepthGe:
      case kOutDepthLe: return !read || Fail("a register that cannot be read is read");
      default: return Fail("resource or sampler used as a value");
    }
  }

  // The tables hold just what has been declared so far, so a declaration must come before its
  // first use. temps_ starts at 0, which refuses any temporary until then.
  bool Declared(const Operand& o) {
    switch (o.type) {
      case kTemp: return o.index[0] < temps_ || Fail("temporary register past its declaration");
      case kInput:
      case kOutput: return o.index[0] < kRegisters || Fail("input or output register out of range");
      case kIndexable:
        if (o.index[0] >= indexable_.size() || indexable_[o.index[0]] == 0)
          return Fail("indexable register used without declaration");
        // The element a computed index reaches is known only when the shader runs, so then only
        // the declaration is tested.
        return o.relative[1] || o.index[1] < indexable_[o.index[0]] || Fail("indexable register out of range");
      case kBuffer:
        if (o.index[0] >= kBuffers || bufferVectors_[o.index[0]] == 0)
          return Fail("constant buffer used without declaration");
        return o.relative[1] || o.index[1] < bufferVectors_[o.index[0]] || Fail("constant buffer read out of range");
      case kImmBuffer:
        // Here the constant part is compared even when the index is computed; without a constant
        // part it counts as 0.
        return (immBuffer_ && o.index[0] < immVectors_) || Fail("immediate constant buffer read out of range");
      default: return true;
    }
  }

  const uint32_t* code_;
  // Counts tokens from the start of code_, the two header words included.
  uint32_t end_;
  bool pixel_, model5_;
  const uint8_t (&signature_)[2][kRegisters];
  std::string* error_;
  uint8_t declared_[2][kRegisters] = {};  // the components dcl_input and dcl_output name
  uint32_t temps_ = 0;
  bool tempsDeclared_ = false;
  std::vector<uint32_t> indexable_;  // elements of each x# register, 0 when undeclared
  uint32_t indexableTotal_ = 0;
  bool immBuffer_ = false;
  uint32_t immVectors_ = 0;
  uint8_t resources_[kResources] = {};  // the kind of each declared texture, 0 when undeclared
  bool samplers_[kSamplers] = {};
  uint32_t bufferVectors_[kBuffers] = {};
  std::string flow_;  // open blocks: i(f), e(lse), l(oop), s(witch)
};

}  // namespace

// Reads the first chunk with this tag. A container without one gives true and adds nothing; damage
// gives false, and out may then already hold some entries. Entries are appended, so out is not
// cleared.
bool ReadSignature(const uint8_t* data, uint32_t size, const char* tag, std::vector<SignatureEntry>* out) {
  if (data == nullptr || size < 32 || memcmp(data, "DXBC", 4) != 0) return false;
  const uint32_t count = Word(data + 28);
  // Dividing avoids an overflow in count * 4. A container of 40 bytes has room for (40 - 32) / 4 =
  // 2 offsets.
  if (count > (size - 32) / 4) return false;
  for (uint32_t c = 0; c < count; ++c) {
    const uint32_t at = Word(data + 32 + 4 * c);
    // A chunk header takes 8 bytes, and size is at least 32, so size - 8 cannot wrap. An offset
    // past that point is passed over and not treated as damage.
    if (at > size - 8 || memcmp(data + at, tag, 4) != 0) continue;
    const uint32_t bytes = Word(data + at + 4);
    if (bytes > size - at - 8 || bytes < 8) return false;
    const uint8_t* chunk = data + at + 8;
    const uint32_t n = Word(chunk);
    // Entries are 24 bytes each after 8 leading bytes: a chunk of 56 bytes holds at most two.
    if (n > (bytes - 8) / 24) return false;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* e = chunk + 8 + 24 * i;
      const uint32_t name = Word(e);
      // The name's offset counts from the start of the chunk. A terminating zero must lie inside
      // the chunk, or building the string would run past it.
      if (name >= bytes || memchr(chunk + name, 0, bytes - name) == nullptr) return false;
      std::string semantic(reinterpret_cast<const char*>(chunk + name));
      // Upper case makes later comparisons ignore case. The cast to unsigned char is needed
      // because toupper is undefined for negative values.
      for (char& ch : semantic) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      // The translator keeps per-register tables of 32 and masks of four
      // components, and knows three component types and the platform's
      // system-value names.
      const uint32_t system = Word(e + 8), type = Word(e + 12);
      // Callers index tables of kRegisters with the register number without testing it again, so
      // it has to be bounded here.
      if (Word(e + 16) >= kRegisters || e[20] == 0 || e[20] > 0xF || type < 1 || type > 3 ||
          (system > 22 && (system < 64 || system > 68))) {
        return false;
      }
      // The last field is the mask byte's offset from the start of the container, which lets
      // CheckProgram read the mask and WidenVaryings rewrite it in place.
      out->push_back({semantic, Word(e + 4), Word(e + 16), Word(e + 8), static_cast<uint32_t>(e + 20 - data)});
    }
    return true;
  }
  return true;
}

// Gives the offset of the chunk's contents, past its tag and length, so the length is at the
// result minus 4. 0 means not found; a real result is at least 8.
uint32_t FindChunk(const uint8_t* data, uint32_t size, const char* tag) {
  if (data == nullptr || size < 32) return 0;
  const uint32_t count = Word(data + 28);
  for (uint32_t c = 0; c < count && c < (size - 32) / 4; ++c) {
    const uint32_t at = Word(data + 32 + 4 * c);
    // The offset is bounded first, then the tag and length are read. At least four bytes of
    // contents must fit in the container.
    if (at <= size - 12 && memcmp(data + at, tag, 4) == 0 && Word(data + at + 4) <= size - at - 8) return at + 8;
  }
  return 0;
}

// The container must have at least 20 bytes. Its first 20, which include the checksum itself, are
// not summed, so storing the result does not change it.
void DxbcChecksum(const uint8_t* container, size_t size, uint32_t out[4]) {
  // MD5 of the bytes after the checksum, with the bit count placed first in
  // the last block and a second count word at its end.
  const uint8_t* data = container + 20;
  const size_t n = size - 20;
  uint32_t s[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  const size_t whole = n - n % 64;
  for (size_t i = 0; i < whole; i += 64) host::Md5Block(s, data + i);
  const size_t left = n % 64;
  const auto bits = static_cast<uint32_t>(n * 8);
  // For 100 bytes, bits is 800 and this word is 200 | 1 = 201.
  const uint32_t tail = (bits >> 2) | 1;
  uint8_t block[64] = {};
  // The last block needs 4 bytes for the count, 1 for the 0x80 mark and 4 for the tail, so it
  // takes at most 55 bytes of data. From 56 on, the data and mark fill a block of their own and
  // the counts follow in another.
  if (left >= 56) {
    memcpy(block, data + whole, left);
    block[left] = 0x80;
    host::Md5Block(s, block);
    memset(block, 0, sizeof(block));
    memcpy(block, &bits, 4);
    memcpy(block + 60, &tail, 4);
    host::Md5Block(s, block);
  } else {
    memcpy(block, &bits, 4);
    memcpy(block + 4, data + whole, left);
    block[4 + left] = 0x80;
    memcpy(block + 60, &tail, 4);
    host::Md5Block(s, block);
  }
  memcpy(out, s, 16);
}

// Fills *error when it returns false and leaves it alone on success.
bool CheckProgram(ShaderStage stage, const uint8_t* data, uint32_t size, std::string* error) {
  uint32_t at = FindChunk(data, size, "SHDR");
  if (at == 0) at = FindChunk(data, size, "SHEX");
  if (at == 0) return *error = "no program", false;
  // One program and one signature of each kind: the checks must see the
  // ones the translator takes.
  uint32_t programs = 0, inputs = 0, outputs = 0;
  // FindChunk has succeeded, so size is at least 32 and neither this read nor size - 32 can go
  // wrong.
  const uint32_t count = Word(data + 28);
  for (uint32_t c = 0; c < count && c < (size - 32) / 4; ++c) {
    const uint32_t chunk = Word(data + 32 + 4 * c);
    if (chunk > size - 4) continue;
    const uint8_t* tag = data + chunk;
    if (memcmp(tag, "SHDR", 4) == 0 || memcmp(tag, "SHEX", 4) == 0) ++programs;
    // Three letters are compared, so ISGN and ISG1 count as the same kind and a container with
    // both is refused.
    if (memcmp(tag, "ISG", 3) == 0) ++inputs;
    if (memcmp(tag, "OSG", 3) == 0) ++outputs;
  }
  if (programs != 1 || inputs > 1 || outputs > 1) return *error = "not one program", false;
  const uint32_t bytes = Word(data + at - 4);
  if (bytes < 8) return *error = "no program", false;
  const uint32_t version = Word(data + at), length = Word(data + at + 4);
  // The low byte holds both numbers: 0x50 is model 5.0 and 0x41 is 4.1.
  const uint32_t major = (version >> 4) & 0xF, minor = version & 0xF;
  if (!((major == 4 && minor <= 1) || (major == 5 && minor == 0))) return *error = "shader model not supported", false;
  // The length counts words, its own two header words included. Holding it to bytes / 4 keeps the
  // copy below inside the chunk.
  if (length < 2 || length > bytes / 4) return *error = "program past its chunk", false;
  if (length > kProgramMaxTokens) return *error = "program too long", false;
  uint8_t signature[2][kRegisters] = {};
  for (const char* tag : {"ISGN", "OSGN"}) {
    std::vector<SignatureEntry> entries;
    if (!ReadSignature(data, size, tag, &entries)) return *error = "not a shader container", false;
    for (const SignatureEntry& e : entries) {
      if (!SystemValueFits(stage == ShaderStage::Pixel, tag[0] == 'I', e.system))
        return *error = "system value not supported", false;
      // Entries that share a register are joined: masks 0x3 and 0x4 give 0x7.
      signature[tag[0] == 'I' ? 0 : 1][e.reg] |= data[e.maskAt];
    }
  }
  // The chunk may sit at any byte: take the tokens aligned.
  std::vector<uint32_t> code(length);
  memcpy(code.data(), data + at, static_cast<size_t>(length) * 4);
  return ProgramCheck(code.data(), length, stage == ShaderStage::Pixel, signature, major == 5, error).Run();
}

// Gives a lone varying all four components in the vertex output or pixel input signature. The
// result is a copy of the same size, unchanged when the signature cannot be read or there is
// nothing to widen.
std::vector<uint8_t> WidenVaryings(ShaderStage stage, const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> out(data, data + size);
  std::vector<SignatureEntry> entries;
  if (!ReadSignature(data, size, stage == ShaderStage::Vertex ? "OSGN" : "ISGN", &entries)) return out;
  // A damaged container stays damaged: only a sound checksum is written again.
  uint32_t sum[4];
  DxbcChecksum(data, size, sum);
  if (memcmp(sum, data + 4, 16) != 0) return out;
  bool changed = false;
  for (const SignatureEntry& e : entries) {
    if (e.system != 0 || out[e.maskAt] == 0xF) continue;
    bool alone = true;
    // Entries are told apart by address, so two with equal contents still count as sharing. Masks
    // 0x3 and 0xC on one register both stay, since widening either would overlap the other; a lone
    // 0x3 becomes 0xF.
    for (const SignatureEntry& other : entries) alone = alone && (&other == &e || other.reg != e.reg);
    if (!alone) continue;
    out[e.maskAt] = 0xF;
    changed = true;
  }
  if (changed) {
    // Taken over the edited copy after the last mask is changed, as each widened byte alters the
    // sum.
    DxbcChecksum(out.data(), out.size(), sum);
    memcpy(out.data() + 4, sum, 16);
  }
  return out;
}

}  // namespace host::gpu

// conv: the value on top, of type 1, replaced by the same value as type 2.
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/RefString.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_OpsShared.h"

using namespace vmops;

namespace {

// What the source is once resolved.
enum Source : uint8_t { SRC_DOUBLE, SRC_FLOAT, SRC_INT, SRC_LONG, SRC_BOOL, SRC_STRING, SRC_POINTER, SRC_NULLISH };

// The tag decides which union member may be read: a bool sits in i, and SRC_NULLISH has no payload
// at all. Filling s takes no reference of its own; DoConv decides whether the string is moved on
// or released.
struct Value {
  Source source;
  union {
    double d;
    float f;
    int32_t i;
    int64_t l;
    uint64_t p;
    RefCountedString* s;
  };
};

// The temporary script value is not freed here, so the reference it holds passes to the caller
// through the returned pointer.
RefCountedString* NewText(const char* text) {
  RValue v;
  CreateRValueString(&v, text);
  return v.pRefString;
}

// Number-to-text results are at most 63 characters.
RefCountedString* Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
RefCountedString* Format(const char* format, ...) {
  // vsnprintf stops at 63 characters and still terminates the text. The longest integer,
  // -9223372036854775808, needs 20.
  char buffer[64];
  va_list args;
  va_start(args, format);
  vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return NewText(buffer);
}

// The source slot is released before the error is raised, so its reference is given up even when
// the report leaves as an exception. If VMError returns, p goes back unchanged: the stack keeps
// the source's size, not the target's.
uint8_t* ConvFault(int typeSource, uint8_t* p, VMExecContext* ctx, const char* message) {
  ReleaseSlot(typeSource, p);
  VMError(ctx, "%s", message);
  return p;
}

// A failed parse is reported here and not through a return code. When QVError returns, the
// conversion goes on with what d holds, which is 0.0 unless TryParseReal wrote to it.
double ParseReal(const char* text) {
  double d = 0.0;
  if (!TryParseReal(text, &d)) QVError("unable to convert string \"%s\" to float", text);
  return d;
}

// Also serves the 32-bit target, which parses at full width and cuts the result afterwards.
int64_t ParseInt64(const char* text) {
  int64_t l = 0;
  if (!TryParseInt64(text, &l)) QVError("unable to convert string \"%s\" to int64", text);
  return l;
}

// The converted value in the target's own form.
struct Result {
  int type;  // target type
  union {
    double d;
    float f;
    int32_t i;
    int64_t l;
    RefCountedString* s;
  };
  // Tells whether the eight payload bytes are a double (VALUE_REAL, VALUE_BOOL) or an integer
  // (VALUE_INT64). It is set only when the target is VMT_VAR.
  uint32_t kind;  // for a script-value target
};

// Works on the copies alone: it neither touches the stack nor releases the source. False means
// that this pair of types has no conversion, and the caller raises the error; text that does not
// parse is reported by the parse helpers instead and still gives true.
bool Convert(const Value& v, int target, Result* r) {
  r->type = target;
  switch (target) {
    case VMT_DOUBLE:
      switch (v.source) {
        case SRC_DOUBLE: r->d = v.d; return true;
        // A float goes through an int32 first.
        case SRC_FLOAT: r->d = static_cast<double>(TruncToInt32(v.f)); return true;
        case SRC_INT: r->d = v.i; return true;
        case SRC_LONG: r->d = static_cast<double>(v.l); return true;
        case SRC_BOOL: r->d = v.i != 0 ? 1.0 : 0.0; return true;
        case SRC_STRING: r->d = ParseReal(StringText(v.s)); return true;
        // The address counts as unsigned here, while the text form below prints it as signed: all
        // bits set gives about 1.8e19 as a double but "-1" as a string.
        case SRC_POINTER: r->d = static_cast<double>(v.p); return true;
        default: return false;
      }
    case VMT_FLOAT:
      switch (v.source) {
        case SRC_DOUBLE: r->f = static_cast<float>(v.d); return true;
        case SRC_FLOAT: r->f = v.f; return true;
        case SRC_INT: r->f = static_cast<float>(v.i); return true;
        case SRC_LONG: r->f = static_cast<float>(v.l); return true;
        case SRC_BOOL: r->f = v.i != 0 ? 1.0f : 0.0f; return true;
        case SRC_STRING: r->f = static_cast<float>(ParseReal(StringText(v.s))); return true;
        case SRC_POINTER: r->f = static_cast<float>(v.p); return true;
        default: return false;
      }
    case VMT_INT:
      switch (v.source) {
        case SRC_DOUBLE: r->i = TruncToInt32(v.d); return true;
        case SRC_FLOAT: r->i = TruncToInt32(v.f); return true;
        case SRC_INT: r->i = v.i; return true;
        // Keeps the low 32 bits, so 4294967297 becomes 1.
        case SRC_LONG: r->i = static_cast<int32_t>(v.l); return true;
        case SRC_BOOL: r->i = v.i != 0 ? 1 : 0; return true;
        case SRC_STRING: r->i = static_cast<int32_t>(ParseInt64(StringText(v.s))); return true;
        case SRC_POINTER: r->i = static_cast<int32_t>(v.p); return true;
        default: return false;
      }
    case VMT_LONG:
      switch (v.source) {
        case SRC_DOUBLE: r->l = TruncToInt64(v.d); return true;
        case SRC_FLOAT: r->l = TruncToInt64(v.f); return true;
        case SRC_INT: r->l = v.i; return true;
        case SRC_LONG: r->l = v.l; return true;
        case SRC_BOOL: r->l = v.i != 0 ? 1 : 0; return true;
        case SRC_STRING: r->l = ParseInt64(StringText(v.s)); return true;
        default: return false;
      }
    case VMT_BOOL:
      switch (v.source) {
        // Numbers become true above one half, not when nonzero: 0.5 and -3.0 are false, 0.51 is
        // true.
        case SRC_DOUBLE: r->i = v.d > 0.5; return true;
        case SRC_FLOAT: r->i = v.f > 0.5f; return true;
        // Integers test for positive, so -1 is false here, while a bool source holding -1 is true.
        case SRC_INT: r->i = v.i > 0; return true;
        case SRC_LONG: r->i = v.l > 0; return true;
        case SRC_BOOL: r->i = v.i != 0; return true;
        case SRC_STRING: r->i = TryParseBool(StringText(v.s), true, nullptr) ? 1 : 0; return true;
        case SRC_POINTER: r->i = v.p != 0; return true;
        // Bool is the one target that takes undefined or null; DoConv refuses the others before
        // calling.
        case SRC_NULLISH: r->i = 0; return true;
      }
      return false;
    case VMT_VAR:
      switch (v.source) {
        case SRC_DOUBLE:
          r->d = v.d;
          r->kind = VALUE_REAL;
          return true;
        case SRC_FLOAT:
          r->d = v.f;
          r->kind = VALUE_REAL;
          return true;
        case SRC_INT:
          r->d = v.i;
          r->kind = VALUE_REAL;
          return true;
        case SRC_LONG:
          // An int64 stays an integer, because a double holds whole numbers exactly only up to
          // 2^53.
          r->l = v.l;
          r->kind = VALUE_INT64;
          return true;
        case SRC_BOOL:
          // A script bool carries its truth as a double, which is how DoConv reads VALUE_BOOL back
          // through val.
          r->d = v.i != 0 ? 1.0 : 0.0;
          r->kind = VALUE_BOOL;
          return true;
        case SRC_POINTER:
          r->l = static_cast<int64_t>(v.p);
          r->kind = VALUE_INT64;
          return true;
        default: return false;  // a string source is moved, not converted
      }
    case VMT_STRING:
      switch (v.source) {
        // %g keeps six significant digits: 1234567.0 gives "1.23457e+06", while the int 1234567
        // keeps all its digits.
        case SRC_DOUBLE: r->s = Format("%g", v.d); return true;
        case SRC_FLOAT: r->s = Format("%g", static_cast<double>(v.f)); return true;
        case SRC_INT: r->s = Format("%d", v.i); return true;
        case SRC_LONG: r->s = Format("%" PRId64, v.l); return true;
        case SRC_BOOL: r->s = Format("%s", v.i != 0 ? "true" : "false"); return true;
        case SRC_POINTER: r->s = Format("%" PRId64, static_cast<int64_t>(v.p)); return true;
        default: return false;
      }
    default: return false;
  }
}

}  // namespace

// Runs in three steps: the source is decoded into a Value, Convert fills a Result, and the Result
// is written once the source slot is released. Source and result share stack bytes, so the Result
// must be complete before anything is written.
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint32_t*, VMExecContext* ctx) {
  const int from = VM_Type1(word);
  const int to = VM_Type2(word);
  // The first byte past the source. It stays fixed whatever the target's size is, because the
  // stack grows downwards.
  uint8_t* end = sp + VM_StackSize[from];

  Value v;
  switch (from) {
    case VMT_DOUBLE:
      v.source = SRC_DOUBLE;
      memcpy(&v.d, sp, 8);
      break;
    case VMT_FLOAT:
      v.source = SRC_FLOAT;
      memcpy(&v.f, sp, 4);
      break;
    case VMT_INT:
      v.source = SRC_INT;
      memcpy(&v.i, sp, 4);
      break;
    case VMT_LONG:
      v.source = SRC_LONG;
      memcpy(&v.l, sp, 8);
      break;
    case VMT_BOOL:
      v.source = SRC_BOOL;
      memcpy(&v.i, sp, 4);
      break;
    case VMT_STRING:
      v.source = SRC_STRING;
      memcpy(&v.s, sp, 8);
      break;
    case VMT_VAR: {
      const RValue value = LoadValue(sp);
      switch (GetRValueKind(&value)) {
        case VALUE_REAL:
        case VALUE_BOOL:
          // A script bool takes the number path, so converting one that is true to a string gives
          // "1", not the "true" of a VMT_BOOL source.
          v.source = SRC_DOUBLE;
          v.d = value.val;
          break;
        case VALUE_STRING:
          v.source = SRC_STRING;
          v.s = value.pRefString;
          break;
        case VALUE_INT32:
        case VALUE_REF:
          v.source = SRC_INT;
          // For a reference this is the index that the pushref operation packs below the kind; the
          // kind is dropped.
          v.i = value.v32;
          break;
        case VALUE_INT64:
          v.source = SRC_LONG;
          v.l = value.v64;
          break;
        case VALUE_PTR:
        case VALUE_OBJECT:
          v.source = SRC_POINTER;
          v.p = static_cast<uint64_t>(value.v64);
          break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
          if (to != VMT_BOOL) return ConvFault(from, sp, ctx, "DoConv :1: illegal undefined/null use");
          v.source = SRC_NULLISH;
          break;
        case VALUE_UNSET: return ConvFault(from, sp, ctx, "DoConv :1: Could not find variable");
        case VALUE_ARRAY: return ConvFault(from, sp, ctx, "DoConv :1: illegal array use");
        default: return ConvFault(from, sp, ctx, "DoConv :1: Malformed variable");
      }
      break;
    }
    default: VMError(ctx, "DoConv :: Execution Error"); return sp;
  }

  // The result ends where the source ended. Int to script value (4 to 16 bytes) gives sp - 12; the
  // other way round gives sp + 12.
  uint8_t* out = end - VM_StackSize[to];
  // A string kept as a string moves its reference into the result.
  if (v.source == SRC_STRING && (to == VMT_STRING || to == VMT_VAR)) {
    if (from == VMT_VAR && to == VMT_VAR) return ConvFault(from, sp, ctx, "DoConv :: Execution Error");
    if (to == VMT_STRING) {
      memcpy(out, &v.s, 8);
    } else {
      StoreValue(out, VALUE_STRING, static_cast<int64_t>(reinterpret_cast<uintptr_t>(v.s)));
    }
    return out;
  }
  // A parse that fails is reported, and the report may be thrown as an
  // exception: the string's reference leaves the stack first and goes when
  // this handler is left, however it is left.
  struct HeldString {
    // Stays null for sources other than strings.
    RefCountedString* s = nullptr;
    ~HeldString() { ReleaseRefStringSafe(s); }
  } held;
  // Convert still reads the text, so the reference must outlive that call. Blanking the slot
  // leaves held as the only owner; otherwise ReleaseSlot below would release the string a second
  // time.
  if (v.source == SRC_STRING) {
    held.s = v.s;
    if (from == VMT_VAR) StoreValue(sp, VALUE_UNDEFINED, 0);
    else memset(sp, 0, 8);
  }
  Result r{};
  // A script value is never converted to a script value.
  if ((from == VMT_VAR && to == VMT_VAR) || !Convert(v, to, &r)) {
    return ConvFault(from, sp, ctx, "DoConv :: Execution Error");
  }
  // Must come before the write: out can overlap the source, and ReleaseSlot would then read result
  // bytes as the old value.
  ReleaseSlot(from, sp);
  switch (to) {
    case VMT_DOUBLE: memcpy(out, &r.d, 8); break;
    case VMT_FLOAT: memcpy(out, &r.f, 4); break;
    case VMT_INT:
    case VMT_BOOL: memcpy(out, &r.i, 4); break;
    case VMT_LONG: memcpy(out, &r.l, 8); break;
    case VMT_STRING: memcpy(out, &r.s, 8); break;
    case VMT_VAR:
      StoreValue(out, r.kind, r.l);  // every payload is 8 bytes here
      break;
    default: break;
  }
  return out;
}

// Gives what DoConv gives for int to script value, without the type dispatch.
uint8_t* DoConvIntToVar(uint32_t, uint8_t* sp, const uint32_t*, VMExecContext*) {
  int32_t i;
  // Read before the store, since the new 16-byte slot covers these four bytes.
  memcpy(&i, sp, 4);
  StoreReal(sp - 12, VALUE_REAL, static_cast<double>(i));
  return sp - 12;
}

/*
 * Loads native libraries, records the functions defined in them and calls those functions with
 * script values. External_LoadLibrary resolves a name and opens the file, External_Define looks up
 * the symbol and stores an entry in g_External, and Extension_Call finds the entry by its index
 * and calls it through libffi or directly in the script style. Entries keep their index until
 * External_FreeAll; External_Free only takes their handles away, after which calls give 0. A
 * failed load is examined by DiagnoseLibraryFile, which reads the file's headers to explain the
 * failure. Extension_RunPreGraphicsLibrary uses the same loader but makes no entry.
 */
#include "Files/Extension/Extension_External.h"

#include <ffi.h>
#include <sys/stat.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Base/AsyncRequest.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Extension/Extension_Main.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Module/Module.h"

// ffi_prep_cif keeps a pointer to the type array instead of copying it, so both live in one heap
// object that must not be copied or moved while the cif is in use.
struct ExternalCallDescription {
  ffi_cif cif;
  ffi_type* types[EXTERNAL_MAX_ARGS];
};

namespace {

// The position in items is the index handed out by External_Define. Entries are not removed one by
// one, so an index stays good until the whole table is released.
struct ExternalTable {
  int32_t capacity = 0;
  int32_t count = 0;
  CExternalFunction** items = nullptr;
};
ExternalTable g_External;

// The last path whose load failed and what its file told.
std::string g_FailedPath;
// Kept together with g_FailedPath, so a script that retries the same missing library doesn't cause
// the file to be examined again each time.
std::string g_FailedDiagnosis;
int32_t g_Diagnoses = 0;

// A game built for Windows names "x.dll": its shared object is "x.so".
constexpr const char* kAlternatives[] = {"%s.so",        "lib%s.so",    "%s_x64.so",   "lib%s_x64.so",
                                         "%s_arm.so",    "lib%s_arm.so", "%s_arm64.so", "lib%s_arm64.so"};
constexpr const char* kScriptStyle = "?%s@@YAXAEAURValue@@PEAVCInstance@@1HPEAU1@@Z";

using BuiltinShape = void (*)(RValue*, CInstance*, CInstance*, int32_t, RValue*);

// A null or zero-sized target is allowed because the alternative names are tried without a path
// buffer. Longer text is cut and still ends in a zero byte.
void Copy(char* out, int32_t size, const char* text) {
  if (out == nullptr || size <= 0) return;
  snprintf(out, static_cast<size_t>(size), "%s", text);
}

// Save area when the file is there, then the read area, then the name as
// written when it names a place in the save area at all.
void ResolvePath(const char* name, char* path) {
  char save[kLoadSavePathSize];
  char read[kLoadSavePathSize];
  const int saved = LoadSave_ResolveSavePath(save, name);
  if (saved >= 0 && LoadSave_FileExists(save)) {
    Copy(path, EXTERNAL_PATH_SIZE, save);
  } else if (LoadSave_ResolveReadPath(read, name) >= 0 && LoadSave_FileExists(read)) {
    Copy(path, EXTERNAL_PATH_SIZE, read);
  } else {
    // An empty path tells External_LoadLibraryFile that there is nothing to open. Otherwise the
    // name goes on unresolved although neither area holds such a file.
    Copy(path, EXTERNAL_PATH_SIZE, saved >= 0 ? name : "");
  }
}

// Null equals nothing, not even another null, so an entry without a text can't match by accident.
bool Same(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// The script-style export under the decorated name, then under the name a
// C++ compiler of this platform gives void name(RValue&, CInstance*,
// CInstance*, int, RValue*).
void* FindScriptStyle(void* handle, const char* name) {
  char decorated[EXTERNAL_PATH_SIZE];
  snprintf(decorated, sizeof decorated, kScriptStyle, name);
  if (void* a = host::module::Symbol(handle, decorated)) return a;
  char mangled[EXTERNAL_PATH_SIZE];
  // The platform's C++ naming puts the length before the name: "init" becomes
  // _Z4initR6RValueP9CInstanceS2_iPS_. A change to the parameter list of BuiltinShape would need a
  // new string here.
  snprintf(mangled, sizeof mangled, "_Z%zu%sR6RValueP9CInstanceS2_iPS_", std::strlen(name), name);
  return host::module::Symbol(handle, mangled);
}

// Packs the shape into one decimal number. A string and a number with a number result give 1 + 2 *
// 10 + 1 * 100 = 121; six numbers with a string result give 6000002.
int32_t SignatureOf(int32_t argc, const uint32_t* kinds, uint32_t resultKind) {
  const int32_t result = resultKind == EXTERNAL_KIND_STRING ? 2 : 1;
  // Above four arguments the kinds are left out of the code, which therefore tells only the count
  // and the result.
  if (argc > 4) return argc * 1000000 + result;
  int32_t code = result;
  int32_t digit = 10;
  for (int32_t i = 0; i < argc; ++i, digit *= 10) code += digit * (kinds[i] == EXTERNAL_KIND_STRING ? 2 : 1);
  return code;
}

// Derives the signature and the libffi description from the stored shape, so it must run again
// whenever the counts or kinds change.
void Describe(CExternalFunction* f) {
  f->signature = SignatureOf(f->argumentCount, f->argumentKinds, f->resultKind);
  // Script-style functions are called through a fixed C++ type and need no libffi description.
  if (f->callType == EXTERNAL_CALL_BUILTIN) return;
  // A repeated definition reuses the object and overwrites its types in place.
  if (f->description == nullptr) f->description = new ExternalCallDescription();
  ExternalCallDescription* d = f->description;
  // A repeated definition can arrive with any count, and the type array holds 16.
  const int32_t n = f->argumentCount < 0 ? 0 : f->argumentCount > 16 ? 16 : f->argumentCount;
  for (int32_t i = 0; i < n; ++i)
    d->types[i] = f->argumentKinds[i] == EXTERNAL_KIND_STRING ? &ffi_type_pointer : &ffi_type_double;
  ffi_type* result = f->resultKind == EXTERNAL_KIND_STRING ? &ffi_type_pointer : &ffi_type_double;
  if (ffi_prep_cif(&d->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(n), result, d->types) != FFI_OK) {
    // A null description is the mark of a shape libffi refused. Extension_Call tests for it and
    // leaves the result at 0.
    delete d;
    f->description = nullptr;
  }
}

void StoreShape(CExternalFunction* f, int32_t argc, const uint32_t* kinds, uint32_t resultKind) {
  f->argumentCount = argc;
  // Kinds are reduced to 0 or 1: anything but the string kind counts as a number, as do all
  // arguments when kinds is null. Slots past the count are cleared so that nothing from an
  // earlier, longer shape remains.
  for (int32_t i = 0; i < EXTERNAL_MAX_ARGS; ++i)
    f->argumentKinds[i] = kinds != nullptr && i < argc && kinds[i] == EXTERNAL_KIND_STRING ? 1 : 0;
  f->resultKind = resultKind == EXTERNAL_KIND_STRING ? 1 : 0;
  Describe(f);
}

// Frees the entry's memory only. The library handle is shared between entries, so closing it is
// left to the caller.
void ReleaseEntry(CExternalFunction* f) {
  if (f == nullptr) return;
  QVFree(f->library);
  QVFree(f->functionName);
  delete f->description;
  delete f;
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // Longer messages are cut to 511 characters.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The number has to be one that ElfMachineName knows, since the mismatch message prints both. Any
// build other than AArch64 counts as x86-64 here.
uint32_t OwnMachine() {
#if defined(__aarch64__)
  return 183;
#else
  return 62;
#endif
}

const char* ElfMachineName(uint32_t machine) {
  switch (machine) {
    case 3: return "x86";
    case 40: return "ARM";
    case 62: return "x86-64";
    case 183: return "AArch64";
    case 243: return "RISC-V";
    default: return "Unknown";
  }
}

// Reads at an absolute position; false when the file holds fewer bytes.
bool ReadAt(FILE* f, long at, void* out, size_t n) {
  return fseek(f, at, SEEK_SET) == 0 && fread(out, 1, n, f) == n;
}
// The value is put together from bytes, so neither the alignment of the buffer nor the byte order
// of the host matters: bytes 7F 45 give 0x457F.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | static_cast<uint32_t>(U16(p + 2)) << 16; }

// Looks for the reasons a shared object can't be loaded here. An empty text means none was found,
// and the caller then relies on the system's own message.
std::string DiagnoseElf(FILE* f) {
  // Twenty bytes reach just past the machine field, which sits at 18 and 19.
  uint8_t header[20];
  if (!ReadAt(f, 0, header, sizeof header)) return "The file is too small to be a valid shared object.";
  if (header[4] != 2) return "The file is a 32-bit shared object; this runner loads 64-bit ones only.";
  // Byte order is settled before the machine is read, because U16 understands little-endian only.
  if (header[5] != 1) return "The file is a big-endian shared object; this runner loads little-endian ones only.";
  const uint32_t machine = U16(header + 18);
  if (machine == OwnMachine()) return "";
  return Format("Machine type mismatch - library is type %u (%s), game is type %u (%s).", machine,
                ElfMachineName(machine), OwnMachine(), ElfMachineName(OwnMachine()));
}

// Gives a message on every path, since even a well-formed DLL can't be loaded by this runner. The
// steps only decide how precise the message is.
std::string DiagnosePe(FILE* f, uint32_t size) {
  uint8_t word[4];
  // A DOS header holds the position of the PE header in the four bytes at 60.
  if (!ReadAt(f, 60, word, 4)) return "Couldn't read the PE offset from the file.";
  const uint32_t offset = U32(word);
  const std::string tooSmall = Format(
      "The file is not a valid DLL (file size of %uB is too small to fit a PE header at reported offset %u).", size,
      offset);
  if (offset + 18u >= size) return tooSmall;
  if (!ReadAt(f, offset, word, 4)) return tooSmall;
  const uint32_t signature = U32(word);
  // The bytes 'P', 'E', 0, 0 read as a little-endian number.
  if (signature != 0x00004550)
    return Format("The file is not a valid DLL (expected PE header at offset %u to start with 0x00004550, got 0x%08x).",
                  offset, signature);
  // The machine field comes directly after the four signature bytes.
  if (!ReadAt(f, offset + 4, word, 2)) return "Couldn't check the PE signature for the file.";
  const uint32_t machine = U16(word);
  return Format("The file is a Windows DLL (machine %u, %s); this runner loads shared objects (.so) only.", machine,
                MachineTypeName(machine));
}

}  // namespace

const CExternalFunction* External_Get(int32_t index) {
  if (index < 0 || index >= g_External.count) return nullptr;
  return g_External.items[index];
}

int32_t External_Count() { return g_External.count; }

const char* MachineTypeName(uint32_t machine) {
  switch (machine) {
    case 1: return "TARGET_HOST";
    case 0x14c: return "x86/I386";
    case 0x162: return "R3000";
    case 0x166: return "R4000";
    case 0x168: return "R10000";
    case 0x169: return "WCEMIPSV2";
    case 0x184: return "ALPHA";
    case 0x1a2: return "SH3";
    case 0x1a3: return "SH3DSP";
    case 0x1a4: return "SH3E";
    case 0x1a6: return "SH4";
    case 0x1a8: return "SH5";
    case 0x1c0: return "ARM";
    case 0x1c2: return "THUMB";
    case 0x1c4: return "ARMNT";
    case 0x1d3: return "AM33";
    case 0x1f0: return "POWERPC";
    case 0x1f1: return "POWERPCFP";
    case 0x200: return "IA64";
    case 0x266: return "MIPS16";
    case 0x284: return "ALPHA64";
    case 0x366: return "MIPSFPU";
    case 0x466: return "MIPSFPU16";
    case 0x520: return "TRICORE";
    case 0xcef: return "CEF";
    case 0xebc: return "EBC";
    case 0x8664: return "x64/AMD64";
    case 0x9041: return "M32R";
    case 0xaa64: return "ARM64";
    case 0xc0ee: return "CEE";
    default: return "Unknown";
  }
}

// Checks go from the cheapest to the most specific: existence, directory, opening, size, then the
// leading bytes that choose between the ELF and PE readers. An empty text can come only from
// DiagnoseElf.
std::string DiagnoseLibraryFile(const char* path) {
  // Counted before any check, so missing files are included in the number.
  ++g_Diagnoses;
  struct stat st {};
  if (path == nullptr || stat(path, &st) != 0) return "File doesn't exist.";
  if (S_ISDIR(st.st_mode)) return "Path points to a directory, not a file.";
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return "Couldn't open the file for inspection.";
  // Closes the file on each of the returns below.
  struct Closer {
    FILE* f;
    ~Closer() { fclose(f); }
  } closer{f};
  const uint32_t size = static_cast<uint32_t>(st.st_size);
  if (size == 0) return "The file is empty.";
  // The PE offset fills bytes 60 to 63, so a file of 64 bytes has no room left for the header it
  // points to.
  if (size <= 64) return "The file is too small to be a valid DLL.";
  uint8_t head[4];
  if (!ReadAt(f, 0, head, 2)) return "Couldn't check the PE signature for the file.";
  const uint16_t first = U16(head);
  // An ELF file begins 7F 45 4C 46, which read in pairs gives 0x457F and 0x464C.
  if (first == 0x457F && ReadAt(f, 2, head + 2, 2) && U16(head + 2) == 0x464C) return DiagnoseElf(f);
  if (first != 0x5A4D) {
    std::string hint;
    if (ReadAt(f, 2, head + 2, 2)) {
      const uint16_t next = U16(head + 2);
      // The pairs are byte-swapped views of the Mac magic numbers: a file beginning CA FE BA BE
      // gives 0xFECA and 0xBEBA.
      if ((first == 0xFECA && next == 0xBEBA) || (first == 0xFACF && next == 0xFEED) ||
          (first == 0xFACE && next == 0xFEED))
        hint = " Looks like a Mac binary (DyLib).";
    }
    return Format("The file is not a valid DLL (expected a 0x5a4d signature, got 0x%04x).", first) + hint;
  }
  return DiagnosePe(f, size);
}

int32_t External_DiagnosisCount() { return g_Diagnoses; }

void* External_LoadLibraryFile(const char* name, char* out, int32_t outSize) {
  char path[EXTERNAL_PATH_SIZE];
  ResolvePath(name != nullptr ? name : "", path);
  // Copied out before the attempt, so the caller can name the path in its message when the load
  // fails.
  Copy(out, outSize, path);
  // An entry made under this very path lends its handle, and the system isn't asked to load the
  // file again. A library that has no function defined yet has no entry and is not found here.
  for (int32_t i = 0; i < g_External.count; ++i) {
    const CExternalFunction* f = g_External.items[i];
    if (f != nullptr && f->handle != nullptr && Same(f->library, path)) return f->handle;
  }
  return path[0] != '\0' ? host::module::Open(path) : nullptr;
}

void* External_LoadLibrary(const char* name, char* pathBuffer) {
  if (name == nullptr) name = "";
  char local[EXTERNAL_PATH_SIZE];
  // With a local buffer in place the rest of the method needs no null tests, and the path can
  // still be reported.
  if (pathBuffer == nullptr) pathBuffer = local;
  if (LiveWallpaperMode) {
    ReleaseConsole->Output("Unable to load DLL %s in Live Wallpaper\n", name);
    return nullptr;
  }
  void* handle = External_LoadLibraryFile(name, pathBuffer, EXTERNAL_PATH_SIZE);
  // The system's text of the first attempt: the alternatives mostly fail
  // because they do not exist, which says nothing about the file.
  const std::string why = handle == nullptr && pathBuffer[0] != '\0' ? host::module::LastError() : "";
  if (handle == nullptr) {
    // A name without a dot gets no alternatives.
    if (const char* dot = std::strrchr(name, '.')) {
      // Cut at the last dot: "x.dll" gives "x", so "x.so" and "libx.so" are tried first, and
      // "a.b.dll" keeps "a.b".
      const std::string base(name, static_cast<size_t>(dot - name));
      for (const char* form : kAlternatives) {
        char alternative[EXTERNAL_PATH_SIZE];
        snprintf(alternative, sizeof alternative, form, base.c_str());
        // No buffer is passed, so pathBuffer goes on holding the path of the name as written, also
        // when an alternative succeeds.
        handle = External_LoadLibraryFile(alternative, nullptr, 0);
        if (handle != nullptr) break;
      }
    }
  }
  if (handle != nullptr) return handle;
  const char* path = pathBuffer;
  // Only the latest failing path is remembered: two libraries that fail in turn are examined each
  // time, one that fails repeatedly only once.
  if (g_FailedPath != path) {
    g_FailedPath = path;
    g_FailedDiagnosis = DiagnoseLibraryFile(path);
  }
  struct stat st {};
  // Stand-ins for the system's codes: the file is missing, or it is there
  // and does not load.
  const int code = stat(path, &st) == 0 ? 193 : 126;
  ReleaseConsole->Output("LoadLibraryW(\"%s\") failed with error code %d (\"%s\")%s%s\n", path, code,
                         why.empty() ? "?" : why.c_str(), g_FailedDiagnosis.empty() ? "" : ". ",
                         g_FailedDiagnosis.c_str());
  return nullptr;
}

void External_Free(const char* name) {
  char path[EXTERNAL_PATH_SIZE];
  ResolvePath(name != nullptr ? name : "", path);
  void* first = nullptr;
  // Every entry of the library loses its handle, but the entries themselves stay, so that indices
  // held by scripts keep their meaning and Extension_Call returns 0 for them.
  for (int32_t i = 0; i < g_External.count; ++i) {
    CExternalFunction* f = g_External.items[i];
    // external_define records the name as the script gave it, the start-up
    // the resolved path: either releases the library.
    if (f == nullptr || f->handle == nullptr || !(Same(f->library, path) || Same(f->library, name))) continue;
    if (first == nullptr) first = f->handle;
    f->handle = nullptr;
  }
  host::module::Close(first);
}

void External_FreeAll() {
  // Each handle was counted by the system once per load.
  for (int32_t i = 0; i < g_External.count; ++i) {
    CExternalFunction* f = g_External.items[i];
    if (f != nullptr && f->handle != nullptr) {
      void* handle = f->handle;
      // The scan starts at i because the entries before it have already been deleted. It clears
      // the shared handle in this entry and the later ones, so each library is closed once.
      for (int32_t j = i; j < g_External.count; ++j)
        if (g_External.items[j] != nullptr && g_External.items[j]->handle == handle) g_External.items[j]->handle = nullptr;
      host::module::Close(handle);
    }
    ReleaseEntry(f);
  }
  delete[] g_External.items;
  // Count and capacity return to zero along with the pointer, so a later definition starts a new
  // table.
  g_External = ExternalTable{};
}

// Reuses the entry with the same function and library text, or finds the symbol in three steps:
// plain name, decorated name, script style. The step that finds it fixes the call type, which
// decides how Extension_Call passes the arguments.
int32_t External_Define(void* handle, const char* library, const char* name, int32_t argc, const uint32_t* kinds,
                        uint32_t resultKind) {
  if (handle == nullptr || library == nullptr || name == nullptr) return -1;
  int32_t index = -1;
  for (int32_t i = 0; i < g_External.count && index < 0; ++i) {
    const CExternalFunction* f = g_External.items[i];
    if (f != nullptr && Same(f->functionName, name) && Same(f->library, library)) index = i;
  }
  if (index >= 0) {
    // Only the shape is renewed. The index, handle, address and call type stay as first recorded.
    StoreShape(g_External.items[index], argc, kinds, resultKind);
  } else {
    uint32_t type = EXTERNAL_CALL_PLAIN;
    void* address = host::module::Symbol(handle, name);
    if (address == nullptr) {
      int32_t bytes = 0;
      // The decorated name carries the size of the arguments, 8 bytes for a number and 4 for a
      // string: f with one of each is looked up as "_f@12".
      for (int32_t i = 0; i < argc; ++i) bytes += kinds != nullptr && i < 16 && kinds[i] == EXTERNAL_KIND_STRING ? 4 : 8;
      char decorated[EXTERNAL_PATH_SIZE];
      snprintf(decorated, sizeof decorated, "_%s@%d", name, bytes);
      address = host::module::Symbol(handle, decorated);
      type = EXTERNAL_CALL_DECORATED;
    }
    if (address == nullptr) {
      address = FindScriptStyle(handle, name);
      type = EXTERNAL_CALL_BUILTIN;
    }
    // The limits concern calls made through libffi. A script-style function receives its count and
    // an array, so it may take any number of arguments.
    if (type != EXTERNAL_CALL_BUILTIN || address == nullptr) {
      if (argc > EXTERNAL_MAX_ARGS) {
        ErrorConsole->Output("ERROR :: Extension function %s has too many parameters (limit 16) - has %d\n", name,
                             argc);
        return -1;
      }
      // Without a kinds array all arguments count as numbers, so there is nothing to refuse.
      if (argc > 4 && kinds != nullptr) {
        for (int32_t i = 0; i < argc; ++i) {
          if (kinds[i] == EXTERNAL_KIND_STRING) {
            ErrorConsole->Output(
                "ERROR :: Extension function %s has more than 4 parameters and they are not all numbers\n", name);
            return -1;
          }
        }
      }
    }
    if (address == nullptr) {
      if (kinds != nullptr) {
        std::string list;
        for (int32_t i = 0; i < argc && i < EXTERNAL_MAX_ARGS; ++i)
          list += (i > 0 ? ", " : "") + std::to_string(kinds[i]);
        ReleaseConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", name, library,
                               list.c_str());
      }
      return -1;
    }
    // Grows by five slots. Only the pointers move to the new array, so the entries keep their
    // addresses.
    if (g_External.capacity <= g_External.count) {
      const int32_t capacity = g_External.count + 5;
      auto** grown = new CExternalFunction*[static_cast<size_t>(capacity)]();
      for (int32_t i = 0; i < g_External.count; ++i) grown[i] = g_External.items[i];
      delete[] g_External.items;
      g_External.items = grown;
      g_External.capacity = capacity;
    }
    // The braces clear the entry. Describe depends on this, since it allocates a description only
    // where it finds null.
    auto* f = new CExternalFunction{};
    f->library = DuplicateString(library);
    f->functionName = DuplicateString(name);
    f->handle = handle;
    f->address = address;
    f->callType = type;
    index = g_External.count++;
    g_External.items[index] = f;
    StoreShape(f, argc, kinds, resultKind);
  }
  // The match is on part of the name and the call happens during the definition, a repeated one
  // included. The library receives the event poster and the map functions in this fixed order.
  if (std::strstr(name, "RegisterCallbacks") != nullptr) {
    using Register = void (*)(void*, void*, void*, void*);
    reinterpret_cast<Register>(g_External.items[index]->address)(
        reinterpret_cast<void*>(&PostAsyncEvent), reinterpret_cast<void*>(&CreateDsMap),
        reinterpret_cast<void*>(&DsMapAddDouble), reinterpret_cast<void*>(&DsMapAddString));
  }
  return index;
}

void Extension_Call(CInstance* self, CInstance* other, int32_t index, int32_t argc, RValue* args, RValue* result) {
  // Set before any test, so every early return below gives the script the number 0.
  SetRValueReal(result, 0.0);
  if (index < 0 || index >= g_External.capacity || index >= g_External.count) return;
  const CExternalFunction* f = g_External.items[index];
  if (f == nullptr || f->handle == nullptr) return;
  if (f->callType == EXTERNAL_CALL_BUILTIN) {
    // The function writes the result itself and gets the actual argument count, which is not
    // compared with the definition.
    reinterpret_cast<BuiltinShape>(f->address)(result, self, other, argc, args);
    return;
  }
  if (argc != f->argumentCount || f->description == nullptr || !g_ExtensionCallsEnabled) return;
  // A repeated definition keeps any count; no native call takes more than the arrays hold.
  if (argc > EXTERNAL_MAX_ARGS) return;
  // libffi takes the address of each argument, so these arrays have to stay alive until ffi_call
  // returns.
  double numbers[EXTERNAL_MAX_ARGS];
  const char* texts[EXTERNAL_MAX_ARGS];
  void* values[EXTERNAL_MAX_ARGS];
  for (int32_t i = 0; i < argc; ++i) {
    const uint32_t kind = GetRValueKind(&args[i]);
    const bool numeric =
        kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF;
    // Both forms are prepared from what the script passed, and the declared kind then picks one. A
    // string given for a number arrives as 0.0, and a number given for a string arrives as a null
    // pointer.
    numbers[i] = numeric ? QVGR(args, i) : 0.0;
    texts[i] = args[i].kind == VALUE_PTR ? static_cast<const char*>(args[i].ptr)
               : kind == VALUE_STRING    ? RValueStringText(&args[i])
                                         : nullptr;
    // For a string this is the address of the pointer, not of the characters.
    values[i] = f->argumentKinds[i] == EXTERNAL_KIND_STRING ? static_cast<void*>(&texts[i]) : &numbers[i];
  }
  if (f->resultKind == EXTERNAL_KIND_STRING) {
    // libffi widens results to a full register.
    ffi_arg text = 0;
    ffi_call(&f->description->cif, FFI_FN(f->address), &text, values);
    // The text is taken over straight after the call, since the memory belongs to the library.
    SetRValueString(result, reinterpret_cast<const char*>(text));
  } else {
    double value = 0.0;
    ffi_call(&f->description->cif, FFI_FN(f->address), &value, values);
    SetRValueReal(result, value);
  }
}

void Extension_RunPreGraphicsLibrary(const char* list, const char* argument) {
  if (list == nullptr) return;
  std::string chosen;
  // Stops at the first piece whose file exists in the save or read area; later pieces are not
  // tried even if that file then fails to load.
  for (const char* p = list; *p != '\0' && chosen.empty();) {
    const char* bar = std::strchr(p, '|');
    const std::string piece(p, bar != nullptr ? static_cast<size_t>(bar - p) : std::strlen(p));
    // Steps past the bar, or to the closing zero when there is none. In "a.dll|b.dll" the first
    // piece has 5 characters and the next begins at 6.
    p = bar != nullptr ? bar + 1 : p + piece.size();
    if (piece.empty()) continue;
    char save[kLoadSavePathSize];
    char read[kLoadSavePathSize];
    if ((LoadSave_ResolveSavePath(save, piece.c_str()) >= 0 && LoadSave_FileExists(save)) ||
        (LoadSave_ResolveReadPath(read, piece.c_str()) >= 0 && LoadSave_FileExists(read)))
      chosen = piece;
  }
  if (chosen.empty()) {
    ErrorConsole->Output("Failed to initialized extension, tried files: %s.\n", list);
    return;
  }
  char path[EXTERNAL_PATH_SIZE] = {};
  void* handle = External_LoadLibrary(chosen.c_str(), path);
  if (handle == nullptr) return;
  const char* kName = "PreGraphicsInitialisation";
  void* address = host::module::Symbol(handle, kName);
  char decorated[EXTERNAL_PATH_SIZE];
  if (address == nullptr) {
    // The 4 is the size External_Define counts for a single string argument.
    snprintf(decorated, sizeof decorated, "_%s@%d", kName, 4);
    address = host::module::Symbol(handle, decorated);
  }
  if (address == nullptr) {
    snprintf(decorated, sizeof decorated, kScriptStyle, kName);
    address = host::module::Symbol(handle, decorated);
  }
  if (address == nullptr) {
    ReleaseConsole->Output("Could not find function \"%s\" in \"%s\" with argument types [%s].\n", kName, path, "1");
    return;
  }
  // The argument is passed as an empty text instead of null.
  reinterpret_cast<void (*)(const char*)>(address)(argument != nullptr ? argument : "");
  // The library stays loaded: what it set up before graphics lives on.
}

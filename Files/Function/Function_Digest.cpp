#include "Files/Function/Function_Digest.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Utf8.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/Base64.h"
#include "Platform/Digest.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr size_t kFilePiece = 2048;

const char* TextArg(RValue* args) {
  const char* text = QVGS(args, 0);
  return text != nullptr ? text : "";
}

// Little-endian bytes of the units, two per unit.
std::vector<uint8_t> UnitBytes(const char* text) {
  const std::vector<uint16_t> units = Utf8ToUtf16(text);
  std::vector<uint8_t> bytes;
  bytes.reserve(units.size() * 2);
  for (uint16_t u : units) {
    bytes.push_back(static_cast<uint8_t>(u & 0xFF));
    bytes.push_back(static_cast<uint8_t>(u >> 8));
  }
  return bytes;
}

struct Md5 {
  MD5Context context;
  Md5() { MD5Init(&context); }
  void Add(const void* bytes, size_t n) { MD5Update(&context, bytes, static_cast<uint32_t>(n)); }
  void Result(RValue* result) {
    MD5Final(&context);
    char hex[33];
    MD5ToHex(&context, hex);
    CreateRValueString(result, hex);
  }
};

struct Sha1 {
  SHA1Context context;
  Sha1() { SHA1Reset(&context); }
  void Add(const void* bytes, size_t n) { SHA1Input(&context, bytes, static_cast<uint32_t>(n)); }
  void Result(RValue* result) {
    SHA1Result(&context);
    char hex[41];
    SHA1ToHex(&context, hex);
    CreateRValueString(result, hex);
  }
};

template <class Digest>
void DigestText(RValue* result, RValue* args) {
  const char* text = TextArg(args);
  Digest d;
  d.Add(text, strlen(text));
  d.Result(result);
}

template <class Digest>
void DigestUnits(RValue* result, RValue* args) {
  const std::vector<uint8_t> bytes = UnitBytes(TextArg(args));
  Digest d;
  d.Add(bytes.data(), bytes.size());
  d.Result(result);
}

// A saved file wins over an included one of the same name.
template <class Digest>
void DigestFile(RValue* result, RValue* args) {
  const std::string path = LoadSave_FindFile(TextArg(args));
  if (path.empty()) {
    CreateRValueString(result, "");
    return;
  }
  Digest d;
  if (FILE* f = FOpenUTF8(path.c_str(), "rb"); f != nullptr) {
    uint8_t piece[kFilePiece];
    size_t got = 0;
    while ((got = fread(piece, 1, sizeof(piece), f)) > 0) d.Add(piece, got);
    fclose(f);
  }
  d.Result(result);
}

void F_Base64Encode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = TextArg(args);
  const size_t length = strlen(text);
  std::string out(length * 4 / 3 + 4, '\0');
  base64_encode(text, static_cast<uint32_t>(length), out.data(), static_cast<int32_t>(out.size()));
  CreateRValueString(result, out.c_str());
}

// The decoded bytes as a text: they end at the first zero byte.
void F_Base64Decode(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const char* text = TextArg(args);
  const size_t length = strlen(text);
  std::string out(length * 3 / 4 + 4, '\0');
  base64_decode(text, static_cast<int32_t>(out.size()), reinterpret_cast<uint8_t*>(out.data()), true);
  CreateRValueString(result, out.c_str());
}

void F_Md5StringUtf8(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { DigestText<Md5>(r, a); }
void F_Sha1StringUtf8(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { DigestText<Sha1>(r, a); }
void F_Md5StringUnicode(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { DigestUnits<Md5>(r, a); }
void F_Sha1StringUnicode(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { DigestUnits<Sha1>(r, a); }
void F_Md5File(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { DigestFile<Md5>(r, a); }
void F_Sha1File(RValue* r, CInstance*, CInstance*, int32_t, RValue* a) { DigestFile<Sha1>(r, a); }

}  // namespace

std::vector<uint16_t> Utf8ToUtf16(const char* text) {
  std::vector<uint16_t> units;
  if (text == nullptr) return units;
  const char* p = text;
  while (*p != '\0') {
    const uint32_t cp = Utf8GetChar(&p);
    units.push_back(static_cast<uint16_t>(cp & 0xFFFF));
    if (cp > 0xFFFF) units.push_back(static_cast<uint16_t>(cp >> 16));
  }
  return units;
}

void Digest_RegisterFunctions() {
  static const FunctionEntry kFunctions[] = {
      {"base64_encode", F_Base64Encode, 1},
      {"base64_decode", F_Base64Decode, 1},
      {"md5_string_unicode", F_Md5StringUnicode, 1},
      {"md5_string_utf8", F_Md5StringUtf8, 1},
      {"md5_file", F_Md5File, 1},
      {"sha1_string_unicode", F_Sha1StringUnicode, 1},
      {"sha1_string_utf8", F_Sha1StringUtf8, 1},
      {"sha1_file", F_Sha1File, 1},
  };
  Function_AddTable(kFunctions);
}

/*
 * Saves a ds_map as text bound to the machine's identity and loads it back. Saving turns the map
 * into JSON, encodes it in Base64 and puts the characters of BuildSecureHeader in front; loading
 * builds the header again, compares, and only then decodes and parses the rest. The file and
 * buffer handlers share SecureContent and LoadContent and differ in where the content goes or
 * comes from. A change to how the header is built makes content saved before it fail to load.
 */
#include "Files/Function/Function_Data_Structures_Secure.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/RefString.h"
#include "Files/Function/Function_Json.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Host/Shell/MachineId.h"
#include "Platform/Base64.h"
#include "Platform/Digest.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kHeaderLength = 80;

// The two constants that, with the identity's own characters, decide what
// is inserted where.
constexpr int kOddFactor = 7;
constexpr int kEvenFactor = 13;

void Sha1Words(const std::string& text, uint32_t words[5]) {
  SHA1Context context;
  SHA1Reset(&context);
  SHA1Input(&context, text.c_str(), static_cast<uint32_t>(text.size() + 1));  // the terminator too
  SHA1Result(&context);
  memcpy(words, context.intermediateHash, sizeof(uint32_t) * 5);
}

// The map's JSON text, or "{ }" when there is none.
std::string JsonOf(int32_t mapIndex) {
  char* text = nullptr;
  DSMapToJsonString(mapIndex, &text);
  std::string out = text != nullptr ? text : "{ }";
  MemoryManager::Free(text);
  return out;
}

// The header and the Base64 of the JSON text with its zero byte.
std::string SecureContent(int32_t mapIndex) {
  const std::string json = JsonOf(mapIndex);
  const int64_t n = static_cast<int64_t>(json.size()) + 1;
  // Room for the Base64 and its terminator. The text "{ }" gives n = 4, so 4 * 4 / 3 + 4 = 9
  // places: eight characters and the zero. The resize below then cuts the string at that zero, so
  // no spare bytes are saved.
  std::string base64(static_cast<size_t>(n * 4 / 3 + 4), '\0');
  base64_encode(json.c_str(), static_cast<uint32_t>(n), base64.data(), static_cast<int32_t>(base64.size()));
  base64.resize(strlen(base64.c_str()));
  char* header = BuildSecureHeader();
  std::string content(header, kHeaderLength);
  MemoryManager::Free(header);
  return content + base64;
}

// Reads the content at the buffer's position: the map's index, or -1.
int32_t LoadContent(IBuffer* buffer, int32_t length) {
  char header[kHeaderLength + 1] = {};
  buffer->ReadBytes(header, kHeaderLength);
  if (!CheckSecureHeader(header)) return -1;
  const int32_t rest = length - (kHeaderLength - 1) > 0 ? length - (kHeaderLength - 1) : 0;
  // Zero-filled and one byte longer than the read, so the text is terminated for the two C-string
  // calls that follow.
  std::string text(static_cast<size_t>(rest) + 1, '\0');
  buffer->ReadBytes(text.data(), rest);
  const int32_t decodedLength = base64_decoded_length(text.c_str());
  std::string decoded(static_cast<size_t>(decodedLength > 0 ? decodedLength : 0) + 1, '\0');
  base64_decode(text.c_str(), static_cast<int32_t>(decoded.size()), reinterpret_cast<uint8_t*>(decoded.data()), true);
  return JsonStringToDSMap(decoded.c_str());
}

// Gives -1 for an index whose slot holds no map. The save handlers do not stop on -1 but pass it
// on to the JSON step.
int32_t MapArgIndex(RValue* args) {
  const int32_t index = QVGRefChecked(args, 0, RefKind::DsMap, DsTables.maps.length, DsTables.maps.Live());
  return DsTables.maps.Find(index) != nullptr ? index : -1;
}

void SetReal(RValue* v, double d) {
  FreeRValue(v);
  SetRValueReal(v, d);
}

}  // namespace

// Copies the identity as it comes, even when empty; the replacement text is chosen in
// BuildSecureHeader. The caller releases the copy with MemoryManager::Free.
void GetMachineId(char** out) {
  if (out == nullptr) return;
  *out = DuplicateString(host::shell::MachineId().c_str());
}

char* BuildSecureHeader() {
  char* machine = nullptr;
  GetMachineId(&machine);
  std::string id = machine != nullptr && machine[0] != '\0' ? machine : "NOT SUPPORTED";
  MemoryManager::Free(machine);
  uint32_t sum = 0;
  for (unsigned char c : id) sum += c;
  // The byte sum picks one character, and that character times a factor becomes three digits
  // inserted in front of it. "NOT SUPPORTED" sums to 983, and 983 % 13 = 8 is even, so 'O' (79) *
  // 13 = 1027 gives "027" and the text becomes "NOT SUPP027ORTED". The position is hashed
  // separately, as "000008".
  const size_t p = sum % id.size();
  const int factor = p % 2 == 1 ? kOddFactor : kEvenFactor;
  char digits[8];
  snprintf(digits, sizeof(digits), "%03d", (static_cast<unsigned char>(id[p]) * factor) % 1000);
  id.insert(p, digits);
  char position[16];
  snprintf(position, sizeof(position), "%06d", static_cast<int>(p));
  uint32_t a[5];
  uint32_t b[5];
  Sha1Words(id, a);
  Sha1Words(position, b);
  auto* header = static_cast<char*>(MemoryManager::Alloc(kHeaderLength + 1, __FILE__, __LINE__, false));
  // Each round writes 16 characters, eight hex digits from either hash. The terminator of each
  // snprintf lands where the next one starts and is overwritten; the last falls on byte 80, which
  // is why the block has one byte more than the header.
  for (int i = 0; i < 5; ++i) {
    snprintf(header + 16 * i, 9, "%08x", a[i]);
    snprintf(header + 16 * i + 8, 9, "%08x", b[i]);
  }
  header[kHeaderLength] = '\0';
  return header;
}

// The block needs 80 readable bytes but no terminator, since the comparison is by length.
bool CheckSecureHeader(const char* block) {
  if (block == nullptr) return false;
  char* header = BuildSecureHeader();
  const bool same = memcmp(header, block, kHeaderLength) == 0;
  MemoryManager::Free(header);
  return same;
}

void F_DsMapSecureSave(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  const int32_t map = MapArgIndex(args);
  const std::string name = QVGS(args, 1) != nullptr ? QVGS(args, 1) : "";
  const std::string content = SecureContent(map);
  // The result stays 0 either way; a lost save is at least told.
  if (!LoadSave_WriteFile(name.c_str(), content.data(), static_cast<int32_t>(content.size()))) {
    ErrorConsole->Output("ds_map_secure_save: could not write %s\n", name.c_str());
  }
}

void F_DsMapSecureSaveBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  SetReal(result, 0);
  const int32_t map = MapArgIndex(args);
  const int32_t index = QVGI32(args, 1);
  RValue text;
  text.flags = 0;
  CreateRValueString(&text, SecureContent(map).c_str());
  // Releases the text on every way out of the handler, including an exception during the write.
  struct Release {
    RValue* v;
    ~Release() { FreeRValue(v); }
  } release{&text};
  SetReal(result, Buffer_WriteTextByIndex(index, &text));
}

void F_DsMapSecureLoad(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FreeRValue(result);
  // Set before anything can fail, so each early return leaves a map reference of -1 rather than a
  // released value.
  SetRValueRef(result, RefKind::DsMap, -1);
  char path[kLoadSavePathSize];
  if (LoadSave_ResolveSavePath(path, QVGS(args, 0)) != 0 || path[0] == '\0') return;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(path, &size);
  if (bytes == nullptr) return;
  CBuffer file(bytes, size, false, BUFFER_FIXED, 1);
  const int32_t map = LoadContent(&file, size);
  MemoryManager::Free(bytes);
  SetRValueRef(result, RefKind::DsMap, map);
}

void F_DsMapSecureLoadBuffer(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  FreeRValue(result);
  SetRValueRef(result, RefKind::DsMap, -1);
  const int32_t index = QVGRef(args, 0, RefKind::Buffer, false);
  IBuffer* buffer = Buffer_GetByIndex(index);
  if (buffer == nullptr) return;
  // Nothing seeks here: the buffer's position must already stand on the first header character, or
  // the comparison fails and the result is -1.
  SetRValueRef(result, RefKind::DsMap, LoadContent(buffer, buffer->size));
}

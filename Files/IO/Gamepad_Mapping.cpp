/*
 * Turns mapping lines into records on one linked list and evaluates a record against a joystick's
 * raw inputs. Built-in lines, text files and the environment all go through ParseGamepadMapping
 * and then GamepadMappings_Push, and lookup by GUID walks the list from its head. For reading,
 * GetMappedPadValue picks the binding that applies to an element and scales what
 * getMappedPadValueForMappingInput returns. The list head is unguarded shared state, so loading,
 * lookup and freeing must not overlap, and later loads take precedence over earlier ones.
 */
#include "Files/IO/Gamepad_Mapping.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Platform/MemoryManager.h"

// A name's position is its element id, and other code relies on the numbers: GetMappedPadValue
// expects each whole stick axis (16, 19, 22, 25) to be followed directly by its "+" half and then
// its "-" half. Moving a name breaks that and the two tables below.
const char* const kMappingElementNames[kMappingElementCount] = {
    "a",       "b",       "x",         "y",          "leftshoulder", "rightshoulder", "lefttrigger", "righttrigger",
    "guide",   "start",   "leftstick", "rightstick", "dpup",         "dpdown",        "dpleft",      "dpright",
    "leftx",   "+leftx",  "-leftx",    "lefty",      "+lefty",       "-lefty",        "rightx",      "+rightx",
    "-rightx", "righty",  "+righty",   "-righty",    "back",         "misc1",         "misc2",       "misc3",
    "misc4",   "paddle1", "paddle2",   "paddle3",    "paddle4",      "touchpad",      "misc5",       "misc6",
};
// Indexed by standard-layout button, giving an element id. The order departs from the ids in
// places: button 8 is element 28 ("back"), while "guide", element 8, is button 16.
const int32_t kMappedButtonElements[kMappedButtonCount] = {0,  1,  2, 3,  4,  5,  6,  7,  28, 9,  10, 11, 12, 13,
                                                           14, 15, 8, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};
const int32_t kMappedAxisElements[kMappedAxisCount] = {16, 19, 22, 25};

namespace {

// The list owns its records. A pointer taken from it is good only until GamepadMappings_Free runs.
GamepadMapping* s_Head = nullptr;

// Our own short list of known devices, in the mapping format.
const char* const kBuiltinMappings[] = {
    "03000000300f00000a01000000000000,3 In 1 Conversion Box,a:b2,b:b1,back:b9,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,leftshoulder:b6,leftstick:b10,lefttrigger:b4,leftx:a0,lefty:a1,rightshoulder:b7,"
    "rightstick:b11,righttrigger:b5,rightx:a3,righty:a2,start:b8,x:b3,y:b0,platform:Windows,",
    "03000000260900008888000000000000,Cyber Gadget GameCube Controller,a:b0,b:b1,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,lefttrigger:a5,leftx:a0,lefty:a1,rightshoulder:b6,righttrigger:a4,rightx:a2,"
    "righty:a3~,start:b7,x:b2,y:b3,platform:Windows,",
    "xinput,XInput Controller,a:b0,b:b1,back:b6,dpdown:h0.4,dpleft:h0.8,dpright:h0.2,dpup:h0.1,guide:b10,"
    "leftshoulder:b4,leftstick:b8,lefttrigger:a2,leftx:a0,lefty:a1,rightshoulder:b5,rightstick:b9,"
    "righttrigger:a5,rightx:a3,righty:a4,start:b7,x:b2,y:b3,platform:Windows,",
    // A stick of 14 buttons, four axes and a hat (vendor 0x2dfa, product 1).
    "03000000fa2d00000100000000000000,Kovra Test Stick,a:b0,b:b1,x:b2,y:b3,leftshoulder:b4,rightshoulder:b5,"
    "lefttrigger:b6,righttrigger:b7,back:b8,start:b9,leftstick:b10,rightstick:b11,dpup:h0.1,dpdown:h0.4,"
    "dpleft:h0.8,dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Windows,",
    "03000000120c0000101e000000000000,Zeroplus P4 Gamepad,a:b1,b:b2,back:b8,dpdown:h0.4,dpleft:h0.8,"
    "dpright:h0.2,dpup:h0.1,guide:b12,leftshoulder:b4,leftstick:b10,lefttrigger:a3,leftx:a0,lefty:a1,"
    "rightshoulder:b5,rightstick:b11,righttrigger:a4,rightx:a2,righty:a5,start:b9,x:b0,y:b3,platform:Windows,",
    nullptr,
};

// The match is exact, including case and any "+" or "-" in front of the key, so "+leftx" gives 17
// and "leftx" gives 16. Unknown keys give -1, which the parser skips.
int32_t FindElement(const std::string& key) {
  for (int32_t i = 0; i < kMappingElementCount; ++i)
    if (key == kMappingElementNames[i]) return i;
  return -1;
}

uint32_t PlatformOf(const std::string& value) {
  if (value == "mac os x") return kMappingMac;
  if (value == "linux") return kMappingLinux;
  if (value == "android") return kMappingAndroid;
  return kMappingWindows;  // "windows" and every unknown word
}

const char* PlatformWord(uint32_t platform) {
  switch (platform) {
    case kMappingMac: return "Mac OS X";
    case kMappingLinux: return "linux";
    case kMappingAndroid: return "android";
    default: return "Windows";
  }
}

// Needs a non-empty value, which the caller checks. An optional sign selects half of an axis, a
// letter gives the kind and digits give the index: "-a2" becomes axis 2 with kBindNegative.
void ParseBinding(const std::string& value, GamepadMappingEntry* entry) {
  size_t k = 0;
  entry->flags = 0;
  if (value[k] == '+' || value[k] == '-') {
    entry->flags = value[k] == '+' ? kBindPositive : kBindNegative;
    ++k;
  }
  const char kind = k < value.size() ? value[k] : '\0';
  // The bound keeps the pointer on the terminating zero at the latest, so atoi reads 0 when no
  // digits follow.
  const char* number = value.c_str() + (k + 1 <= value.size() ? k + 1 : value.size());
  switch (kind) {
    case 'a':
      entry->type = kBindAxis;
      entry->index = std::atoi(number);
      // "~" is looked for right after the first digit only.
      if (k + 2 < value.size() && value[k + 2] == '~') entry->flags |= kBindInverted;
      break;
    case 'b':
      entry->type = kBindButton;
      entry->index = std::atoi(number);
      break;
    case 'h':
      entry->type = kBindHat;
      entry->index = std::atoi(number);
      // The mask starts three characters after the "h", past one index digit and the dot: "h0.4"
      // gives hat 0 and mask 4.
      entry->hatMask = k + 3 < value.size() ? std::atoi(value.c_str() + k + 3) : 0;
      break;
    default: ReleaseConsole->Output("Unable to parse gamepad mapping value - %s", value.c_str()); break;
  }
}

// 32 bytes are enough for the longest use, "h%d.%d" with two 11-character numbers, which makes 24
// characters and the terminator. Formats with a single number ignore b.
void Append(std::string* out, const char* format, int32_t a, int32_t b = 0) {
  char text[32];
  std::snprintf(text, sizeof text, format, a, b);
  *out += text;
}

}  // namespace

// The caller owns the returned record until it is pushed on the list. All text is copied, so the
// input may be released afterwards. When a key is repeated, the later binding is written over the
// earlier one.
GamepadMapping* ParseGamepadMapping(const char* text) {
  if (text == nullptr) return nullptr;
  const std::string line(text);
  const size_t guidEnd = line.find(',');
  if (guidEnd == std::string::npos) return nullptr;
  const size_t nameEnd = line.find(',', guidEnd + 1);
  if (nameEnd == std::string::npos) return nullptr;
  auto* m = new GamepadMapping;
  m->guid = line.substr(0, guidEnd);
  m->name = line.substr(guidEnd + 1, nameEnd - guidEnd - 1);
  size_t at = nameEnd + 1;
  while (at < line.size()) {
    size_t end = line.find(',', at);
    if (end == std::string::npos) end = line.size();
    const std::string field = line.substr(at, end - at);
    const size_t colon = field.find(':');
    // A field without a colon ends the parse, yet the record is still returned with the bindings
    // read so far.
    if (colon == std::string::npos) break;
    const std::string key = field.substr(0, colon), value = field.substr(colon + 1);
    // Advancing before the checks below lets each "continue" move on to the next field instead of
    // looping on the same one.
    at = end + 1;
    if (key == "platform") {
      m->platform = PlatformOf(value);
      continue;
    }
    if (value.empty()) continue;
    const int32_t element = FindElement(key);
    if (element < 0) continue;
    ParseBinding(value, &m->bindings[element]);
  }
  return m;
}

// Writes the platform first, then the bound elements in id order, so the field order of the source
// line is not kept. Unbound elements are left out.
std::string GamepadMappingToString(const GamepadMapping& m) {
  std::string out = m.guid + "," + m.name + ",platform:" + PlatformWord(m.platform) + ",";
  for (int32_t e = 0; e < kMappingElementCount; ++e) {
    const GamepadMappingEntry& b = m.bindings[e];
    if (b.type == kBindNone) continue;
    out += kMappingElementNames[e];
    out += ':';
    if (b.type == kBindHat) {
      Append(&out, "h%d.%d", b.index, b.hatMask);
    } else if (b.type == kBindButton) {
      Append(&out, "b%d", b.index);
    } else {
      if ((b.flags & kBindPositive) != 0) out += '+';
      else if ((b.flags & kBindNegative) != 0) out += '-';
      Append(&out, "a%d", b.index);
      if ((b.flags & kBindInverted) != 0) out += '~';
    }
    out += ',';
  }
  return out;
}

// Does not unlink, so a record that is on the list must not be passed here: the list would keep a
// dangling pointer.
void FreeGamepadMapping(GamepadMapping* mapping) { delete mapping; }

GamepadMapping* GamepadMappings_Head() { return s_Head; }

// Takes ownership of a record made with new. It must not be on the list already: pushing the head
// again would point it at itself, and every walk of the list would then run in a circle.
void GamepadMappings_Push(GamepadMapping* mapping) {
  mapping->listOwned = true;
  mapping->next = s_Head;
  s_Head = mapping;
}

void GamepadMappings_Free() {
  while (s_Head != nullptr) {
    // The link has to be read before the record holding it is deleted.
    GamepadMapping* next = s_Head->next;
    delete s_Head;
    s_Head = next;
  }
}

// The table ends at its null entry. As each record goes to the head, the last line of the table
// ends up in front of the others.
int32_t LoadBuiltinGamepadMappings() {
  int32_t added = 0;
  for (const char* const* line = kBuiltinMappings; *line != nullptr; ++line) {
    GamepadMapping* m = ParseGamepadMapping(*line);
    if (m == nullptr) {
      ErrorConsole->Output("Unable to parse mapping string - %s\n", *line);
      continue;
    }
    GamepadMappings_Push(m);
    ++added;
  }
  return added;
}

// Reads exactly length bytes and needs no terminator. The result counts the lines that became
// records, not the lines seen.
int32_t AddGamepadMappingsFromText(const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return 0;
  int32_t added = 0;
  int32_t at = 0;
  while (at < length) {
    int32_t end = at;
    while (end < length && text[end] != '\r' && text[end] != '\n') ++end;
    // Bytes after a zero inside a line are not part of it.
    const std::string line(text + at, static_cast<size_t>(end - at));
    // Skipping the whole run of line ends treats "\r\n" as one break and drops blank lines.
    at = end;
    while (at < length && (text[at] == '\r' || text[at] == '\n')) ++at;
    // Only a "#" in the very first column marks a comment.
    if (line.empty() || line[0] == '#') continue;
    GamepadMapping* m = ParseGamepadMapping(line.c_str());
    if (m == nullptr) {
      ErrorConsole->Output("Unable to parse mapping string - %s\n", line.c_str());
      continue;
    }
    GamepadMappings_Push(m);
    ++added;
  }
  return added;
}

int32_t AddGamepadMappingsFromFile(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  char path[kLoadSavePathSize];
  // A path is used only if it resolves, is not empty and names an existing file. The second
  // attempt reuses the same buffer.
  bool found = LoadSave_ResolveSavePath(path, name) == 0 && path[0] != '\0' && LoadSave_FileExists(path);
  if (!found) found = LoadSave_ResolveReadPath(path, name) == 0 && path[0] != '\0' && LoadSave_FileExists(path);
  if (!found) return 0;
  int32_t size = 0;
  uint8_t* bytes = LoadSave_ReadFile(path, &size);
  if (bytes == nullptr) return 0;
  const int32_t added = AddGamepadMappingsFromText(reinterpret_cast<const char*>(bytes), size);
  // The buffer can go now because the records hold their own copies of the text.
  MemoryManager::Free(bytes);
  return added;
}

void AddGamepadMappingFromEnvironment() {
  const char* value = std::getenv("SDL_GAMECONTROLLERCONFIG");
  if (value == nullptr) return;
  if (GamepadMapping* m = ParseGamepadMapping(value)) GamepadMappings_Push(m);
}

// Each byte gives its high digit first, so a vendor id of 0x2dfa stored low byte first reads
// "fa2d".
std::string GamepadGuidText(const uint8_t guid[16]) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (int32_t i = 0; i < 16; ++i) {
    out[static_cast<size_t>(2 * i)] = kHex[guid[i] >> 4];
    out[static_cast<size_t>(2 * i + 1)] = kHex[guid[i] & 15];
  }
  return out;
}

// Comparison is by text, so a mapping line must write its GUID in lower case to match. The
// built-in record named "xinput" can't be returned here, since the text built from a GUID is
// always 32 digits.
GamepadMapping* FindGamepadMapping(const uint8_t guid[16]) {
  const std::string text = GamepadGuidText(guid);
  for (GamepadMapping* m = s_Head; m != nullptr; m = m->next)
    if (m->platform == kMappingWindows && m->guid == text) return m;
  return nullptr;
}

// Brings a binding to the range 0 to 1. An invalid result means the binding does not apply at
// present, which lets the caller try another; an index beyond the device's inputs reads 0 and
// stays valid.
MappedInput getMappedPadValueForMappingInput(const GamepadMappingEntry& b, const float* axes, int32_t axisCount,
                                             const float* buttons, int32_t buttonCount, const uint32_t* hats,
                                             int32_t hatCount) {
  MappedInput r{0.0f, true};
  switch (b.type) {
    case kBindNone: r.valid = false; return r;
    case kBindAxis: {
      if (b.index < 0 || b.index >= axisCount) return r;
      const float v = axes[b.index];
      // With kBindPositive, 0.3 gives 0.3 and -0.3 is invalid. With kBindNegative, -0.25 gives
      // 0.75, so full deflection is 0 and rest is 1. A whole axis maps -1, 0 and 1 to 0, 0.5 and
      // 1.
      if ((b.flags & kBindPositive) != 0) {
        r.value = v;
        r.valid = v >= 0.0f;
      } else if ((b.flags & kBindNegative) != 0) {
        r.value = v + 1.0f;
        r.valid = v <= 0.0f;
      } else {
        r.value = (v + 1.0f) / 2.0f;
      }
      return r;
    }
    case kBindButton:
      if (b.index >= 0 && b.index < buttonCount) r.value = buttons[b.index];
      return r;
    case kBindHat:
      // One shared bit is enough, so a hat at up and right (mask 3) presses both "h0.1" and
      // "h0.2".
      if (b.index >= 0 && b.index < hatCount)
        r.value = (hats[b.index] & static_cast<uint32_t>(b.hatMask)) != 0 ? 1.0f : 0.0f;
      return r;
    default:
      ErrorConsole->Output("Unhandled pEntry->type (%d) in getMappedPadValueForMappingInput()\n",
                           static_cast<int32_t>(b.type));
      r.valid = false;
      return r;
  }
}

// The first candidate with a valid reading decides the result; with none, the element reads 0.
float GetMappedPadValue(const GamepadMapping& m, int32_t element, const float* axes, int32_t axisCount,
                        const float* buttons, int32_t buttonCount, const uint32_t* hats, int32_t hatCount) {
  if (element < 0 || element >= kMappingElementCount) return 0.0f;
  int32_t candidates[3] = {element, -1, -1};
  // A stick axis tries its two halves before the whole axis.
  if (element == 16 || element == 19 || element == 22 || element == 25) {
    candidates[0] = element + 1;
    candidates[1] = element + 2;
    candidates[2] = element;
  }
  for (int32_t c : candidates) {
    if (c < 0) continue;
    const GamepadMappingEntry& b = m.bindings[c];
    const MappedInput in = getMappedPadValueForMappingInput(b, axes, axisCount, buttons, buttonCount, hats, hatCount);
    if (!in.valid) continue;
    const bool whole = c == 16 || c == 19 || c == 22 || c == 25;
    const bool negativeHalf = c == 18 || c == 21 || c == 24 || c == 27;
    const float lo = whole || negativeHalf ? -1.0f : 0.0f;
    const float hi = negativeHalf ? 0.0f : 1.0f;
    // Stretches 0 to 1 over the element's own range. For "leftx:a0" an axis at -0.5 arrives as
    // 0.25 and becomes -1 + 2 * 0.25 = -0.5 again.
    const float value = lo + (hi - lo) * in.value;
    // A negative half axis arrives reversed. For "lefttrigger:-a2" at -0.25, 0.75 arrives and 1 -
    // 0.75 gives a pull of 0.25.
    return (b.flags & kBindNegative) != 0 ? hi - value : value;
  }
  return 0.0f;
}

// Clears the flags first, so they describe this mapping alone. flags must hold n bytes; bindings
// to an axis at or beyond n are passed over.
void MarkMappedAxes(const GamepadMapping& m, uint8_t* flags, int32_t n) {
  if (n <= 0) return;
  std::memset(flags, 0, static_cast<size_t>(n));
  for (const GamepadMappingEntry& b : m.bindings)
    if (b.type == kBindAxis && b.index >= 0 && b.index < n) flags[b.index] = 1;
}

// Counts button bindings only: a direction bound to a hat marks nothing here.
void MarkMappedButtons(const GamepadMapping& m, uint8_t* flags, int32_t n) {
  if (n <= 0) return;
  std::memset(flags, 0, static_cast<size_t>(n));
  for (const GamepadMappingEntry& b : m.bindings)
    if (b.type == kBindButton && b.index >= 0 && b.index < n) flags[b.index] = 1;
}

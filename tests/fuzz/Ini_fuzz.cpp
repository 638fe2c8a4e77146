// INI files from text and from a file, with writes, deletions and flushes:
// the written form reads back as the same file (flushing what it reads
// gives the same text) and a flush writes exactly its text to the save area.
// Input: bit 0 of the first byte picks text or file; then the INI text up to
// the first zero byte; after it, operations, each an operation byte and three
// fields (section, key, value) ended by 0x01.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "FuzzTarget.h"
#include "Files/Base/IniFile.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kFileName = "fuzz.ini";

void ResetIniState() {
  const fuzz::Folders& folders = fuzz::ScratchFolders();
  remove((folders.game + kFileName).c_str());
  remove((folders.save + kFileName).c_str());
}

std::string Flushed(IniFile& ini) {
  char* text = ini.Flush();
  FUZZ_CHECK(text != nullptr);
  std::string s = text;
  MemoryManager::Free(text);
  return s;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Names and values the text format can hold: a section name without "]", a
// key name without "=" that does not start or end like a blank, a comment or a
// section header, a value on one line.
std::string Cleaned(std::string s, const char* drop, const char* edges, const char* leading) {
  std::string out;
  for (char c : s)
    if (strchr(drop, c) == nullptr) out += c;
  while (!out.empty() && (strchr(edges, out[0]) != nullptr || strchr(leading, out[0]) != nullptr)) out.erase(0, 1);
  while (!out.empty() && strchr(edges, out.back()) != nullptr) out.pop_back();
  return out;
}

struct Operations {
  const uint8_t* at;
  const uint8_t* end;
  bool Field(std::string* out) {
    out->clear();
    while (at < end && *at != 0x01) out->push_back(static_cast<char>(*at++));
    if (at >= end) return false;
    ++at;
    return true;
  }
};

void Apply(IniFile& ini, Operations ops) {
  std::string section, key, value;
  while (ops.at < ops.end) {
    const uint8_t op = *ops.at++;
    if (!ops.Field(&section) || !ops.Field(&key) || !ops.Field(&value)) return;
    // Fields hold no zero byte (they end at the first one for the file's
    // own calls, too).
    section.resize(strlen(section.c_str()));
    key.resize(strlen(key.c_str()));
    value.resize(strlen(value.c_str()));
    switch (op % 6) {
      case 0:
        section = Cleaned(section, "]", "", "");
        key = Cleaned(key, "=", " \t\r\n#;", "[");
        value = Cleaned(value, "\r\n", "", "");
        if (section == "SYSTEM_COMMAND") break;
        FUZZ_CHECK(ini.WriteString(section.c_str(), key.c_str(), value.c_str()));
        FUZZ_CHECK(value == ini.ReadString(section.c_str(), key.c_str(), nullptr));
        break;
      case 1:
        ini.DeleteKey(section.c_str(), key.c_str());
        FUZZ_CHECK(ini.GetKey(section.c_str(), key.c_str()) == nullptr);
        break;
      case 2:
        ini.DeleteSection(section.c_str());
        FUZZ_CHECK(ini.GetSection(section.c_str()) == nullptr);
        break;
      case 3:
        FUZZ_CHECK(ini.WriteString("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
        FUZZ_CHECK(!ini.IsDirty());
        break;
      case 4:
        ini.ReadInt(section.c_str(), key.c_str(), 0);
        ini.ReadFloat(section.c_str(), key.c_str(), 0.0f);
        break;
      default:
        // An unchecked write: any bytes at all must be taken without harm.
        ini.WriteString(section.c_str(), key.c_str(), value.c_str());
        return;
    }
  }
}

}  // namespace

KOVRA_FUZZ_TARGET(ini) {
  if (size < 1) return;
  const fuzz::Folders& folders = fuzz::ScratchFolders();
  const bool fromFile = (data[0] & 1) != 0;
  const uint8_t* text = data + 1;
  const uint8_t* end = data + size;
  const uint8_t* zero = static_cast<const uint8_t*>(memchr(text, 0, static_cast<size_t>(end - text)));
  const uint8_t* textEnd = zero != nullptr ? zero : end;
  Operations ops{zero != nullptr ? zero + 1 : end, end};
  bool unchecked = false;
  for (const uint8_t* p = ops.at; p < end;) {
    // An unchecked write ends the checked part of the run.
    if (*p % 6 == 5) unchecked = true;
    int fields = 0;
    ++p;
    while (p < end && fields < 3)
      if (*p++ == 0x01) ++fields;
  }

  fuzz::Guarded([&] {
    std::unique_ptr<IniFile> ini;
    if (fromFile) {
      FILE* f = fopen((folders.game + kFileName).c_str(), "wb");
      if (f == nullptr) return;
      fwrite(text, 1, static_cast<size_t>(textEnd - text), f);
      fclose(f);
      ini = std::make_unique<IniFile>(kFileName, true, false);
    } else {
      ini = std::make_unique<IniFile>(kFileName, false, false);
      ini->OpenFromString(std::string(reinterpret_cast<const char*>(text), textEnd - text).c_str());
    }
    Apply(*ini, ops);
    const bool dirty = ini->IsDirty();
    const std::string written = Flushed(*ini);
    if (dirty) FUZZ_CHECK(ReadFile(folders.save + kFileName) == written);
    if (unchecked) return;

    IniFile again(kFileName, false, false);
    again.OpenFromString(written.c_str());
    FUZZ_CHECK(Flushed(again) == written);
    if (dirty) {
      IniFile fromSave(kFileName, true, false);
      FUZZ_CHECK(Flushed(fromSave) == written);
    }
  });
  ResetIniState();
}

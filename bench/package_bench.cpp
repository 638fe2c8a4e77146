// Loads a synthetic package of 10,000 strings, 5,000 code entries and
// 100,000 variable occurrences and prints the load time beside the time to
// read the same file. The load reads the image once and uses it in place, so
// it should stay below 1.5 times the read.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Game/Game_Load.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Script/Script_Main.h"
#include "Platform/MemoryManager.h"
#include "support/PackageWriter.h"

namespace {

constexpr int kStrings = 10000;
constexpr int kCodeEntries = 5000;
constexpr int kOccurrencesPerEntry = 20;
constexpr int kVariables = 1000;
constexpr int kRounds = 5;

test::Package Build() {
  test::PackageWriter w;
  for (int i = 0; i < kStrings; ++i) w.addString("string number " + std::to_string(i));
  w.linkReferences();
  const uint32_t push = 0xC0050000u;  // push.v with an argument word
  for (int e = 0; e < kCodeEntries; ++e) {
    test::CodeEntryInfo entry;
    entry.name = "krl_Script_" + std::to_string(e);
    for (int k = 0; k < kOccurrencesPerEntry; ++k) {
      entry.variableSites.push_back({"v" + std::to_string((e * kOccurrencesPerEntry + k) % kVariables),
                                     static_cast<int32_t>(entry.words.size() * 4)});
      entry.words.push_back(push);
      entry.words.push_back(0);
    }
    entry.words.push_back(0x9C000000u);
    w.addCode(entry);
  }
  w.setVariableCounts(10, 500, 4);
  return w.build();
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Asks the kernel to drop the file's cached pages, so the next read comes
// from the disk (best effort: the pages may stay).
void DropCache(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  fdatasync(fd);
  posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  close(fd);
}

struct Times {
  double read = 1e9, load = 1e9;
};

// Best of a few rounds: the read alone, then the read with both passes.
bool Measure(const std::string& path, bool cold, Times* best) {
  for (int round = 0; round < kRounds; ++round) {
    if (cold) DropCache(path);
    auto start = std::chrono::steady_clock::now();
    int32_t size = 0;
    uint8_t* image = LoadSave_ReadFile(path.c_str(), &size);
    const double read = Seconds(std::chrono::steady_clock::now() - start);
    MemoryManager::Free(image);

    if (cold) DropCache(path);
    start = std::chrono::steady_clock::now();
    image = LoadSave_ReadFile(path.c_str(), &size);
    const bool ok = LoadGameData(image, static_cast<uint32_t>(size));
    const double load = Seconds(std::chrono::steady_clock::now() - start);
    Script_Free();
    Game_ForgetPackage();
    MemoryManager::Free(image);
    if (!ok) return false;
    if (read < best->read) best->read = read;
    if (load < best->load) best->load = load;
  }
  return true;
}

}  // namespace

int main() {
  MemoryManager::EnablePools();
  const test::Package package = Build();
  const std::string path = "/tmp/kovra_package_bench.win";
  FILE* out = fopen(path.c_str(), "wb");
  if (out == nullptr) return 1;
  fwrite(package.image.data(), 1, package.image.size(), out);
  fclose(out);
  printf("package: %zu bytes, %d strings, %d code entries, %d variable occurrences\n", package.image.size(), kStrings,
         kCodeEntries, kCodeEntries * kOccurrencesPerEntry);

  for (bool cold : {false, true}) {
    Times t;
    if (!Measure(path, cold, &t)) {
      fprintf(stderr, "the package did not load\n");
      return 1;
    }
    printf("%s: read %.3f ms  load (read included) %.3f ms  ratio %.2f (goal below 1.5)\n",
           cold ? "file pages dropped" : "file pages cached", t.read * 1e3, t.load * 1e3, t.load / t.read);
  }
  remove(path.c_str());
  return 0;
}

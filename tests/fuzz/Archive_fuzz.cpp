// Archive extraction: whatever the archive holds, nothing is written outside
// the folder it is extracted into, and memory follows the bytes that really
// arrive, not the sizes the archive declares. The input is the archive file.
#include <ftw.h>

#include <cstdio>
#include <string>

#include "FuzzTarget.h"
#include "Files/IO/Unzip.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kFolder = "out";

std::string g_allowedFolder;
std::string g_archive;
std::string g_outside;  // the first file found outside the folder

void ResetArchiveState() {
  const fuzz::Folders& folders = fuzz::ScratchFolders();
  fuzz::EmptyFolder(folders.save);
  fuzz::EmptyFolder(folders.game);
}

// Every path of the scratch tree is the archive, the game folder, a folder on
// the way to the extraction folder, or lies inside the extraction folder.
int Visit(const char* path, const struct stat*, int kind, FTW*) {
  const std::string p = path;
  const bool inside = p.compare(0, g_allowedFolder.size(), g_allowedFolder) == 0;
  const bool onTheWay = (kind == FTW_D || kind == FTW_DP) && g_allowedFolder.compare(0, p.size() + 1, p + "/") == 0;
  const bool known = p == g_archive || p + "/" == fuzz::ScratchFolders().game;
  if (!inside && !onTheWay && !known && g_outside.empty()) g_outside = p;
  return 0;
}

}  // namespace

KOVRA_FUZZ_TARGET(archive) {
  const fuzz::Folders& folders = fuzz::ScratchFolders();
  g_archive = folders.game + "in.zip";
  g_allowedFolder = folders.save + kFolder + "/";
  FILE* f = fopen(g_archive.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(data, 1, size, f);
  fclose(f);

  const MemoryManager::HeapCounters before = MemoryManager::GetHeapCounters();
  fuzz::Guarded([&] { UnzipToFolder(g_archive.c_str(), kFolder); });
  // Deflate makes at most about 1032 bytes of each byte; a block may be twice
  // what it holds. The peak only rises, so only a new peak says anything.
  const uint64_t peak = MemoryManager::GetHeapCounters().peakBytes;
  const uint64_t bound = (16u << 20) + 2100 * static_cast<uint64_t>(size);
  FUZZ_CHECK(peak <= before.peakBytes || peak - before.bytesInUse <= bound);
  g_outside.clear();
  nftw(folders.root.c_str(), Visit, 16, FTW_PHYS);
  if (!g_outside.empty()) fprintf(stderr, "written outside the folder: %s\n", g_outside.c_str());
  FUZZ_CHECK(g_outside.empty());
  ResetArchiveState();
}

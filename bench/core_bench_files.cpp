// Buffer compression and digests of 100 MB beside gzip -6, md5sum and
// sha1sum; zip_unzip of 1,000 small files beside unzip -q; 100 HTTP
// requests to a local server. Each workload checks its result.
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <cstring>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/Unzip.h"
#include "Files/Networking/Networking_Http.h"
#include "Files/Run/Run_Folders.h"
#include "Platform/MemoryManager.h"
#include "support/HttpTestServer.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "check failed: %s\n", what);
  std::exit(1);
}

// Seconds a shell command takes (its output discarded).
double Timed(const std::string& command) {
  // The time includes starting the shell. The command must exit with 0 and must not redirect its
  // own output, as the redirection appended here would take its place.
  const auto t = Clock::now();
  Check(std::system((command + " > /dev/null").c_str()) == 0, command.c_str());
  return Seconds(t);
}

void WriteFile(const std::string& path, const uint8_t* data, size_t n) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(n));
}

constexpr int32_t kSize = 100 * 1024 * 1024;

// Compresses, unpacks and compares the used bytes, then times gzip on the same data. It leaves
// `file` on disk, which DigestWorkload later reads.
void CompressWorkload(const char* name, IBuffer& source, const std::string& file) {
  auto t = Clock::now();
  int32_t packedSize = 0;
  uint8_t* packed = source.Compress(0, -1, &packedSize);
  const double compress = Seconds(t);
  Check(packed != nullptr, "compress");
  IBuffer holder(0, BUFFER_GROW, 1);
  holder.WriteBytes(packed, 1, packedSize);
  MemoryManager::Free(packed);
  t = Clock::now();
  int32_t size = 0;
  uint8_t* back = holder.Decompress(&size);
  const double decompress = Seconds(t);
  // The size is compared before memcmp, so the comparison never reads past the source's used
  // bytes.
  Check(back != nullptr && size == source.usedSize && memcmp(back, source.data, static_cast<size_t>(size)) == 0,
        "round trip");
  MemoryManager::Free(back);
  WriteFile(file, source.data, static_cast<size_t>(source.usedSize));
  const double gzip = Timed("gzip -6 -c " + file);
  // Calls std::system directly because Timed would send the output to /dev/null and leave the .gz
  // file empty.
  Check(std::system(("gzip -6 -c " + file + " > " + file + ".gz").c_str()) == 0, "gzip");
  const double gunzip = Timed("gzip -d -c " + file + ".gz");
  std::printf("  %s: compress %.0f ms (%.1f%%), gzip -6 %.0f ms; decompress %.0f ms, gzip -d %.0f ms\n", name,
              compress * 1e3, 100.0 * packedSize / source.usedSize, gzip * 1e3, decompress * 1e3, gunzip * 1e3);
}

// `file` must already hold the same bytes as source, or the command-line tools would be timed on
// other data. out is released before the next digest reuses it.
void DigestWorkload(IBuffer& source, const std::string& file) {
  RValue out;
  out.flags = 0;
  SetRValueReal(&out, 0);
  auto t = Clock::now();
  source.MD5(&out, 0, -1);
  const double md5 = Seconds(t);
  Check(GetRValueKind(&out) == VALUE_STRING, "md5");
  FreeRValue(&out);
  t = Clock::now();
  source.SHA1(&out, 0, -1);
  const double sha1 = Seconds(t);
  FreeRValue(&out);
  t = Clock::now();
  source.CRC32(&out, 0, -1);
  const double crc = Seconds(t);
  FreeRValue(&out);
  std::printf("  md5 %.0f ms (md5sum %.0f ms), sha1 %.0f ms (sha1sum %.0f ms), crc32 %.0f ms\n", md5 * 1e3,
              Timed("md5sum " + file) * 1e3, sha1 * 1e3, Timed("sha1sum " + file) * 1e3, crc * 1e3);
}

void UnzipWorkload(const std::string& folder) {
  const std::string archive = folder + "/small.zip";
  int err = 0;
  zip_t* z = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // libzip does not copy these buffers and reads them only in zip_close. The vector gets its full
  // size up front so that no string moves or dies before then.
  std::vector<std::string> contents(1000);
  for (int i = 0; i < 1000; ++i) {
    contents[i] = "file number " + std::to_string(i) + " with a little text\n";
    zip_source_t* s = zip_source_buffer(z, contents[i].data(), contents[i].size(), 0);
    zip_file_add(z, ("f/" + std::to_string(i) + ".txt").c_str(), s, 0);
  }
  // The archive is written here, not by zip_file_add, so it has to succeed before the extraction
  // is timed.
  Check(zip_close(z) == 0, "archive");
  SetSavePrePend((folder + "/save/").c_str());
  auto t = Clock::now();
  Check(UnzipToFolder(archive.c_str(), "out") == 1000, "zip_unzip");
  const double ours = Seconds(t);
  Check(std::filesystem::exists(folder + "/save/out/f/999.txt"), "extracted");
  const double unzip = Timed("unzip -q -o " + archive + " -d " + folder + "/unzipped");
  std::printf("zip_unzip of 1,000 small files: %.0f ms; unzip -q %.0f ms\n", ours * 1e3, unzip * 1e3);
}

// Raised by CountDone and polled by HttpWorkload. A plain int is enough only while both run on the
// same thread.
int s_Done = 0;
int32_t CountDone(AsyncRequest* request, void*, int32_t*) {
  // The downcast holds because this callback is passed to HttpGet alone. 1024 is the length of the
  // body the test server answers with.
  Check(static_cast<HttpAsyncRequest*>(request)->complete && request->bufferSize == 1024, "response");
  ++s_Done;
  return 0;
}

void HttpWorkload() {
  test::HttpTestServer server;
  test::HttpAnswer answer;
  answer.body.assign(1024, 'x');
  server.Answer("/b", answer);
  const auto t = Clock::now();
  for (int i = 0; i < 100; ++i) HttpGet(server.Url("/b").c_str(), &CountDone, nullptr, nullptr);
  while (s_Done < 100) {
    ProcessAsyncRequests();
    // The count is tested again so that no wait is added to the time once the last answer has been
    // handled.
    if (s_Done < 100) Http_WaitForActivity(1000);
  }
  std::printf("100 HTTP requests to a local server (at most 8 at once): %.0f ms\n", Seconds(t) * 1e3);
  // Runs before server goes out of scope and is destroyed.
  Http_Shutdown();
}

}  // namespace

void FileWorkloads() {
  const std::string folder = std::filesystem::temp_directory_path().string() + "/kovra-core-bench";
  // A run stopped by a failed check leaves its folder behind, so old contents are removed first.
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::printf("buffer compression and digests, 100 MB\n");
  IBuffer text(kSize, BUFFER_FIXED, 1);
  std::string line;
  for (int32_t at = 0, i = 0; at < kSize; ++i) {
    line = "line " + std::to_string(i) + ": the quick brown fox jumps over the lazy dog\n";
    // Cuts the last line to the space left, so the text fills exactly kSize bytes: with 20 bytes
    // to go, only 20 are copied.
    const int32_t n = std::min<int32_t>(static_cast<int32_t>(line.size()), kSize - at);
    memcpy(text.data + at, line.data(), static_cast<size_t>(n));
    at += n;
  }
  text.usedSize = kSize;
  IBuffer random(kSize, BUFFER_FIXED, 1);
  // The fixed seed gives the same bytes on each run. kSize is a multiple of 8, so the loop leaves
  // no unfilled tail.
  std::mt19937_64 generator(12345);
  for (int32_t at = 0; at + 8 <= kSize; at += 8) {
    const uint64_t v = generator();
    memcpy(random.data + at, &v, 8);
  }
  random.usedSize = kSize;
  CompressWorkload("text", text, folder + "/text.bin");
  CompressWorkload("random bytes", random, folder + "/random.bin");
  DigestWorkload(random, folder + "/random.bin");
  UnzipWorkload(folder);
  HttpWorkload();
  SetSavePrePend(nullptr);
  std::filesystem::remove_all(folder);
}

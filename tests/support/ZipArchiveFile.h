#pragma once
// A ZIP archive written with libzip for the extraction tests: each entry a
// name and its bytes; a name ending in "/" is a folder entry.
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// Writes the archive at path; false when libzip refused any step.
inline bool WriteZipArchive(const std::string& path, const ZipEntries& entries) {
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) return false;
  for (const auto& [name, content] : entries) {
    if (!name.empty() && name.back() == '/') {
      if (zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        zip_discard(z);
        return false;
      }
      continue;
    }
    // The archive reads the bytes when it is closed, from the caller's entries.
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    if (src == nullptr || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
      if (src != nullptr) zip_source_free(src);
      zip_discard(z);
      return false;
    }
  }
  return zip_close(z) == 0;
}

}  // namespace test

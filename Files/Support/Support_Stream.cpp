/*
 * Implements a byte stream with one cursor shared by reads and writes, a zlib inflater built on
 * it, a path helper and a CSV loader. Write asks Reserve for room, and the integer and double
 * calls build on fixed-size groups of bytes. Inflating wraps the packed bytes in a view stream,
 * feeds them to zlib in chunks and collects the output in a second stream. The CSV loader splits
 * one text block in place, first into rows and then into fields, and stores the fields in a new
 * ds_grid.
 */
#include "Files/Support/Support_Stream.h"

#include <zlib.h>

#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/Utf8.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RefString.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Services.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kInflateChunk = 16384;
constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

voidpf ZAlloc(voidpf, uInt items, uInt size) {
  return MemoryManager::Alloc(static_cast<uint64_t>(items) * size, __FILE__, __LINE__, false);
}

void ZFree(voidpf, voidpf p) { MemoryManager::Free(p); }

}  // namespace

// Null bytes or a length below 1 give size 0, so reads return nothing. The bytes have to outlive
// the stream.
CStream::CStream(const void* bytes, int64_t length)
    : isView(1),
      size(bytes != nullptr && length > 0 ? length : 0),
      data(static_cast<uint8_t*>(const_cast<void*>(bytes))) {}

CStream::~CStream() { FreeData(); }

// Leaves an empty stream that owns nothing, so a second call does no harm. The position is not
// touched; a caller that starts over must reset it, as ConvertFromString does.
void CStream::FreeData() {
  if (data != nullptr && isView == 0) MemoryManager::Free(data);
  data = nullptr;
  isView = 0;
  size = 0;
}

// Growth takes the larger of the exact need and twice the size, so many small writes cause few
// reallocations: size 16, position 14 and n 4 need 18 bytes and get 32. On failure data, size and
// position are unchanged.
bool CStream::Reserve(int64_t n) {
  if (size - position >= n) return true;
  if (position > INT64_MAX - n) return false;
  int64_t grown = position + n;
  if (size <= INT64_MAX / 2 && size * 2 > grown) grown = size * 2;
  uint8_t* block;
  if (isView != 0) {
    // A view that is written to gets a block of its own.
    block = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(grown), __FILE__, __LINE__, false));
    if (block == nullptr) return false;
    if (size > 0) memcpy(block, data, static_cast<size_t>(size));
    // The stream owns the new block from here on, so FreeData will release it. The viewed bytes
    // were copied, not reallocated, because they belong to someone else.
    isView = 0;
  } else {
    block =
        static_cast<uint8_t*>(MemoryManager::Realloc(data, static_cast<uint64_t>(grown), __FILE__, __LINE__, false));
    if (block == nullptr) return false;
  }
  // Also fills the gap when the position was set beyond the end: size 4, position 10 and n 2 give
  // 12 bytes, of which 4 to 9 stay zero after the write.
  memset(block + size, 0, static_cast<size_t>(grown - size));
  data = block;
  size = grown;
  return true;
}

int64_t CStream::Write(const void* source, int64_t n) {
  if (n < 1 || source == nullptr || !Reserve(n)) return 0;
  memcpy(data + position, source, static_cast<size_t>(n));
  position += n;
  return n;
}

// May deliver less than asked for, unlike the integer reads: size 10, position 7 and n 5 copy 3
// bytes. The limit is size, so zero filler behind freshly written content counts as readable.
int64_t CStream::Read(void* destination, int64_t n) {
  if (destination == nullptr || n < 1 || position >= size) return 0;
  const int64_t count = n < size - position ? n : size - position;
  memcpy(destination, data + position, static_cast<size_t>(count));
  position += count;
  return count;
}

// Shifting fixes the byte order on any machine: 0x12345678 is stored as 78 56 34 12.
void CStream::WriteInteger(uint32_t value) {
  uint8_t bytes[4];
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  Write(bytes, 4);
}

void CStream::WriteInt64(uint64_t value) {
  uint8_t bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  Write(bytes, 8);
}

void CStream::WriteDouble(double value) {
  uint64_t bits;
  memcpy(&bits, &value, sizeof(bits));
  WriteInt64(bits);
}

void CStream::WriteString(const char* text) {
  const size_t length = text != nullptr ? strlen(text) : 0;
  WriteInteger(static_cast<uint32_t>(length));
  if (length > 0) Write(text, static_cast<int64_t>(length));
}

// A stored 0 and a failed read give the same result; only the position tells them apart.
uint32_t CStream::ReadInteger() {
  if (position < 0 || size - position < 4) return 0;
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(data[position + i]) << (8 * i);
  position += 4;
  return value;
}

uint64_t CStream::ReadInt64() {
  if (position < 0 || size - position < 8) return 0;
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(data[position + i]) << (8 * i);
  position += 8;
  return value;
}

double CStream::ReadDouble() {
  const uint64_t bits = ReadInt64();
  double value;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

void CStream::ReadString(char** out) {
  if (out == nullptr) return;
  *out = nullptr;
  const int64_t start = position;
  if (position < 0 || size - position < 4) return;
  const uint32_t length = ReadInteger();
  // A length of 0 is a valid string, so the position stays behind its four bytes, while the
  // failures below put it back to start.
  if (length == 0) return;
  // The length comes from the data: one that runs past the end is refused.
  if (static_cast<int64_t>(length) > size - position) {
    position = start;
    return;
  }
  auto* text =
      static_cast<char*>(MemoryManager::CheckedAlloc(static_cast<uint64_t>(length) + 1, __FILE__, __LINE__, true));
  if (text == nullptr) {
    position = start;
    return;
  }
  memcpy(text, data + position, length);
  position += length;
  *out = text;
}

void CStream::ConvertToString(char** out) {
  if (out == nullptr) return;
  *out = nullptr;
  if (position <= 0 || data == nullptr) return;
  const int64_t count = position < size ? position : size;
  auto* text =
      static_cast<char*>(MemoryManager::CheckedAlloc(static_cast<uint64_t>(count) * 2 + 1, __FILE__, __LINE__, false));
  if (text == nullptr) return;
  for (int64_t i = 0; i < count; ++i) {
    text[2 * i] = kHexDigits[data[i] >> 4];
    text[2 * i + 1] = kHexDigits[data[i] & 15];
  }
  text[2 * count] = '\0';
  *out = text;
}

void CStream::ConvertFromString(const char* text) {
  if (text == nullptr || text[0] == '\0') return;
  // An odd last digit is dropped: "0AF" gives the single byte 0A. HexValue is -1 for the
  // terminator, so the scan cannot run past it.
  int64_t count = 0;
  while (text[2 * count] != '\0' && HexValue(text[2 * count]) >= 0 && HexValue(text[2 * count + 1]) >= 0) ++count;
  FreeData();
  position = 0;
  if (count == 0) return;
  data = static_cast<uint8_t*>(MemoryManager::CheckedAlloc(static_cast<uint64_t>(count), __FILE__, __LINE__, false));
  if (data == nullptr) return;
  size = count;
  for (int64_t i = 0; i < count; ++i) {
    data[i] = static_cast<uint8_t>(HexValue(text[2 * i]) << 4 | HexValue(text[2 * i + 1]));
  }
}

CStream* ZDecompressStream(CStream* source) {
  if (source == nullptr) return nullptr;
  auto* output = new CStream();
  const uint32_t length = source->ReadInteger();
  CStream* input;
  if (length != 0) {
    // A length that runs past the source is damaged data, not a block.
    if (static_cast<int64_t>(length) > source->size - source->position) {
      delete output;
      return nullptr;
    }
    input = new CStream(source->data + source->position, length);
    source->position += length;
  } else {
    input = new CStream(source->data, source->size);
    source->position = source->size;
  }
  ErrorConsole->Output("ZDecompressStream %d\n", static_cast<int32_t>(length));

  z_stream z = {};
  z.zalloc = ZAlloc;
  z.zfree = ZFree;
  int result = inflateInit(&z);
  if (result == Z_OK) {
    uint8_t chunk[kInflateChunk];
    int status = Z_OK;
    // The outer loop feeds at most 16384 input bytes a turn. The inner one repeats inflate while
    // the chunk comes back full, since more output may be waiting. 40000 bytes go in as 16384,
    // 16384 and 7232 if zlib takes each piece whole.
    while (status != Z_STREAM_END) {
      const int64_t left = input->size - input->position;
      if (left <= 0) {
        status = Z_DATA_ERROR;  // the data ended before the stream did
        break;
      }
      const uInt feed = static_cast<uInt>(left < kInflateChunk ? left : kInflateChunk);
      z.next_in = input->data + input->position;
      z.avail_in = feed;
      input->position += feed;
      do {
        z.next_out = chunk;
        z.avail_out = kInflateChunk;
        status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_NEED_DICT) status = Z_DATA_ERROR;
        if (status == Z_DATA_ERROR || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) break;
        const int64_t produced = kInflateChunk - z.avail_out;
        if (produced > 0 && output->Write(chunk, produced) != produced) {
          status = -1;
          break;
        }
      } while (z.avail_out == 0 && status != Z_STREAM_END);
      // Z_BUF_ERROR is not fatal: inflate returns it when it could make no progress, for example
      // when the call before filled the chunk exactly and used up the input.
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) break;
      if (status == Z_BUF_ERROR) status = Z_OK;  // needs the next input chunk
      // Input left unread by inflate is fed again with the next chunk.
      input->position -= z.avail_in;
    }
    result = status == Z_STREAM_END ? 0 : status;
    inflateEnd(&z);
  }
  delete input;
  if (result != 0) {
    delete output;
    return nullptr;
  }
  ErrorConsole->Output("Done ZDecompressStream\n");
  // The size is the inflated length, so readers know where the data ends.
  output->size = output->position;
  output->position = 0;
  return output;
}

// "a/b/c.txt" gives "a/b", or "a/b/" with the separator kept. "/x" without it gives "", and
// CreateDirectoryTree ends its recursion on that.
char* GetFilePathPart(const char* path, bool keepSeparator) {
  const char* separator = Utf8FindLastOf(path, '\\', '/');
  size_t length = 0;
  if (separator != nullptr) length = static_cast<size_t>(separator - path) + (keepSeparator ? 1 : 0);
  auto* text = static_cast<char*>(MemoryManager::Alloc(length + 1, __FILE__, __LINE__, false));
  if (length > 0) memcpy(text, path, length);
  text[length] = '\0';
  return text;
}

namespace {

// The row scanner of CSV text: outside quotes CR and LF end rows (a CR LF
// pair, and empty lines, end nothing more); inside quotes everything is
// field content. A run of quotes inside quotes that is odd and not followed
// by another quote closes them.
struct CsvScanner {
  bool inQuotes = false;
  bool afterCR = false;
  bool atLineStart = true;
  int32_t quoteRun = 0;
};

// Splits the text in place: line ends outside quotes become zero bytes. Calls
// row(start) for the first byte of every row. Stops at the first zero byte.
template <typename RowFn>
void CsvSplitRows(char* text, RowFn row) {
  CsvScanner s;
  for (char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    if (s.inQuotes) {
      if (c == '"') {
        // In "a""b" the middle quotes count 1, with another quote next, and then 2, so the field
        // stays open. The last quote counts 1 with none behind it and closes the field.
        ++s.quoteRun;
        if ((s.quoteRun & 1) != 0 && p[1] != '"') {
          s.inQuotes = false;
          s.quoteRun = 0;
        }
      } else {
        s.quoteRun = 0;
      }
      continue;
    }
    if (c == '\r' || c == '\n') {
      s.afterCR = c == '\r';
      s.atLineStart = c == '\n';
      *p = '\0';
      continue;
    }
    // A row opens at its first content byte, not at the line end, so blank lines and a final line
    // end add no row.
    if (s.afterCR || s.atLineStart) row(p);
    s.afterCR = false;
    s.atLineStart = false;
    if (c == '"') s.inQuotes = true;
  }
}

// One more than the commas outside quotes.
int32_t CsvCountFields(const char* row) {
  // Uses the quote rules of CsvSplitFields so that both agree on the number of fields: a,"b,c",d
  // counts 3.
  bool inQuotes = false;
  int32_t run = 0;
  int32_t count = 1;
  for (const char* p = row; *p != '\0'; ++p) {
    if (inQuotes) {
      if (*p == '"') {
        ++run;
        if ((run & 1) != 0 && p[1] != '"') {
          inQuotes = false;
          run = 0;
        }
      } else {
        run = 0;
      }
    } else if (*p == '"') {
      inQuotes = true;
    } else if (*p == ',') {
      ++count;
    }
  }
  return count;
}

// Calls field(index, text) for each field of a row (in place: the row's
// bytes are rewritten); returns the field count.
template <typename FieldFn>
int32_t CsvSplitFields(char* row, FieldFn field) {
  // Each byte read writes at most one byte, so out cannot overtake p and the look ahead at p[1]
  // still sees the original text. The row "a""b",c becomes the fields a"b and c.
  bool inQuotes = false;
  int32_t run = 0;
  int32_t index = 0;
  char* out = row;
  char* start = row;
  for (char* p = row;; ++p) {
    const char c = *p;
    if (c == '\0') break;
    if (inQuotes) {
      if (c == '"') {
        ++run;
        if ((run & 1) != 0) {
          if (p[1] == '"') {
            *out++ = '"';
          } else {
            inQuotes = false;
            run = 0;
          }
        }
      } else {
        run = 0;
        *out++ = c;
      }
    } else if (c == '"') {
      inQuotes = true;
    } else if (c == ',') {
      *out++ = '\0';
      field(index++, start);
      start = out;
    } else {
      *out++ = c;
    }
  }
  *out = '\0';
  field(index++, start);
  return index;
}

}  // namespace

int32_t LoadCsv(const char* name) {
  if (g_SupportServices.readGameFile == nullptr) return -1;
  int32_t size = 0;
  auto* text = reinterpret_cast<char*>(g_SupportServices.readGameFile(name, &size));
  if (text == nullptr) return -1;

  // Row starts, found and split in one pass (rows end at zero bytes).
  int32_t rows = 0;
  CsvSplitRows(text, [&](char*) { ++rows; });
  char** starts = nullptr;
  if (rows > 0) {
    starts = static_cast<char**>(
        MemoryManager::CheckedAlloc(sizeof(char*) * static_cast<uint64_t>(rows), __FILE__, __LINE__, false));
    if (starts == nullptr) {
      MemoryManager::Free(text);
      return -1;
    }
  }
  // The second pass meets the same rows: the first left zero bytes only
  // where line ends were, and the scan stops at the first of them, so it
  // runs over the text a row at a time.
  int32_t found = 0;
  // With a,b CR LF CR LF c the line ends leave four zero bytes, and the starts are at 0 and 7. The
  // test of found against rows keeps the writes inside starts.
  for (char* p = text; found < rows;) {
    while (p < text + size && *p == '\0') ++p;
    if (p >= text + size) break;
    starts[found++] = p;
    p += strlen(p);
  }
  rows = found;

  // The first row sets the width: longer rows lose their extra fields, and shorter ones leave
  // their last cells as CreateDsGrid made them. The count has to come before the loop below
  // rewrites that row.
  const int32_t width = rows > 0 ? CsvCountFields(starts[0]) : 0;
  RValue index = {};
  CreateDsGrid(&index, width, rows);
  const int32_t grid = RefIndexOf(&index);
  // Turns false when the grid cannot be made or is no longer found. Storing then stops, and a
  // half-filled grid is destroyed before -1 is returned.
  bool stored = grid >= 0;
  for (int32_t y = 0; y < rows && stored; ++y) {
    CsvSplitFields(starts[y], [&](int32_t x, const char* field) {
      if (!stored || x >= width) return;
      CDsGrid* target = DsGrid_Get(grid);
      if (target == nullptr) {
        stored = false;
        return;
      }
      RValue value = {};
      CreateRValueString(&value, field);
      target->Set(x, y, &value);
      FreeRValue(&value);
    });
  }
  MemoryManager::Free(starts);
  MemoryManager::Free(text);
  if (!stored) {
    if (grid >= 0) DestroyDsGrid(grid);
    return -1;
  }
  return grid;
}

#pragma once
// The engine's growable little-endian byte stream, its hexadecimal text
// form, zlib-compressed blocks, the directory part of file names and the CSV
// reader behind load_csv.
//
// Encodings: integer = 4 bytes (u32), 64-bit integer and double = 8 bytes,
// string = u32 byte length then the bytes (no terminator), compressed block =
// u32 length L then L bytes of a zlib stream (L = 0: the whole source).
#include <cstdint>

struct CStream {
  uint8_t isView = 0;  // the bytes belong to someone else and are never freed here
  int64_t size = 0;  // bytes the block holds (its capacity)
  int64_t position = 0;  // cursor; after writing, the length of the content
  uint8_t* data = nullptr;  // engine allocator; null when empty

  CStream() = default;
  // A view over bytes the stream does not own.
  CStream(const void* bytes, int64_t length);
  ~CStream();
  CStream(const CStream&) = delete;
  CStream& operator=(const CStream&) = delete;

  // Frees the block (unless a view) and sets size to 0.
  void FreeData();

  // Appends n bytes at the position; n, or 0 when n < 1, the source is null
  // or the block could not grow.
  int64_t Write(const void* source, int64_t n);
  // Copies up to n bytes from the position; the count copied.
  int64_t Read(void* destination, int64_t n);

  void WriteInteger(uint32_t value);
  void WriteInt64(uint64_t value);
  void WriteDouble(double value);
  // Length (0 for null), then the bytes.
  void WriteString(const char* text);

  // Each read needs all of its bytes before the end; otherwise it gives 0
  // and the position stays.
  uint32_t ReadInteger();
  uint64_t ReadInt64();
  double ReadDouble();
  // A new zero-terminated text (engine allocator; the caller frees it), or
  // null for length 0, at the end, or when the length runs past the end
  // (the position then stays before the length).
  void ReadString(char** out);

  // Two upper-case hex digits per byte of the content (0 .. position); a new
  // text the caller frees, null when the content is empty.
  void ConvertToString(char** out);
  // Replaces the content with the bytes of a hex text (either case); stops
  // at the first pair holding anything else. position becomes 0 and size
  // the number of bytes decoded. An empty text changes nothing.
  void ConvertFromString(const char* text);

 private:
  bool Reserve(int64_t n);
};

// Inflates a compressed block read from the source; a new stream at position
// 0, or null on any zlib error.
CStream* ZDecompressStream(CStream* source);

// The directory part of a path (up to the last "\" or "/", with it when
// keepSeparator); a new text, "" when there is none.
char* GetFilePathPart(const char* path, bool keepSeparator);

// Reads a CSV file of the save area (else of the read area) into a new
// ds_grid; the grid index, or -1.
int32_t LoadCsv(const char* name);

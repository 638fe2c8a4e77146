#pragma once
// Encoded sound turned into interleaved PCM a chunk at a time, with a
// position, a loop region and an end state: Ogg Vorbis in memory or in a
// file, and RIFF/WAVE files of uncompressed PCM. Files are reached only
// through the host's file table. One thread uses a stream at a time.
#include <tremor/ivorbisfile.h>

#include <cstdint>
#include <string>

#include "QVAL/src/Audio_Assets.h"
#include "QVAL/src/Audio_Main.h"

class PCMChunk;

enum StreamState : int32_t { Closed = 0, Opening = 1, Ready = 2, Ended = 3, Failed = 4 };

class CompressedAudioStream {
 public:
  virtual ~CompressedAudioStream() = default;
  virtual void Open() = 0;
  virtual void Close() = 0;
  virtual void SetError(const char* text) = 0;
  virtual void Read(PCMChunk* chunk) = 0;
  virtual void Seek(double seconds) = 0;

  int32_t GetState() const { return state; }
  const char* GetErrorText() const { return errorText.c_str(); }
  bool IsOpen() const { return state == Ready || state == Ended; }
  bool IsInLoop() const { return loopStart <= position && position < loopEnd; }
  void SetLoopStart(double seconds);
  void SetLoopEnd(double seconds);
  void SetLoopEnabled(bool on);
  void RefreshEndState();

  intptr_t source = 0;
  int64_t sourceSize = 0;
  // The memory reader's bound: the data's own size. The encoded length that
  // replaces sourceSize once open leaves out bytes the reader still needs.
  int64_t memorySize = 0;
  int64_t length = 0;
  int64_t readOffset = 0;
  int64_t position = 0;
  int64_t loopStart = 0;
  int64_t loopEnd = 0;
  uint8_t loopEnabled = 0;
  StreamInfo info;
  int32_t state = Closed;
  std::string errorText;
};

class VorbisStream : public CompressedAudioStream {
 public:
  ~VorbisStream() override;
  void Close() override;
  void SetError(const char* text) override;
  void Read(PCMChunk* chunk) override;
  void Seek(double seconds) override;

 protected:
  // Fills the info from an opened decoder; false after a failure.
  bool Opened();
  OggVorbis_File decoder_{};
};

class VorbisMemoryStream : public VorbisStream {
 public:
  VorbisMemoryStream(const void* data, uint32_t size);
  void Open() override;
};

class VorbisFileStream : public VorbisStream {
 public:
  explicit VorbisFileStream(const char* path) : path_(path) {}
  void Open() override;

 private:
  static int64_t OnOpen(QVAL_FileHandle file, void* context);
  static int64_t OnFail(void* context);
  std::string path_;
};

struct WavHeader {
  char riffId[4] = {};
  uint32_t riffSize = 0;
  char waveId[4] = {};
  uint16_t audioFormat = 0;
  uint16_t channels = 0;
  uint32_t sampleRate = 0;
  uint32_t byteRate = 0;
  uint16_t blockAlign = 0;
  uint16_t bitsPerSample = 0;
  uint32_t dataSize = 0;
  uint32_t dataOffset = 0;
  QVAL_FileHandle file = nullptr;
  std::string errorText;
};

// Parses the header of an open file; a failure leaves its text and forgets
// the handle (the caller closes the file).
void ReadWavHeader(WavHeader* header, QVAL_FileHandle file);

class WavFileStream : public CompressedAudioStream {
 public:
  explicit WavFileStream(const char* path) : path_(path) {}
  ~WavFileStream() override;
  void Open() override;
  void Close() override;
  void SetError(const char* text) override;
  void Read(PCMChunk* chunk) override;
  void Seek(double seconds) override;
  const WavHeader& Header() const { return header_; }

 private:
  static int64_t OnOpen(QVAL_FileHandle file, void* context);
  static int64_t OnFail(void* context);
  void ReleaseFile();
  std::string path_;
  WavHeader header_;
};

const char* VorbisErrorText(int32_t code);
// The whole sound as 16-bit PCM in one owned chunk (its bytes from the
// allocator table, freed with FreeDecodedChunk), or null.
PCMChunk* DecodeVorbisMemory(const void* data, uint32_t size);
void FreeDecodedChunk(PCMChunk* chunk);
void GetVorbisMemoryInfo(const void* data, uint32_t size, StreamInfo* out);
void GetVorbisFileInfo(const char* path, StreamInfo* out);
void GetWavFileInfo(const char* path, StreamInfo* out);
void Audio_ReadStreamInfo(AudioAsset* asset);

int32_t QVAL_StreamCreate(const char* path, bool compressed, uint32_t* outId);
int32_t QVAL_StreamFree(uint32_t id);

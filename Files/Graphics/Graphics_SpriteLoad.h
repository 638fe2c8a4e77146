#pragma once
// Asynchronous sprite loads (sprite_add_ext): a sprite filled from an image
// file without blocking the game. The file is read and decoded on job
// threads, the sprite is built on the main thread by the texture loader's
// per-frame update, and the game hears of the outcome through the
// image-loaded event. Job threads reach a load only by its request id, under
// the loader's lock, and store the state last.
#include <atomic>
#include <cstdint>

struct TexturePageEntry;
struct SkeletonSpriteData;
struct spAtlasPage;
class TextureLoadManager;
class CSprite;

// Load states.
enum : int32_t {
  ASL_NEW = 0,
  ASL_WAITING = 1,  // for the read and decode of a single image
  ASL_READ_IMAGES = 2,  // skeleton sprites
  ASL_READING = 3,
  ASL_DECODE_IMAGES = 4,
  ASL_DECODING = 5,
  ASL_BUILD = 6,
  ASL_SUCCESS = 7,
  ASL_CANCELLED_WITH_EVENT = 8,
  ASL_CANCELLED = 9,
  ASL_FAILED = 10,
  ASL_FINISHED = 11,
  ASL_NOTHING_TO_LOAD = 12,
  ASL_READ_FAILED = 13,
  ASL_DECODE_FAILED = 14,
  ASL_BUILD_FAILED = 15,
};

struct AsyncSpriteLoad {
  int32_t requestId = 0;
  int32_t spriteIndex = -1;
  int32_t frameCount = 0;  // frames side by side in the image
  int32_t xOrigin = 0, yOrigin = 0;
  uint8_t decodeOnJobs = 0;  // decoded pixels go to the device at once (sprite_add_ext's prefetch)
  char* fileName = nullptr;  // owned
  std::atomic<uint8_t*> fileData{nullptr};
  std::atomic<int32_t> fileSize{0};
  std::atomic<uint8_t*> pixels{nullptr};  // RGBA8
  std::atomic<int32_t> width{0}, height{0};
  int32_t httpStatus = 200;
  // One per frame, prepared with the pixels; the texture is set when built.
  TexturePageEntry** pageEntries = nullptr;
  int32_t pageEntryCount = 0;
  float bbox[4] = {0, 0, 0, 0};  // left, right, top, bottom
  // Skeleton sprites: the record the files fill (none for a single image),
  // the folder of the files, their two texts, and one entry per atlas page.
  // Filled by job threads; the per-page arrays are made by the main thread
  // before the reads start, each entry written by the page's own callback.
  SkeletonSpriteData* target = nullptr;
  char* directory = nullptr;
  std::atomic<uint8_t*> atlasBytes{nullptr}, jsonBytes{nullptr};
  std::atomic<int32_t> atlasSize{0}, jsonSize{0};
  std::atomic<char**> pagePaths{nullptr};
  std::atomic<spAtlasPage**> pages{nullptr};
  std::atomic<int32_t> pageCount{0};
  uint8_t** pageImages = nullptr;
  int32_t* pageImageSizes = nullptr;
  uint8_t** pagePixels = nullptr;
  int32_t* pageWidths = nullptr;
  int32_t* pageHeights = nullptr;
  int32_t pageSlots = 0;  // entries of the five arrays above
  std::atomic<int32_t> taskToken{-1};
  std::atomic<int32_t> pending{0};  // reads or decodes still outstanding
  // Job threads working on the load outside the lock; it is destroyed only at 0.
  std::atomic<int32_t> holders{0};
  // Page decodes submitted whose callback has not run: they read pageImages.
  std::atomic<int32_t> decodesRunning{0};
  std::atomic<uint8_t> decoding{0};  // a decode job reads fileData
  std::atomic<int32_t> state{ASL_NEW};
  uint8_t cancelSilently = 0;
  uint8_t cancelWithEvent = 0;
  uint8_t done = 0;  // the sprite took over the data
  AsyncSpriteLoad* next = nullptr;
  AsyncSpriteLoad* previous = nullptr;
};

AsyncSpriteLoad* AsyncSpriteLoad_Init(AsyncSpriteLoad* load, const char* fileName, int32_t sprite, int32_t frameCount,
                                      int32_t xOrigin, int32_t yOrigin, bool prefetch);
// One state's work; true when the load ended well or was cancelled.
bool AsyncSpriteLoad_Process(TextureLoadManager* manager, AsyncSpriteLoad* load);
// Frees what the load still owns.
void AsyncSpriteLoad_Destroy(AsyncSpriteLoad* load);

// Any thread: a single image's bytes for the load with the id (taken over and
// freed here); decoded on a job thread, then the load moves to its build.
// No bytes fail the read; an unknown id frees them.
void AsyncSpriteLoad_DeliverData(uint8_t* bytes, int32_t size, int32_t requestId);
// Reads a file on a job thread and delivers it; false when no job could be
// submitted.
bool AsyncSpriteLoad_ReadFileOnJob(const char* path, int32_t requestId);
// Reads a file on a job thread and hands its bytes (null and 0 when it
// cannot be read) to the callback, which takes them over; false when no job
// could be submitted.
using AsyncSpriteLoadRead = void (*)(uint8_t* bytes, int32_t size, void* context);
bool AsyncSpriteLoad_ReadOnJob(const char* path, AsyncSpriteLoadRead callback, void* context);

// Any thread: the load with the id, found under the manager's lock and held,
// so that it outlives the holder's work done without the lock; null when
// it is not listed.
AsyncSpriteLoad* AsyncSpriteLoad_Hold(int32_t requestId);
void AsyncSpriteLoad_Release(AsyncSpriteLoad* load);
class AsyncSpriteLoadHold {
 public:
  explicit AsyncSpriteLoadHold(int32_t requestId) : m_load(AsyncSpriteLoad_Hold(requestId)) {}
  ~AsyncSpriteLoadHold() { AsyncSpriteLoad_Release(m_load); }
  AsyncSpriteLoadHold(const AsyncSpriteLoadHold&) = delete;
  AsyncSpriteLoadHold& operator=(const AsyncSpriteLoadHold&) = delete;
  AsyncSpriteLoad* get() const { return m_load; }

 private:
  AsyncSpriteLoad* m_load;
};
// True while a job thread holds the load or decodes its page images.
bool AsyncSpriteLoad_Busy(const AsyncSpriteLoad* load);

// The texture the sprite's first frame draws from; -1 when none.
int32_t AsyncSpriteLoad_FirstTexture(int32_t sprite);

// Downloads a web address for the load with the id through the HTTP
// services; its bytes are then delivered as a file's. False when the request
// could not be started.
bool AsyncSpriteLoad_StartDownload(const char* url, int32_t requestId);

// A load of the sprite's image from a web address: the load enters the
// pending list at once, the download's bytes are decoded as a file's. The
// load's id, or -1 without a texture loader.
int32_t AsyncSpriteLoad_Download(const char* url, int32_t sprite, int32_t frameCount, int32_t xOrigin, int32_t yOrigin,
                                 bool prefetch);

// What the decode job prepares for a strip of frames side by side (frame
// width = width / frames; the columns past the last frame belong to none):
// one page entry per frame cropped to its pixels of non-zero alpha (0 x 0 at
// (0, 0) for a frame with none), and in bbox the union of the crops in frame
// coordinates (left, right, top, bottom). Null for more frames than columns
// or a strip wider or taller than 32,767 pixels.
TexturePageEntry** AsyncSpriteLoad_CropFrames(const uint8_t* rgba, int32_t width, int32_t height, int32_t frames,
                                              float* bbox);

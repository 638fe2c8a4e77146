#pragma once
// The texture loader: one per process. It reads the files of dynamic texture
// groups, decodes them and gives the textures their device textures, either
// at once or one step per frame with the reads and decodes on job threads;
// it also keeps the pending asynchronous sprite loads. The state machines run
// on the main thread; job threads find their request by id under the lock,
// store their results and store the state last.
#include <atomic>
#include <cstdint>

class Mutex;
struct CTexture;
struct AsyncSpriteLoad;

struct TextureLoadRequest {
  int32_t id = 0;
  int32_t textureId = -1;
  uint8_t prefetch = 0;
  char* fileName = nullptr;  // owned
  std::atomic<uint8_t*> fileData{nullptr};  // engine block, owned until a device texture takes it
  std::atomic<int32_t> fileSize{0};
  std::atomic<uint8_t*> pixels{nullptr};  // RGBA8 from a decode job, owned
  std::atomic<int32_t> width{0}, height{0};
  std::atomic<int32_t> state{0};
  uint8_t cancelled = 0;
  CTexture* texture = nullptr;
  TextureLoadRequest* next = nullptr;
  TextureLoadRequest* previous = nullptr;
};

struct GroupLoadRequest {
  int32_t id = 0;
  int32_t group = -1;
  uint8_t prefetch = 0;
  int32_t state = 0;
  uint8_t cancelled = 0;
  GroupLoadRequest* next = nullptr;
  GroupLoadRequest* previous = nullptr;
};

// A list linked through its nodes' own links.
template <class Node>
struct RequestList {
  Node* head = nullptr;
  Node* tail = nullptr;
  int32_t count = 0;
  int32_t ownership = 1;
  void Append(Node* n) {
    n->previous = tail;
    n->next = nullptr;
    (tail != nullptr ? tail->next : head) = n;
    tail = n;
    ++count;
  }
  void Remove(Node* n) {
    (n->previous != nullptr ? n->previous->next : head) = n->next;
    (n->next != nullptr ? n->next->previous : tail) = n->previous;
    n->next = n->previous = nullptr;
    --count;
  }
};

class TextureLoadManager {
 public:
  // Enters the manager's lock for a scope; nothing without a manager.
  class Lock {
   public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

   private:
    Mutex* m_pLock;
  };

  // Makes the lock when the manager has none, and installs the texture
  // table's loading hooks.
  TextureLoadManager* Init();

  bool LoadGroup(int32_t group, bool prefetch, bool asynchronous);
  bool LoadGroupByName(const char* name, bool prefetch, bool asynchronous);
  bool UnloadGroup(int32_t group);
  bool UnloadGroupByName(const char* name);
  int32_t GetGroupStatus(int32_t group);

  // Runs a new texture request for the texture; synchronous ones are done
  // and freed on return. True when the texture is loaded.
  bool RequestTexture(int32_t textureId, bool prefetch, bool asynchronous);
  bool ProcessTextureRequest(TextureLoadRequest* request, bool asynchronous);
  bool ProcessGroupRequest(GroupLoadRequest* request, bool asynchronous);
  // One step of every pending request and sprite load (the draw pass).
  void Update();

  void CancelTextureRequests(int32_t textureId);
  void CancelGroupRequests(int32_t group);
  void CancelAll();
  void CancelTextureRequest(TextureLoadRequest* request);
  void CancelGroupRequest(GroupLoadRequest* request);
  void CancelSpriteLoad(int32_t sprite);
  void CancelSpriteLoadWithEvent(int32_t sprite);

  TextureLoadRequest* FindTextureRequest(int32_t id);
  GroupLoadRequest* FindGroupRequest(int32_t id);
  AsyncSpriteLoad* FindSpriteLoad(int32_t id);
  int32_t FindPendingTextureRequest(int32_t textureId);
  int32_t FindPendingGroupRequest(int32_t group, bool prefetch);
  int32_t FindSpriteLoadBySprite(int32_t sprite);
  // Appends a sprite load to the pending list.
  void AddSpriteLoad(AsyncSpriteLoad* load);

  // Job-thread callbacks of texture requests.
  static void OnFileRead(uint8_t* data, int32_t size, int32_t requestId);
  static void OnImageDecoded(uint8_t* pixels, int32_t width, int32_t height, int32_t requestId);

  // Stores the modes and hands them to the texture table.
  void SetImplicit(bool implicit);
  void SetAsynchronous(bool asynchronous);
  void SetDebug(bool debug);
  void SetDefaultSprite(int32_t sprite);

  // Waits for the job threads' work on pending requests, then frees every
  // request and load and puts the modes back to their start (game end, tests).
  void Reset();

  RequestList<TextureLoadRequest> textureRequests;
  RequestList<AsyncSpriteLoad> spriteLoads;
  RequestList<GroupLoadRequest> groupRequests;
  uint8_t implicit = 1;
  uint8_t debug = 0;
  uint8_t asynchronous = 1;
  int32_t defaultSprite = -1;
  Mutex* lock = nullptr;
  uint8_t initialised = 0;
};

// Made by the runner's start-up before the package is read; null before.
extern TextureLoadManager* g_TextureLoadManager;
// Makes the manager once and initialises it.
TextureLoadManager* TextureLoadManager_Create();

// 0 silent; 1 logs loads and the grouped textures' unpacks and flushes; above
// 1 also those of textures without a group.
extern int32_t g_TextureDebugLevel;

// The next id of a process-wide request counter: 0 after the highest.
int32_t TextureLoad_NextId(std::atomic<int32_t>& counter);
// The decoder for an image's first bytes (PNG, QOIF, GIF, JPEG); null for
// other content.
using ImageDecoder = uint8_t* (*)(const void* data, uint32_t size, int32_t* width, int32_t* height);
ImageDecoder TextureLoad_DecoderFor(const uint8_t* data, int32_t size);
// The mip-map mode textures are made with (gpu_set_tex_mip_enable).
int32_t TextureLoad_MipMode();

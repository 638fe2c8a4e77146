#pragma once
// The base of every debug overlay view, the views' list, and the base of the
// nodes the overlay keeps in lists (console history, script debug views).
// Main thread only.
#include <cstdint>
#include <string>

struct json_object;

class OverlayView {
 public:
  OverlayView(const char* name, uint32_t bit);
  virtual ~OverlayView() = default;
  OverlayView(const OverlayView&) = delete;
  OverlayView& operator=(const OverlayView&) = delete;

  // open := the view's bit of the open-views word (views without a bit keep theirs).
  virtual void UpdateOpen();
  // The next window's collapsed state (always) and background alpha.
  virtual void BeforeWindow();
  virtual void Draw() {}
  virtual void AfterDraw() {}
  // The current window's collapsed state into the collapsed word.
  void AfterWindow();
  // open back into the open-views word.
  virtual void StoreOpen();

  OverlayView* next = nullptr;
  std::string name;
  bool open = false;
  uint32_t bit = 0;
};

// The views in list order: FPS, Log, Audio, Memory, Texture Groups, Texture,
// FlexPanel, DebugView. Made once, at the first overlay frame.
void OverlayViews_Create();
OverlayView* OverlayViews_Find(const char* name);

class DbgNode {
 public:
  explicit DbgNode(const char* name);
  virtual ~DbgNode() = default;
  DbgNode(const DbgNode&) = delete;
  DbgNode& operator=(const DbgNode&) = delete;
  virtual void Draw() {}
  virtual void WriteJson(json_object*) {}
  virtual void ReadJson(const char*, json_object*) {}

  DbgNode* next = nullptr;
  DbgNode* prev = nullptr;
  uint32_t fullWidth = 0;
  uint32_t id = 0;
  uint32_t columnMask = 1;
  std::string name;
};
extern uint32_t g_DbgNodeIdCounter;

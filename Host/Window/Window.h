#pragma once
// The runner's one top-level window, its message pump, the displays and the
// mouse cursors. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

namespace host::window {

struct Rect {
  int32_t x = 0, y = 0, w = 0, h = 0;
};

struct WindowOptions {
  bool fullscreen = false;
  bool resizable = false;
  bool borderless = false;
  bool hidden = false;  // created without being shown
  bool opengl = false;  // the GPU device presents into it
};

// Starts the video system once; false (and why in Error()) when there is no
// display to open.
bool InitVideo();
void QuitVideo();
const char* Error();

// The client area at (x, y) (centred when x or y is kCentred).
constexpr int32_t kCentred = INT32_MIN;
bool Open(const char* caption, int32_t x, int32_t y, int32_t width, int32_t height, const WindowOptions& options);
void Close();
bool IsOpen();
// The window has the keyboard focus (false while closed).
bool IsActive();
// The system's window object (an SDL_Window), null while closed; the GPU
// device presents into it.
void* NativeHandle();

void SetCaption(const char* caption);
std::string Caption();
bool GetClientSize(int32_t* width, int32_t* height);
// Drawable pixels per window unit across and down (1 without high-DPI
// scaling); false while closed.
bool PixelScale(float* x, float* y);
bool GetMainWindowRect(Rect* rect);  // the client area in screen coordinates
// The decoration around the client area (all 0 where the system tells none,
// or the window has no border).
struct Frame {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
Frame FrameSize();
// The outer rectangle: the client area and its decoration.
bool GetWindowRect(Rect* rect);
// Places the window by its outer rectangle.
void SetWindowRect(const Rect& outer);
// With a border and caption, or bare (the full-screen style).
void SetBordered(bool bordered);

// The displays' rectangles in the system's order; primary receives the
// primary display's position in the list (0 when none is flagged).
std::vector<Rect> DisplayBounds(int32_t* primary = nullptr);

// The display the window is on (-1 while closed) and a display's refresh
// rate in hertz (0 when unknown).
int32_t WindowDisplayIndex();
int32_t DisplayRefreshRate(int32_t index);

// The mouse position on the desktop.
void CursorScreenPosition(int32_t* x, int32_t* y);
// Moves the cursor to a client position (nothing while closed).
void WarpMouse(int32_t x, int32_t y);
// Moves the cursor to a desktop position (nothing without video).
void WarpMouseScreen(int32_t x, int32_t y);

// Minimise and restore (nothing while closed).
void Minimise();
void Restore();
// Shows the window and lifts it above the others (nothing while closed).
void BringToFront();
// The client size limits; a value of 0 or less is no limit on that side.
void SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);

// Handles the pending messages; false once a close or quit was asked for.
bool Pump();
// Asks the window to close, as a user closing it would.
void RequestClose();

// Cursor table: arrow, none, cross, I-beam, size NE/SW, size N/S, size
// NW/SE, size W/E, up arrow, wait, hand, no, app-starting, help, size-all,
// none. Outside the table, or a none entry: the cursor is hidden.
constexpr int32_t kCursorCount = 16;
void SetCursor(int32_t index);
int32_t CurrentCursor();  // -1 while hidden
// Whether the table's entry is a real cursor (false for the none entries).
bool CursorEntryShows(int32_t index);

}  // namespace host::window

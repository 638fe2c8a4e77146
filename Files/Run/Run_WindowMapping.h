#pragma once
// Client points of the main window mapped onto the application surface,
// the room's view ports and the room, undoing the letterbox bars; the window
// size and fullscreen requests; the monitors a rectangle lies on.
#include <cstdint>
#include <vector>

struct RoomView;
struct CCamera;
struct MouseStepPositions;

// The letterbox bars' widths (both 0 unless the application surface is in
// use and keeps its aspect), rounded halves to even.
struct LetterboxBars {
  int32_t x1, y1;
};
LetterboxBars Window_GetLetterboxBars();
// The application surface inside the back buffer: x1, y1, x2, y2.
void Window_GetAppSurfaceRect(int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
// A client point on the application surface (port scales applied).
void Window_ClientToSurface(int32_t x, int32_t y, int32_t* sx, int32_t* sy);
// The topmost visible screen view whose port holds the client point, or -1.
int32_t Window_GetViewsMousePos(int32_t x, int32_t y);
// A client point in a drawn view's port, or through its camera in the room
// (to-room); the view's camera, or null (outputs untouched for a view not
// drawn or without a port).
CCamera* Window_GetViewMousePos(int32_t view, int32_t x, int32_t y, bool toRoom, int32_t* outX, int32_t* outY);
// A room point through a drawn view's camera to the window (the point
// itself, rounded, without one).
void Window_RoomToWindowPos(int32_t view, float rx, float ry, int32_t* outX, int32_t* outY);
// A room point to the back buffer's pixel through the view being drawn;
// without a drawn view the point truncated.
void Window_RoomToPixel(float x, float y, int32_t* px, int32_t* py);
// Device 0's positions for the mouse phase: in the room (the window
// position without a room), seen from the view whose port holds the mouse
// (moved by that view's camera; else the room without views), and in the GUI.
void Window_GetMouseStepPositions(MouseStepPositions* out);
// The window mapping as the gesture recogniser reads it.
struct GestureServices;
GestureServices Window_GestureServices();
// Window_SetSize and Window_SetFullscreen (declared with the window's
// state in Run_Window.h) live here: a size request equal to the current
// client size is only recorded; asking for the fullscreen state the window
// is in does nothing.

// Per monitor: values 0-3 the overlap with the rectangle (0 without one),
// 4-7 the monitor's left, top, right, bottom.
struct VisibleRect {
  double overlap[4];
  double monitor[4];
};
int32_t Window_GetVisibleRects(std::vector<VisibleRect>* out, double x1, double y1, double x2, double y2);

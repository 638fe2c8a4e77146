/*
 * Surfaces are kept as records in a table hashed by id; each record names a colour texture and, if
 * enabled, a depth texture, and the drawing functions look the record up and pass that texture on.
 * Setting slot 0 saves the current targets, port and camera on a stack in g_Surfaces, and
 * GR_Surface_ResetTarget brings them back. That stack runs beside the device's own g_TargetStack,
 * but the two are not equally deep: setting the targets already bound adds an entry to the first
 * alone. Batched quads are flushed before a target changes or a single surface's textures are
 * freed, since they still refer to the old ones.
 */
#include "Files/Graphics/Graphics_Surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Graphics/Graphics_Device.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Files/Graphics/Graphics_TBitmap.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Platform/MathConstants.h"
#include "Platform/MemoryManager.h"

SurfaceState g_Surfaces;
// GR_Surface_Create moves this up and Surface_ResetState leaves it alone, so ids of freed surfaces
// are not handed out again straight away.
int32_t g_SurfaceNextId = 0;

namespace {

// The mask picks a bucket correctly only while kSurfaceBuckets is a power of two. The unsigned
// cast gives a negative id a valid bucket too, so looking up -1 simply finds no record.
std::vector<CSurface*>& Bucket(int32_t id) {
  return g_Surfaces.buckets[static_cast<uint32_t>(id) & (kSurfaceBuckets - 1)];
}

bool IsApplicationSurface(int32_t id) { return id == ApplicationSurfaceId; }

// Keeps the record listed but without a picture, so GR_Surface_Exists still answers true. The
// application surface then reports a size of 1 x 1, others 0 x 0.
void EmptyRecord(CSurface* s) {
  s->colourTexture = -1;
  s->width = s->height = 0;
  if (IsApplicationSurface(static_cast<int32_t>(s->id))) g_Surfaces.appWidth = g_Surfaces.appHeight = 1;
}

// The colour texture ready for drawing into; null when it is missing or lent.
DeviceTexture* TargetTexture(const CSurface* s) {
  CTexture* t = GR_Texture_GetForDraw(s->colourTexture, false, false, false, true);
  if (t == nullptr || t->borrowed != 0 || t->gpuObject == nullptr) return nullptr;
  return t->gpuObject;
}

// Tells whether the entry was pushed for a real change of target, and so whether a reset has a
// device level to drop.
bool SlotsDiffer(const SurfaceStackEntry& e) {
  const SurfaceState& st = g_Surfaces;
  if (e.depth != st.depth) return true;
  for (int k = 0; k < 4; ++k)
    if (e.slots[k] != st.slots[k]) return true;
  return false;
}

// Has no bounds check of its own: the caller must have made sure that an entry is free. It must
// run before the port, the camera or the slots change, because it records them as they are.
void Push() {
  SurfaceState& st = g_Surfaces;
  SurfaceStackEntry& e = st.stack[st.stackCount++];
  e.port = g_Port;
  if (const CCamera* c = CameraStore.current) {
    e.view = {c->viewX, c->viewY, c->viewWidth, c->viewHeight, c->angle};
    memcpy(e.viewMatrix, c->viewMatrix, 64);
    memcpy(e.projectionMatrix, c->projectionMatrix, 64);
    e.cameraId = c->id;
  } else {
    // Without a camera the two-dimensional view state and the transforms
    // are what the reset brings back.
    e.view = g_View2D;
    memcpy(e.viewMatrix, g_MatrixBlock.m[kMatrixView], 64);
    memcpy(e.projectionMatrix, g_MatrixBlock.m[kMatrixProjection], 64);
    e.cameraId = -1;
  }
  e.spriteCullOff = g_SpriteCullDisabled;
  memcpy(e.slots, st.slots, sizeof e.slots);
  e.depth = st.depth;
}

// The first bind of a new target clears it; the device clear reaches
// every colour target bound at the current level.
void ClearIfNew(DeviceTexture* colour, DeviceTexture* depth) {
  // Colour asks for flag 1, depth for 2 and 4, so a new surface with both is cleared with 7. Call
  // this after the bind, as the clear acts on what is bound.
  int32_t flags = 0;
  if ((colour->flags & TEX_CLEAR_BEFORE_USE) != 0) flags |= 1;
  if (depth != nullptr && (depth->flags & TEX_CLEAR_BEFORE_USE) != 0) flags |= 2 | 4;
  if (flags == 0) return;
  Graphics::Clear(0, 0, flags, 1.0f);
  // Dropping the marks makes this a one-time clear; later binds keep what was drawn.
  colour->flags &= ~TEX_CLEAR_BEFORE_USE;
  if (depth != nullptr) depth->flags &= ~TEX_CLEAR_BEFORE_USE;
}

// The default (or fallback) camera over the whole target, made current.
void TargetView(int32_t width, int32_t height) {
  if (CCamera* c = Camera_ForWholeTarget(static_cast<float>(width), static_cast<float>(height))) {
    c->Apply();
    return;
  }
  GR_View_Set2D(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void RestoreCamera(const SurfaceStackEntry& e) {
  // Three cases: -1 for no camera, an id to look up, and -2 for a camera destroyed while the entry
  // was waiting.
  if (e.cameraId == -1) {
    // Pushed with no camera current: none is current again, and the view
    // state and transforms are the entry's.
    CameraStore.current = nullptr;
    g_View2D = e.view;
    GR_View_SetBounds(e.view.x, e.view.y, e.view.w, e.view.h, e.view.angle);
    Graphics::SetMatrices(nullptr, e.viewMatrix, e.projectionMatrix);
    return;
  }
  CCamera* c = e.cameraId >= 0 ? Camera_Find(e.cameraId) : nullptr;
  if (c != nullptr) {
    CameraStore.current = c;
    c->SetViewMatrix(e.viewMatrix);
    c->SetProjMatrix(e.projectionMatrix);
    c->Apply();
    // Another camera is finished here with its matrices. The default camera goes on below, because
    // its rectangle has to be put back as well.
    if (c->id != g_DefaultCameraId) return;
  }
  // A camera gone meanwhile, or the default camera: the current camera takes
  // the saved rectangle and matrices.
  CCamera* current = CameraStore.current;
  // With no camera current there is nothing to take the saved view, so it is dropped.
  if (current == nullptr) return;
  current->viewX = e.view.x;
  current->viewY = e.view.y;
  current->viewWidth = e.view.w;
  current->viewHeight = e.view.h;
  current->angle = e.view.angle;
  current->SetViewMatrix(e.viewMatrix);
  current->SetProjMatrix(e.projectionMatrix);
  current->Apply();
}

}  // namespace

const char* GR_Surface_FormatName(int32_t format) {
  switch (format) {
    case kSurfaceRGBA8Unorm: return "surface_rgba8unorm";
    case kSurfaceR16Float: return "surface_r16float";
    case kSurfaceR32Float: return "surface_r32float";
    case kSurfaceRGBA4Unorm: return "surface_rgba4unorm";
    case kSurfaceR8Unorm: return "surface_r8unorm";
    case kSurfaceRG8Unorm: return "surface_rg8unorm";
    case kSurfaceRGBA16Float: return "surface_rgba16float";
    case kSurfaceRGBA32Float: return "surface_rgba32float";
    default: return "surface_unknown";
  }
}

CSurface* GR_Surface_FindRecord(int32_t id) {
  for (CSurface* s : Bucket(id))
    if (static_cast<int32_t>(s->id) == id) return s;
  return nullptr;
}

bool GR_Surface_Exists(int32_t id) { return GR_Surface_FindRecord(id) != nullptr; }

// Deletes just the record. Its textures must have been freed before, as nothing names them
// afterwards. The first parameter is not used.
bool GR_Surface_RemoveRecord(void*, int32_t id) {
  std::vector<CSurface*>& b = Bucket(id);
  for (auto it = b.begin(); it != b.end(); ++it) {
    if (static_cast<int32_t>((*it)->id) != id) continue;
    delete *it;
    b.erase(it);
    --g_Surfaces.count;
    return true;
  }
  return false;
}

// A negative id makes a new record under the next free number; any other id must already be listed
// and gets new textures, which is how GR_Surface_Resize uses it. Returns the id, or -1 on failure.
int32_t GR_Surface_Create(int32_t width, int32_t height, int32_t id, int32_t format) {
  CSurface* s = nullptr;
  if (id < 0) {
    while (GR_Surface_Exists(g_SurfaceNextId)) ++g_SurfaceNextId;
    s = new CSurface{static_cast<uint32_t>(g_SurfaceNextId), 0, 0, 0, 0};
    ++g_SurfaceNextId;
    Bucket(static_cast<int32_t>(s->id)).push_back(s);
    ++g_Surfaces.count;
    id = static_cast<int32_t>(s->id);
  } else {
    s = GR_Surface_FindRecord(id);
    if (s == nullptr) return -1;
  }
  // A failure removes the record in both cases, so a surface whose resize fails here no longer
  // exists afterwards.
  auto fail = [id]() {
    if (IsApplicationSurface(id)) g_Surfaces.appWidth = g_Surfaces.appHeight = 1;
    GR_Surface_RemoveRecord(nullptr, id);
    return -1;
  };
  const int32_t colour = GR_Texture_Create(width, height, true, format);
  if (colour < 0) return fail();
  int32_t depth = -1;
  if (g_Surfaces.depthEnabled) {
    depth = GR_Texture_Create(width, height, false, kTextureFormatDepth);
    if (depth < 0) {
      // The record does not name the colour texture yet, so removing the record alone would leak
      // it.
      GR_Texture_Free(colour);
      return fail();
    }
  }
  // A new target holds nothing yet: transparent black when first drawn into.
  for (int32_t t : {colour, depth})
    if (DeviceTexture* dt = GR_Texture_GetDeviceTexture(t)) dt->flags |= TEX_CLEAR_BEFORE_USE;
  // The record is filled in only once the textures have been made.
  s->colourTexture = colour;
  s->depthTexture = depth;
  s->width = width;
  s->height = height;
  if (IsApplicationSurface(id)) {
    g_Surfaces.appWidth = width;
    g_Surfaces.appHeight = height;
  }
  return id;
}

bool GR_Surface_Resize(int32_t id, int32_t width, int32_t height) {
  // A surface waiting in a stack entry counts as in use too, not just one bound now.
  if (GR_Surface_IsInUse(id)) {
    QVError(
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the surface "
        "stack.");
    return false;
  }
  // The format is read from the colour texture, so this has to come before the textures are freed.
  const int32_t format = GR_Surface_GetFormat(id);
  Graphics::FlushBatch();
  CSurface* s = GR_Surface_FreeTextures(id);
  if (s == nullptr) return false;
  EmptyRecord(s);
  return GR_Surface_Create(width, height, id, format) >= 0;
}

// Frees the textures but leaves the record listed; callers go on to empty or remove it. Null for
// an unknown id.
CSurface* GR_Surface_FreeTextures(int32_t id) {
  CSurface* s = GR_Surface_FindRecord(id);
  if (s == nullptr) return nullptr;
  const SurfaceState& st = g_Surfaces;
  // A surface may be bound for its depth alone, so the depth id is checked as well as the four
  // slots. The reset comes first so that a bound texture is not freed.
  if (st.depth == id || std::find(std::begin(st.slots), std::end(st.slots), id) != std::end(st.slots))
    GR_Surface_ResetTarget();
  GR_Texture_Free(s->colourTexture);
  GR_Texture_Free(s->depthTexture);
  return s;
}

bool GR_Surface_Invalidate(int32_t id) {
  Graphics::FlushBatch();
  CSurface* s = GR_Surface_FreeTextures(id);
  if (s == nullptr) return false;
  EmptyRecord(s);
  return true;
}

// Without force a request to free the application surface is ignored.
void GR_Surface_Free(int32_t id, bool force) {
  if (IsApplicationSurface(id) && !force) return;
  Graphics::FlushBatch();
  GR_Surface_FreeTextures(id);
  GR_Surface_RemoveRecord(nullptr, id);
}

void GR_Surface_FreeAll() {
  SurfaceState& st = g_Surfaces;
  for (auto& bucket : st.buckets) {
    for (CSurface* s : bucket) {
      GR_Texture_Free(s->colourTexture);
      GR_Texture_Free(s->depthTexture);
    }
  }
  // The records are raw pointers, so they are deleted by hand before the vectors are cleared.
  for (auto& bucket : st.buckets) {
    for (CSurface* s : bucket) delete s;
    st.count -= static_cast<int32_t>(bucket.size());
    bucket.clear();
  }
  // The application surface went with the rest. Were its id kept, the size queries would still
  // answer for it from appWidth and appHeight.
  ApplicationSurfaceId = kNoApplicationSurface;
}

void Surface_ResetState() {
  // This must come first: destroying the state drops the vectors of pointers without deleting the
  // records behind them.
  GR_Surface_FreeAll();
  g_Surfaces.~SurfaceState();
  // Building the state anew in place returns its members to their defaults while the global keeps
  // its address.
  new (&g_Surfaces) SurfaceState();
}

// The application surface answers from its own fields without a lookup. After
// GR_Surface_Invalidate it gives 1, another surface gives 0, and an unknown id gives -1.
int32_t GR_Surface_GetWidth(int32_t id) {
  if (IsApplicationSurface(id)) return g_Surfaces.appWidth;
  const CSurface* s = GR_Surface_FindRecord(id);
  return s != nullptr ? s->width : -1;
}

int32_t GR_Surface_GetHeight(int32_t id) {
  if (IsApplicationSurface(id)) return g_Surfaces.appHeight;
  const CSurface* s = GR_Surface_FindRecord(id);
  return s != nullptr ? s->height : -1;
}

int32_t GR_Surface_GetTexture(int32_t id) {
  const CSurface* s = GR_Surface_FindRecord(id);
  return s != nullptr ? s->colourTexture : -1;
}

// Gives 0 both for an unknown id and for a surface without a device texture.
int32_t GR_Surface_GetFormat(int32_t id) {
  const CSurface* s = GR_Surface_FindRecord(id);
  if (s == nullptr) return 0;
  const DeviceTexture* t = GR_Texture_GetDeviceTexture(s->colourTexture);
  return t != nullptr ? t->format : 0;
}

bool GR_Surface_IsInUse(int32_t id) {
  const SurfaceState& st = g_Surfaces;
  // Negative ids are turned away first, so they cannot match a slot that holds a negative number
  // for no surface.
  if (id < 0) return false;
  if (st.depth == id) return true;
  for (int32_t slot : st.slots)
    if (slot == id) return true;
  for (int32_t i = st.stackCount - 1; i >= 0; --i) {
    const SurfaceStackEntry& e = st.stack[i];
    if (e.depth == id) return true;
    for (int32_t slot : e.slots)
      if (slot == id) return true;
  }
  return false;
}

// Slot 0 opens a new level and must be paired with GR_Surface_ResetTarget. Slots 1 to 3 add a
// target to the present level without pushing, and go when that level is reset.
bool GR_Surface_SetTarget(int32_t slot, int32_t id, int32_t depthId) {
  SurfaceState& st = g_Surfaces;
  // Slot 0 without a named depth surface uses the surface's own depth.
  if (slot == 0 && depthId == -1) depthId = id;
  if (slot < 0 || slot > 3) {
    ErrorConsole->Output("surface_set_target failing as stage not valid %d %d\n", slot, st.stackCount);
    return false;
  }
  // For slot 0 a different depth surface alone counts as a change.
  const bool unchanged = st.slots[slot] == id && (slot != 0 || st.depth == depthId);
  if (!unchanged) {
    if (!Graphics::HasDevice()) {
      ErrorConsole->Output("surface_set_target failing as graphics are not valid %d\n", st.stackCount);
      return false;
    }
    // Quads batched so far belong to the old target and must be drawn before it is replaced.
    Graphics::FlushBatch();
  }
  const CSurface* s = GR_Surface_FindRecord(id);
  if (s == nullptr) {
    QVError("Trying to set a surface target that does not exist.");
    return false;
  }
  DeviceTexture* depth = nullptr;
  if (depthId != -1) {
    const CSurface* d = GR_Surface_FindRecord(depthId);
    if (d == nullptr) {
      QVError("Trying to use a depth buffer of a surface target that does not exist.");
      return false;
    }
    // Stays null when that surface has no depth texture; the bind below handles this case.
    depth = GR_Texture_GetDeviceTexture(d->depthTexture);
  }
  DeviceTexture* colour = TargetTexture(s);
  if (colour == nullptr) {
    ErrorConsole->Output("surface_set_target failing as texture is NULL\n");
    return false;
  }
  // Leaves a free entry for Push, which does not check.
  if (st.stackCount > kSurfaceStackLimit - 1) {
    QVError("Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  // A set that fails leaves the targets, the surface stack and the device's
  // levels as they were, so no failure leaves a level behind for a reset
  // to miss.
  if (slot != 0) {
    if (unchanged) return true;
    // Kept so that the old target can be bound again if the new one is refused.
    DeviceTexture* before = g_TargetStack.levels[g_TargetStack.current].colour[slot];
    if (!Graphics::SetRenderTarget(slot, colour, nullptr)) {
      Graphics::SetRenderTarget(slot, before, nullptr);
      return false;
    }
    st.slots[slot] = id;
    ClearIfNew(colour, nullptr);
    return true;
  }
  // The push comes before the unchanged test, so setting the same surface twice still takes two
  // resets. The second entry then equals the current slots, and SlotsDiffer tells the reset that
  // no device level was added for it.
  Push();
  if (unchanged) return true;
  if (!Graphics::PushRenderTarget()) {
    --st.stackCount;
    QVError("surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
    return false;
  }
  // Without a depth texture the slot-0 bind would fall back to the colour
  // texture's own depth; a surface made without one draws without depth.
  if (!Graphics::SetRenderTarget(0, colour, depth != nullptr ? depth : colour)) {
    ErrorConsole->Output("surface_set_target failing as SetRenderTarget failed %d\n", st.stackCount);
    // Undone in reverse order: the device level first, then the surface entry.
    Graphics::PopRenderTarget();
    --st.stackCount;
    return false;
  }
  // Port and camera are replaced only after the bind has succeeded; Push has already saved the old
  // ones.
  GR_Port_Set(0, 0, s->width, s->height);
  TargetView(s->width, s->height);
  ClearIfNew(colour, depth);
  // Recorded last, when nothing can fail any more, so the slots name only targets that are really
  // bound.
  st.depth = depthId;
  st.slots[0] = id;
  return true;
}

// Undoes the latest slot-0 set. Device work is done only if the saved targets differ from the
// current ones.
bool GR_Surface_ResetTarget() {
  SurfaceState& st = g_Surfaces;
  if (st.stackCount <= 0) {
    QVError("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
    return false;
  }
  const SurfaceStackEntry& e = st.stack[st.stackCount - 1];
  const bool differs = SlotsDiffer(e);
  if (differs) {
    if (!Graphics::HasDevice()) {
      ErrorConsole->Output("surface_reset_target failing as graphics not valid %d\n", st.stackCount);
      return false;
    }
    Graphics::FlushBatch();
    Graphics::FlushBatch();
    // The device's lowest level is never dropped.
    if (g_TargetStack.current > 0) --g_TargetStack.current;
    // Slots 1 to 3 set since the push were made at this level: they go too.
    Graphics::ApplyRenderTargets();
  }
  // The entry is still read through the reference below; it stays intact until the next push
  // reuses it.
  --st.stackCount;
  memcpy(st.slots, e.slots, sizeof st.slots);
  st.depth = e.depth;
  g_SpriteCullDisabled = e.spriteCullOff;
  // During the GUI pass, popping the last entry hands the view over to the callback. The entry's
  // port and camera are not used then.
  if (st.guiPass && st.stackCount == 0 && st.guiRestore != nullptr) {
    st.guiRestore();
    return true;
  }
  if (st.guiPass && st.stackCount == 0) {
    // With no callback set, the view becomes the whole back buffer, or 0 x 0 without a device.
    GR_View_Set2D(0.0f, 0.0f, static_cast<float>(Graphics::HasDevice() ? g_Display.backBufferWidth : 0),
                  static_cast<float>(Graphics::HasDevice() ? g_Display.backBufferHeight : 0), 0.0f);
    return true;
  }
  // An entry pushed for unchanged targets leaves the port and camera as they are now.
  if (differs) {
    if (Graphics::HasDevice()) {
      Graphics::FlushBatch();
      GR_Port_Set(e.port.x, e.port.y, e.port.w, e.port.h);
    }
    RestoreCamera(e);
  }
  return true;
}

void GR_Surface_CameraDestroyed(int32_t cameraId) {
  // Not -1, which would mean that no camera was current at the push. With -2, RestoreCamera skips
  // the lookup and gives the saved view to the current camera, and a later camera with the same id
  // is not mistaken for the old one.
  for (int32_t i = 0; i < g_Surfaces.stackCount; ++i)
    if (g_Surfaces.stack[i].cameraId == cameraId) g_Surfaces.stack[i].cameraId = -2;
}

TBitmap* GR_Surface_Screenshot_Part(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!Graphics::HasDevice()) return nullptr;
  Graphics::FlushBatch();
  const CSurface* s = GR_Surface_FindRecord(id);
  // A region past the largest texture is refused, as a surface of its size is.
  const int32_t largest = g_Display.maxTextureSize;
  if (s == nullptr || w <= 0 || h <= 0 || w > largest || h > largest) return nullptr;
  DeviceTexture* t = TargetTexture(s);
  if (t == nullptr) return nullptr;
  // The copy below treats a pixel as four bytes, so other formats are refused.
  if (t->format != kTextureFormatRGBA8) {
    ErrorConsole->Output("GR_Surface_Screenshot_Part - can't add surface with format %s, must be %s\n",
                         GR_Surface_FormatName(t->format), "surface_rgba8unorm");
    return nullptr;
  }
  // Going outside the surface is reported but does not stop the grab. The sums are 64-bit because
  // x + w could overflow 32 bits, as with x = 2147483647 and w = 1.
  if (x < 0 || y < 0 || int64_t{x} + w > t->width || int64_t{y} + h > t->height)
    ErrorConsole->Output("Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, w,
                         h);
  // The device read clips to the texture and leaves the rest transparent black.
  uint32_t* block = Graphics::ReadPixels(t, x, y, w, h);
  if (block == nullptr) {
    block = static_cast<uint32_t*>(
        MemoryManager::Alloc(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, __FILE__, __LINE__, true));
    if (block == nullptr) return nullptr;
  }
  TBitmap* bitmap = TBitmap::Create();
  bitmap->SetPixelFormat(7);
  bitmap->SetWidth(w);
  bitmap->SetHeight(h);
  uint8_t* row = nullptr;
  int32_t rowBytes = 0;
  bitmap->Lock(0, &row, &rowBytes);
  for (int32_t r = 0; r < h && row != nullptr; ++r) {
    // Row starts are stepped by the bitmap's own row size, which need not be w * 4.
    auto* to = reinterpret_cast<uint32_t*>(row + static_cast<size_t>(r) * rowBytes);
    const uint32_t* from = block + static_cast<size_t>(r) * w;
    for (int32_t c = 0; c < w; ++c) {
      const uint32_t p = from[c];
      // Swaps the lowest and third bytes and keeps the other two: 0x80112233 becomes 0x80332211.
      to[c] = (p & 0xFF00FF00u) | (p & 0xFFu) << 16 | (p >> 16 & 0xFFu);
    }
  }
  bitmap->Unlock();
  MemoryManager::Free(block);
  return bitmap;
}

// Turns a wanted size into a scale: a 320-pixel-wide surface drawn 640 wide gets 2.0. An emptied
// surface has width 0 and is turned away before the division.
void GR_Surface_DrawStretched(int32_t id, uint32_t colour, float x, float y, float w, float h, float alpha) {
  const CSurface* s = GR_Surface_FindRecord(id);
  if (s == nullptr || w <= 0.0f || h <= 0.0f || s->width < 1 || s->height < 1) return;
  GR_Texture_DrawExt(s->colourTexture, colour, 0.0f, 0.0f, x, y, w / static_cast<float>(s->width),
                     h / static_cast<float>(s->height), 0.0f, alpha);
}

namespace {
// The tolerance is in clip units, where the target spans 2: on a target 1920 pixels wide it is
// about 0.01 pixel.
bool Near(float a, float b) { return std::fabs(a - b) <= 1e-5f; }

// Whether the world-view-projection takes (0, 0) and (w, h) at depth z to
// the target's top-left and bottom-right corners, without rotation or
// perspective.
bool CoversTarget(float w, float h, float z) {
  const float* m = g_MatrixBlock.m[4];
  // With these terms at zero, x and y do not mix and the divisor does not depend on either, so one
  // cw serves both corners.
  if (m[1] != 0.0f || m[4] != 0.0f || m[3] != 0.0f || m[7] != 0.0f) return false;
  const float cw = z * m[11] + m[15];
  if (cw == 0.0f) return false;
  const float x0 = (z * m[8] + m[12]) / cw, y0 = (z * m[9] + m[13]) / cw;
  // For a width of 100 with m[0] = 0.02, m[12] = -1, z = 0 and cw = 1, the left edge lands on -1
  // and the right on 100 * 0.02 - 1 = 1.
  const float x1 = (w * m[0] + z * m[8] + m[12]) / cw, y1 = (h * m[5] + z * m[9] + m[13]) / cw;
  return Near(x0, -1.0f) && Near(y0, 1.0f) && Near(x1, 1.0f) && Near(y1, -1.0f);
}
}  // namespace

// Replaces drawing a full-size surface by a texture copy. False means that nothing was copied and
// the caller has to draw instead. Blend and alpha-test settings are not consulted, so use it only
// where a plain overwrite is wanted.
bool GR_Surface_CopyOntoTarget(int32_t id) {
  const CSurface* s = GR_Surface_FindRecord(id);
  if (s == nullptr || s->width < 1 || s->height < 1 || !Graphics::HasDevice()) return false;
  DeviceTexture* from = GR_Texture_GetDeviceTexture(s->colourTexture);
  const RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  DeviceTexture* to = level.colour[0];
  // The copy writes to slot 0 alone, so further bound targets rule it out, as does copying a
  // texture onto itself.
  if (from == nullptr || to == nullptr || from == to || level.colour[1] != nullptr || level.colour[2] != nullptr ||
      level.colour[3] != nullptr)
    return false;
  // A texture copy neither scales nor converts, so size, format and sampling must match exactly.
  if (from->multisample != 0 || to->multisample != 0 || from->texture == 0 || to->texture == 0 ||
      from->format != to->format || from->width != s->width || from->height != s->height || to->width != s->width ||
      to->height != s->height)
    return false;
  const Graphics::Rect4 vp = Graphics::CurrentViewPort();
  if (vp.x != 0 || vp.y != 0 || vp.w != s->width || vp.h != s->height) return false;
  // A copy overwrites all four channels and cannot honour a partial write mask.
  if ((g_D3DStates.colourWriteMask & 15) != 15) return false;
  if (!CoversTarget(static_cast<float>(s->width), static_cast<float>(s->height), GR_Depth)) return false;
  // Quads batched earlier must land first, or they would be drawn over the copy.
  Graphics::FlushBatch();
  return Graphics::Dev()->CopyTexture(to->texture, from->texture);
}

void GR_Surface_DrawExt(int32_t id, uint32_t colour, float x, float y, float xs, float ys, float degrees, float alpha) {
  const CSurface* s = GR_Surface_FindRecord(id);
  if (s == nullptr) return;
  // The angle arrives in degrees and is passed on in radians.
  GR_Texture_DrawExt(s->colourTexture, colour, 0.0f, 0.0f, x, y, xs, ys, degrees * kDegToRadF, alpha);
}

bool GR_Surface_DrawPart(int32_t id, uint32_t colour, float left, float top, float w, float h, float x, float y,
                         float xs, float ys, float alpha) {
  const CSurface* s = GR_Surface_FindRecord(id);
  // Unlike the other draws here, which skip a missing surface silently, this one raises an error.
  if (s == nullptr) {
    QVError("Trying to use non-existing surface.");
    return false;
  }
  return GR_Texture_DrawPart(s->colourTexture, colour, left, top, w, h, x, y, xs, ys, 0.0f, alpha);
}

void GR_Surface_DrawGeneral(int32_t id, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float left, float top,
                            float w, float h, float x, float y, float xs, float ys, float degrees, float alpha) {
  const CSurface* s = GR_Surface_FindRecord(id);
  if (s == nullptr) return;
  GR_Texture_DrawGeneral(s->colourTexture, c1, c2, c3, c4, left, top, w, h, x, y, xs, ys, degrees * kDegToRadF, alpha);
}

// Fills the area from (0, 0) to (areaWidth, areaHeight) with copies laid on a grid that passes
// through (x, y).
void GR_Surface_DrawTiled(int32_t id, uint32_t colour, float alpha, float x, float y, float xs, float ys, bool scaled,
                          float areaWidth, float areaHeight) {
  const CSurface* s = GR_Surface_FindRecord(id);
  if (s == nullptr || !GR_Texture_EnsureLoaded(s->colourTexture, false, false, false, true)) return;
  CTexture* t = GR_Texture_GetForDraw(s->colourTexture, false, false, false, true);
  if (t == nullptr || t->gpuObject == nullptr) return;
  uint32_t c[4];
  GR_Draw_GetQuadColours(colour, alpha, c);
  const float tw = t->width, th = t->height;
  // Steps are whole pixels; the quads keep the exact scaled size, so scaled
  // neighbours may overlap by a fraction of a texel.
  const float qw = scaled ? tw * xs : tw, qh = scaled ? th * ys : th;
  // The step is cut to whole pixels: 10 pixels at scale 1.25 give quads 12.5 wide placed 12 apart.
  // Scales that are negative or shrink a tile below one pixel leave no step and draw nothing.
  const auto sw = static_cast<int64_t>(qw), sh = static_cast<int64_t>(qh);
  if (sw <= 0 || sh <= 0) return;
  // The greatest position not above 0 on the grid through the rounded point.
  auto first = [](float pos, int64_t step) {
    const auto rounded = static_cast<int64_t>(std::nearbyint(static_cast<double>(pos)));
    // The remainder takes the sign of the position. With a step of 64, 100 gives 36 and then -28,
    // -70 gives -6, and 128 gives 0.
    const int64_t r = rounded % step;
    return r <= 0 ? r : r - step;
  };
  const float uR = tw * t->reciprocalWidth, vB = th * t->reciprocalHeight;
  const int64_t x0 = first(x, sw), y0 = first(y, sh);
  const auto steps = [](int64_t from, int64_t step, float end) {
    return static_cast<double>(end) > static_cast<double>(from)
               ? std::ceil((static_cast<double>(end) - static_cast<double>(from)) / static_cast<double>(step))
               : 0.0;
  };
  // From -28 with a step of 64, an area 640 wide needs 668 / 64 = 10.4, so 11 columns. The counts
  // stay doubles until they pass the check below, since a huge area could overflow an integer.
  const double columns = steps(x0, sw, areaWidth), rows = steps(y0, sh, areaHeight);
  if (!GR_TiledCountFits(columns, rows)) return;
  GR_QuadRun run(t->gpuObject, static_cast<int64_t>(columns) * static_cast<int64_t>(rows));
  for (int64_t i = 0; i < static_cast<int64_t>(columns); ++i) {
    for (int64_t j = 0; j < static_cast<int64_t>(rows); ++j) {
      const auto l = static_cast<float>(x0 + i * sw), tp = static_cast<float>(y0 + j * sh);
      // Corners run clockwise from the top left, matching the order of the four colours. A refused
      // quad ends the whole fill.
      if (!run.Add({0, 0, c[0], l, tp, GR_Depth}, {uR, 0, c[1], l + qw, tp, GR_Depth},
                   {uR, vB, c[2], l + qw, tp + qh, GR_Depth}, {0, vB, c[3], l, tp + qh, GR_Depth}))
        return;
    }
  }
}

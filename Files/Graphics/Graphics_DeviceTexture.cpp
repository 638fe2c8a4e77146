/*
 * Keeps texture records and the GPU objects made from them, the eight texture stages, and the
 * stack of render targets. A record holds its source (texels in memory or an encoded image) apart
 * from its handles, so the handles can be released and built again on demand; a zero texture
 * handle means they must be made. Binding, reading and target changes come through here: they
 * build missing objects, resolve multisampled targets before use, and keep a texture from being
 * sampled while it is drawn into. Batched drawing has to be flushed before the targets change or
 * texels are read, or it would land in the wrong place or be missed.
 */
#include "Files/Graphics/Graphics_DeviceTexture.h"

#include <algorithm>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_BlockDecode.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_StateObjects.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_TextureLoad.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Image/Image_Decode.h"
#include "Platform/MemoryManager.h"

using namespace host::gpu;

RenderTargetStack g_TargetStack;
// Goes up with each view handed to a stage, fallback views included.
int32_t g_TextureSwitches = 0;

namespace {
int32_t s_BaseStage = 0;
// What each stage holds, by record; null also stands for a stage showing the fallback texture.
// g_StageBound is kept beside it and the two are changed together.
DeviceTexture* s_Bound[8] = {};
// Head of the list threaded through next, which FlushAllTextures walks. Depth companions of
// targets are not in it and are reached through their owner.
DeviceTexture* s_List = nullptr;

// The top byte is widened to unsigned first: a byte of 0x80 or more shifted by 24 would not fit a
// signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
bool Tag(const uint8_t* p, int32_t size, const char* tag) { return size >= 4 && memcmp(p, tag, 4) == 0; }
bool IsPng(const uint8_t* p, int32_t size) {
  return size >= 4 && p[0] == 0x89 && p[1] == 'P' && p[2] == 'N' && p[3] == 'G';
}
bool IsJpeg(const uint8_t* p, int32_t size) { return size >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF; }

int32_t RowBytes(int32_t format, int32_t width) {
  return Graphics::IsBlockFormat(format) ? (width + 3) / 4 * 16 : width * Graphics::BytesPerPixel(format);
}
// A partial block row still takes a whole row of blocks.
int32_t Rows(int32_t format, int32_t height) { return Graphics::IsBlockFormat(format) ? (height + 3) / 4 : height; }

void Link(DeviceTexture* t) {
  t->next = s_List;
  s_List = t;
}
// Walks the links themselves, so the head needs no special case. A record that is not in the list
// changes nothing, which FreeTexture relies on when it passes a depth companion.
void Unlink(DeviceTexture* t) {
  for (DeviceTexture** p = &s_List; *p != nullptr; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      return;
    }
  }
}

// The texture debug log of a table page getting or losing its GPU objects:
// pages of a group from level 1, the others from level 2.
void LogTexture(const DeviceTexture* t, const char* what) {
  if (g_TextureDebugLevel == 0 || t->textureId < 0 || t->textureId >= g_Textures.count()) return;
  const TextureGroup* group = TextureGroup_Get(g_Textures.entries[static_cast<size_t>(t->textureId)].textureGroup);
  if (group != nullptr && group->name != nullptr) {
    ReleaseConsole->Output("Texture %s - Group: \"%s\", Texture ID: %d, Width: %d, Height %d\n", what, group->name,
                           t->textureId, t->width, t->height);
  } else if (g_TextureDebugLevel > 1) {
    ReleaseConsole->Output("Texture %s - Group: None, Texture ID: %d, Width: %d, Height %d\n", what, t->textureId,
                           t->width, t->height);
  }
}

// Only the GPU side goes; texels, source and size stay, so SetupD3DTexture can make the objects
// again. Without a device the handles are just zeroed.
void ReleaseHandles(DeviceTexture* t) {
  if (t == nullptr) return;
  if (Graphics::HasDevice()) {
    for (Handle h : {t->targetView, t->view, t->texture, t->multisample}) {
      if (h != 0) Graphics::Dev()->Release(h);
    }
  }
  t->texture = t->view = t->targetView = t->multisample = 0;
  t->residentFlags = 0;
  t->levels = 0;
  t->flags &= ~TEX_RESIDENT;
}

void UnbindStages(DeviceTexture* t) {
  for (int32_t s = 0; s < 8; ++s) {
    // Forced, because the early exits of SetTexture must not keep the old view; the stage falls
    // back to the fallback texture's view.
    if (s_Bound[s] == t) Graphics::SetTexture(s, nullptr, true);
  }
}

// Each level from the one before: 2 x 2 averages, pairs once a side is 1.
void BuildMips(DeviceTexture* t, const uint8_t* base, int32_t w, int32_t h, uint32_t levels) {
  std::vector<uint8_t> a(base, base + static_cast<size_t>(w) * static_cast<size_t>(h) * 4), b;
  for (uint32_t level = 1; level < levels; ++level) {
    const int32_t nw = std::max(w / 2, 1), nh = std::max(h / 2, 1);
    b.assign(static_cast<size_t>(nw) * static_cast<size_t>(nh) * 4, 0);
    for (int32_t y = 0; y < nh; ++y) {
      for (int32_t x = 0; x < nw; ++x) {
        for (int32_t c = 0; c < 4; ++c) {
          auto at = [&](int32_t sx, int32_t sy) {
            return static_cast<uint32_t>(
                a[(static_cast<size_t>(sy) * static_cast<size_t>(w) + static_cast<size_t>(sx)) * 4 +
                  static_cast<size_t>(c)]);
          };
          uint32_t v;
          if (w > 1 && h > 1) {
            v = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4;
          } else if (w > 1) {
            v = (at(2 * x, 0) + at(2 * x + 1, 0)) / 2;
          } else {
            // Here the width is 1, and the height is still above 1 because the level count comes
            // from the longer side.
            v = (at(0, 2 * y) + at(0, 2 * y + 1)) / 2;
          }
          b[(static_cast<size_t>(y) * static_cast<size_t>(nw) + static_cast<size_t>(x)) * 4 + static_cast<size_t>(c)] =
              static_cast<uint8_t>(v);
        }
      }
    }
    Graphics::Dev()->UpdateTexture(t->texture, level, 0, 0, nw, nh, b.data(), nw * 4);
    a.swap(b);
    w = nw;
    h = nh;
  }
  t->flags |= TEX_MIPS_BUILT;
}

// Makes the depth buffer that goes with a colour target, in the same size. It must run after the
// colour texture's sample count is settled, because it copies it; an existing depth texture is
// left alone.
void MakeDepthCompanion(DeviceTexture* t) {
  DeviceTexture* d = t->depth;
  if (d == nullptr || d->texture != 0) return;
  Texture2DDesc dd;
  dd.width = t->width;
  dd.height = t->height;
  dd.format = Format::D24UnormS8;
  dd.bind = kBindDepthStencil;
  dd.samples = static_cast<uint32_t>(t->samples);  // a framebuffer's attachments share one count
  d->samples = t->samples;
  GR_CHECK(Graphics::Dev()->CreateTexture2D(dd, nullptr, 0, &d->texture), "GR_D3D_Device->CreateTexture2D");
  if (d->texture != 0) {
    GR_CHECK(Graphics::Dev()->CreateDepthStencilView(d->texture, &d->targetView),
             "GR_D3D_Device->CreateDepthStencilView");
    d->flags |= TEX_RESIDENT;
  }
}

void EnsureObjects(DeviceTexture* t) {
  // Mode -1 asks for no mipmaps, so one level is made unless the file brings its own.
  if (t != nullptr && t->texture == 0) Graphics::SetupD3DTexture(t, -1);
}

// A multisampled target is drawn in one texture and sampled or read from another, so the samples
// have to be resolved across first. Clearing TEXRES_DRAWN spares later uses the same resolve;
// ApplyRenderTargets sets it when the target is bound again.
void ResolveIfDrawn(DeviceTexture* t) {
  constexpr uint32_t both = TEXRES_MULTISAMPLED | TEXRES_DRAWN;
  if (t == nullptr || t->texture == 0 || (t->residentFlags & both) != both) return;
  Graphics::Dev()->ResolveTexture(t->texture, t->multisample);
  t->residentFlags &= ~TEXRES_DRAWN;
}

// The sample count a target or depth buffer of the format gets: the
// display's when the device has quality levels for it, else 1.
uint32_t TargetSamples(Format format) {
  const uint32_t n = g_Display.requestedSamples;
  if (n == 0) return 1;
  uint32_t quality = 0;
  GR_CHECK(Graphics::Dev()->CheckMultisampleQualityLevels(format, n, &quality),
           "GR_D3D_Device->CheckMultisampleQualityLevels");
  return quality != 0 ? n : 1;
}

// Every texel of a depth texture: depth in the low 24 bits, stencil above.
bool ReadDepthTexels(DeviceTexture* t, std::vector<uint32_t>* texels) {
  // Drawing still waiting in the batch may touch this depth buffer, so it goes out before the
  // read.
  Graphics::FlushBatch();
  EnsureObjects(t);
  if (t->texture == 0) return false;
  texels->resize(static_cast<size_t>(t->width) * static_cast<size_t>(t->height));
  return !Failed(Graphics::Dev()->ReadTexture(t->texture, 0, 0, t->width, t->height, texels->data()));
}
}  // namespace

namespace Graphics {

bool IsBlockFormat(int32_t format) { return (format >= 1 && format <= 5) || format == kTextureFormatBC7; }

Format GpuFormat(int32_t format) {
  switch (format) {
    case 1:
    case 2: return Format::BC1Unorm;
    case 3:
    case 4: return Format::BC2Unorm;
    case 5: return Format::BC3Unorm;
    case kSurfaceRGBA8Unorm: return Format::RGBA8Unorm;
    case kSurfaceDepth: return Format::D24UnormS8;
    case kSurfaceR16Float: return Format::R16Float;
    case kSurfaceR32Float: return Format::R32Float;
    case kSurfaceRGBA4Unorm: return Format::B4G4R4A4Unorm;
    case kSurfaceR8Unorm: return Format::R8Unorm;
    case kSurfaceRG8Unorm: return Format::R8G8Unorm;
    case kSurfaceRGBA16Float: return Format::R16G16B16A16Float;
    case kSurfaceRGBA32Float: return Format::R32G32B32A32Float;
    case 16: return Format::BC7Unorm;
    default: return Format::Unknown;
  }
}

// For a BC3 texture of 10 x 10 this is (10 + 3) / 4 = 3 blocks of 16 bytes per row, times 3 block
// rows: 144 bytes. A size of zero or less takes no storage.
size_t StorageBytes(int32_t format, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return 0;
  return static_cast<size_t>(RowBytes(format, width)) * static_cast<size_t>(Rows(format, height));
}

// Makes the record only; GPU objects come with SetupD3DTexture. Targets and depth buffers get no
// texel store, and that empty store is how SetupD3DTexture later recognises a target. With a zero
// side the result is a linked record without size or store, not null.
DeviceTexture* AllocTexture(int32_t width, int32_t height, int32_t maxMip, uint32_t createFlags, int32_t format) {
  auto* t = new DeviceTexture();
  t->format = format;
  Link(t);
  if (width == 0 || height == 0) return t;
  t->width = width;
  t->height = height;
  if ((createFlags & (TEXCREATE_TARGET | TEXCREATE_DEPTH)) != 0) {
    if ((createFlags & TEXCREATE_TARGET) == 0) t->flags |= TEX_DEPTH;
  } else {
    t->width = std::min(width, g_Display.maxTextureSize);
    t->height = std::min(height, g_Display.maxTextureSize);
    t->maxMip = maxMip;
    // The store holds what the texture can show: a larger request is clipped
    // by every copy in, so it never sizes memory by itself.
    t->pixels.assign(StorageBytes(format, t->width, t->height), 0);
  }
  if ((createFlags & TEXCREATE_MIPS) != 0) t->flags |= TEX_MIP_MARKED;
  if ((createFlags & TEXCREATE_KEEP) != 0) t->flags |= TEX_KEPT;
  return t;
}

// Recognises the image by its first bytes and reads just the header; the texels are decoded when
// SetupD3DTexture needs them. The record points at the caller's data without copying it, so those
// bytes must live as long as the texture may be built again. An unknown signature gives null.
DeviceTexture* DecodeTextureImage(const void* data, int32_t size, TextureInfo* info, bool keepReader) {
  const auto* p = static_cast<const uint8_t*>(data);
  if (p == nullptr || size < 4) return nullptr;
  int32_t w = 1, h = 1, format = kTextureFormatRGBA8, mips = 0;
  bool reader = false;
  uint32_t flags = 0;
  if (Tag(p, size, "RAW ")) {
    if (size < 16) return nullptr;
    w = static_cast<int32_t>(Le32(p + 4));
    h = static_cast<int32_t>(Le32(p + 8));
    if (Le32(p + 12) == 1) format = kTextureFormatRGBA4;
  } else if (IsPng(p, size)) {
    reader = true;
    if (!PNG_GetSize(p, static_cast<uint32_t>(size), &w, &h)) {
      ErrorConsole->Output("an error occured");
      // An unreadable header still yields a texture, of 1 x 1, instead of null.
      w = h = 1;
    }
  } else if (Tag(p, size, "fioq") || Tag(p, size, "2zoq")) {
    reader = true;
    if (size < 8) return nullptr;
    w = Le16(p + 4);
    h = Le16(p + 6);
  } else if (Tag(p, size, "GIF8")) {
    reader = true;
    if (!GIF_GetSize(p, static_cast<uint32_t>(size), &w, &h)) {
      ErrorConsole->Output("an error occured");
      w = h = 1;
    }
  } else if (IsJpeg(p, size)) {
    reader = true;
    if (!JPEG_GetSize(p, static_cast<uint32_t>(size), &w, &h)) {
      ErrorConsole->Output("an error occured");
      w = h = 1;
    }
  } else if (Tag(p, size, "DDS ")) {
    // A DDS header that fails the checks below, or has a pixel code not listed, keeps format 0 and
    // a size of 1 x 1.
    format = 0;
    if (size >= 128 && Le32(p + 4) == 124 && Le32(p + 76) == 32 && Le32(p + 80) == 4) {
      const uint32_t fourcc = Le32(p + 84);
      const bool known = memcmp(p + 84, "DXT5", 4) == 0 || fourcc == 0xFFFFFFFFu || memcmp(p + 84, "DX10", 4) == 0;
      if (known) {
        if (memcmp(p + 84, "DXT5", 4) == 0) format = kTextureFormatDXT5;
        else if (fourcc == 0xFFFFFFFFu) format = kTextureFormatUndefined;
        else format = size >= 132 && Le32(p + 128) == 98 ? kTextureFormatBC7 : kTextureFormatRGBA8;
        // The DDS header stores the height before the width.
        h = static_cast<int32_t>(Le32(p + 12));
        w = static_cast<int32_t>(Le32(p + 16));
        const auto count = static_cast<int32_t>(Le32(p + 28));
        // The count in the file includes the base level, so 1 means there are no further levels. A
        // larger count is kept in maxMip as it is, base included, unlike the maxMip given to
        // AllocTexture.
        if (count > 1) {
          mips = count;
          flags |= TEX_OWN_MIPS;
        }
      }
    }
  } else {
    return nullptr;
  }
  auto* t = new DeviceTexture();
  Link(t);
  t->format = format;
  t->width = w;
  t->height = h;
  t->flags = flags;
  if (mips > 0) t->maxMip = mips;
  if (reader && !keepReader) t->flags |= TEX_NO_KEEP_READER;
  t->source = p;
  t->sourceSize = size;
  if (info != nullptr) *info = {w, h, format == kTextureFormatRGBA8 ? 32 : 16, mips, format};
  return t;
}

DeviceTexture* CreateTextureFromData(const void* data, int32_t size, int32_t width, int32_t height, TextureInfo* info,
                                     int32_t format, uint32_t createFlags) {
  if (info != nullptr) {
    *info = {std::min(width, g_Display.maxTextureSize), std::min(height, g_Display.maxTextureSize),
             8 * BytesPerPixel(format), 0, format};
  }
  DeviceTexture* t = AllocTexture(width, height, 0, createFlags, format);
  // A raw copy takes the bytes as one run, as many as both sides have. The other path goes row by
  // row, checks format and size, and repeats the edge texels. If either copies nothing, the
  // texture is still returned, with zeroed texels.
  if ((createFlags & TEXCREATE_RAW_COPY) != 0) {
    if (data != nullptr && size > 0 && !t->pixels.empty())
      memcpy(t->pixels.data(), data, std::min(t->pixels.size(), static_cast<size_t>(size)));
  } else {
    CopySurface(t, width, height, data, size, format);
  }
  return t;
}

// Builds the GPU objects of a record in three steps: find the texels, choose size, levels and
// samples, then create, fill and make the views. Texels come from the record's own store, from the
// caller when the record has a source and they are already decoded, or from the source itself.
// Existing handles are overwritten, not released, so a caller that rebuilds must call FlushTexture
// first. On failure the texture handle stays 0, which callers test.
void SetupD3DTexture(DeviceTexture* t, int32_t mipMode, const uint8_t* given, int32_t gw, int32_t gh) {
  if (t == nullptr || !HasDevice()) return;
  t->flags &= ~TEX_MIPS_BUILT;
  const uint8_t* data = nullptr;
  const uint8_t* dataEnd = nullptr;
  // A block from an image decoder, owned by this function: each way out after decoding has to free
  // it.
  uint8_t* decoded = nullptr;
  int32_t w = t->width, h = t->height;
  if (t->source == nullptr) {
    if (!t->pixels.empty()) {
      data = t->pixels.data();
      dataEnd = data + t->pixels.size();
    }
  } else if (given != nullptr) {
    data = given;
    w = gw;
    h = gh;
    dataEnd = data + StorageBytes(t->format, w, h);
  } else {
    const uint8_t* p = t->source;
    dataEnd = p + t->sourceSize;
    const auto n = static_cast<uint32_t>(t->sourceSize);
    if (Tag(p, t->sourceSize, "RAW ")) {
      data = p + 16;
    } else if (const ImageDecoder decoder = TextureLoad_DecoderFor(p, t->sourceSize)) {
      // The decoder reports the size it really found through w and h, and this may differ from the
      // size in the record.
      decoded = decoder(p, n, &w, &h);
    } else if (Tag(p, t->sourceSize, "DDS ")) {
      // A DX10 file has 20 more header bytes after the usual 128, so its texels start at 148. The
      // size test keeps the comparison, which reads bytes 84 to 87, inside the data.
      const int32_t skip = t->sourceSize >= 88 && memcmp(p + 84, "DX10", 4) == 0 ? 148 : 128;
      if (t->sourceSize > skip) data = p + skip;
    }
    if (decoded != nullptr) {
      data = decoded;
      dataEnd = decoded + StorageBytes(kTextureFormatRGBA8, w, h);
    }
    if (data == nullptr || w <= 0 || h <= 0) {
      // Without usable texels the texture is still made, in the size the record states and left
      // blank.
      data = nullptr;
      w = t->width;
      h = t->height;
    }
  }
  if (w > kMaxTextureDimension || h > kMaxTextureDimension) {
    char text[256];
    snprintf(text, sizeof(text),
             "Attempting to create a texture of size %d x %d in SetupD3DTexture, this is bigger than the maximum "
             "allowable dimension (%d)\n",
             t->width, t->height, kMaxTextureDimension);
    ShowMessage(text);
    MemoryManager::Free(decoded);
    return;
  }
  const bool isDepth = (t->flags & TEX_DEPTH) != 0;
  Texture2DDesc desc;
  desc.width = w;
  desc.height = h;
  desc.format = isDepth ? Format::D24UnormS8 : GpuFormat(t->format);
  desc.bind = kBindShaderResource;
  // Mipmaps are generated only from RGBA8 texels, so a target, which has no data, does not get the
  // flag here.
  if (t->format == kTextureFormatRGBA8 && data != nullptr) t->flags |= TEX_MIPPABLE;
  uint32_t levels = 1;
  // Mode 1 gives mipmaps to each texture that can have them, mode 2 just to those marked for it;
  // other modes leave one level.
  if ((t->flags & TEX_MIPPABLE) != 0 && (mipMode == 1 || (mipMode == 2 && (t->flags & TEX_MIP_MARKED) != 0))) {
    // Halves the longer side down to 1: 300, 150, 75, 37, 18, 9, 4, 2 are eight steps, so 9
    // levels. A maxMip of 3 then cuts this to 4, the base and three more.
    for (int32_t side = std::max(w, h); side > 1; side /= 2) ++levels;
    if (t->maxMip > 0) levels = std::min(levels, static_cast<uint32_t>(t->maxMip) + 1);
  }
  // Here maxMip already counts the base level, so nothing is added.
  if ((t->flags & TEX_OWN_MIPS) != 0) levels = static_cast<uint32_t>(std::max(t->maxMip, 1));
  desc.mipLevels = levels;
  // A colour target is a record with neither texels nor source. A file that failed to decode has a
  // source, so it becomes a blank texture and not a target.
  const bool target = data == nullptr && !isDepth && t->pixels.empty() && t->source == nullptr;
  Device* dev = Dev();
  const uint32_t samples = target || isDepth ? TargetSamples(desc.format) : 1;
  t->samples = static_cast<int32_t>(samples);
  if (isDepth) {
    desc.bind = kBindShaderResource | kBindDepthStencil;
    desc.samples = samples;
  } else if (target && samples > 1) {
    // With multisampling a target has two textures: this one is drawn into, and the ordinary one
    // receives the resolved image and is what shaders sample.
    Texture2DDesc ms = desc;
    ms.samples = samples;
    ms.bind = kBindRenderTarget;
    GR_CHECK(dev->CreateTexture2D(ms, nullptr, 0, &t->multisample), "GR_D3D_Device->CreateTexture2D");
    if (t->multisample != 0) t->residentFlags |= TEXRES_MULTISAMPLED;
    else t->samples = 1;
  }
  // Without a multisampled texture, whether not wanted or not created, drawing goes straight into
  // the ordinary one, which then needs the target binding.
  if (target && t->multisample == 0) desc.bind |= kBindRenderTarget;
  // Without the block format on the device the texels are decoded here.
  const bool unpack = IsBlockFormat(t->format) && !isDepth && !dev->SupportsFormat(desc.format);
  if (unpack) desc.format = Format::RGBA8Unorm;
  std::vector<uint8_t> unpacked;
  // Fills one level, either directly or through DecodeBlocks into RGBA8. available is the number
  // of bytes left from at onwards, so that a short file is noticed before its end is passed.
  auto upload = [&](uint32_t level, int32_t lw, int32_t lh, const uint8_t* at, size_t available) {
    if (!unpack) {
      // An image whose header declares more texels than it holds stays blank.
      if (available < StorageBytes(t->format, lw, lh)) return;
      dev->UpdateTexture(t->texture, level, 0, 0, lw, lh, at, RowBytes(t->format, lw));
      return;
    }
    unpacked.resize(static_cast<size_t>(lw) * static_cast<size_t>(lh) * 4);
    if (DecodeBlocks(t->format, at, available, lw, lh, unpacked.data())) {
      dev->UpdateTexture(t->texture, level, 0, 0, lw, lh, unpacked.data(), lw * 4);
    }
  };
  GR_CHECK(dev->CreateTexture2D(desc, nullptr, 0, &t->texture), "GR_D3D_Device->CreateTexture2D");
  if (t->texture == 0) {
    MemoryManager::Free(decoded);
    return;
  }
  t->levels = levels;
  if (isDepth) {
    GR_CHECK(dev->CreateDepthStencilView(t->texture, &t->targetView), "GR_D3D_Device->CreateDepthStencilView");
  } else {
    if (data != nullptr) {
      upload(0, w, h, data, dataEnd != nullptr ? static_cast<size_t>(dataEnd - data) : 0);
      if (levels > 1 && (t->flags & TEX_OWN_MIPS) == 0 && t->format == kTextureFormatRGBA8) {
        BuildMips(t, data, w, h, levels);
      } else if (levels > 1) {
        // The file carries its own levels, one after another.
        const uint8_t* at = data + StorageBytes(t->format, w, h);
        const uint8_t* end = t->source + t->sourceSize;
        int32_t lw = w, lh = h;
        for (uint32_t level = 1; level < levels; ++level) {
          lw = std::max((lw + 1) / 2, 1);
          lh = std::max((lh + 1) / 2, 1);
          const size_t bytes = StorageBytes(t->format, lw, std::max(lh, IsBlockFormat(t->format) ? 4 : 1));
          // A file that ends early keeps the levels it holds; the later ones exist on the GPU but
          // are not filled.
          if (at + bytes > end) break;
          upload(level, lw, lh, at, static_cast<size_t>(end - at));
          at += bytes;
        }
        t->flags |= TEX_MIPS_BUILT;
      }
    }
    if (target) {
      // The target view has to sit on the texture that is drawn into, while the shader view below
      // is made on the ordinary one.
      GR_CHECK(dev->CreateRenderTargetView(t->multisample != 0 ? t->multisample : t->texture, &t->targetView),
               "GR_D3D_Device->CreateRenderTargetView");
      MakeDepthCompanion(t);
    }
  }
  GR_CHECK(dev->CreateShaderResourceView(t->texture, &t->view), "GR_D3D_Device->CreateShaderResourceView");
  MemoryManager::Free(decoded);
  t->flags |= TEX_RESIDENT;
  LogTexture(t, "unpacked");
}

// Makes the objects ready for sampling under a mip mode, and rebuilds them when their levels do
// not suit it. Mode 1 rebuilds a mippable texture that lacks its levels. Mode 2 does so for a
// marked one, and also removes levels from an unmarked texture unless they came from its file.
void PrefetchTexture(DeviceTexture* t, bool resolve, int32_t mipMode) {
  if (t == nullptr) return;
  bool make = t->texture == 0;
  const bool built = (t->flags & TEX_MIPS_BUILT) != 0;
  if (!make) {
    switch (mipMode) {
      case 1: make = (t->flags & TEX_MIPPABLE) != 0 && !built; break;
      case 0: make = built; break;
      case 2:
        make = ((t->flags & TEX_MIP_MARKED) != 0 && !built) ||
               ((t->flags & (TEX_MIP_MARKED | TEX_OWN_MIPS)) == 0 && built);
        break;
      default: break;
    }
  }
  if (make) {
    // The old handles must be released first, since SetupD3DTexture writes over them.
    if (t->texture != 0) FlushTexture(t);
    SetupD3DTexture(t, mipMode);
  }
  if (resolve) ResolveIfDrawn(t);
}

void FlushTexture(DeviceTexture* t) {
  if (t == nullptr) return;
  if ((t->flags & TEX_RESIDENT) != 0) LogTexture(t, "flushed");
  ReleaseHandles(t);
  // The depth companion goes with its target, because MakeDepthCompanion would keep an old one
  // with its old sample count.
  if (t->depth != nullptr) ReleaseHandles(t->depth);
}

// Textures flagged TEX_KEPT survive unless force is set. Each one is taken out of the batch, the
// target stack and the stages before its handles go, so none of these still refers to a released
// object. The records stay in the list, which is why the walk can go on.
void FlushAllTextures(bool force) {
  for (DeviceTexture* t = s_List; t != nullptr; t = t->next) {
    if (!force && (t->flags & TEX_KEPT) != 0) continue;
    DropTextureFromBatch(t);
    UnbindFromTargetStack(t);
    UnbindStages(t);
    FlushTexture(t);
  }
}

// False means the texture is still a colour target on some level of the stack, current or saved;
// its record and GPU objects then remain. Null counts as freed. After true the pointer is dead,
// and so is its depth companion.
bool FreeTexture(DeviceTexture* t) {
  if (t == nullptr) return true;
  RenderStateManager::ForgetTexture(t);
  DropTextureFromBatch(t);
  if (t != g_Display.screenTexture) {
    for (int32_t l = 0; l <= g_TargetStack.current; ++l) {
      for (DeviceTexture* c : g_TargetStack.levels[l].colour) {
        if (c == t) {
          QVError("Cannot free this surface - call surface_reset_target before calling surface_free\n");
          return false;
        }
      }
    }
  }
  UnbindFromTargetStack(t);
  UnbindStages(t);
  FlushTexture(t);
  if (t->depth != nullptr) {
    RenderStateManager::ForgetTexture(t->depth);
    UnbindFromTargetStack(t->depth);
    UnbindStages(t->depth);
    Unlink(t->depth);
    delete t->depth;
  }
  // Source bytes belong to the caller unless the record was told to own them.
  if (t->sourceOwned) MemoryManager::Free(const_cast<uint8_t*>(t->source));
  Unlink(t);
  delete t;
  return true;
}

// Copies an image into the texture's store, clipped to its size, and refreshes the GPU copy if
// there is one. If the image is smaller, its last column and row are repeated once: 5 x 3 texels
// in an 8 x 4 texture put column 4 again in column 5, row 2 again in row 3, and texel (4, 2) in
// (5, 3). A zero side is a success with nothing to copy.
bool CopySurface(DeviceTexture* t, int32_t w, int32_t h, const void* data, int32_t size, int32_t format) {
  if (t == nullptr) return false;
  const int32_t W = t->width, H = t->height;
  if (W == 0 || H == 0 || w == 0 || h == 0) return true;
  if (format != t->format) {
    ErrorConsole->Output("Graphics::CopySurface - source buffer does not match format of destination texture\n");
    return false;
  }
  const int32_t bpp = BytesPerPixel(format);
  const int32_t r = std::min(h, H), c = std::min(w, W);
  // Rows beyond the texture's height are not needed, but each row used counts at its full source
  // width, because the copy steps by that. 64-bit arithmetic keeps the product from overflowing.
  if (data == nullptr || w < 0 || h < 0 || static_cast<int64_t>(size) < static_cast<int64_t>(w) * r * bpp ||
      t->pixels.size() < static_cast<size_t>(W) * static_cast<size_t>(H) * static_cast<size_t>(bpp)) {
    ErrorConsole->Output(
        "Graphics::CopySurface - source buffer does not have enough data for specified width/height\n");
    return false;
  }
  const auto* src = static_cast<const uint8_t*>(data);
  uint8_t* dst = t->pixels.data();
  const size_t sp = static_cast<size_t>(w) * static_cast<size_t>(bpp),
               dp = static_cast<size_t>(W) * static_cast<size_t>(bpp);
  const auto b = static_cast<size_t>(bpp);
  for (int32_t y = 0; y < r; ++y) {
    memcpy(dst + static_cast<size_t>(y) * dp, src + static_cast<size_t>(y) * sp, static_cast<size_t>(c) * b);
    // The last column once more, so filtering at the image's edge stays inside it.
    if (w < W)
      memcpy(dst + static_cast<size_t>(y) * dp + static_cast<size_t>(w) * b,
             src + static_cast<size_t>(y) * sp + static_cast<size_t>(w - 1) * b, b);
  }
  if (h < H)
    memcpy(dst + static_cast<size_t>(h) * dp, src + static_cast<size_t>(h - 1) * sp, static_cast<size_t>(c) * b);
  if (w < W && h < H)
    memcpy(dst + static_cast<size_t>(h) * dp + static_cast<size_t>(w) * b,
           src + static_cast<size_t>(h - 1) * sp + static_cast<size_t>(w - 1) * b, b);
  if (t->texture != 0 && HasDevice()) Dev()->UpdateTexture(t->texture, 0, 0, 0, W, H, dst, static_cast<int32_t>(dp));
  return true;
}

// Makes a colour target with its depth companion, at once and not on first use. The companion is a
// bare record here; SetupD3DTexture creates its texture through MakeDepthCompanion. Null when the
// device gives no texture, and also when there is no device.
DeviceTexture* CreateTargetTexture(int32_t width, int32_t height) {
  DeviceTexture* t = AllocTexture(width, height, 0, TEXCREATE_TARGET, kTextureFormatRGBA8);
  t->depth = new DeviceTexture();
  t->depth->format = kTextureFormatDepth;
  t->depth->width = width;
  t->depth->height = height;
  t->depth->flags = TEX_DEPTH;
  SetupD3DTexture(t, -1);
  if (t->texture == 0) {
    FreeTexture(t);
    return nullptr;
  }
  return t;
}

// Null pixels give a zeroed texture. Like a target it is built at once, and null is returned if
// that fails.
DeviceTexture* CreateTexture(int32_t width, int32_t height, const uint32_t* pixels) {
  DeviceTexture* t = AllocTexture(width, height, 0, 0, kTextureFormatRGBA8);
  if (pixels != nullptr) CopySurface(t, width, height, pixels, width * height * 4, kTextureFormatRGBA8);
  SetupD3DTexture(t, -1);
  if (t->texture == 0) {
    FreeTexture(t);
    return nullptr;
  }
  return t;
}

void FlushDeviceTexture(DeviceTexture* t) {
  if (t == nullptr) return;
  UnbindStages(t);
  FlushTexture(t);
}

// Binds a texture to a stage, building or rebuilding its objects for that stage's mip mode.
// Unforced calls skip a texture that is already there and refuse one that a pushed target level
// draws into; the stage then keeps what it had. With no usable view the fallback texture takes the
// place, so shaders sample white.
void SetTexture(int32_t stage, DeviceTexture* t, bool force) {
  if (stage < 0 || stage >= 8) return;
  if (!force) {
    // A bound texture whose objects were flushed meanwhile has handle 0 and must go on to be built
    // and bound again.
    if (s_Bound[stage] == t && (t == nullptr || t->texture != 0)) return;
    if (t != nullptr && g_TargetStack.current > 0) {
      const RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
      if (level.depth == t) {
        ErrorConsole->Output("Trying to set texture that is also bound as depth buffer - bailing...\n");
        return;
      }
      for (DeviceTexture* c : level.colour) {
        if (c == t) {
          ErrorConsole->Output("Trying to set texture that is also bound as surface - bailing...\n");
          return;
        }
      }
    }
  }
  if (!HasDevice()) return;
  // A texture arriving on an empty stage needs that stage's sampler.
  if (!g_StageBound[stage] && t != nullptr) g_D3DDirty |= DIRTY_SAMPLER0 << stage;
  s_Bound[stage] = t;
  g_StageBound[stage] = t != nullptr;
  Handle view = 0;
  if (t != nullptr) {
    PrefetchTexture(t, true, static_cast<int32_t>(RenderStateManager::GetAppliedMipEnable(stage)));
    view = t->view;
    // Forgetting the failed texture lets the next call for it try again instead of leaving early.
    if (view == 0) s_Bound[stage] = nullptr;
  }
  if (view == 0 && g_Display.fallbackTexture != nullptr && t != g_Display.fallbackTexture) {
    EnsureObjects(g_Display.fallbackTexture);
    view = g_Display.fallbackTexture->view;
  }
  Dev()->SetShaderResource(static_cast<uint32_t>(stage), view);
  ++g_TextureSwitches;
}

void UnbindAllStages() {
  for (int32_t s = 0; s < 8; ++s) {
    s_Bound[s] = nullptr;
    g_StageBound[s] = false;
    if (!HasDevice()) continue;
    DeviceTexture* f = g_Display.fallbackTexture;
    EnsureObjects(f);
    Dev()->SetShaderResource(static_cast<uint32_t>(s), f != nullptr ? f->view : 0);
    ++g_TextureSwitches;
  }
}

void SetBaseTextureStage(int32_t stage) { s_BaseStage = stage; }
int32_t BaseTextureStage() { return s_BaseStage; }

// Clears the records without touching the device, so the next texture set on a stage is sent again
// even if it was the last one there.
void ForgetStageBindings() {
  for (int32_t s = 0; s < 8; ++s) {
    s_Bound[s] = nullptr;
    g_StageBound[s] = false;
  }
}

void RecreateScreenTextures() {
  FreeScreenTextures();
  g_Display.screenTexture =
      CreateTargetTexture(std::max(g_Display.backBufferWidth, 1), std::max(g_Display.backBufferHeight, 1));
  // TEX_KEPT protects both textures from an unforced FlushAllTextures.
  if (g_Display.screenTexture != nullptr) g_Display.screenTexture->flags |= TEX_KEPT;
  uint32_t white[16 * 16];
  memset(white, 0xFF, sizeof(white));
  g_Display.fallbackTexture = CreateTexture(16, 16, white);
  if (g_Display.fallbackTexture != nullptr) g_Display.fallbackTexture->flags |= TEX_KEPT;
  g_Display.screenTexturesPresent = g_Display.screenTexture != nullptr && g_Display.fallbackTexture != nullptr;
}

void FreeScreenTextures() {
  DeviceTexture* screen = g_Display.screenTexture;
  g_Display.screenTexture = nullptr;
  if (screen != nullptr) {
    // screenTexture is already null here, so FreeTexture no longer exempts this texture from its
    // check of the stack; left on a level, it would be refused.
    UnbindFromTargetStack(screen);
    FreeTexture(screen);
  }
  FreeTexture(g_Display.fallbackTexture);
  g_Display.fallbackTexture = nullptr;
  g_Display.screenTexturesPresent = false;
}

// Sends the current level of the stack to the device, building missing objects on the way. With
// neither a colour view nor a depth view the back buffer is bound, without depth.
void ApplyRenderTargets() {
  if (!HasDevice()) return;
  const RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  Handle views[4];
  uint32_t count = 0;
  for (DeviceTexture* c : level.colour) {
    if (c == nullptr) continue;
    EnsureObjects(c);
    // Marked when bound, because the draws themselves are not seen here; the next sampling or read
    // then resolves the target.
    if ((c->residentFlags & TEXRES_MULTISAMPLED) != 0) c->residentFlags |= TEXRES_DRAWN;
    for (int32_t s = 0; s < 8; ++s) {
      // A texture must not be read and drawn into at once, so it leaves its stages before it
      // becomes a target.
      if (s_Bound[s] == c) SetTexture(s, nullptr, true);
    }
    if (c->targetView != 0) views[count++] = c->targetView;
  }
  Handle depth = 0;
  if (level.depth != nullptr) {
    // A level's depth may name a colour target, whose companion is then used, or a depth texture
    // itself. The flag test below leaves out a colour texture without a companion.
    DeviceTexture* d = level.depth->depth != nullptr ? level.depth->depth : level.depth;
    if ((d->flags & TEX_DEPTH) != 0) {
      EnsureObjects(d);
      depth = d->targetView;
    }
  }
  if (count == 0 && depth == 0) {
    Dev()->SetRenderTargets(1, &g_Display.backBufferView, 0);
    return;
  }
  Dev()->SetRenderTargets(count, views, depth);
}

void PushTargetLevel() { PushRenderTarget(); }
void PopTargetLevel() {
  // Moves the index only; the device keeps the old targets until ApplyRenderTargets runs. At level
  // 0 there is nothing to leave.
  if (g_TargetStack.current > 0) --g_TargetStack.current;
}

// The new level starts as a copy of the current one, so the targets in force stay right and the
// device need not be told. False when the stack is full, with nothing changed.
bool PushRenderTarget() {
  if (g_TargetStack.current >= kTargetStackLevels - 1) return false;
  g_TargetStack.levels[g_TargetStack.current + 1] = g_TargetStack.levels[g_TargetStack.current];
  ++g_TargetStack.current;
  return true;
}

bool PopRenderTarget() {
  // Batched drawing belongs to the targets being left, so it goes out before they change.
  FlushBatch();
  PopTargetLevel();
  ApplyRenderTargets();
  return true;
}

bool SetRenderTarget(int32_t slot, DeviceTexture* colour, DeviceTexture* depth) {
  FlushBatch();
  if (slot < 0 || slot > 3) return false;
  RenderTargetLevel& level = g_TargetStack.levels[g_TargetStack.current];
  level.colour[slot] = colour;
  // Slot 0 decides the depth buffer too: the one given, or the colour target's own companion
  // through colour. The other slots leave depth as it is.
  if (slot == 0) level.depth = depth != nullptr ? depth : colour;
  ApplyRenderTargets();
  // A texture the device could not make has no view to draw into.
  return colour == nullptr || !HasDevice() || colour->targetView != 0;
}

// Clears the records up to the current level; those above are overwritten by the next push. The
// device keeps its targets until ApplyRenderTargets is called.
void UnbindFromTargetStack(DeviceTexture* t) {
  for (int32_t l = 0; l <= g_TargetStack.current; ++l) {
    RenderTargetLevel& level = g_TargetStack.levels[l];
    for (DeviceTexture*& c : level.colour) {
      if (c == t) c = nullptr;
    }
    if (level.depth == t) level.depth = nullptr;
  }
}

namespace {
// The part of a w x h rectangle at (x, y) inside a width x height texture.
struct ReadBox {
  int32_t x, y, w, h;
  bool Empty() const { return w <= 0 || h <= 0; }
};
// On a texture 100 wide, x = -10 with w = 30 becomes 0 and 20, and x = 90 with w = 30 becomes 90
// and 10. A rectangle wholly outside ends with a size of zero or less, which Empty reports.
ReadBox Clip(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h) {
  ReadBox b{x, y, w, h};
  if (b.x < 0) {
    b.w += b.x;
    b.x = 0;
  }
  if (b.y < 0) {
    b.h += b.y;
    b.y = 0;
  }
  b.w = std::min(b.w, width - b.x);
  b.h = std::min(b.h, height - b.y);
  return b;
}
// A region no texture could be made of is never read: its block alone could
// be gigabytes.
bool Readable(int32_t w, int32_t h) {
  return w > 0 && h > 0 && w <= g_Display.maxTextureSize && h <= g_Display.maxTextureSize;
}
// The rectangle read from the texture; the parts outside it stay zero.
uint32_t* ReadInto(Handle texture, const ReadBox& box, int32_t x, int32_t y, int32_t w, int32_t h) {
  const size_t pixels = static_cast<size_t>(w) * static_cast<size_t>(h);
  auto* out = static_cast<uint32_t*>(MemoryManager::Alloc(pixels * 4, __FILE__, __LINE__, true));
  if (out == nullptr) return nullptr;
  std::vector<uint32_t> read(static_cast<size_t>(box.w) * static_cast<size_t>(box.h));
  if (Failed(Dev()->ReadTexture(texture, box.x, box.y, box.w, box.h, read.data()))) {
    MemoryManager::Free(out);
    return nullptr;
  }
  const int32_t dx = box.x - x, dy = box.y - y;
  for (int32_t row = 0; row < box.h; ++row) {
    memcpy(out + static_cast<size_t>(row + dy) * static_cast<size_t>(w) + static_cast<size_t>(dx),
           read.data() + static_cast<size_t>(row) * static_cast<size_t>(box.w), static_cast<size_t>(box.w) * 4);
  }
  return out;
}
}  // namespace

// Null for the texture means the screen texture, and reading that is noted in screenRead. The
// batch is flushed and the samples resolved before the read, so the result includes drawing
// requested so far. Null comes back when the rectangle misses the texture.
uint32_t* ReadPixels(DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!HasDevice() || !Readable(w, h)) return nullptr;
  if (t == nullptr) t = g_Display.screenTexture;
  if (t == nullptr) return nullptr;
  if (t == g_Display.screenTexture) g_Display.screenRead = true;
  FlushBatch();
  const ReadBox box = Clip(t->width, t->height, x, y, w, h);
  if (box.Empty()) return nullptr;
  EnsureObjects(t);
  ResolveIfDrawn(t);
  if (t->texture == 0) return nullptr;
  return ReadInto(t->texture, box, x, y, w, h);
}

uint32_t* ReadWindowPixels(int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!HasDevice() || !Readable(w, h) || g_Display.backBuffer == 0) return nullptr;
  g_Display.screenRead = true;
  FlushBatch();
  const ReadBox box = Clip(g_Display.backBufferWidth, g_Display.backBufferHeight, x, y, w, h);
  return box.Empty() ? nullptr : ReadInto(g_Display.backBuffer, box, x, y, w, h);
}

bool ReadTexelFloats(DeviceTexture* t, int32_t x, int32_t y, float out[4]) {
  if (t == nullptr || !HasDevice()) return false;
  FlushBatch();
  EnsureObjects(t);
  ResolveIfDrawn(t);
  return t->texture != 0 && !Failed(Dev()->ReadTexelFloats(t->texture, x, y, out));
}

float* ReadDepthPixels(DeviceTexture* t) {
  if (t == nullptr || t->samples > 1 || !HasDevice()) return nullptr;
  std::vector<uint32_t> texels;
  if (!ReadDepthTexels(t, &texels)) return nullptr;
  auto* out = static_cast<float*>(
      MemoryManager::Alloc(texels.size() * static_cast<size_t>(BytesPerPixel(t->format)), __FILE__, __LINE__, true));
  // The low 24 bits run from 0 to 16777215, which map to 0 and 1; the stencil byte above is masked
  // off.
  for (size_t i = 0; i < texels.size(); ++i) out[i] = static_cast<float>(texels[i] & 0xFFFFFF) / 16777215.0f;
  return out;
}

bool WriteDepthPixels(const float* depths, DeviceTexture* t) {
  if (depths == nullptr || t == nullptr || !HasDevice() || Dev()->Level() < kLevel10_1 || t->samples > 1) return false;
  std::vector<uint32_t> texels;
  // The texels are read first because depth and stencil share a word: the stencil byte is kept and
  // only the depth replaced.
  if (!ReadDepthTexels(t, &texels)) return false;
  for (size_t i = 0; i < texels.size(); ++i) {
    // Values outside 0..1 would spill past 24 bits. A depth of 0.5 becomes 8388607.5 and is
    // truncated to 0x7FFFFF.
    const float d = std::clamp(depths[i], 0.0f, 1.0f);
    texels[i] = (texels[i] & 0xFF000000u) | (static_cast<uint32_t>(d * 16777215.0f) & 0xFFFFFF);
  }
  Dev()->UpdateTexture(t->texture, 0, 0, 0, t->width, t->height, texels.data(), t->width * 4);
  return true;
}

// Writes to the GPU texture alone and leaves the record's store as it was, so objects rebuilt from
// the store do not have these texels. A larger image is clipped, row by row, with the pitch still
// that of the full source row.
void UploadTexturePixels(const void* data, DeviceTexture* t, int32_t w, int32_t h) {
  if (data == nullptr || t == nullptr || !HasDevice()) return;
  FlushBatch();
  const int32_t cw = std::min(w, t->width), ch = std::min(h, t->height);
  if (cw <= 0 || ch <= 0) return;
  EnsureObjects(t);
  if (t->texture == 0) return;
  const int32_t pitch = BytesPerPixel(t->format) * w;
  if (cw == w && ch == h) {
    Dev()->UpdateTexture(t->texture, 0, 0, 0, w, h, data, pitch);
    return;
  }
  const auto* rows = static_cast<const uint8_t*>(data);
  for (int32_t row = 0; row < ch; ++row) {
    Dev()->UpdateTexture(t->texture, 0, 0, row, cw, 1, rows + static_cast<size_t>(row) * static_cast<size_t>(pitch),
                         pitch);
  }
}

// Sends a changed part of the store to the GPU. Without GPU objects that counts as done, since
// they will be built from the store later; false means there is no store. A rectangle at x = -2
// with w = 5 is cut to columns 0 to 2.
bool UpdateTextureRect(DeviceTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (t == nullptr || t->pixels.empty()) return false;
  if (t->texture == 0 || !HasDevice()) return true;
  const int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int32_t x1 = std::min(x + w, t->width), y1 = std::min(y + h, t->height);
  if (x1 <= x0 || y1 <= y0 || IsBlockFormat(t->format)) return true;
  const auto bpp = static_cast<size_t>(BytesPerPixel(t->format));
  const uint8_t* at =
      t->pixels.data() + (static_cast<size_t>(y0) * static_cast<size_t>(t->width) + static_cast<size_t>(x0)) * bpp;
  Dev()->UpdateTexture(t->texture, 0, x0, y0, x1 - x0, y1 - y0, at, t->width * static_cast<int32_t>(bpp));
  return true;
}

// Draws part of the source as a quad into whatever target is bound; the destination only supplies
// the size of the projection, so the caller has to bind it first.
void BlitRect(DeviceTexture* destination, float dx, float dy, DeviceTexture* source, float sx, float sy, float w,
              float h) {
  if (destination == nullptr || source == nullptr || !HasDevice()) return;
  FlushBatch();
  const MatrixBlock saved = g_MatrixBlock;
  const PortRect port = g_Port;
  const auto dw = static_cast<float>(destination->width), dh = static_cast<float>(destination->height);
  SetProjectionOrtho2D(0, 0, dw, dh, 0);
  // Turns texels into 0..1 coordinates: on a source 256 wide, sx = 64 gives 0.25.
  const float iw = 1.0f / static_cast<float>(source->width), ih = 1.0f / static_cast<float>(source->height);
  GR_DrawQuad(source, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, dx, dy, dx + w, dy, dx + w, dy + h, dx, dy + h,
              sx * iw, sy * ih, (sx + w) * iw, (sy + h) * ih);
  // The quad has to be drawn before the saved matrices and viewport return, just as the first
  // flush sent earlier drawing out under the old ones.
  FlushBatch();
  SetMatrices(saved.m[2], saved.m[0], saved.m[1]);
  g_MatrixBlock = saved;
  SetViewPort(port.x, port.y, port.w, port.h);
}

}  // namespace Graphics

bool GR_Surface_FormatIsSupported(int32_t format) {
  // Without a device a fixed list answers. With one, the range test relies on the kSurface codes
  // from R16Float to RGBA32Float being consecutive colour formats.
  if (!Graphics::HasDevice()) {
    return format == kSurfaceRGBA8Unorm || format == kSurfaceR16Float || format == kSurfaceR32Float ||
           format == kSurfaceR8Unorm || format == kSurfaceRG8Unorm || format == kSurfaceRGBA16Float ||
           format == kSurfaceRGBA32Float;
  }
  // Every colour format the back end can draw into.
  return format == kSurfaceRGBA8Unorm || (format >= kSurfaceR16Float && format <= kSurfaceRGBA32Float);
}

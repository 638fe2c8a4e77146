#include "Host/Media/PictureScaler.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace host::media {

namespace {

// Rows at a multiple of 64 bytes (16 pixels) hold a row's whole blocks; the
// slack holds the blocks of wider vectors past the last row.
constexpr size_t kRowAlign = 64;
constexpr size_t kSlack = 256;

int SwsColourspace(AVColorSpace space, int height) {
  switch (space) {
    case AVCOL_SPC_BT709: return SWS_CS_ITU709;
    case AVCOL_SPC_FCC: return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M: return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL: return SWS_CS_BT2020;
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M: return SWS_CS_ITU601;
    default: return height >= 720 ? SWS_CS_ITU709 : SWS_CS_ITU601;
  }
}

}  // namespace

void PictureScaler::Release::operator()(uint8_t* p) const { av_free(p); }

PictureScaler::~PictureScaler() { Reset(); }

void PictureScaler::Reset() {
  sws_freeContext(sws_);
  sws_ = nullptr;
}

bool PictureScaler::Scale(const AVFrame* f, int width, int height, uint8_t* dst) {
  SwsContext* ctx = sws_getCachedContext(sws_, f->width, f->height, static_cast<AVPixelFormat>(f->format), width,
                                         height, AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (ctx == nullptr) {
    sws_ = nullptr;  // the cached context went with the failure
    return false;
  }
  const int space = SwsColourspace(f->colorspace, f->height);
  const int range = f->color_range == AVCOL_RANGE_JPEG ? 1 : 0;
  if (ctx != sws_ || space != space_ || range != range_) {
    sws_ = ctx;
    space_ = space;
    range_ = range;
    int *inverse = nullptr, *table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // Only pictures coded as luma and chroma have a matrix to choose.
    if (sws_getColorspaceDetails(ctx, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0)
      sws_setColorspaceDetails(ctx, sws_getCoefficients(space), srcRange | range, table, dstRange, brightness, contrast,
                               saturation);
  }
  const size_t row = static_cast<size_t>(width) * 4;
  const size_t stride = (row + kRowAlign - 1) / kRowAlign * kRowAlign;
  const size_t need = stride * static_cast<size_t>(height) + kSlack;
  if (stride > INT_MAX) return false;
  if (need > rowsBytes_) {
    // av_malloc aligns to the widest vector the library uses.
    rows_.reset(static_cast<uint8_t*>(av_malloc(need)));
    rowsBytes_ = rows_ != nullptr ? need : 0;
    if (rows_ == nullptr) return false;
  }
  uint8_t* planes[4] = {rows_.get(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(stride), 0, 0, 0};
  if (sws_scale(ctx, f->data, f->linesize, 0, f->height, planes, strides) <= 0) return false;
  for (int y = 0; y < height; ++y) memcpy(dst + static_cast<size_t>(y) * row, rows_.get() + y * stride, row);
  return true;
}

}  // namespace host::media

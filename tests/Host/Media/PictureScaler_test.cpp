// The scaler's vector code stores whole blocks of pixels: past the end of a
// narrow row and past the last row. ASan cannot see those stores (the
// library is not instrumented), so a guard pattern after the picture's bytes
// shows them.
#include "Host/Media/PictureScaler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

using host::media::PictureScaler;

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 1024;

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Frame = std::unique_ptr<AVFrame, FrameFree>;

// A picture whose planes hold a pattern that differs from pixel to pixel.
Frame Picture(AVPixelFormat format, int width, int height) {
  Frame f(av_frame_alloc());
  f->format = format;
  f->width = width;
  f->height = height;
  EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
  for (int p = 0; p < AV_NUM_DATA_POINTERS && f->buf[p] != nullptr; ++p)
    for (size_t i = 0; i < f->buf[p]->size; ++i) f->buf[p]->data[i] = static_cast<uint8_t>(i * 29 + p * 71 + 16);
  return f;
}

// The same scale into rows with a kilobyte of room each and after the last:
// what the picture's pixels must be.
std::vector<uint8_t> Reference(const AVFrame* f, int width, int height) {
  SwsContext* ctx = sws_getContext(f->width, f->height, static_cast<AVPixelFormat>(f->format), width, height,
                                   AV_PIX_FMT_BGR0, SWS_BILINEAR, nullptr, nullptr, nullptr);
  EXPECT_NE(ctx, nullptr);
  const size_t row = static_cast<size_t>(width) * 4, stride = row + 1024;
  std::vector<uint8_t> roomy(stride * static_cast<size_t>(height) + 4096);
  uint8_t* planes[4] = {roomy.data(), nullptr, nullptr, nullptr};
  int strides[4] = {static_cast<int>(stride), 0, 0, 0};
  // The colour matrix the reader picks for a small picture of unknown space.
  int *inverse = nullptr, *table = nullptr, srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
  if (sws_getColorspaceDetails(ctx, &inverse, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation) >= 0)
    sws_setColorspaceDetails(ctx, sws_getCoefficients(SWS_CS_ITU601), srcRange, table, dstRange, brightness, contrast,
                             saturation);
  EXPECT_GT(sws_scale(ctx, f->data, f->linesize, 0, f->height, planes, strides), 0);
  sws_freeContext(ctx);
  std::vector<uint8_t> tight;
  for (int y = 0; y < height; ++y)
    tight.insert(tight.end(), roomy.begin() + static_cast<ptrdiff_t>(y * stride),
                 roomy.begin() + static_cast<ptrdiff_t>(y * stride + row));
  return tight;
}

TEST(PictureScalerTest, NarrowPicturesComeOutExactAndNothingPastThemIsWritten) {
  const AVPixelFormat formats[] = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUV444P,
                                   AV_PIX_FMT_NV12,    AV_PIX_FMT_YUYV422, AV_PIX_FMT_BGR0};
  PictureScaler scaler;  // one scaler for all, as a reader keeps it across pictures
  for (AVPixelFormat format : formats) {
    for (int width : {1, 2, 7, 8, 10, 16, 33}) {
      for (int height : {1, 2, 3}) {
        // The picture's own size, and scaled down and up on the way.
        for (int outWidth : {width, width * 2 + 1, (width + 1) / 2}) {
          const Frame f = Picture(format, width, height);
          const size_t bytes = static_cast<size_t>(outWidth) * 4 * static_cast<size_t>(height);
          std::vector<uint8_t> out(bytes + kGuardBytes, kGuard);
          const char* name = av_get_pix_fmt_name(format);
          ASSERT_TRUE(scaler.Scale(f.get(), outWidth, height, out.data())) << name << " " << width;
          size_t touched = 0;
          for (size_t i = bytes; i < out.size(); ++i)
            if (out[i] != kGuard) touched = i - bytes + 1;
          EXPECT_EQ(touched, 0u) << name << " " << width << "x" << height << " to " << outWidth;
          out.resize(bytes);
          EXPECT_EQ(out, Reference(f.get(), outWidth, height))
              << name << " " << width << "x" << height << " to " << outWidth;
        }
      }
    }
  }
}

TEST(PictureScalerTest, APictureTheScalerCannotTakeIsRefusedAndTheNextOneScales) {
  PictureScaler scaler;
  std::vector<uint8_t> out(2 * 2 * 4 + kGuardBytes, kGuard);
  Frame bad = Picture(AV_PIX_FMT_YUV420P, 2, 2);
  bad->format = AV_PIX_FMT_CUDA;  // a device's pictures: no software scaler takes them
  EXPECT_FALSE(scaler.Scale(bad.get(), 2, 2, out.data()));
  for (uint8_t b : out) ASSERT_EQ(b, kGuard) << "a refusal writes nothing";
  const Frame good = Picture(AV_PIX_FMT_YUV420P, 2, 2);
  EXPECT_TRUE(scaler.Scale(good.get(), 2, 2, out.data()));
  for (size_t i = 16; i < out.size(); ++i) ASSERT_EQ(out[i], kGuard) << i;
}

}  // namespace

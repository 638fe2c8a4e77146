#pragma once
// The reader's pictures as 32-bit BGRX rows: a scaler kept between pictures
// and the rows it writes into before the picture is handed out tight. The
// scaler's vector code stores whole blocks of pixels, past the end of a
// narrow row and past the last row, so it never writes into the picture
// itself: its rows have a 64-byte stride and room after the last one.
#include <cstddef>
#include <cstdint>
#include <memory>

struct AVFrame;
struct SwsContext;

namespace host::media {

class PictureScaler {
 public:
  PictureScaler() = default;
  ~PictureScaler();
  PictureScaler(const PictureScaler&) = delete;
  PictureScaler& operator=(const PictureScaler&) = delete;

  // Scales and converts the frame to width x height BGRX pixels at dst,
  // rows of width * 4 bytes back to back, and writes nothing else there.
  // False when the scaler cannot take the frame.
  bool Scale(const AVFrame* f, int width, int height, uint8_t* dst);
  // Forgets the scaler, for a new output size.
  void Reset();

 private:
  struct Release {
    void operator()(uint8_t* p) const;
  };
  SwsContext* sws_ = nullptr;
  int space_ = -1, range_ = -1;
  std::unique_ptr<uint8_t, Release> rows_;
  size_t rowsBytes_ = 0;
};

}  // namespace host::media

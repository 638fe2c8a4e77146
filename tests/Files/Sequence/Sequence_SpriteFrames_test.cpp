// The frames track of a sprite's own sequence, read from its record.
#include "Files/Sequence/Sequence_SpriteFrames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/PackageView.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "support/ObjectTestSupport.h"

namespace {

// An image of a leading word, the strings, then one sequence record (at a
// multiple of 4).
class Image {
 public:
  Image& i32(int32_t v) {
    put(&v);
    return *this;
  }
  Image& f32(float v) {
    put(&v);
    return *this;
  }
  // A string offset, filled in by Finish.
  Image& text(const std::string& s) {
    fixups_.push_back({record_.size(), s});
    return i32(0);
  }
  std::vector<uint8_t> Finish(uint32_t* recordOffset) {
    std::vector<uint8_t> out = {0, 0, 0, 0};
    std::vector<uint32_t> offsets;
    for (const auto& fix : fixups_) {
      offsets.push_back(static_cast<uint32_t>(out.size()));
      out.insert(out.end(), fix.second.begin(), fix.second.end());
      out.push_back(0);
    }
    while (out.size() % 4 != 0) out.push_back(0);
    *recordOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), record_.begin(), record_.end());
    for (size_t k = 0; k < fixups_.size(); ++k)
      std::memcpy(out.data() + *recordOffset + fixups_[k].first, &offsets[k], 4);
    return out;
  }

 private:
  void put(const void* p) {
    record_.insert(record_.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + 4);
  }
  std::vector<uint8_t> record_;
  std::vector<std::pair<size_t, std::string>> fixups_;
};

// Loop mode 2, one message key, then one track of the given type holding
// keys at 10 (image 1) and 0 (image 3), out of order. The package writes
// two characters before each track type name.
std::vector<uint8_t> SpriteRecord(const std::string& trackType, uint32_t* recordOffset) {
  Image im;
  im.i32(0).i32(2).f32(30).i32(1).f32(40).i32(0).i32(0).f32(1).f32(0).f32(0).i32(1);
  im.f32(5).f32(1).i32(0).i32(0).i32(1).i32(0).i32(2).i32(0).i32(0);  // the message key: two events
  im.i32(1);  // tracks
  im.text(trackType).i32(0).i32(0).i32(0).i32(0).i32(1).i32(0).i32(0);
  im.i32(0).i32(0x7FFFFFF0);  // a linked-track attribute naming no track
  im.i32(2);
  im.f32(10).f32(10).i32(0).i32(0).i32(1).i32(0).i32(1);
  im.f32(0).f32(10).i32(0).i32(0).i32(1).i32(0).i32(3);
  im.i32(0).i32(0);  // no event functions, no moments
  return im.Finish(recordOffset);
}

// The object layer is reset around each test; it frees the objects made.
class SpriteFramesLoad : public objtest::ObjectLayerTest {
 protected:
  // Into a new sequence each time.
  bool Load(const std::string& trackType, size_t cut = 0) {
    uint32_t record = 0;
    bytes_ = SpriteRecord(trackType, &record);
    PackageView view;
    view.base = bytes_.data();
    view.size = static_cast<uint32_t>(bytes_.size() - cut);
    sequence_ = new CSequence();
    return Sequence_LoadSpriteFrames(sequence_, view, record);
  }
  std::vector<uint8_t> bytes_;
  CSequence* sequence_ = nullptr;
};

TEST_F(SpriteFramesLoad, ReadsTheModeMessagesAndTheFramesKeysInOrder) {
  ASSERT_TRUE(Load("KVSpriteFramesTrack"));
  EXPECT_EQ(sequence_->m_loopmode, 2);
  EXPECT_TRUE(sequence_->HasMessages());
  ASSERT_TRUE(sequence_->m_hasSpriteFrames);
  ASSERT_EQ(GetTrackKeyframeCount(*sequence_), 2);
  EXPECT_EQ(sequence_->m_spriteFrames[0].start, 0.0f);
  EXPECT_EQ(sequence_->m_spriteFrames[0].image, 3.0f);
  EXPECT_EQ(sequence_->m_spriteFrames[1].image, 1.0f);
  // Half-way through the first key, half-way towards the next key's image.
  EXPECT_FLOAT_EQ(SpriteFramesTrack_EvaluateImageIndex(*sequence_, 5.0f), 2.0f);
  EXPECT_EQ(SpriteFramesTrack_EvaluateImageIndex(*sequence_, 25.0f), -1.0f);
}

TEST_F(SpriteFramesLoad, OtherTracksAndCutRecordsGiveNoFramesTrack) {
  EXPECT_TRUE(Load("KVGraphicTrack"));
  EXPECT_FALSE(sequence_->m_hasSpriteFrames);
  // Cut inside the last key, inside the track, inside the message key.
  for (size_t cut : {size_t{12}, size_t{88}, size_t{128}}) {
    ASSERT_TRUE(Load("KVSpriteFramesTrack"));
    EXPECT_FALSE(Load("KVSpriteFramesTrack", cut)) << cut;
    EXPECT_FALSE(sequence_->m_hasSpriteFrames) << cut;
    EXPECT_EQ(GetTrackKeyframeCount(*sequence_), 0) << cut;
  }
}

}  // namespace

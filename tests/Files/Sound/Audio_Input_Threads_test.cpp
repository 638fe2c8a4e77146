// The frame's recording pass over capture devices that deliver what the
// test gives them: each handle with data becomes one kind-73 event whose
// buffer holds the captured bytes; the capture threads are the library's.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Files/Base/AsyncRequest.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/RefString.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Map.h"
#include "Host/Audio/Audio.h"
#include "QVAL/src/Audio_Input.h"
#include "support/AudioLayerGuard.h"
#include "support/AudioLibraryFixture.h"
#include "support/ConsoleCapture.h"
#include "support/StateGuard.h"

namespace {

// A copy made while the event runs. The tests read it after ProcessAsyncRequests returns, when the
// event's buffer has already left the table, so nothing here may point into that buffer.
struct Recorded {
  int32_t kind;
  std::map<std::string, double> numbers;
  std::vector<uint8_t> bytes;  // the event's buffer while it is dispatched
};
std::vector<Recorded>& Delivered() {
  static std::vector<Recorded> list;
  return list;
}
// Runs inside ProcessAsyncRequests, once per event, and reads the event through g_CurrentAsyncMap.
void Record(int32_t kind) {
  Recorded r{kind, {}, {}};
  {
    DsLockScope lock(g_DsLock);
    if (CDsMap* map = FindDsMap(g_CurrentAsyncMap))
      for (DsMapEntry* e = map->FirstEntry(); e != nullptr; e = map->NextEntry(e))
        r.numbers[e->pair.key.pRefString->Text()] = e->pair.value.val;
  }
  // An event without buffer_id reads as 0 here, because operator[] adds a zero for a missing key.
  // If the lookup finds no buffer, bytes stays empty.
  if (IBuffer* b = Buffer_GetByIndex(static_cast<int32_t>(r.numbers["buffer_id"])))
    r.bytes.assign(b->data, b->data + b->usedSize);
  Delivered().push_back(r);
}

class RecordingTick : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallBuiltinAudioTables();
    host::audio::SetFakeCaptureForTests(&set_);
    g_NoAudio = false;
    g_AudioState = kAudioRunning;
    Delivered().clear();
    SetAsyncEventDispatcher(&Record);
  }
  // Events still queued are dispatched while Record is installed, and the inputs are freed before
  // the fake devices they capture from are withdrawn. Maps and buffers go last, since a pending
  // event refers to both.
  void TearDown() override {
    ProcessAsyncRequests();
    SetAsyncEventDispatcher(nullptr);
    Audio_FreeInputs();
    host::audio::SetFakeCaptureForTests(nullptr);
    DataStructures_FreeAll();
    Buffer_FreeAll();
  }
  // Waits until the input holds the bytes; the limit only stops a broken run.
  static bool WaitForBytes(int32_t id, uint32_t bytes) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint32_t n = 0;
    // The count can overshoot: the loop stops at n >= bytes, and the equality check below then
    // fails with the count it saw. A refused query also ends the loop at once.
    while (QVAL_InputGetAvailableBytes(id, &n) == QVAL_OK && n < bytes) {
      if (std::chrono::steady_clock::now() > limit) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (n != bytes) ADD_FAILURE() << "held " << n;
    return n == bytes;
  }
  // Sends one packet of equal float samples, four bytes each: 160 samples make 640 bytes. A failed
  // assertion leaves this helper alone, and the calling test goes on.
  static void Deliver(const char* name, float level, size_t samples) {
    const std::vector<float> packet(samples, level);
    ASSERT_TRUE(host::audio::DeliverCaptureForTests(name, packet.data(), static_cast<uint32_t>(samples * 4)));
  }
  test::StateGuard state_;
  test::AudioLayerGuard audio_;
  test::ConsoleCapture console_;
  host::audio::FakeCaptureSet set_{{"Mic A", "Mic B"}, {}};
};

TEST_F(RecordingTick, EachHandleWithDataPostsItsOwnBufferOfTheBytes) {
  const int32_t a = Audio_InputStart(0), b = Audio_InputStart(1);
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  Deliver("Mic A", 0.5f, 160);
  Deliver("Mic B", -0.25f, 160);
  Deliver("Mic B", -0.25f, 160);
  // A packet's last frame stays with the device.
  ASSERT_TRUE(WaitForBytes(a, 318));
  // One packet gives 159 of its 160 samples as 16-bit values, 318 bytes. Two packets give 636, so
  // one frame is held back per packet and not once per stream.
  ASSERT_TRUE(WaitForBytes(b, 636));
  Audio_TickInputs();
  ProcessAsyncRequests();
  ASSERT_EQ(Delivered().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const Recorded& r = Delivered()[i];
    EXPECT_EQ(r.kind, ASYNC_EVENT_AUDIO_RECORDING);
    EXPECT_EQ(r.numbers.at("channel_index"), double(i));
    EXPECT_EQ(r.numbers.at("data_len"), i == 0 ? 318.0 : 636.0);
    ASSERT_EQ(r.bytes.size(), i == 0 ? 318u : 636u);
    // Mic A was fed 0.5 and Mic B -0.25, so the sign of the first 16-bit sample tells whose bytes
    // these are.
    int16_t first = 0;
    memcpy(&first, r.bytes.data(), 2);
    EXPECT_EQ(first > 0, i == 0) << "each buffer holds its own handle's samples";
  }
  EXPECT_NE(Delivered()[0].numbers.at("buffer_id"), Delivered()[1].numbers.at("buffer_id"));
  // Dispatched, the buffers are gone; nothing new waits.
  EXPECT_EQ(Buffer_GetByIndex(static_cast<int32_t>(Delivered()[0].numbers.at("buffer_id"))), nullptr);
  Delivered().clear();
  Audio_TickInputs();
  ProcessAsyncRequests();
  EXPECT_TRUE(Delivered().empty());
  EXPECT_EQ(Audio_InputStop(a), 0);
  EXPECT_EQ(Audio_InputStop(a), -1);
}

TEST_F(RecordingTick, AFailedFetchFreesItsBufferAndEndsThePassBeforeTheNextHandle) {
  const int32_t a = Audio_InputStart(0), b = Audio_InputStart(1);
  ASSERT_EQ(a, 0);
  ASSERT_EQ(b, 1);
  Deliver("Mic A", 0.5f, 160);
  Deliver("Mic B", 0.5f, 160);
  ASSERT_TRUE(WaitForBytes(a, 318));
  ASSERT_TRUE(WaitForBytes(b, 318));
  // Unplugged with its bytes still waiting: they are counted, but the read fails.
  ASSERT_TRUE(host::audio::LoseCaptureForTests("Mic A"));
  console_.Clear();
  // A second frame shows that the lost handle is neither dropped nor skipped: its bytes still
  // count as waiting, so the same fetch fails again and again ends the pass.
  for (int frame = 0; frame < 2; ++frame) {
    Audio_TickInputs();
    ProcessAsyncRequests();
    EXPECT_TRUE(Delivered().empty()) << "handle 1 waits behind the failure";
    EXPECT_EQ(console_.All(),
              "Error: Audio input device was lost\n"
              "Error: Failed to fetch data for audio input handle 0\n");
    console_.Clear();
    for (int32_t index = 0; index < 64; ++index) EXPECT_EQ(Buffer_GetByIndex(index), nullptr) << index;
  }
  uint32_t waiting = 0;
  // Handle 1 still has its whole 159 samples, so the pass stopped before fetching from it and the
  // bytes remain for a later pass.
  EXPECT_EQ(QVAL_InputGetAvailableBytes(b, &waiting), QVAL_OK);
  EXPECT_EQ(waiting, 318u);
}

}  // namespace

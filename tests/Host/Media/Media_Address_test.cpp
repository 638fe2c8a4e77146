// The source reader over addresses: a test video served by a local HTTP
// server on 127.0.0.1 plays as the file does, and servers that answer
// nothing, or stop half way, end in a failure within the reader's waits.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Host/Media/Media.h"
#include "support/HttpTestServer.h"
#include "support/ScratchFolder.h"
#include "support/VideoFiles.h"

namespace {

namespace media = host::media;

// Short waits, so a silent server fails the test's call quickly.
media::ReaderLimits Quick() {
  media::ReaderLimits limits;
  limits.addressWaitMicros = 300'000;
  limits.addressCallMicros = 3'000'000;
  return limits;
}

// Lets the server's held and silent answers go after a while, so a reader
// without waits of its own fails the test instead of hanging it.
class Watchdog {
 public:
  explicit Watchdog(test::HttpTestServer* server)
      : thread_([this, server] {
          std::unique_lock<std::mutex> lock(lock_);
          if (!changed_.wait_for(lock, std::chrono::seconds(30), [&] { return done_; })) server->Release();
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(lock_);
      done_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  bool done_ = false;
  std::thread thread_;
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class MediaAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clip_ = scratch_.Path("clip.avi");
    ASSERT_TRUE(test::WriteVideo(clip_, test::RedThenBlue()));
    const std::vector<uint8_t> bytes = test::ReadBytes(clip_);
    body_.assign(bytes.begin(), bytes.end());
  }
  test::HttpAnswer Clip() const {
    test::HttpAnswer a;
    a.headers = {{"Content-Type", "video/x-msvideo"}};
    a.body = body_;
    return a;
  }
  static void DecodeBoth(media::SourceReader& r) {
    media::MediaType type;
    type.major = media::Major::kVideo;
    type.subtype = media::Subtype::kRGB32;
    ASSERT_EQ(r.SetCurrentMediaType(media::kFirstVideoStream, type), media::kOk);
    type = {};
    type.major = media::Major::kAudio;
    type.subtype = media::Subtype::kPCM;
    ASSERT_EQ(r.SetCurrentMediaType(media::kFirstAudioStream, type), media::kOk);
  }
  struct Played {
    int pictures = 0, red = 0, blue = 0, sounds = 0;
    bool ended = false;
  };
  // Reads until the end (at most a bounded number of reads).
  static Played PlayToTheEnd(media::SourceReader& r) {
    Played p;
    for (int reads = 0; reads < 2000; ++reads) {
      int32_t stream = -2;
      uint32_t flags = 0;
      int64_t time = 0;
      std::unique_ptr<media::Sample> sample;
      if (r.ReadSample(media::kAnyStream, &stream, &flags, &time, &sample) < 0) continue;
      if ((flags & media::kReadEndOfStream) != 0) {
        p.ended = true;
        break;
      }
      if (sample == nullptr) continue;
      if (stream == 0) {
        ++p.pictures;
        const std::vector<uint8_t>& d = sample->data;
        if (d[2] > 200 && d[1] < 60 && d[0] < 60) ++p.red;
        if (d[0] > 200 && d[1] < 60 && d[2] < 60) ++p.blue;
      } else {
        ++p.sounds;
      }
    }
    return p;
  }

  test::ScratchFolder scratch_;
  std::string clip_;
  std::string body_;
};

TEST_F(MediaAddressTest, AServedVideoPlaysAsItsFileDoesWhateverTheSchemesCase) {
  test::HttpTestServer server;
  server.Answer("/clip.avi", Clip());
  for (const std::string& url : {server.Url("/clip.avi"), "HTTP" + server.Url("/clip.avi").substr(4)}) {
    std::unique_ptr<media::SourceReader> r;
    ASSERT_EQ(media::SourceReader::Create(url.c_str(), &r), media::kOk) << url;
    int64_t duration = 0;
    ASSERT_EQ(r->GetDuration(&duration), media::kOk);
    EXPECT_NEAR(duration, 20000000, 400000);
    // The server takes no ranges: the source cannot seek.
    EXPECT_EQ(r->Characteristics() & media::kSourceCanSeek, 0u);
    DecodeBoth(*r);
    const Played p = PlayToTheEnd(*r);
    EXPECT_TRUE(p.ended) << url;
    EXPECT_EQ(p.pictures, 50) << url;
    EXPECT_EQ(p.red, 25) << url;
    EXPECT_EQ(p.blue, 25) << url;
    EXPECT_GT(p.sounds, 40) << url;
  }
  const std::vector<test::HttpReceived> got = server.Received();
  ASSERT_FALSE(got.empty());
  for (const test::HttpReceived& q : got) {
    EXPECT_EQ(q.method, "GET");
    EXPECT_EQ(q.path, "/clip.avi");
  }
}

// Each name or server gives no reader, with the code the messages print,
// and none takes long: the silent ones end at the reader's wait.
TEST_F(MediaAddressTest, NamesAndServersThatGiveNoVideoFailTheOpenWithinItsWaits) {
  test::HttpTestServer server;
  test::HttpAnswer silent;
  silent.silent = true;
  server.Answer("/silent.avi", silent);
  test::HttpAnswer away;
  away.status = 302;
  // A redirection to a local file is not followed: an address never reads one.
  away.headers = {{"Location", "file:" + clip_}};
  server.Answer("/away.avi", away);
  const std::string port = std::to_string(test::HttpTestServer::ClosedPort());
  const std::string host = server.Url("").substr(7);  // 127.0.0.1:<port>
  struct Case {
    std::string name;
    media::Result want;  // 0: any failure
  } cases[] = {
      {server.Url("/silent.avi"), media::kTimedOut},
      // The server waits for a request that a bare connection never sends.
      {"tcp://" + host, media::kTimedOut},
      // The server never answers a handshake.
      {"https://" + host + "/clip.avi", 0},
      {server.Url("/missing.avi"), media::kFileNotFound},
      {server.Url("/away.avi"), 0},
      {"http://127.0.0.1:" + port + "/clip.avi", 0},
      // Other schemes stay file names, of files that are not there.
      {"ftp://" + host + "/clip.avi", media::kFileNotFound},
      {"rtmp://" + host + "/clip.avi", media::kFileNotFound},
  };
  Watchdog watchdog(&server);
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<media::SourceReader> r;
    const media::Result got = media::SourceReader::Create(c.name.c_str(), &r, Quick());
    EXPECT_LT(got, 0) << c.name;
    EXPECT_EQ(r, nullptr) << c.name;
    if (c.want != 0) {
      EXPECT_EQ(got, c.want) << c.name;
    }
    EXPECT_LT(SecondsSince(start), 20.0) << c.name;
  }
  for (const test::HttpReceived& q : server.Received()) EXPECT_NE(q.path, "/clip.avi") << "only by other schemes";
  // Where each wait is long, the open as a whole is still cut off.
  media::ReaderLimits patient = Quick();
  patient.addressWaitMicros = 60'000'000;
  patient.addressCallMicros = 500'000;
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<media::SourceReader> r;
  EXPECT_EQ(media::SourceReader::Create(server.Url("/silent.avi").c_str(), &r, patient), media::kTimedOut);
  EXPECT_LT(SecondsSince(start), 20.0);
}

// A server that stops sending half way: the reads end the streams once the
// reader has waited, and what came before plays.
TEST_F(MediaAddressTest, AServerThatStopsHalfWayEndsThePlayAtTheWait) {
  test::HttpTestServer server;
  test::HttpAnswer half = Clip();
  half.holdAfter = body_.size() / 2;
  server.Answer("/clip.avi", half);
  Watchdog watchdog(&server);
  std::unique_ptr<media::SourceReader> r;
  ASSERT_EQ(media::SourceReader::Create(server.Url("/clip.avi").c_str(), &r, Quick()), media::kOk);
  DecodeBoth(*r);
  const auto start = std::chrono::steady_clock::now();
  const Played p = PlayToTheEnd(*r);
  EXPECT_TRUE(p.ended);
  EXPECT_GT(p.pictures, 0);
  EXPECT_LT(p.pictures, 50);
  EXPECT_LT(SecondsSince(start), 20.0);
}

}  // namespace

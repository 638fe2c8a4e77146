/*
 * Runs two endpoints against each other over loopback sockets under a fake clock, so that timeouts
 * are exact to the millisecond. Polling a side reads its socket, OnMsg records each datagram and
 * feeds the endpoint, and the endpoint queues events until Drain takes them. Tests either let both
 * sides talk or hand a made-up message straight to one of them. Many first complete the handshake
 * and then set endpoint fields directly, to start from a chosen frame.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "multiplayer/lib/bitvector.h"
#include "multiplayer/lib/network/udp_proto.h"
#include "multiplayer/lib/network/udp_socket.h"
#include "net_kit.h"
#include "support/LoopbackSettle.h"

namespace {

// One side of a direct link: its transport, poll and endpoint.
struct Side : TransportCallbacks {
  // Port 0 lets the system pick a free port, which Port reads back for the other side's Link. The
  // transport keeps the addresses of the poll and of this object, so a Side must stay where it was
  // built.
  Side() { udp.Init(0, &poll, this); }
  void OnMsg(const PeerAddress& from, const uint8_t* msg, int length) override {
    // Recorded before the match, so datagrams that the endpoint doesn't take are kept too.
    datagrams.emplace_back(msg, msg + length);
    if (endpoint.Matches(from, msg, length)) endpoint.OnMsg(msg, length);
  }
  uint16_t Port() const { return udp.Socket()->BoundPort(); }
  // One poll, once what was sent to this side has reached it.
  void PollOnce() {
    test::SettleLoopback();
    poll.Pump();
  }
  void Link(Side& other) {
    // Address and port go in as network byte order. The status array is passed by pointer and so
    // has to live as long as the endpoint uses it.
    endpoint.Init(&udp, &poll, 1, htonl(0x7F000001), htons(other.Port()), status, nullptr, 0);
  }
  // Empties the queue in order, so a later call sees only what happened since. Tests call it once
  // just to drop the handshake events.
  std::vector<UdpProtocol::Event> Drain() {
    std::vector<UdpProtocol::Event> out;
    UdpProtocol::Event e;
    while (endpoint.GetEvent(&e)) out.push_back(e);
    return out;
  }
  // Searches what this side received, newest first, so b.LastInputSent() is the last input message
  // that a sent. Call it only once such a message has arrived, since without one the result is no
  // input message.
  UdpMsg LastInputSent() const {
    UdpMsg msg;
    const char* why = "";
    for (auto it = datagrams.rbegin(); it != datagrams.rend(); ++it) {
      if (ReadUdpMsg(it->data(), static_cast<int>(it->size()), &msg, &why) && msg.hdr.type == UdpMsg::Input) break;
    }
    return msg;
  }

  // The poll is declared first and so destroyed last, after the transport and endpoint that were
  // given its address.
  Poll poll;
  Udp udp;
  UdpProtocol endpoint;
  ConnectStatus status[4] = {};
  std::vector<std::vector<uint8_t>> datagrams;
};

class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a.Link(b);
    b.Link(a);
  }
  void Pump(int times = 1) {
    // Side a polls first, so what it sends in answer can reach b in the same round.
    for (int i = 0; i < times; ++i) {
      a.PollOnce();
      b.PollOnce();
    }
  }
  void Synchronise() {
    a.endpoint.Synchronize();
    b.endpoint.Synchronize();
    // The limit on rounds makes a broken handshake fail the test instead of hanging it.
    for (int i = 0; i < 20 && !(a.endpoint.IsRunning() && b.endpoint.IsRunning()); ++i) Pump();
    ASSERT_TRUE(a.endpoint.IsRunning() && b.endpoint.IsRunning());
  }
  // A message from b as b would number it, handed to a.
  void Deliver(UdpMsg msg, uint16_t sequence) {
    // The magic and number of b make the message pass a's filters. It goes straight to OnMsg, past
    // the socket, and as the message is a copy, the caller can deliver the same one again.
    msg.hdr.magic = b.endpoint.Magic();
    msg.hdr.sequence_number = sequence;
    std::vector<uint8_t> bytes(static_cast<size_t>(msg.PacketSize()));
    msg.Write(bytes.data());
    a.endpoint.OnMsg(bytes.data(), static_cast<int>(bytes.size()));
  }
  static GameInput Input(int32_t generation, int32_t frame, uint8_t value) {
    GameInput in;
    in.init(&value, 1);
    in.generation = generation;
    in.frame = frame;
    return in;
  }

  // Fake time and the log capture come before the sides, so they are in place while the sides are
  // built and destroyed.
  test::FakeMilliseconds clock;
  test::LogLines log;
  Side a, b;
};

TEST_F(EndpointTest, HandshakeTakesFiveRoundTrips) {
  Synchronise();
  for (Side* side : {&a, &b}) {
    const std::vector<UdpProtocol::Event> events = side->Drain();
    // Five round trips give six events: Connected, then progress 1 to 4 of 5, and Synchronized in
    // place of a fifth progress event.
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].type, UdpProtocol::Event::Connected);
    for (int i = 1; i <= 4; ++i) {
      EXPECT_EQ(events[i].type, UdpProtocol::Event::Synchronizing);
      EXPECT_EQ(events[i].count, i);
      EXPECT_EQ(events[i].total, 5);
    }
    EXPECT_EQ(events[5].type, UdpProtocol::Event::Synchronized);
  }
  EXPECT_EQ(log.Count("Synchronized!\n"), 2);
}

TEST_F(EndpointTest, AResetEndpointSynchronisesWithANewPeer) {
  Synchronise();
  a.Drain();
  // The slot is given to someone else: same address, a new endpoint.
  a.endpoint.Reset();
  b.endpoint.Reset();
  const uint16_t old_magic = b.endpoint.Magic();
  // A new endpoint can draw the same magic as the old one, and then the test would prove nothing,
  // so linking repeats until it differs.
  do {
    b.Link(a);
  } while (b.endpoint.Magic() == old_magic);
  a.endpoint.Synchronize();
  b.endpoint.Synchronize();
  for (int i = 0; i < 20 && !(a.endpoint.IsRunning() && b.endpoint.IsRunning()); ++i) Pump();
  EXPECT_TRUE(a.endpoint.IsRunning());
  EXPECT_TRUE(b.endpoint.IsRunning());
  // This line would appear if a still held on to the magic of the peer it had before the reset.
  EXPECT_EQ(log.Count("Ignoring sync request from unknown endpoint"), 0);
}

TEST_F(EndpointTest, MagicAndSequenceFilterTheStream) {
  Synchronise();
  log.Clear();
  UdpMsg keep(UdpMsg::KeepAlive);
  // The numbers climb in steps of at most 25530, because one leap from the handshake's low numbers
  // to 65530 would count as a step backwards.
  for (uint16_t seq : {20000, 40000, 65530}) Deliver(keep, seq);
  Deliver(keep, 5);  // 11 after 65530
  EXPECT_EQ(log.Count("recv keep alive.\n"), 4);
  Deliver(keep, 65530);  // 65525 after 5
  EXPECT_EQ(log.Count("dropping out of order packet (seq: 65530, last seq:5)\n"), 1);
  Deliver(keep, 5);  // a repeat passes
  EXPECT_EQ(log.Count("recv keep alive.\n"), 5);
  UdpMsg stranger(UdpMsg::KeepAlive);
  // Flipping one bit gives a magic that surely isn't b's. Deliver would overwrite it, so this
  // message is written by hand.
  stranger.hdr.magic = static_cast<uint16_t>(b.endpoint.Magic() ^ 1);
  std::vector<uint8_t> bytes(12);
  stranger.Write(bytes.data());
  a.endpoint.OnMsg(bytes.data(), 12);
  EXPECT_EQ(log.Count("recv rejecting keep alive.\n"), 1);
}

TEST_F(EndpointTest, SilenceInterruptsThenDisconnects) {
  Synchronise();
  for (Side* side : {&a, &b}) {
    side->Drain();
    side->endpoint._disconnect_timeout = 5000;
    side->endpoint._disconnect_notify_start = 750;
  }
  // Advances the clock by one millisecond at a time and polls only a, so b stays silent. Returns
  // the milliseconds until the wanted event, or -1 if the limit passes without it.
  auto silence_until = [&](UdpProtocol::Event::Type type, int limit) {
    for (int ms = 1; ms <= limit; ++ms) {
      clock.Advance(1);
      a.PollOnce();
      for (const UdpProtocol::Event& e : a.Drain()) {
        if (e.type == type) return ms;
      }
    }
    return -1;
  };
  a.PollOnce();  // what b sent last
  const int interrupted = silence_until(UdpProtocol::Event::NetworkInterrupted, 6000);
  // The silence must exceed 750 ms, so the event comes at 751 and not at 750. The same holds for
  // 5000 and 5001 below.
  EXPECT_EQ(interrupted, 751);
  // Any accepted message resumes the link.
  Pump(2);
  // Takes in what b sent last while the clock stands still, so the second silence is counted from
  // zero.
  a.PollOnce();
  bool resumed = false;
  for (const UdpProtocol::Event& e : a.Drain()) resumed |= e.type == UdpProtocol::Event::NetworkResumed;
  EXPECT_TRUE(resumed);
  const int disconnected = silence_until(UdpProtocol::Event::Disconnected, 6000);
  EXPECT_EQ(disconnected, 5001);
}

TEST_F(EndpointTest, PendingInputsGoOutTogetherUntilAcknowledged) {
  Synchronise();
  // Inputs are coded as differences, so the last input acknowledged at the sender and the last
  // received at the receiver must be the same one.
  a.endpoint._last_acked_input = Input(0, 9, 0x3C);
  b.endpoint._last_received_input = Input(0, 9, 0x3C);
  for (int f = 10; f <= 12; ++f) a.endpoint.SendInput(Input(0, f, 0x3C));
  b.PollOnce();
  const UdpMsg sent = b.LastInputSent();
  EXPECT_EQ(sent.u.input.start_frame, 10);
  // An unchanged input costs one bit. The last message carries frames 10, 11 and 12 together,
  // since nothing has been acknowledged yet.
  EXPECT_EQ(sent.u.input.num_bits, 3);  // three unchanged inputs, coded against 9
  std::vector<int32_t> frames;
  for (const UdpProtocol::Event& e : b.Drain()) {
    if (e.type == UdpProtocol::Event::Input) frames.push_back(e.input.frame);
  }
  // The three messages overlap, yet each frame is reported once.
  EXPECT_EQ(frames, (std::vector<int32_t>{10, 11, 12}));

  UdpMsg ack(UdpMsg::InputAck);
  ack.u.input_ack.ack_frame = 11;
  Deliver(ack, b.endpoint.NextSequence());
  // Acknowledging frame 11 releases 10 and 11, and 11 becomes the reference for coding 12.
  ASSERT_EQ(a.endpoint.PendingOutput(), 1u);
  EXPECT_EQ(a.endpoint.PendingAt(0).frame, 12);
  EXPECT_EQ(a.endpoint._last_acked_input.frame, 11);
}

TEST_F(EndpointTest, FramesAlreadyReceivedAreSkipped) {
  Synchronise();
  b.Drain();
  // The sender believes that frame 9 is the last one known, while the receiver already has 11. As
  // a isn't polled below, it reads no acknowledgement and keeps sending from frame 10.
  a.endpoint._last_acked_input = Input(0, 9, 0);
  b.endpoint._last_received_input = Input(0, 11, 0);
  a.endpoint.SendInput(Input(0, 10, 0));
  a.endpoint.SendInput(Input(0, 11, 0));
  b.PollOnce();
  log.Clear();
  a.endpoint.SendInput(Input(0, 12, 7));
  b.PollOnce();
  // The message holds frames 10 to 12. The first two must still be read through, because the bits
  // of frame 12 lie behind them.
  EXPECT_EQ(log.Count("Skipping past frame"), 2);
  std::vector<UdpProtocol::Event> inputs;
  for (const UdpProtocol::Event& e : b.Drain()) {
    if (e.type == UdpProtocol::Event::Input) inputs.push_back(e);
  }
  ASSERT_EQ(inputs.size(), 1u);
  EXPECT_EQ(inputs[0].input.frame, 12);
  EXPECT_EQ(inputs[0].input.bits[0], 7);
}

TEST_F(EndpointTest, GenerationsAreNeverCodedAgainstEachOther) {
  Synchronise();
  b.Drain();
  a.endpoint._last_acked_input = Input(0, 39, 0xFF);
  b.endpoint._last_received_input = Input(0, 39, 0xFF);
  // The value equals that of frame 39, so coding across the generations would take a single bit.
  a.endpoint.SendInput(Input(40, 40, 0xFF));
  b.PollOnce();
  EXPECT_GT(b.LastInputSent().u.input.num_bits, 1);  // not "unchanged": the reference is all zero
  std::vector<UdpProtocol::Event> events = b.Drain();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().input.generation, 40);
  EXPECT_EQ(events.back().input.bits[0], 0xFF);

  // A new generation throws away the pending frames it replaces.
  Side c;
  c.Link(a);
  // Setting the state directly spares this third side a handshake.
  c.endpoint._current_state = UdpProtocol::Running;
  c.endpoint._last_acked_input = Input(0, 37, 0);
  for (int f = 38; f <= 42; ++f) c.endpoint.SendInput(Input(0, f, 1));
  c.endpoint.OnNewGeneration(40);
  // Frames 38 to 42 were pending. Generation 40 begins at frame 40, so 40, 41 and 42 are dropped,
  // and the two frames before it stay.
  ASSERT_EQ(c.endpoint.PendingOutput(), 2u);
  EXPECT_EQ(c.endpoint.PendingAt(0).frame, 38);
  EXPECT_EQ(c.endpoint.PendingAt(1).frame, 39);
  EXPECT_EQ(log.Count("Throwing away old generation pending output frame"), 3);
}

TEST_F(EndpointTest, HostileInputsAreDroppedWithoutHarm) {
  Synchronise();
  a.Drain();
  a.endpoint._expected_input_size = 1;
  // With generation 3 at frame 20, frame 21 is the next that fits. A newer generation has to start
  // exactly at the frame of its own number and must not pass the session's 40; each case breaks
  // one of these rules.
  a.endpoint._last_received_input = Input(3, 20, 0);
  const int32_t session_generation = 40;
  // The endpoint holds a pointer to this local, so it must outlive the deliveries.
  a.endpoint._session_generation = &session_generation;
  const uint8_t ones[2] = {1, 1};
  struct Case {
    const char* name;
    int32_t generation, start;
    uint8_t size;
    const char* why;
  };
  const Case cases[] = {
      {"older generation", 2, 21, 1, "older generation"},
      {"gap after the last frame", 3, 23, 1, "start frame beyond the next frame"},
      {"other input size", 3, 21, 2, "wrong input size"},
      {"newer generation before its first frame", 30, 21, 1, "new generation before its first frame"},
      {"newer generation than the session's", 41, 41, 1, "new generation ahead of the session"},
      {"newer generation past its first frame", 40, 41, 1, "new generation beyond its first frame"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UdpMsg msg(UdpMsg::Input);
    msg.u.input.generation = c.generation;
    msg.u.input.start_frame = c.start;
    msg.u.input.input_size = c.size;
    GameInput ref;
    // The input is coded properly against an all-zero reference of the same size, so the refusal
    // comes from the header fields and not from broken bits.
    ref.init(nullptr, c.size);
    GameInput in;
    in.init(ones, c.size);
    BitVectorWriter w(msg.u.input.bits, 4095);
    EncodeInput(in, ref, w);
    msg.u.input.num_bits = static_cast<uint16_t>(w.GetOffset());
    log.Clear();
    Deliver(msg, b.endpoint.NextSequence());
    EXPECT_EQ(log.Count(std::string("dropping malformed game-compressed-input message (") + c.why + ")\n"), 1);
    EXPECT_TRUE(a.Drain().empty());
  }
  EXPECT_EQ(a.endpoint._last_received_input.frame, 20);
}

TEST(EndpointFigures, FrameAdvantageAndRecommendedDelay) {
  // Ping 80 ms, remote rate 30, last input 50 ms ago at remote frame 100, local frame 106.
  EXPECT_EQ(LocalFrameAdvantage(1050, 1000, 80, 30, 106, 100), 6);
  struct Mean {
    int32_t sum;
    int32_t recommended;
  };
  for (const Mean& m : {Mean{100, 3}, Mean{96, 0}, Mean{480, 9}, Mean{-400, 0}}) {
    int32_t advantages[40] = {};
    // The sum sits in one of the 40 slots: 100 averages 2.5 and gives 3, 96 averages 2.4 and gives
    // 0, 480 averages 12 but gives 9, and a negative average gives 0.
    advantages[0] = m.sum;
    EXPECT_EQ(RecommendFrameDelayFrom(advantages), m.recommended) << m.sum;
  }
}

// A pong answers one of our pings, so none can be from later than now; the
// lead over the peer is figured in 64 bits, whatever the round trip.
TEST_F(EndpointTest, AQualityReplyFromTheFutureIsIgnored) {
  Synchronise();
  UdpMsg reply(UdpMsg::QualityReply);
  const uint32_t now = RollbackTimeMs();
  struct Case {
    uint32_t pong;
    int32_t round_trip;
  };
  // The order matters: the two replies from the future must leave the 80 of the first case in
  // place, and only the last one changes it to 0.
  for (const Case& c : {Case{now - 80, 80}, Case{now + 1000, 80}, Case{now + 0x80000000u, 80}, Case{now, 0}}) {
    reply.u.quality_reply.pong = c.pong;
    Deliver(reply, b.endpoint.NextSequence());
    EXPECT_EQ(a.endpoint._round_trip_time, c.round_trip) << c.pong - now;
  }
  EXPECT_EQ(log.Count("Ignoring quality reply from the future"), 2);
  struct Lead {
    int32_t round_trip;
    int32_t advantage;
  };
  // The remote progress wraps as unsigned 32-bit: (half x 60 mod 2^32) / 1000.
  for (const Lead& l : {Lead{INT32_MAX, 64424509 - 4294967}, Lead{INT32_MIN, -64424509}, Lead{-2000, -60 - 4294907}}) {
    // For -2000 half is -1000, and times 60 that is -60000: -60 in 64 bits, but 4294907296 once
    // wrapped, so 4294907 is taken off. For INT32_MIN the product is an exact multiple of 2^32, so
    // the wrapped part is 0.
    EXPECT_EQ(LocalFrameAdvantage(1000, 1000, l.round_trip, 60, 0, 0), l.advantage) << l.round_trip;
  }
}

TEST(EndpointDelay, SimulatedDelayHoldsEachMessage66To132Ms) {
  test::FakeMilliseconds clock;
  // The variable is set only while the sender is built, so the delay has to be read there and not
  // when sending.
  setenv("rollback_network_delay", "100", 1);
  Side sender;
  unsetenv("rollback_network_delay");
  UdpSocket receiver(0);
  sender.endpoint.Init(&sender.udp, &sender.poll, 0, htonl(0x7F000001), htons(receiver.BoundPort()), nullptr,
                       nullptr, 0);
  for (unsigned seed = 1; seed <= 20; ++seed) {
    // Each seed gives another repeatable random delay, so the bounds are tried on twenty draws.
    std::srand(seed);
    sender.endpoint.Synchronize();
    int waited = -1;
    // The bare receiver never answers. If nothing arrives within 200 ms, waited stays -1 and the
    // lower bound fails.
    for (int ms = 0; ms <= 200 && waited < 0; ++ms) {
      sender.PollOnce();
      uint8_t buffer[64];
      PeerAddress from;
      test::SettleLoopback();
      if (receiver.RecvFrom(buffer, sizeof buffer, &from) > 0) waited = ms;
      clock.Advance(1);
    }
    EXPECT_GE(waited, 66) << seed;
    EXPECT_LE(waited, 132) << seed;
  }
}

}  // namespace

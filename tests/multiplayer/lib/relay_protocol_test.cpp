#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <map>
#include <memory>
#include <vector>

#include "multiplayer/lib/network/udp_relay_proto.h"
#include "net_kit.h"
#include "support/RelayStandIn.h"

namespace {

// The relay protocol on its own transport, as the relay backend holds it.
struct RelayClient : TransportCallbacks {
  explicit RelayClient(uint16_t relay_port) {
    udp.Init(0, &poll, this);
    relay = std::make_unique<UdpRelayProtocol>(&udp, 77, htonl(0x7F000001), htons(relay_port), 99, true);
    poll.Register(relay.get());
  }
  void OnMsg(const PeerAddress&, const uint8_t*, int) override {}
  void OnRelayMsg(const PeerAddress&, const UdpRelayMsg& msg, int length) override {
    const char* why = "";
    if (CheckRelayMsg(msg, length, &why)) relay->OnRelayMsg(msg);
  }
  std::vector<RelayEvent> Events() {
    std::vector<RelayEvent> out;
    RelayEvent e;
    while (relay->PopEvent(&e)) out.push_back(e);
    return out;
  }

  Poll poll;
  Udp udp;
  std::unique_ptr<UdpRelayProtocol> relay;
};

class RelayProtocolTest : public ::testing::Test {
 protected:
  void Pump(int times = 1) {
    for (int i = 0; i < times; ++i) {
      client.poll.Pump();
      relay.Pump();
    }
  }
  // Through the three pings to the answer.
  void Connect() {
    for (int i = 0; i < 40 && client.relay->_state != 4; ++i) {
      clock.Advance(10);
      Pump();
    }
    ASSERT_EQ(client.relay->_state, 4);
  }

  test::FakeMilliseconds clock;
  test::LogLines log;
  test::RelayStandIn relay{2};
  RelayClient client{relay.Port()};
};

TEST_F(RelayProtocolTest, ThreePongsSetTheLatencyTheIntroductionCarries) {
  relay.answer_pings = false;
  for (uint32_t sample : {40u, 60u, 80u}) {
    client.poll.Pump();  // a ping
    relay.Pump();
    const auto pings = relay.OfType(UdpRelayMsg::Ping);
    ASSERT_FALSE(pings.empty());
    clock.Advance(sample);
    UdpRelayMsg pong(UdpRelayMsg::Pong);
    pong.u.pong.time = pings.back()->msg.u.ping.time;
    relay.Send(0, pong);
  }
  Pump(2);
  const auto intro = relay.OfType(UdpRelayMsg::RequestInfo);
  ASSERT_FALSE(intro.empty());
  EXPECT_EQ(intro[0]->msg.u.request_info.average_rtt, 60u);
  EXPECT_EQ(intro[0]->msg.u.request_info.relay_session_value, 77);
  EXPECT_EQ(intro[0]->msg.u.request_info.relay_connect_value, 99u);
  EXPECT_EQ(intro[0]->msg.u.request_info.use_player_prefs, 1);
  EXPECT_EQ(intro[0]->length, 49);
  EXPECT_EQ(relay.OfType(UdpRelayMsg::Ping).size(), 3u);
}

TEST_F(RelayProtocolTest, APongFromTheFutureIsIgnored) {
  Connect();
  const float average = client.relay->AverageRoundTrip();
  for (uint32_t ahead : {1u, 5000u, 0x80000000u}) {
    UdpRelayMsg pong(UdpRelayMsg::Pong);
    pong.u.pong.time = RollbackTimeMs() + ahead;
    relay.Send(0, pong);
    client.poll.Pump();
  }
  EXPECT_EQ(client.relay->AverageRoundTrip(), average);
  EXPECT_EQ(log.Count("Ignoring pong from the future"), 3);
}

TEST(RelayRejection, ReasonsGiveTheirEvents) {
  struct Case {
    int reason;
    int32_t kind;
  };
  const Case cases[] = {{6, RelayEvent::kHighLatency},
                        {0, RelayEvent::kGameFull},
                        {9, RelayEvent::kGameFull},
                        {2, RelayEvent::kConnectionRejected},
                        {5, RelayEvent::kConnectionRejected},
                        {4, RelayEvent::kNotSupportedProtocolVersion}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    test::FakeMilliseconds clock;
    test::RelayStandIn relay(2);
    relay.reject_reason = c.reason;
    RelayClient client(relay.Port());
    for (int i = 0; i < 40 && client.relay->_state != 4; ++i) {
      clock.Advance(10);
      client.poll.Pump();
      relay.Pump();
    }
    const std::vector<RelayEvent> events = client.Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, c.kind);
    if (c.kind == RelayEvent::kNotSupportedProtocolVersion) {
      EXPECT_EQ(events[0].reason, 4);
      EXPECT_STREQ(reinterpret_cast<const char*>(events[0].data.data()), "refused");
    }
    // Once answered, a rejection is only acknowledged.
    UdpRelayMsg again(UdpRelayMsg::ConnectionRejected);
    relay.Send(0, again);
    client.poll.Pump();
    relay.Pump();
    EXPECT_TRUE(client.Events().empty());
    EXPECT_EQ(relay.OfType(UdpRelayMsg::MsgAck).back()->msg.u.msg_ack.id, 1001u);  // the stand-in's second message
  }
}

TEST_F(RelayProtocolTest, StatesTravelInSlicesAndAreAssembledOnce) {
  Connect();
  client.Events();
  std::vector<uint8_t> state(2500);
  for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<uint8_t>(i * 7);
  ASSERT_TRUE(client.relay->SendGameState(30, 4, state.data(), 2500));
  relay.Pump();
  // Each slice goes again on every pass until acknowledged: one of each.
  std::vector<const test::RelayStandIn::Received*> slices(3, nullptr);
  for (const auto* r : relay.OfType(UdpRelayMsg::StateResponse)) {
    ASSERT_LT(r->msg.u.state_response.slice_index, 3);
    slices[r->msg.u.state_response.slice_index] = r;
  }
  for (const auto* r : slices) ASSERT_NE(r, nullptr);
  const uint32_t lengths[] = {1000, 1000, 500};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(slices[k]->msg.u.state_response.slice_index, k);
    EXPECT_EQ(slices[k]->msg.u.state_response.num_slices, 3);
    EXPECT_EQ(slices[k]->msg.u.state_response.length, lengths[k]);
    EXPECT_EQ(slices[k]->msg.u.state_response.is_compressed, 1);
  }
  std::vector<UdpRelayMsg> copies;
  for (const auto* s : slices) copies.push_back(s->msg);
  int queued_after = 0;
  int n = 0;
  for (int k : {2, 0, 2, 1}) {
    relay.Send(0, copies[static_cast<size_t>(k)]);
    client.poll.Pump();
    ++n;
    const std::vector<RelayEvent> events = client.Events();
    if (events.empty()) continue;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, RelayEvent::kGameState);
    EXPECT_EQ(events[0].frame, 30);
    EXPECT_EQ(events[0].generation, 4);
    EXPECT_EQ(events[0].data, state);
    queued_after = n;
  }
  EXPECT_EQ(queued_after, 4);
  // A slice of another state is refused, not mixed in.
  UdpRelayMsg other = copies[0];
  other.u.state_response.frame = 31;
  relay.Send(0, other);
  client.poll.Pump();
  EXPECT_TRUE(client.Events().empty());
  EXPECT_EQ(log.Count("dropping malformed state-response message (slice of another state)\n"), 1);
  // Slices are cut at 1000 bytes exactly.
  struct SliceCount {
    int32_t length;
    int slices;
    uint32_t last;
  };
  for (const SliceCount& c : {SliceCount{1000, 1, 1000}, SliceCount{1001, 2, 1}, SliceCount{1, 1, 1}}) {
    Pump();  // the acknowledgements of what went before
    relay.received.clear();
    std::vector<uint8_t> data(static_cast<size_t>(c.length), 3);
    ASSERT_TRUE(client.relay->SendGameState(40 + c.length, 0, data.data(), c.length));
    relay.Pump();
    uint32_t last_length = 0;
    int most = 0;
    for (const auto* r : relay.OfType(UdpRelayMsg::StateResponse)) {
      most = std::max(most, r->msg.u.state_response.num_slices + 0);
      if (r->msg.u.state_response.slice_index == r->msg.u.state_response.num_slices - 1) {
        last_length = r->msg.u.state_response.length;
      }
    }
    EXPECT_EQ(most, c.slices) << c.length;
    EXPECT_EQ(last_length, c.last) << c.length;
  }
  // 256 slices would be needed above 255,000 bytes: nothing is sent.
  std::vector<uint8_t> big(255001);
  EXPECT_FALSE(client.relay->SendGameState(31, 0, big.data(), 255001));
  EXPECT_TRUE(client.relay->SendGameState(31, 0, big.data(), 255000));
}

TEST_F(RelayProtocolTest, ChatsArriveInSequenceAndGoOutSpaced) {
  Connect();
  client.Events();
  auto chat = [](uint32_t sequence, const char* text) {
    UdpRelayMsg m(UdpRelayMsg::ChatMsg);
    m.u.chat.src = 1;
    m.u.chat.sequence = sequence;
    std::strcpy(m.u.chat.content, text);
    return m;
  };
  std::vector<std::string> texts;
  for (uint32_t seq : {1u, 0u, 2u, 1u}) {
    relay.Send(0, chat(seq, seq == 0 ? "zero" : seq == 1 ? "one" : "two"));
    client.poll.Pump();
    for (const RelayEvent& e : client.Events()) texts.emplace_back(reinterpret_cast<const char*>(e.data.data()));
  }
  EXPECT_EQ(texts, (std::vector<std::string>{"zero", "one", "two"}));
  // A number far ahead cannot be waited for.
  relay.Send(0, chat(3 + 257, "far"));
  client.poll.Pump();
  EXPECT_TRUE(client.Events().empty());
  EXPECT_EQ(log.Count("dropping malformed kChatMsg message (sequence far ahead)\n"), 1);
  relay.Send(0, chat(3, "three"));
  client.poll.Pump();
  EXPECT_EQ(client.Events().size(), 1u);

  relay.received.clear();
  client.relay->SendChat("first", 1);
  client.relay->SendChat("second", 1);
  client.relay->SendChecksumReport(12, 0xABCD);
  relay.Pump();
  EXPECT_EQ(relay.OfType(UdpRelayMsg::ChecksumReport).size(), 1u);  // not held back by the chats
  std::map<std::string, uint32_t> first_seen;
  for (int i = 0; i < 50 && first_seen.size() < 2; ++i) {
    for (const auto* r : relay.OfType(UdpRelayMsg::ChatMsg)) first_seen.emplace(r->msg.u.chat.content, r->time);
    clock.Advance(10);
    Pump();
  }
  ASSERT_EQ(first_seen.size(), 2u);
  EXPECT_GE(first_seen["second"] - first_seen["first"], 100u);
  EXPECT_EQ(client.relay->Unacknowledged(), 0u);
}

// Copies of a message that is not yet due wait as one: a relay repeating it
// thousands of times holds no more than the one event per number.
TEST_F(RelayProtocolTest, ARepeatedWaitingSequenceNumberIsKeptOnce) {
  Connect();
  client.Events();
  auto sequenced = [](uint8_t type, uint32_t sequence) {
    UdpRelayMsg m(type);
    if (type == UdpRelayMsg::ChatMsg) {
      m.u.chat.sequence = sequence;
      std::snprintf(m.u.chat.content, sizeof m.u.chat.content, "chat %u", sequence);
    } else {
      m.u.player_prefs.sequence = sequence;
      m.u.player_prefs.length = 1;
      m.u.player_prefs.data[0] = static_cast<uint8_t>(sequence);
    }
    return m;
  };
  // Rounds of 100 datagrams: each one's poll takes them all.
  for (int round = 0; round < 20; ++round) {
    for (int k = 0; k < 50; ++k) {
      relay.Send(0, sequenced(UdpRelayMsg::ChatMsg, 3));
      relay.Send(0, sequenced(UdpRelayMsg::PlayerPrefs, 2));
    }
    client.poll.Pump();
    EXPECT_EQ(client.relay->PendingEvents(), 2u) << round;
  }
  EXPECT_TRUE(client.Events().empty());
  for (uint32_t seq : {2u, 1u, 0u}) relay.Send(0, sequenced(UdpRelayMsg::ChatMsg, seq));
  for (uint32_t seq : {0u, 1u}) relay.Send(0, sequenced(UdpRelayMsg::PlayerPrefs, seq));
  client.poll.Pump();
  std::vector<std::string> chats;
  std::vector<int> prefs;
  for (const RelayEvent& e : client.Events()) {
    if (e.kind == RelayEvent::kChatMsg) chats.emplace_back(reinterpret_cast<const char*>(e.data.data()));
    if (e.kind == RelayEvent::kPlayerPrefs) prefs.push_back(e.data.at(0));
  }
  EXPECT_EQ(chats, (std::vector<std::string>{"chat 0", "chat 1", "chat 2", "chat 3"}));
  EXPECT_EQ(prefs, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(client.relay->PendingEvents(), 0u);
}

}  // namespace

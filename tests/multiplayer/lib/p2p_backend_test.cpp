#include "multiplayer/lib/backends/p2p.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "multiplayer/lib/backends/viewer.h"
#include "multiplayer/lib/bitvector.h"
#include "net_kit.h"
#include "support/RelayStandIn.h"
#include "support/RollbackFakeGame.h"

namespace {

constexpr const char* kToken = "01234567-89ab-cdef-0123-456789abcdef";

// An input message carrying `frames` inputs of `size` bytes from start_frame
// on (none: only the connect status), acknowledging nothing.
UdpMsg ForgedInput(int32_t generation, int32_t start_frame, int frames, int size = 1) {
  UdpMsg msg(UdpMsg::Input);
  auto& in = msg.u.input;
  in.generation = generation;
  in.start_frame = start_frame;
  in.ack_generation = -1;
  in.ack_frame = -1;
  for (ConnectStatus& s : in.peer_connect_status) s = ConnectStatus{0, -1};
  in.input_size = static_cast<uint8_t>(size);
  GameInput reference;
  reference.init(nullptr, size);
  // Each input is encoded against the one before it, so the order matters: encode first, then let
  // `next` become the reference. Three inputs carry the bytes 0x5A, 0x5B and 0x5C.
  BitVectorWriter writer(in.bits, MAX_COMPRESSED_BITS);
  for (int k = 0; k < frames; ++k) {
    const std::vector<uint8_t> values(static_cast<size_t>(size), static_cast<uint8_t>(0x5A + k));
    GameInput next;
    next.init(values.data(), size);
    EncodeInput(next, reference, writer);
    reference = next;
  }
  // The length is known only after the loop. With no frames nothing was written, so the message
  // carries the connect status alone.
  in.num_bits = static_cast<uint16_t>(writer.GetOffset());
  return msg;
}

// The message as `sender` (player `from`'s link to player `to`) would number
// it, handed through the relay to player `to`: its magic travels in clear.
void Forge(test::RelayStandIn& relay, const UdpProtocol& sender, int from, int to, UdpMsg msg) {
  msg.hdr.magic = sender.Magic();
  msg.hdr.sequence_number = sender.NextSequence();
  std::vector<uint8_t> bytes(static_cast<size_t>(msg.PacketSize()));
  msg.Write(bytes.data());
  // Write fills the buffer from its first byte on, so the sender's player number has to be put in
  // afterwards.
  bytes[0] = static_cast<uint8_t>(from);
  relay.SendRaw(to, bytes.data(), static_cast<int>(bytes.size()));
}

// One player: its session, the fake game it runs, and the checksums of its
// confirmed frames.
struct Player {
  // The game is given a pointer to the holder, which is declared before it and so already exists.
  // The destructor closes the session while the game it calls back into is still alive.
  Player(uint16_t relay_port, int players) : game(&holder, players, 1) {
    game.holdBackRefused = true;
    EXPECT_EQ(RollbackSession_StartRelay(&holder, &game, nullptr, 1, 77, "127.0.0.1", relay_port, 5, kToken, false,
                                         false),
              ErrorCode::Ok);
  }
  ~Player() { RollbackSession_Close(&holder); }
  // The cast holds only for a holder opened by StartRelay, as the constructor does.
  P2PBackend* Session() const { return static_cast<P2PBackend*>(holder.session); }
  int32_t FrameCount() const { return Session()->Synchroniser().GetFrameCount(); }
  void Frame() {
    // The inputs are random bytes from std::rand, so a test that must be repeatable seeds it
    // before playing.
    game.Frame(static_cast<uint8_t>(std::rand() & 0xFF));
    const Sync& sync = Session()->Synchroniser();
    // Confirmed inputs run ahead of the frames played; a state is final
    // once it is both saved and confirmed.
    const int32_t last = std::min(sync._last_confirmed_frame, sync._last_saved_frame);
    // Each final frame is visited once, from the one after `recorded` up to `last`. For example,
    // with 12 confirmed and 10 saved, frames up to 10 are taken now and the others on a later
    // call.
    for (int32_t f = recorded + 1; f <= last; ++f) {
      const SavedFrame& saved = sync._saved_frames[f % Sync::kSavedFrames];
      // The saved frames form a ring, so the slot may hold another frame by now. That frame is
      // then skipped for good, which is why the tests compare only frames that both maps contain.
      if (saved.frame == f) checksums[f] = saved.checksum;
      recorded = f;
    }
  }
  int Count(int32_t code) const { return static_cast<int>(std::count(game.events.begin(), game.events.end(), code)); }

  SessionHolder holder{};
  test::RollbackFakeGame game;
  std::map<int32_t, uint32_t> checksums;
  int32_t recorded = -1;
};

// A player of a game of `players` joins and introduces itself to the relay:
// eight polls 10 ms apart, so that the relay's order is the order they came,
// and more until the relay's answer is in, as a datagram the system dropped
// is only asked again after two seconds.
void Introduce(std::vector<std::unique_ptr<Player>>& players, test::FakeMilliseconds& clock, test::RelayStandIn& relay,
               int players_in_game) {
  players.push_back(std::make_unique<Player>(relay.Port(), players_in_game));
  // LocalPlayer stays negative until the relay has answered. The bound of 800 polls is 8 seconds
  // of the fake clock, enough for several of the two-second repeats.
  for (int k = 0; k < 8 || (k < 800 && players.back()->Session()->LocalPlayer() < 0); ++k) {
    clock.Advance(10);
    players.back()->holder.session->DoPoll();
    relay.Pump();
  }
}

class P2PBackendTest : public ::testing::Test {
 protected:
  // A fixed seed gives each run the same sequence of random inputs.
  void SetUp() override { std::srand(1234); }
  void Add(int n) {
    // Each introduces itself before the next, so the relay's order is theirs.
    for (int i = 0; i < n; ++i) Introduce(players, clock, relay, 2);
  }
  // Frames for everyone, 16 ms apart, until each reached `frames` or the
  // bound of steps ran out.
  void Play(int32_t frames, int max_steps) {
    // Running out of steps is not reported here, so callers check the frame counts themselves
    // wherever reaching the goal matters.
    for (int step = 0; step < max_steps; ++step) {
      bool done = true;
      // The &= reads every player's count, and `done` stays true only if all of them have reached
      // the goal.
      for (auto& p : players) done &= p->FrameCount() >= frames;
      if (done) return;
      clock.Advance(16);
      // A player that is there keeps answering its peers.
      for (auto& p : players) {
        if (p->FrameCount() < frames) {
          p->Frame();
        } else {
          p->holder.session->DoPoll();
        }
        // Pumping after each player, not once per step, lets what one player sent reach the next
        // one within the same step.
        relay.Pump();
      }
    }
  }
  void ExpectSameConfirmedStates(int at_least) {
    int compared = 0;
    for (const auto& [frame, sum] : players[0]->checksums) {
      if (frame % 60 != 0) continue;
      auto other = players[1]->checksums.find(frame);
      if (other == players[1]->checksums.end()) continue;
      EXPECT_EQ(sum, other->second) << "frame " << frame;
      ++compared;
    }
    // Without a minimum the test would pass with nothing compared. Frames 0 to 599 hold ten
    // multiples of 60, and callers ask for slightly fewer because the newest frames may not be
    // final yet.
    EXPECT_GE(compared, at_least);
  }

  // Members are destroyed in reverse order: the players close their sessions first, while the
  // relay and the clock they use still exist.
  test::FakeMilliseconds clock;
  test::RelayStandIn relay{2};
  std::vector<std::unique_ptr<Player>> players;
};

TEST_F(P2PBackendTest, TwoPlayersThroughTheRelayAgreeOnEveryConfirmedState) {
  Add(2);
  // Reporting has to be on before play, since the frames checked below start at 0.
  for (auto& p : players) p->Session()->SetReportChecksums(true);
  Play(600, 3000);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    Player& p = *players[static_cast<size_t>(i)];
    EXPECT_GE(p.FrameCount(), 600);
    EXPECT_EQ(p.Session()->LocalPlayer(), i);
    EXPECT_EQ(p.Session()->NumPlayers(), 2);
    EXPECT_EQ(p.Count(ServerAssignedPlayer), 1);
    EXPECT_EQ(p.Count(Running), 1);
    EXPECT_EQ(p.Count(SynchronizedWithPeer), 1);
  }
  ExpectSameConfirmedStates(9);
  for (int client = 0; client < 2; ++client) {
    std::vector<int32_t> frames;
    for (const auto* r : relay.OfType(UdpRelayMsg::ChecksumReport)) {
      if (r->client != client) continue;
      const int32_t f = r->msg.u.checksum_report.frame;
      // A report may reach the relay more than once, so only the first one of each frame is kept,
      // in order of arrival.
      if (std::find(frames.begin(), frames.end(), f) == frames.end()) frames.push_back(f);
    }
    ASSERT_GE(frames.size(), 15u) << client;
    const std::vector<int32_t> start(frames.begin(), frames.begin() + 15);
    // Frames 0 to 10 are reported one by one and after that every 60th, so 11 + 4 = 15 entries
    // reach frame 240.
    EXPECT_EQ(start, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 60, 120, 180, 240})) << client;
  }
  EXPECT_GT(relay.forwarded, 0);
  RollbackPlayer late{RollbackPlayer::Spectator, 0, htonl(0x7F000001), 9};
  int handle = 0;
  // Spectators can be added only before the game runs, even when there is room for more.
  EXPECT_EQ(players[0]->Session()->AddPlayer(&late, &handle), ErrorCode::InvalidRequest);
}

TEST_F(P2PBackendTest, ThirtyTwoSpectatorsAtMost) {
  Add(1);
  RollbackPlayer spectator{RollbackPlayer::Spectator, 0, htonl(0x7F000001), 9};
  int handle = 0;
  // The same address is added each time, so the limit counts calls and does not merge duplicates.
  for (int i = 0; i < 32; ++i) EXPECT_EQ(players[0]->Session()->AddPlayer(&spectator, &handle), ErrorCode::Ok);
  EXPECT_EQ(players[0]->Session()->AddPlayer(&spectator, &handle), ErrorCode::TooManySpectators);
}

TEST_F(P2PBackendTest, SpectatorsFollowTheHostsConfirmedInputs) {
  Add(2);
  // A spectator's session, its game and the inputs it has read. The value -100 marks that the
  // first SynchronizeInput was never tried.
  struct Watcher {
    SessionHolder holder{};
    test::RollbackFakeGame game{nullptr, 2, 1};
    std::vector<std::vector<uint8_t>> frames;
    int before_input = -100;
    ~Watcher() { RollbackSession_Close(&holder); }
  };
  // Both receive the same inputs, but only `reader` consumes them. `idle` never advances, so the
  // host leaves it further behind with each frame.
  Watcher reader, idle;
  P2PBackend* host = players[0]->Session();
  for (Watcher* w : {&reader, &idle}) {
    ASSERT_EQ(RollbackSession_StartSpectating(&w->holder, &w->game, nullptr, 2, 1, 0, "127.0.0.1", host->BoundPort()),
              ErrorCode::Ok);
    RollbackPlayer spectator{RollbackPlayer::Spectator, 0, htonl(0x7F000001),
                             static_cast<SpectatorBackend*>(w->holder.session)->BoundPort()};
    int handle = 0;
    ASSERT_EQ(host->AddPlayer(&spectator, &handle), ErrorCode::Ok);
  }
  for (int step = 0; step < 4000 && players[0]->FrameCount() < 200; ++step) {
    clock.Advance(16);
    for (auto& p : players) {
      p->Frame();
      relay.Pump();
    }
    for (Watcher* w : {&reader, &idle}) {
      // Comparing the event list before and after the poll finds the one poll in which Running
      // appeared. SynchronizeInput is tried right there, before any input can be read, and its
      // error code is kept as a number.
      const bool was_running = std::count(w->game.events.begin(), w->game.events.end(), Running) > 0;
      w->holder.session->DoPoll();
      const bool running = std::count(w->game.events.begin(), w->game.events.end(), Running) > 0;
      uint8_t values[2];
      if (running && !was_running) {
        w->before_input = static_cast<int>(w->holder.session->SynchronizeInput(values, 2, nullptr));
      }
      if (w != &reader) continue;
      // One poll can bring several frames, so the reader takes them until none is left and
      // advances after each, as the next call would otherwise ask for the same frame.
      while (w->holder.session->SynchronizeInput(values, 2, nullptr) == ErrorCode::Ok) {
        w->frames.emplace_back(values, values + 2);
        w->holder.session->AdvanceFrame();
      }
    }
  }
  EXPECT_EQ(reader.before_input, 4);
  EXPECT_EQ(idle.before_input, 4);
  ASSERT_GE(reader.frames.size(), 100u);
  const auto& ran = players[0]->game.valuesByFrame;
  // Confirmed inputs may reach the spectator before the host has played those frames, so the
  // comparison stops at the host's own frame count.
  for (size_t f = 0; f < reader.frames.size() && f < static_cast<size_t>(players[0]->FrameCount()); ++f) {
    auto it = ran.find(static_cast<uint32_t>(f));
    ASSERT_NE(it, ran.end());
    EXPECT_EQ(reader.frames[f], it->second) << "frame " << f;
  }
  uint8_t values[2];
  // After so many frames without advancing, the frame `idle` still wants is out of reach, which is
  // a failure and not a reason to wait.
  EXPECT_EQ(idle.holder.session->SynchronizeInput(values, 2, nullptr), ErrorCode::GeneralFailure);
}

// The host's inputs for spectators never change generation: one forged
// input of a newer generation, sent from the host's address with the magic
// of its link, leaves the spectator following the host.
TEST_F(P2PBackendTest, ASpectatorKeepsFollowingTheHostPastAForgedGeneration) {
  Add(2);
  SessionHolder holder{};
  test::RollbackFakeGame watcher{nullptr, 2, 1};
  P2PBackend* host = players[0]->Session();
  ASSERT_EQ(RollbackSession_StartSpectating(&holder, &watcher, nullptr, 2, 1, 0, "127.0.0.1", host->BoundPort()),
            ErrorCode::Ok);
  auto* spectator = static_cast<SpectatorBackend*>(holder.session);
  RollbackPlayer seat{RollbackPlayer::Spectator, 0, htonl(0x7F000001), spectator->BoundPort()};
  int handle = 0;
  // The spectator is seated before any frame is played, because a running host refuses new ones.
  ASSERT_EQ(host->AddPlayer(&seat, &handle), ErrorCode::Ok);
  int32_t taken = 0;
  // The goal is a running total in `taken`: watch(200) after watch(100) reads only another hundred
  // frames.
  auto watch = [&](int32_t frames) {
    for (int step = 0; step < 4000 && taken < frames; ++step) {
      clock.Advance(16);
      for (auto& p : players) {
        p->Frame();
        relay.Pump();
      }
      holder.session->DoPoll();
      uint8_t values[2];
      while (holder.session->SynchronizeInput(values, 2, nullptr) == ErrorCode::Ok) {
        ++taken;
        holder.session->AdvanceFrame();
      }
    }
  };
  watch(100);
  ASSERT_GE(taken, 100);
  test::LogLines log;
  // The generation and its first frame lie 3 past what the spectator has read. The size is 2
  // because a spectator's input holds one byte for each of the two players.
  UdpMsg msg = ForgedInput(taken + 3, taken + 3, 3, 2);
  const UdpProtocol& link = host->SpectatorEndpoint(0);
  msg.hdr.magic = link.Magic();
  msg.hdr.sequence_number = link.NextSequence();
  std::vector<uint8_t> bytes(static_cast<size_t>(msg.PacketSize()));
  msg.Write(bytes.data());
  // The bytes are handed straight to the spectator, with the host's own address as the sender, so
  // nothing passes through the relay.
  spectator->OnMsg(PeerAddress{htonl(0x7F000001), htons(host->BoundPort())}, bytes.data(),
                   static_cast<int>(bytes.size()));
  watch(200);
  EXPECT_GE(taken, 200);
  EXPECT_EQ(log.Count("dropping malformed game-compressed-input message (new generation ahead of the session)\n"), 1);
  RollbackSession_Close(&holder);
}

TEST_F(P2PBackendTest, DelayAndReorderingStillAgree) {
  // The variable is set only while the sessions are created and is removed at once, so that later
  // tests do not run with reordering.
  setenv("rollback_oop_percent", "10", 1);
  Add(2);
  unsetenv("rollback_oop_percent");
  Play(30, 2000);
  // The delay comes in only after both have played 30 frames, which keeps it out of the
  // introduction and the start.
  for (auto& p : players) p->Session()->SetNetworkDelay(100);
  Play(600, 20000);
  for (auto& p : players) EXPECT_GE(p->FrameCount(), 600);
  ExpectSameConfirmedStates(9);
  int rollbacks = 0;
  for (auto& p : players) rollbacks += p->Session()->Synchroniser()._rollback_frames;
  // Agreement proves little if every prediction was right. At least one rollback shows that wrong
  // frames were played and then corrected.
  EXPECT_GT(rollbacks, 0);
  EXPECT_GT(players[0]->holder.stats.rollback_frames + players[1]->holder.stats.rollback_frames, 0);
}

TEST_F(P2PBackendTest, ANewGenerationWaitsForEveryConfirmationAndPlayGoesOn) {
  Add(2);
  for (auto& p : players) p->game.syncOnFrameAt = 300;
  Play(290, 2000);
  test::LogLines log;
  // Player 1 falls silent for a while, so player 0 reaches 300 without
  // player 1's confirmation of it.
  Player& ahead = *players[0];
  // Player 1 is not polled at all here. The 40 steps are far more than the 10 frames player 0
  // still needs, so it reaches 300 and has to stay there.
  for (int step = 0; step < 40; ++step) {
    clock.Advance(16);
    ahead.Frame();
    relay.Pump();
  }
  ASSERT_FALSE(ahead.game.syncResults.empty());
  // The request stays pending: the frame count holds at 300, the rerun is noted for 300 and the
  // generation is still 0.
  EXPECT_EQ(ahead.game.syncResults[0], ErrorCode::SyncOnFramePending);
  EXPECT_EQ(ahead.FrameCount(), 300);
  EXPECT_EQ(ahead.Session()->Synchroniser()._rerun_frame, 300);
  EXPECT_EQ(ahead.Session()->Synchroniser()._current_generation, 0);
  Play(600, 4000);
  for (auto& p : players) {
    EXPECT_GE(p->FrameCount(), 600);
    EXPECT_TRUE(p->game.syncDone);
    EXPECT_EQ(p->game.syncResults.back(), ErrorCode::Ok);
    // The new generation is named after the frame following the switch: 300 + 1 = 301.
    EXPECT_EQ(p->Session()->Synchroniser()._current_generation, 301);
    EXPECT_EQ(p->Session()->Synchroniser()._last_sync_frame, 300);
  }
  // The slower player's inputs of generation 0 that reached past the switch.
  EXPECT_GE(log.Count("Dropping received input from old generation frame (0, 30"), 1);
  // The first to switch sends inputs of 301 that wait until the other has switched too.
  EXPECT_GE(log.Count("(new generation ahead of the session)\n"), 1);
  ExpectSameConfirmedStates(8);
  int after = 0;
  for (const auto& [frame, sum] : players[0]->checksums) {
    auto other = players[1]->checksums.find(frame);
    // Only frames past 301 count here, to show that the two still agree in the new generation and
    // not only before it.
    if (frame > 301 && other != players[1]->checksums.end()) {
      EXPECT_EQ(sum, other->second) << frame;
      ++after;
    }
  }
  EXPECT_GT(after, 100);
}

TEST(P2PLateJoin, AThirdPlayerJoinsAtFrame300FromTheHostsState) {
  std::srand(99);
  test::FakeMilliseconds clock;
  test::RelayStandIn relay(3);
  // One bit for each seat: 0x3 fills seats 0 and 1 of three, and 0x7 below adds the third.
  relay.player_mask = 0x3;
  relay.forward_states_to = 2;
  std::vector<std::unique_ptr<Player>> players;
  auto introduce = [&](int players_in_game) { Introduce(players, clock, relay, players_in_game); };
  auto step = [&](int32_t until) {
    clock.Advance(16);
    for (auto& p : players) {
      if (p->FrameCount() < until) {
        p->Frame();
      } else {
        p->holder.session->DoPoll();
      }
      relay.Pump();
    }
  };
  introduce(3);
  // Only two of the three seats are taken, so the game runs without its last player until the
  // join.
  introduce(3);
  for (int i = 0; i < 3000 && players[0]->FrameCount() < 200; ++i) step(200);
  ASSERT_GE(players[0]->FrameCount(), 200);
  for (auto& p : players) EXPECT_EQ(p->game.lastFlags, 4);  // the empty seat reads as disconnected

  UdpRelayMsg join(UdpRelayMsg::JoinPlayer);
  join.u.join_player.player = 2;
  // The join is announced around frame 200 for frame 300, so both running players learn of it
  // before they get there.
  join.u.join_player.frame = 300;
  relay.Send(0, join);
  relay.Send(1, join);
  relay.next_start_frame = 300;
  relay.player_mask = 0x7;
  introduce(3);
  Player& joiner = *players[2];
  EXPECT_EQ(joiner.Session()->LocalPlayer(), 2);
  // The joiner begins at the join frame and not at 0, so it needs the host's state of frame 300
  // before it can play.
  EXPECT_EQ(joiner.FrameCount(), 300);
  UdpRelayMsg request(UdpRelayMsg::StateRequested);
  request.u.state_requested.frame = 300;
  // Only player 0 is asked for the state. That is why exactly one compression and one
  // decompression are expected below.
  relay.Send(0, request);

  for (int i = 0; i < 6000; ++i) {
    bool done = true;
    for (auto& p : players) done &= p->FrameCount() >= 600;
    if (done) break;
    step(600);
  }
  for (auto& p : players) EXPECT_GE(p->FrameCount(), 600);
  EXPECT_EQ(players[0]->game.compressions, 1);
  EXPECT_EQ(joiner.game.decompressions, 1);
  EXPECT_EQ(joiner.Count(Running), 1);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(players[static_cast<size_t>(i)]->Count(Running), 1);
    EXPECT_EQ(players[static_cast<size_t>(i)]->Count(PlayerJoined), 1);
  }
  int compared = 0;
  for (const auto& [frame, sum] : joiner.checksums) {
    for (int i = 0; i < 2; ++i) {
      auto other = players[static_cast<size_t>(i)]->checksums.find(frame);
      if (other == players[static_cast<size_t>(i)]->checksums.end()) continue;
      // The joiner is compared with both older players, so each of its frames can count twice
      // towards the 200.
      EXPECT_EQ(sum, other->second) << "frame " << frame << " against player " << i;
      ++compared;
    }
  }
  EXPECT_GT(compared, 200);
  // Flag 4, the bit of seat 2, is gone once the seat is filled.
  EXPECT_EQ(joiner.game.lastFlags, 0);
}

TEST_F(P2PBackendTest, AutomaticFrameDelayFollowsTheRoundTrip) {
  Add(2);
  Play(30, 2000);
  for (auto& p : players) {
    // The delay is set on both sides, so a round trip takes 200 + 200 = 400 ms.
    p->Session()->SetNetworkDelay(200);
    p->Session()->SetFrameDelay(-1);
  }
  Play(500, 20000);
  for (auto& p : players) {
    EXPECT_GE(p->FrameCount(), 500);
    // About 400 ms there and back: (400 / 2) x 60 / 1000 = 12 frames.
    EXPECT_GE(p->Session()->LocalFrameDelay(), 10);
  }
  ExpectSameConfirmedStates(5);
}

// Three players of a game of three through one relay.
class P2PThreePlayers : public ::testing::Test {
 protected:
  // Seeds the inputs' numbers, then introduces the three in turn.
  void Start(unsigned seed) {
    std::srand(seed);
    for (int i = 0; i < 3; ++i) Introduce(players, clock, relay, 3);
  }

  test::FakeMilliseconds clock;
  test::RelayStandIn relay{3};
  std::vector<std::unique_ptr<Player>> players;
};

TEST_F(P2PThreePlayers, LosingOnePlayerLeavesTheOthersPlaying) {
  Start(7);
  // A copy of Play that passes over players already removed, whose pointers are null.
  auto play = [&](int32_t until, int steps) {
    for (int i = 0; i < steps; ++i) {
      bool done = true;
      for (auto& p : players) done &= p == nullptr || p->FrameCount() >= until;
      if (done) return;
      clock.Advance(16);
      for (auto& p : players) {
        if (p == nullptr) continue;
        if (p->FrameCount() < until) {
          p->Frame();
        } else {
          p->holder.session->DoPoll();
        }
        relay.Pump();
      }
    }
  };
  play(200, 3000);
  for (auto& p : players) ASSERT_GE(p->FrameCount(), 200);
  players[2].reset();
  play(700, 6000);
  for (int i = 0; i < 2; ++i) {
    Player& p = *players[static_cast<size_t>(i)];
    EXPECT_GE(p.FrameCount(), 700);
    EXPECT_EQ(p.Count(DisconnectedFromPeer), 1);
    // Flag 4 is the bit of player 2 (1 << 2), and a lost player's input reads as zero.
    EXPECT_EQ(p.game.lastFlags, 4);
    EXPECT_EQ(p.game.lastValues[2], 0);
  }
  int compared = 0;
  for (const auto& [frame, sum] : players[0]->checksums) {
    auto other = players[1]->checksums.find(frame);
    if (other == players[1]->checksums.end()) continue;
    EXPECT_EQ(sum, other->second) << frame;
    ++compared;
  }
  EXPECT_GT(compared, 300);
}

// A peer's report that a third player left at a frame long gone from the
// saved frames disconnects that player from the oldest saved frame on; the
// game is not sent back to a frame it cannot load.
TEST_F(P2PThreePlayers, ADisconnectBeforeTheSavedFramesStartsAtTheOldest) {
  Start(11);
  auto play = [&](int32_t until) {
    // Every player runs a frame in each step, also those already past the goal, since only player
    // 0 is measured.
    for (int i = 0; i < 3000 && players[0]->FrameCount() < until; ++i) {
      clock.Advance(16);
      for (auto& p : players) {
        p->Frame();
        relay.Pump();
      }
    }
  };
  play(200);
  ASSERT_GE(players[0]->FrameCount(), 200);
  test::LogLines log;
  // Zero frames make a message that carries nothing but the connect status, so only the report
  // about player 2 can have an effect.
  UdpMsg report = ForgedInput(0, 0, 0);
  // The lowest bit marks the player as disconnected and the bits above it hold the generation,
  // here 1.
  report.u.input.peer_connect_status[2] = ConnectStatus{(1u << 1) | 1u, 5};  // a newer generation, left at 5
  // Player 1's endpoint 0 is its link to player 0, so the message bears the numbers that player 0
  // expects from player 1.
  Forge(relay, players[1]->Session()->Endpoint(0), 1, 0, report);
  play(300);
  EXPECT_GE(players[0]->FrameCount(), 300);
  EXPECT_GE(log.Count("Queue 2 cannot disconnect at frame 5, before the oldest saved frame "), 1);
  EXPECT_EQ(players[0]->Count(DisconnectedFromPeer), 1);
}

TEST_F(P2PBackendTest, AStartMaskNeverDropsTheLocalPlayer) {
  // The relay must not start the game by itself, as the start message sent below carries the mask
  // under test.
  relay.auto_start = false;
  Add(2);
  UdpRelayMsg start(UdpRelayMsg::StartGame);
  start.u.start_game.peers = 0;  // nobody
  relay.SendToAll(start);
  test::LogLines log;
  Play(100, 1000);
  for (int i = 0; i < 2; ++i) {
    Player& p = *players[static_cast<size_t>(i)];
    EXPECT_GE(p.FrameCount(), 100);
    EXPECT_EQ(p.Count(Running), 1);
    // Player 0 reads 1 << 1 = 2 and player 1 reads 1 << 0 = 1.
    EXPECT_EQ(p.game.lastFlags, 1 << (1 - i)) << "only the other player reads as disconnected";
  }
  EXPECT_EQ(log.Count("Not disconnecting endpoint"), 2);
}

TEST_F(P2PBackendTest, FrameDelaySettingAndTuning) {
  Add(2);
  // The first played frame shows that the session runs before its delay is read and changed.
  Play(1, 200);
  P2PBackend* s = players[0]->Session();
  EXPECT_EQ(s->LocalFrameDelay(), 5);
  struct Case {
    int set;
    int32_t stored;
  };
  // The cases build on each other: -1 leaves the 7 of the case before it in place, and 0 and 25
  // are brought to 1 and 20.
  for (const Case& c : {Case{0, 1}, Case{25, 20}, Case{7, 7}, Case{-1, 7}}) {
    EXPECT_EQ(s->SetFrameDelay(c.set), ErrorCode::Ok);
    EXPECT_EQ(s->LocalFrameDelay(), c.stored) << c.set;
  }
  struct Tune {
    int32_t current, target, tuned;
  };
  // Upwards the delay moves by 5 at most (4 towards 12 gives 9) and stops at 20. A difference of 2
  // changes nothing, and a target of 0 gives 1.
  for (const Tune& t : {Tune{4, 12, 9}, Tune{4, 6, 4}, Tune{4, 0, 1}, Tune{4, 2, 4}, Tune{18, 40, 20}, Tune{4, 4, 4}}) {
    EXPECT_EQ(P2PBackend::TunedFrameDelay(t.current, t.target), t.tuned) << t.current << " to " << t.target;
  }
}

TEST_F(P2PBackendTest, AKilledPeerDisconnectsAndReadsZero) {
  Add(2);
  Play(120, 1000);
  players[1].reset();  // gone without a word
  Player& p = *players[0];
  // The loop waits for the silence to be noticed, for at most 800 x 16 ms = 12.8 seconds of the
  // fake clock.
  for (int step = 0; step < 800 && p.Count(DisconnectedFromPeer) == 0; ++step) {
    clock.Advance(16);
    p.Frame();
    relay.Pump();
  }
  EXPECT_EQ(p.Count(ConnectionInterrupted), 1);
  EXPECT_EQ(p.Count(DisconnectedFromPeer), 1);
  const int32_t before = p.FrameCount();
  for (int step = 0; step < 40; ++step) {
    clock.Advance(16);
    p.Frame();
  }
  // Forty steps must yield more than 20 frames. A session still waiting for the lost player's
  // inputs would soon stop advancing.
  EXPECT_GT(p.FrameCount(), before + 20);  // no longer held by the lost peer
  EXPECT_EQ(p.game.lastFlags, 2);
  EXPECT_EQ(p.game.lastValues[1], 0);
}

// Everything a hostile relay or peer could send is dropped with its line;
// the game goes on and both sides still agree.
TEST_F(P2PBackendTest, HostileDatagramsAreDroppedAndPlayGoesOn) {
  Add(2);
  Play(60, 1000);
  test::LogLines log;
  int sent = 0;
  // The players read between small batches, so no socket buffer overflows.
  int unread = 0;
  // Every 16th call polls both players, which empties their sockets before more is sent.
  auto drain = [&] {
    if (++unread < 16) return;
    for (auto& p : players) p->holder.session->DoPoll();
    unread = 0;
  };
  // `sent` goes up once for a datagram that both clients receive, so the log is expected to hold
  // at least twice as many lines.
  auto send_all = [&](const std::vector<uint8_t>& bytes, int length) {
    for (int client = 0; client < 2; ++client) relay.SendRaw(client, bytes.data(), length);
    ++sent;
    drain();
  };
  // Every relay message cut at every length past the magic.
  for (uint8_t type = 1; type <= 18; ++type) {
    UdpRelayMsg msg(type);
    msg.u.state_response.num_slices = 1;
    std::vector<uint8_t> bytes(kRelayBuffer);
    const int full = EncodeRelayMsg(msg, bytes.data());
    // Every length from 8 up to one byte short of the full message is sent, so each message misses
    // at least its last byte.
    for (int cut = 8; cut < full; ++cut) send_all(bytes, cut);
  }
  // Whole relay messages that break their rules.
  {
    UdpRelayMsg room(UdpRelayMsg::ResponseInfo);
    room.u.response_info.room_size = 2;
    // A room of 2 has no player 7, so the answer is refused and must not assign the player a
    // second time.
    room.u.response_info.you = 7;
    UdpRelayMsg slice(UdpRelayMsg::StateResponse);
    slice.u.state_response.num_slices = 2;
    slice.u.state_response.slice_index = 200;
    slice.u.state_response.length = 10;
    for (const UdpRelayMsg& m : {room, slice}) {
      std::vector<uint8_t> bytes(kRelayBuffer);
      send_all(bytes, EncodeRelayMsg(m, bytes.data()));
    }
    // The second slice of a state names another frame.
    UdpRelayMsg first(UdpRelayMsg::StateResponse);
    first.u.state_response.num_slices = 2;
    first.u.state_response.length = 1000;
    first.u.state_response.frame = 5000;
    UdpRelayMsg second = first;
    second.u.state_response.slice_index = 1;
    second.u.state_response.frame = 5001;
    // The first slice is valid and opens a state of frame 5000; the second then contradicts it
    // with 5001. Both go to player 0 alone, so their line is expected once and not twice.
    relay.Send(0, first);
    relay.Send(0, second);
  }
  // Peer messages through the relay: every type cut at every length, sizes
  // flipped, and 4095 bits with a short body.
  for (uint8_t type = 1; type <= 7; ++type) {
    UdpMsg msg(static_cast<UdpMsg::MsgType>(type));
    msg.hdr.routing = 77;
    if (type == UdpMsg::Input) {
      msg.u.input.num_bits = 20;
      msg.u.input.input_size = 1;
    }
    // The spare byte at the end allows a message one byte longer than its content calls for.
    std::vector<uint8_t> bytes(static_cast<size_t>(msg.PacketSize()) + 1);
    msg.Write(bytes.data());
    for (int client = 0; client < 2; ++client) {
      bytes[0] = static_cast<uint8_t>(1 - client);  // from the other player
      for (int cut = 1; cut < msg.PacketSize(); ++cut) {
        relay.SendRaw(client, bytes.data(), cut);
        drain();
      }
      relay.SendRaw(client, bytes.data(), msg.PacketSize() + 1);
      if (type == UdpMsg::Input) {
        std::vector<uint8_t> flipped = bytes;
        // Bytes 60 and 61 hold the bit count, low byte first: 0xFF and 0x0F make 0x0FFF = 4095,
        // while 0x00 and 0x10 make 0x1000 = 4096.
        flipped[62] = 30;
        relay.SendRaw(client, flipped.data(), msg.PacketSize());
        flipped[60] = 0xFF;  // 4095 bits with a short body
        flipped[61] = 0x0F;
        relay.SendRaw(client, flipped.data(), msg.PacketSize());
        flipped[60] = 0x00;  // 4096 bits
        flipped[61] = 0x10;
        relay.SendRaw(client, flipped.data(), msg.PacketSize());
      }
    }
  }
  Play(600, 4000);
  for (auto& p : players) EXPECT_GE(p->FrameCount(), 600);
  ExpectSameConfirmedStates(8);
  EXPECT_GT(sent, 100);
  EXPECT_GE(log.Count("dropping malformed "), 2 * sent);
  EXPECT_EQ(log.Count("dropping malformed response-info message (bad room)\n"), 2);
  EXPECT_EQ(log.Count("dropping malformed state-response message (slice index out of range)\n"), 2);
  EXPECT_EQ(log.Count("dropping malformed state-response message (slice of another state)\n"), 1);
  // Only the message with 4096 bits exceeds the limit, once for each client; 4095 bits are refused
  // for their short body instead.
  EXPECT_EQ(log.Count("dropping malformed game-compressed-input message (too many bits)\n"), 2);
  for (auto& p : players) EXPECT_EQ(p->Count(ServerAssignedPlayer), 1);
}

// A forged input of a newer generation may not move a queue back: one that
// starts before the frame naming its generation, or before the saved frames
// (here with the disconnect bit that made the game seek there), is dropped.
TEST_F(P2PBackendTest, ANewGenerationOutOfReachIsDropped) {
  Add(2);
  Play(300, 3000);
  ASSERT_GE(players[0]->FrameCount(), 300);
  test::LogLines log;
  struct Case {
    int32_t generation, start_frame;
    bool disconnect_bit;
    const char* why;
  };
  // In the first case frame 20 comes before generation 500 begins. In the second, 40 lies after 30
  // but far behind the saved frames of a game past frame 300.
  const Case cases[] = {
      {500, 20, false, "new generation before its first frame"},
      {30, 40, true, "new generation before the saved frames"},
  };
  for (const Case& c : cases) {
    UdpMsg msg = ForgedInput(c.generation, c.start_frame, 3);
    if (c.disconnect_bit) msg.u.input.peer_connect_status[1].flags |= 1;
    Forge(relay, players[1]->Session()->Endpoint(0), 1, 0, msg);
    // The goal is taken from the present frame, so each case has to show 60 new frames played
    // after its message.
    const int32_t goal = players[0]->FrameCount() + 60;
    Play(goal, 1000);
    for (auto& p : players) EXPECT_GE(p->FrameCount(), goal) << c.why;
    EXPECT_EQ(log.Count(std::string("dropping malformed game-compressed-input message (") + c.why + ")\n"), 1);
  }
  EXPECT_EQ(players[0]->Count(DisconnectedFromPeer), 0);
  EXPECT_GE(players[0]->Session()->Synchroniser()._last_confirmed_frame, 300);
  ExpectSameConfirmedStates(6);
}

// A forged input of a generation the session has not reached, starting at
// the frame naming it, near or far from the receiver's frame: the genuine
// inputs of the current generation still come through, and both games play on
// without a disconnect.
TEST_F(P2PBackendTest, ANewGenerationAheadOfTheSessionIsDropped) {
  Add(2);
  Play(300, 3000);
  ASSERT_GE(players[0]->FrameCount(), 300);
  test::LogLines log;
  int sent = 0;
  // The offsets put the generation just behind, at, just past and far beyond player 0's frame.
  // None of them may start a switch, since the session itself is still in generation 0.
  for (const int32_t offset : {-5, 0, 3, 1000, 1000000}) {
    SCOPED_TRACE(offset);
    const int32_t generation = players[0]->FrameCount() + offset;
    Forge(relay, players[1]->Session()->Endpoint(0), 1, 0, ForgedInput(generation, generation, 3));
    ++sent;
    const int32_t goal = players[0]->FrameCount() + 60;
    Play(goal, 1000);
    for (auto& p : players) EXPECT_GE(p->FrameCount(), goal);
    // The log is not cleared between the offsets, so the count must grow by exactly one each time.
    EXPECT_EQ(log.Count("dropping malformed game-compressed-input message (new generation ahead of the session)\n"),
              sent);
  }
  for (auto& p : players) {
    EXPECT_EQ(p->Count(DisconnectedFromPeer), 0);
    EXPECT_EQ(p->Session()->Synchroniser()._current_generation, 0);
  }
  ExpectSameConfirmedStates(6);
}

TEST_F(P2PBackendTest, RelayEventsBecomeSessionEvents) {
  Add(2);
  Play(20, 500);
  Player& p = *players[0];
  // The events of the start are removed, so the counts below cover only what the relay sends from
  // here on.
  p.game.events.clear();
  UdpRelayMsg chat(UdpRelayMsg::ChatMsg);
  chat.u.chat.src = 1;
  chat.u.chat.dest = 0;
  std::memset(chat.u.chat.content, 'c', sizeof chat.u.chat.content);  // no terminator on the wire
  UdpRelayMsg end(UdpRelayMsg::EndGame);
  std::strcpy(end.u.end_game.text, "room closed");
  UdpRelayMsg prefs(UdpRelayMsg::PlayerPrefs);
  prefs.u.player_prefs.player = 1;
  prefs.u.player_prefs.length = 3;
  prefs.u.player_prefs.sequence = 1;  // the start took 0 of the same count
  UdpRelayMsg drop(UdpRelayMsg::DropPlayer);  // after the start: ignored, not acknowledged as dropped
  drop.u.drop_player.player = 1;
  UdpRelayMsg join(UdpRelayMsg::JoinPlayer);  // breaks the join rules: a running player
  join.u.join_player.player = 1;
  join.u.join_player.frame = 100000;
  UdpRelayMsg old_request(UdpRelayMsg::StateRequested);
  old_request.u.state_requested.frame = 2;  // long gone from the saved frames
  test::LogLines log;
  for (const UdpRelayMsg& m : {chat, end, prefs, drop, join}) relay.Send(0, m);
  // Twenty more frames give the session time to read and handle the messages before the next group
  // goes out.
  Play(40, 500);
  relay.Send(0, old_request);
  UdpRelayMsg drop_self(UdpRelayMsg::DropPlayer);
  drop_self.u.drop_player.player = 0;
  UdpRelayMsg far_state(UdpRelayMsg::StateResponse);
  far_state.u.state_response.num_slices = 1;
  far_state.u.state_response.length = 16;
  far_state.u.state_response.frame = 100000;
  for (const UdpRelayMsg& m : {drop_self, far_state}) relay.Send(0, m);
  Play(42, 500);
  EXPECT_EQ(log.Count("Ignoring drop of player 0 of 2.\n"), 1);
  EXPECT_EQ(log.Count("Ignoring game state of frame 100000"), 1);
  EXPECT_EQ(p.Count(ChatMessage), 1);
  ASSERT_EQ(p.game.chats.size(), 1u);
  // The content fills its whole field without a terminator, so the session has to cut it to 127
  // characters and end the text itself.
  EXPECT_EQ(p.game.chats[0], std::string(127, 'c'));
  EXPECT_EQ(p.Count(GameEnded), 1);
  EXPECT_EQ(p.Count(PlayerPrefs), 1);
  // A dropped player would be acknowledged to the relay, so an empty list proves that both drop
  // messages were ignored.
  EXPECT_EQ(relay.OfType(UdpRelayMsg::PlayerDropped).size(), 0u);
  EXPECT_EQ(log.Count("Ignoring join of player 1 at frame 100000"), 1);
  EXPECT_EQ(log.Count("Requested game state of frame 2 is no longer saved.\n"), 1);
  EXPECT_GE(players[0]->FrameCount(), 40);

  // What the session sends the relay.
  P2PBackend* s = p.Session();
  EXPECT_EQ(s->SendChat("hi there", 1), ErrorCode::Ok);
  EXPECT_EQ(s->SetPlayerPrefs(reinterpret_cast<const uint8_t*>("x"), 1), ErrorCode::InvalidRequest);  // not in use
  // The chat leaves with later polls, so a few more frames are played before the relay's records
  // are searched.
  Play(45, 500);
  bool chat_seen = false;
  for (const auto* r : relay.OfType(UdpRelayMsg::ChatMsg)) {
    chat_seen |= std::strcmp(r->msg.u.chat.content, "hi there") == 0 && r->msg.u.chat.dest == 1 &&
                 r->msg.u.chat.src == -1;
  }
  EXPECT_TRUE(chat_seen);
  // Statistics move only every 500 ms.
  SessionStats first{};
  s->GetStats(&first);
  clock.Advance(600);
  SessionStats second{};
  s->GetStats(&second);
  // `third` starts as a copy of `second`. With only 100 ms gone the rates must not be worked out
  // again, so the copied value has to survive the call.
  SessionStats third = second;
  clock.Advance(100);
  s->GetStats(&third);
  EXPECT_EQ(third.kbps_sent, second.kbps_sent);
  EXPECT_EQ(second.local_player, 0);
  EXPECT_EQ(second.frame_delay, 5);
  EXPECT_EQ(second.peer_count, 1);
}

TEST(P2PCreation, TokensAddressesAndPreferences) {
  test::FakeMilliseconds clock;
  test::LogLines log;
  test::RollbackFakeGame game(nullptr, 2, 1);
  SessionHolder holder{};
  testing::internal::CaptureStdout();
  EXPECT_EQ(RollbackSession_StartRelay(&holder, &game, nullptr, 1, 7, "", 9, 0, "not-a-token", false, true),
            ErrorCode::InvalidUserToken);
  testing::internal::GetCapturedStdout();
  // The bad token is reported, yet a session exists and keeps answering, so the holder still has
  // to be closed.
  ASSERT_NE(holder.session, nullptr);
  EXPECT_EQ(log.Count("Failed to parse relay address \n"), 1);
  std::vector<uint8_t> prefs(801);
  EXPECT_EQ(RollbackSession_SetPlayerPrefs(&holder, prefs.data(), 801), ErrorCode::PrefsTooLarge);
  EXPECT_EQ(RollbackSession_SetPlayerPrefs(&holder, prefs.data(), 800), ErrorCode::Ok);
  // Nothing reaches an unknown relay, and nothing breaks.
  for (int i = 0; i < 10; ++i) {
    clock.Advance(100);
    EXPECT_EQ(RollbackSession_DoPoll(&holder), ErrorCode::Ok);
  }
  uint8_t values[2];
  EXPECT_EQ(RollbackSession_AddLocalInput(&holder, 0, values, 1), ErrorCode::NotSynchronized);
  EXPECT_EQ(RollbackSession_SynchronizeInput(&holder, values, 2, nullptr), ErrorCode::NotSynchronized);
  EXPECT_EQ(RollbackSession_GetConfirmedFrame(&holder), -1);
  EXPECT_EQ(RollbackSession_Close(&holder), ErrorCode::Ok);

  // The holder is used again after Close, this time for a spectator whose host address cannot be
  // parsed. Creation still answers Ok and polling goes on without a host.
  ASSERT_EQ(RollbackSession_StartSpectating(&holder, &game, nullptr, 2, 1, 0, "", 9), ErrorCode::Ok);
  EXPECT_EQ(log.Count("Failed to parse host address \n"), 1);
  for (int i = 0; i < 30; ++i) {
    clock.Advance(100);
    RollbackSession_DoPoll(&holder);
  }
  EXPECT_EQ(RollbackSession_Close(&holder), ErrorCode::Ok);
}

TEST(SpectatorBackendTest, AnswersAndEmptyRing) {
  test::FakeMilliseconds clock;
  test::RollbackFakeGame game(nullptr, 2, 1);
  SessionHolder holder{};
  ASSERT_EQ(RollbackSession_StartSpectating(&holder, &game, nullptr, 2, 1, 0, "127.0.0.1", 9), ErrorCode::Ok);
  RollbackSession* s = holder.session;
  RollbackPlayer player{RollbackPlayer::Remote, 1, 0, 0};
  int handle = 0;
  NetworkStats stats{};
  EXPECT_EQ(s->AddPlayer(&player, &handle), ErrorCode::Unsupported);
  EXPECT_EQ(s->DisconnectPlayer(0), ErrorCode::Unsupported);
  EXPECT_EQ(s->GetNetworkStats(&stats, 0), ErrorCode::Unsupported);
  EXPECT_EQ(s->SetFrameDelay(2), ErrorCode::Unsupported);
  // A spectator has no input of its own, so the call is accepted even with a null pointer and size
  // 0, while the calls above are unsupported.
  EXPECT_EQ(s->AddLocalInput(0, nullptr, 0), ErrorCode::Ok);
  uint8_t values[2];
  // No host has answered, so there is no input to read and the spectator is told to wait.
  EXPECT_EQ(s->SynchronizeInput(values, 2, nullptr), ErrorCode::NotSynchronized);
  RollbackSession_Close(&holder);
}

}  // namespace

// Written games whose sequences drive things through their tracks: a
// graphic track's node read by the game each step, an instance track moving
// the object it made, which says its x each step, and an audio track whose looping sound sounds only while the head is
// in its key, heard through SDL's disk driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/AudioFiles.h"
#include "support/AudioGroupFile.h"
#include "support/PackageDescription.h"
#include "support/RunnerFolder.h"
#include "support/RunnerProcess.h"
#include "support/SaidLines.h"
#include "support/SequenceChunkWriter.h"
#include "support/SoundChunkWriter.h"
#include "support/TriedCalls.h"

namespace {

std::string Text(const std::string& text) { return "    push.s \"" + text + "\"\n    conv.s.v\n"; }
// Says "<frame>:<value>".
std::string SayFrame(const std::string& value) {
  return "    push.s \"said:\"\n    conv.s.v\n    push.v global.frame\n    call.i string 1\n    add.v.v\n" + Text(":") +
         "    add.v.v\n" + value +
         "    call.i string 1\n    add.v.v\n    call.i show_debug_message 1\n"
         "    popz.v\n";
}

// A watcher that plays sequence 0 on a new layer, counts frames in its
// begin step and ends the game after `frames`.
std::string Watcher(int frames) {
  std::string g = "object obj_watch\n";
  g += "event obj_watch create 0\n    push.d 0\n    conv.d.v\n    pop.v.v global.frame\n";
  g += Text("seqs") + "    push.d 100\n    conv.d.v\n    call.i layer_create 2\n    pop.v.v global.L\n";
  g += "    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.v global.L\n"
       "    call.i layer_sequence_create 4\n    pop.v.v global.E\n    exit.i\nend\n";
  g += "event obj_watch step 1\n    push.v global.frame\n    push.d 1\n    add.d.v\n    pop.v.v global.frame\n"
       "    push.v global.frame\n    push.d " +
       std::to_string(frames) +
       "\n    set.d.v gt\n    bf going\n    push.d 0\n    conv.d.v\n"
       "    call.i game_end 1\n    popz.v\ngoing:\n    exit.i\nend\n";
  return g;
}

test::ChannelDesc Real(int32_t channel, float value) {
  test::ChannelDesc d;
  d.channel = channel;
  d.real = value;
  return d;
}

// A sequence of `length` frames played one frame a step.
test::SequenceDesc OneFrameAStep(const std::string& name, float length) {
  test::SequenceDesc s;
  s.name = name;
  s.length = length;
  s.playbackSpeed = 1;
  s.playbackSpeedType = 1;
  return s;
}

// A node's x, y track, moving in a straight line from key to key.
test::TrackDesc PositionTrack(std::vector<test::KeyDesc> keys) {
  test::TrackDesc position = test::Track("RealTrack", "position");
  position.subType = 14;
  position.interpolation = 1;
  position.keys = std::move(keys);
  return position;
}

// An instance track that shows object 1 over frames 0 to 30.
test::TrackDesc ActorTrack(const std::string& name) {
  test::TrackDesc actor = test::Track("InstanceTrack", name);
  test::ChannelDesc shows;
  shows.index = 1;
  actor.keys = {test::KeyDesc{0, 30, 0, {shows}}};
  return actor;
}

// A sequence of 30 frames whose instance track shows object 1 (obj_moved),
// moved from x 0 to 64 over its first 8 frames.
test::SequenceDesc MovingInstanceSequence() {
  test::SequenceDesc s = OneFrameAStep("seq_move", 30);
  test::TrackDesc instances = ActorTrack("mover");
  instances.children = {PositionTrack(
      {test::KeyDesc{0, 1, 0, {Real(0, 0), Real(1, 0)}}, test::KeyDesc{8, 1, 0, {Real(0, 64), Real(1, 0)}}})};
  s.tracks = {instances};
  return s;
}

class SequenceTrackRun : public test::RunnerFolderTest {
 protected:
  // Runs the game with MovingInstanceSequence as sequence 0: it ends cleanly,
  // having said the lines.
  void ExpectMovingInstanceRun(const std::string& game, const std::vector<std::string>& said) {
    const test::Package p = test::ReadPackageDescription(
        game, [](test::PackageWriter& w) { test::WriteSequenceChunk(w, {MovingInstanceSequence()}); });
    const test::ProcessResult r = RunPackage(p, {"-noerrors"});
    ASSERT_FALSE(r.timedOut) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    EXPECT_EQ(test::SaidLines(r.out), said) << r.out << r.err;
  }
};

TEST_F(SequenceTrackRun, AGraphicTracksNodeFollowsItsPositionTrackFrameByFrame) {
  // Each step: the x of the instance's first node, read the way a script
  // reads it (activeTracks[0].posx).
  const std::string posx = Text("posx") + "    push.d 0\n    conv.d.v\n" + Text("activeTracks") +
                           "    push.v global.E\n    call.i layer_sequence_get_instance 1\n"
                           "    call.i variable_struct_get 2\n    call.i array_get 2\n"
                           "    call.i variable_struct_get 2\n";
  std::string game = "game \"Graphic\"\n" + Watcher(32);
  game += "event obj_watch step 0\n" + SayFrame(posx) + "    exit.i\nend\n";
  game += "room rm_main 64 64\ninstance obj_watch 0 0\n";
  const test::Package p = test::ReadPackageDescription(game, [](test::PackageWriter& w) {
    test::SequenceDesc s = OneFrameAStep("seq_slide", 40);
    test::TrackDesc graphic = test::Track("GraphicTrack", "slide");
    test::ChannelDesc shows;
    shows.index = -1;
    graphic.keys = {test::KeyDesc{0, 40, 0, {shows}}};
    graphic.children = {PositionTrack(
        {test::KeyDesc{0, 1, 0, {Real(0, 0), Real(1, 0)}}, test::KeyDesc{32, 1, 0, {Real(0, 32), Real(1, 0)}}})};
    s.tracks = {graphic};
    test::WriteSequenceChunk(w, {s});
  });
  const test::ProcessResult r = RunPackage(p, {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  std::vector<std::string> want;
  for (int f = 1; f <= 32; ++f) want.push_back(std::to_string(f) + ":" + std::to_string(f));
  EXPECT_EQ(test::SaidLines(r.out), want) << r.out << r.err;
}

TEST_F(SequenceTrackRun, AnInstanceTrackMovesTheInstanceItMadeAlongItsPositionTrack) {
  std::string game = "game \"Tracks\"\n" + Watcher(6) + "object obj_moved\n";
  game += "event obj_moved step 0\n" + SayFrame("    push.v self.x\n") + "    exit.i\nend\n";
  game += "room rm_main 64 64\ninstance obj_watch 0 0\n";
  // The sequences step before the objects: in frame f the head has moved
  // on to frame f before the object's step reads its x.
  ExpectMovingInstanceRun(game, {"1:8", "2:16", "3:24", "4:32", "5:40", "6:48"});
}

// Says "<frame>:<tag>:<value>".
std::string SayTagged(const std::string& tag, const std::string& value) {
  return SayFrame(Text(tag + ":") + "    add.v.v\n" + value);
}

TEST_F(SequenceTrackRun, AnOverriddenInstanceTrackDrivesWhatTheScriptGaveIt) {
  // obj_moved (1) and obj_handed (2) say their x each step. The watcher
  // overrides obj_moved on the sequence instance: with an instance of
  // obj_handed before the first step, or with the object obj_handed at frame 3.
  const std::string instance = "    push.v global.E\n    call.i layer_sequence_get_instance 1\n";
  const std::string handedInstance =
      "    push.d 2\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n    push.d 0\n    conv.d.v\n"
      "    call.i instance_create_depth 4\n";
  const std::string overrideWith =
      "    push.d 1\n    conv.d.v\n" + instance + "    call.i sequence_instance_override_object 3\n    popz.v\n";
  struct Case {
    const char* what;
    std::string create, step;  // added to the watcher's events
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"an instance before the first step",
       handedInstance + overrideWith,
       "",
       {"1:h:8", "2:h:16", "3:h:24", "4:h:32", "5:h:40", "6:h:48"}},
      {"an object after the first step",
       "",
       "    push.v global.frame\n    push.d 3\n    set.d.v eq\n    bf later\n    push.d 2\n    conv.d.v\n" +
           overrideWith + "later:\n",
       {"1:m:8", "2:m:16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string game = "game \"Override\"\n" + Watcher(6) + "object obj_moved\nobject obj_handed\n";
    // The watcher's create event ends with exit.i; the addition goes before it.
    const std::string exitCreate = "    pop.v.v global.E\n    exit.i\n";
    game.replace(game.find(exitCreate), exitCreate.size(), "    pop.v.v global.E\n" + c.create + "    exit.i\n");
    game += "event obj_watch step 0\n" + c.step + "    exit.i\nend\n";
    game += "event obj_moved step 0\n" + SayTagged("m", "    push.v self.x\n") + "    exit.i\nend\n";
    game += "event obj_handed step 0\n" + SayTagged("h", "    push.v self.x\n") + "    exit.i\nend\n";
    game += "room rm_main 64 64\ninstance obj_watch 0 0\n";
    ExpectMovingInstanceRun(game, c.said);
  }
}

// A sequence whose two instance tracks each show obj_actor: the first
// actor's Create destroys the sequence's layer, which takes the element and
// the actor with it. The sequence makes nothing more and raises no error
// for a creation the game never asked for; the game goes on and ends.
TEST_F(SequenceTrackRun, AnActorWhoseCreateDestroysTheSequencesLayerEndsTheWalk) {
  std::string game = "game \"Actors\"\n" + Watcher(3) + "object obj_actor\n";
  game += "event obj_actor create 0\n" + SayFrame(Text("made")) +
          "    push.v global.L\n    call.i layer_destroy 1\n    popz.v\n    exit.i\nend\n";
  game += "event obj_watch step 0\n" +
          SayFrame(Text("actors ") +
                   "    push.i 1\n    conv.i.v\n"
                   "    call.i instance_number 1\n    call.i string 1\n    add.v.v\n") +
          "    exit.i\nend\n";
  game += "room rm_main 64 64\ninstance obj_watch 0 0\n";
  const test::Package p = test::ReadPackageDescription(game, [](test::PackageWriter& w) {
    test::SequenceDesc s = OneFrameAStep("seq_cast", 30);
    for (const char* name : {"first", "second"}) s.tracks.push_back(ActorTrack(name));
    test::WriteSequenceChunk(w, {s});
  });
  const test::ProcessResult r = RunPackage(p, {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find("does not exist"), std::string::npos) << r.out;
  EXPECT_EQ(r.err.find("does not exist"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"1:made", "1:actors 0", "2:actors 0", "3:actors 0"}))
      << r.out << r.err;
}

// An actor shown by an instance track whose Draw event, the first time it
// runs, moves its own keyframe data to channel 14 and gives the key seven
// more channels (data of no object): the channel map grows and the actor's
// datum lands in a later slot than the one it was drawn from. The track
// draws the instances its key held when the draw began, each once a frame.
TEST_F(SequenceTrackRun, AnActorWhoseDrawRewritesItsKeysChannelsIsDrawnOnceAFrame) {
  const auto get = [](const std::string& holder, const std::string& name) {
    return test::TextValue(name) + "push.v global." + holder + "\ncall.i variable_struct_get 2\n";
  };
  const auto set = [](const std::string& holder, const std::string& name, const std::string& value) {
    return value + test::TextValue(name) + "push.v global." + holder + "\ncall.i variable_struct_set 3\npopz.v\n";
  };
  const std::string first = "push.d 0\nconv.d.v\n";
  std::string rewrite =
      "push.v global.grown\npush.d 0\nset.d.v eq\nbf drawn\npush.d 1\nconv.d.v\npop.v.v global.grown\n";
  rewrite += first + "call.i sequence_get 1\npop.v.v global.seq\n";
  rewrite += first + get("seq", "tracks") + "call.i array_get 2\npop.v.v global.track\n";
  rewrite += first + get("track", "keyframes") + "call.i array_get 2\npop.v.v global.key\n";
  rewrite += get("key", "channels") + "pop.v.v global.list\n";
  rewrite += first + "push.v global.list\ncall.i array_get 2\npop.v.v global.own\n";
  rewrite += set("own", "channel", "push.d 14\nconv.d.v\n");
  for (int c = 0; c < 7; ++c) {
    rewrite += "push.d 14\nconv.d.v\ncall.i sequence_keyframedata_new 1\npop.v.v global.more\n";
    rewrite += set("more", "channel", "push.d " + std::to_string(c) + "\nconv.d.v\n");
    rewrite += "push.v global.more\npush.v global.list\ncall.i array_push 2\npopz.v\n";
  }
  rewrite += set("key", "channels", "push.v global.list\n");
  rewrite += "drawn:\n";
  std::string game = "game \"Redrawn\"\n" + Watcher(3) + "object obj_actor\n";
  // The watcher's create event ends with exit.i; the flag is cleared before it.
  const std::string exitCreate = "    pop.v.v global.E\n    exit.i\n";
  game.replace(game.find(exitCreate), exitCreate.size(),
               "    pop.v.v global.E\npush.d 0\nconv.d.v\npop.v.v global.grown\n    exit.i\n");
  game += "event obj_actor draw 0\n" + SayFrame(Text("drawn")) + rewrite + "    exit.i\nend\n";
  game += "room rm_main 64 64\ninstance obj_watch 0 0\n";
  const test::Package p = test::ReadPackageDescription(game, [](test::PackageWriter& w) {
    test::SequenceDesc s = OneFrameAStep("seq_cast", 30);
    s.tracks = {ActorTrack("actor")};
    test::WriteSequenceChunk(w, {s});
  });
  const test::ProcessResult r = RunOffscreen(p, {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"1:drawn", "2:drawn", "3:drawn"})) << r.out << r.err;
}

TEST_F(SequenceTrackRun, IndexedReadsOfTrackAndNodeListsAnswerOneEntry) {
  // At frame 2: a sequence's tracks[0], an instance's activeTracks[0] and a
  // node's activeTracks[0], each read with the index in the access, then an
  // index past the instance's one node.
  test::TriedCalls reads;
  reads.Code("    push.v global.frame\n    push.d 2\n    set.d.v lt\n    bf reading\n    exit.i\nreading:\n");
  const std::string instance = "push.v global.E\ncall.i layer_sequence_get_instance 1\n";
  const std::string nodeOf = "push.i 0\npush.v stacktop.activeTracks[]\n";
  const std::string nameOfTrack = "push.v stacktop.track\npush.v stacktop.name\n";
  reads.Try("sequence",
            "push.i 0\nconv.i.v\ncall.i sequence_get 1\npush.i 0\npush.v stacktop.tracks[]\npush.v stacktop.name\n");
  reads.Try("instance", instance + nodeOf + nameOfTrack);
  reads.Try("node", instance + nodeOf + nodeOf + nameOfTrack);
  reads.Try("past", instance + "push.i 3\npush.v stacktop.activeTracks[]\n");
  std::string game = "game \"Indexed\"\n" + Watcher(4);
  game += "event obj_watch step 0\n" + reads.Source() + "end\n";
  game += "room rm_main 64 64\ninstance obj_watch 0 0\n";
  const test::Package p = test::ReadPackageDescription(game, [](test::PackageWriter& w) {
    test::SequenceDesc s = OneFrameAStep("seq_nest", 40);
    test::ChannelDesc shows;
    shows.index = -1;
    test::TrackDesc outer = test::Track("GraphicTrack", "outer");
    outer.keys = {test::KeyDesc{0, 40, 0, {shows}}};
    test::TrackDesc inner = test::Track("GraphicTrack", "inner");
    inner.keys = {test::KeyDesc{0, 40, 0, {shows}}};
    outer.children = {inner};
    s.tracks = {outer};
    test::WriteSequenceChunk(w, {s});
  });
  const test::ProcessResult r = RunPackage(p, {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"sequence=outer", "instance=outer", "node=inner",
                                      "past!trying to access index 3 from an array with 1 elements"}))
      << r.out << r.err;
}

// Script that builds a track tree of its own: "X=ab" gives X's "tracks" the
// array [a, b] of the globals named.
std::string TracksWrite(const std::string& write) {
  const std::string owner = write.substr(0, write.find('='));
  const std::string names = write.substr(write.find('=') + 1);
  std::string g =
      "push.v global." + names.substr(0, 1) + "\npush.i 1\nconv.i.v\ncall.i array_create 2\npop.v.v global.list\n";
  for (size_t k = 1; k < names.size(); ++k)
    g += "push.v global." + names.substr(k, 1) + "\npush.v global.list\ncall.i array_push 2\npopz.v\n";
  return g + "push.v global.list\n" + test::TextValue("tracks") + "push.v global." + owner +
         "\ncall.i variable_struct_set 3\npopz.v\n";
}

TEST_F(SequenceTrackRun, ATrackTreeTheScriptLinksOverAndOverStaysATree) {
  // Group tracks P, Q, C and D of a sequence S made at run time. P := [C, D]
  // then Q := [C, P] (C leaves P), S := [Q] and the sequence is played; then
  // P := [C, D] again and S := [P, C] (C leaves P again), S := [P, P, Q]
  // and it is played again. Each step plays both; the game ends itself.
  test::TriedCalls calls;
  calls.Code("call.i sequence_create 0\npop.v.v global.S\n");
  for (const char* n : {"P", "Q", "C", "D"})
    calls.Code("push.i 11\nconv.i.v\ncall.i sequence_track_new 1\npop.v.v global." + std::string(n) + "\n");
  const auto count = [](const std::string& holder) {
    return test::TextValue("tracks") + "push.v global." + holder + "\ncall.i variable_struct_get 2\n" +
           "call.i array_length 1\n";
  };
  const std::string play =
      "push.v global.S\npush.i 0\nconv.i.v\npush.i 0\nconv.i.v\npush.v global.L\n"
      "call.i layer_sequence_create 4\n";
  calls.Code(test::TextValue("seqs") + "push.i 100\nconv.i.v\ncall.i layer_create 2\npop.v.v global.L\n");
  for (const char* w : {"P=CD", "Q=CP", "S=Q"}) calls.Code(TracksWrite(w));
  calls.Try("first P", count("P"));
  calls.Try("first Q", count("Q"));
  calls.Try("first played", play + "push.d 1\nadd.d.v\ncall.i sign 1\n");
  calls.Try("first objects", "push.v global.S\ncall.i sequence_get_objects 1\ncall.i array_length 1\n");
  for (const char* w : {"P=CD", "S=PC"}) calls.Code(TracksWrite(w));
  calls.Try("second P", count("P"));
  calls.Try("second S", count("S"));
  calls.Code(TracksWrite("S=PPQ"));
  calls.Try("twice S", count("S"));
  calls.Try("second played", play + "push.d 1\nadd.d.v\ncall.i sign 1\n");
  std::string source = calls.Source();
  // The game ends at its third step rather than here.
  source = source.substr(0, source.rfind("push.i 0\nconv.i.v\ncall.i game_end 1\n")) + "exit.i\n";
  std::string game = "game \"TrackTree\"\nobject obj_watch\n";
  game += "event obj_watch create 0\npush.d 0\nconv.d.v\npop.v.v global.frame\n" + source + "end\n";
  game +=
      "event obj_watch step 0\npush.v global.frame\npush.d 1\nadd.d.v\npop.v.v global.frame\n"
      "push.v global.frame\npush.d 3\nset.d.v lt\nbt going\npush.d 0\nconv.d.v\ncall.i game_end 1\npopz.v\n"
      "going:\nexit.i\nend\n";
  game += "room rm_main 64 64\ninstance obj_watch 0 0\n";
  const test::ProcessResult r = RunPackage(test::ReadPackageDescription(game), {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(test::SaidLines(r.out),
            (std::vector<std::string>{"first P=1", "first Q=2", "first played=1", "first objects=0", "second P=1",
                                      "second S=2", "twice S=2", "second played=1"}))
      << r.out << r.err;
}

std::vector<uint8_t> Tone440() {
  test::WavFile wav;
  wav.rate = 22050;
  for (int i = 0; i < 22050; ++i) {
    const auto s = static_cast<int16_t>(std::lround(0.5 * 32767 * std::sin(2 * M_PI * 440.0 * i / 22050.0)));
    test::PutLE16(wav.pcm, static_cast<uint16_t>(s));
  }
  return wav.Bytes();
}

// Sound 0, snd_tone: a second of the tone in the default audio group.
void WriteToneSound(test::PackageWriter& w) {
  test::SoundEntry tone;
  tone.name = "snd_tone";
  tone.duration = 1.0f;
  test::WriteSoundChunk(w, {tone});
  test::WriteAudioGroupChunk(w, {{"audiogroup_default", "audiogroup_default.dat"}});
  test::WriteAudioDataChunk(w, {Tone440()});
}

// An audio track whose one key plays sound 0 from frame `from` for
// `length` frames in the playback mode given.
test::TrackDesc SoundTrack(float from, float length, int32_t mode) {
  test::TrackDesc audio = test::Track("AudioTrack", "sound");
  test::ChannelDesc plays;
  plays.sound = 0;
  plays.playbackMode = mode;
  audio.keys = {test::KeyDesc{from, length, 0, {plays}}};
  return audio;
}

TEST_F(SequenceTrackRun, AnAudioTrackSoundsOnlyWhileTheHeadIsInItsKey) {
  // The key holds frames 20 to 40 of a game that ends after frame 100; its
  // sound loops, so only the head leaving the key ends it.
  std::string game = "game \"Audio\"\n" + Watcher(100) + "room rm_main 64 64\ninstance obj_watch 0 0\n";
  const test::Package p = test::ReadPackageDescription(game, [](test::PackageWriter& w) {
    WriteToneSound(w);
    test::SequenceDesc s = OneFrameAStep("seq_sound", 120);
    s.tracks = {SoundTrack(20, 20, 1)};
    test::WriteSequenceChunk(w, {s});
  });
  const std::string mix = folder_ + "/mix.raw";
  const test::ProcessResult r = RunMixingTo(p, mix, {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  std::vector<float> left;
  if (FILE* f = fopen(mix.c_str(), "rb")) {
    float frame[2];
    while (fread(frame, sizeof frame, 1, f) == 1) left.push_back(frame[0]);
    fclose(f);
  }
  size_t first = left.size(), last = 0, heard = 0;
  for (size_t k = 0; k < left.size(); ++k) {
    if (std::fabs(left[k]) < 1e-4f) continue;
    first = std::min(first, k);
    last = k;
    ++heard;
  }
  // At 48 kHz and 60 frames a second (slower only under load, which only
  // lengthens each part): silence for the first 20 frames, the tone for 20,
  // silence for the last 60.
  ASSERT_GT(heard, 4800u) << "the key's sound is heard";
  EXPECT_GT(first, 48000u / 60 * 10) << "nothing before the key";
  EXPECT_GT(left.size() - last, 48000u / 60 * 30) << "nothing after the head left the key";
}

// An actor's Create destroys the sequence's layer, as above, and an audio
// track follows the actor's: the torn-down sequence makes no emitter for its
// sound, so the game's first
// emitter takes the first id.
TEST_F(SequenceTrackRun, ASequenceTornDownByAnActorsCreateMakesNoEmitter) {
  std::string game = "game \"Actors\"\n" + Watcher(1) + "object obj_actor\n";
  game += "event obj_actor create 0\n" + SayFrame(Text("made")) +
          "    push.v global.L\n    call.i layer_destroy 1\n    popz.v\n    exit.i\nend\n";
  game += "event obj_watch step 0\n" +
          SayFrame(Text("emitter ") + "    call.i audio_emitter_create 0\n    call.i string 1\n    add.v.v\n") +
          "    exit.i\nend\n";
  game += "room rm_main 64 64\ninstance obj_watch 0 0\n";
  const test::Package p = test::ReadPackageDescription(game, [](test::PackageWriter& w) {
    WriteToneSound(w);
    test::SequenceDesc s = OneFrameAStep("seq_cast", 30);
    s.tracks = {ActorTrack("first"), SoundTrack(0, 30, 0)};
    test::WriteSequenceChunk(w, {s});
  });
  const test::ProcessResult r = RunPackage(p, {"-noerrors"});
  ASSERT_FALSE(r.timedOut) << r.out << r.err;
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_EQ(test::SaidLines(r.out), (std::vector<std::string>{"1:made", "1:emitter 0"})) << r.out << r.err;
}

}  // namespace

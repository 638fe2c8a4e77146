// The scripted input recorder: a recording saved to a file and played back
// into the step's input, with the random generator as it was.
#include "Files/IO/IO_DebugInput.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/IO_Main.h"
#include "Files/IO/IO_Pointer.h"
#include "Files/IO/IO_RawInput.h"
#include "Files/Run/Run_Input.h"
#include "Platform/Random.h"
#include "support/AsyncEventFixture.h"

namespace {

// Drives the input recorder through whole recordings: scripted steps go into the keyboard, mouse
// and touch globals, the recorder takes one frame from them per step, and a save writes a file
// that is checked byte by byte or played back into the same globals. The order is start, steps,
// save, then start of playback and one recorder step per frame. The recorder and the input state
// are shared by all tests, so both are reset before and after each one.
class DebugInput : public asynctest::AsyncEventTest {
 protected:
  void SetUp() override {
    AsyncEventTest::SetUp();
    InputRecorder_Reset();
    IO_Clear();
    IO_ClearTouchPointers();
  }
  void TearDown() override {
    InputRecorder_Reset();
    IO_Clear();
    IO_ClearTouchPointers();
    AsyncEventTest::TearDown();
  }
  // A step's input as the input phase leaves it, then the recorder's turn.
  static void Step(int32_t key, int32_t touchX, std::vector<int32_t> text) {
    // Without the clear, a key of the step before would stay down. The second frame of a recording
    // would then still hold 'A', and a played 'B' frame could not show it released.
    IO_Clear();
    KeyboardState.down[key] = KeyboardState.pressed[key] = 1;
    KeyboardState.key = key;
    MouseState.down[0] = 1;
    MouseState.button = 1;
    g_TouchDevices[0].x = touchX;
    for (size_t i = 0; i < text.size(); ++i) KeyboardState.text[i] = text[i];
    // The terminator takes one slot more than the characters: a text of 1024 writes index 1024.
    KeyboardState.text[text.size()] = 0;
    // The recorder comes last, so a recording sees the finished step. While playing, the same call
    // overwrites what was just set with the frame's values.
    InputRecorder_Step();
  }
  // The file's bytes inflated.
  std::string Stream(const std::string& name) {
    const std::string packed = Get(save_ / name);
    // One mebibyte is only a ceiling for the output. A recording of two keyboard and mouse frames
    // inflates to 6466 bytes, and a stream over the ceiling would fail the check below.
    std::string out(1 << 20, '\0');
    // Goes in as the room available and comes back as the length written, which the resize then
    // uses.
    uLongf size = out.size();
    EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(packed.data()),
                         packed.size()),
              Z_OK);
    out.resize(size);
    return out;
  }
  // Reads a little-endian word at a byte offset. Each byte passes through uint8_t first, or one of
  // 0x80 and up would sign-extend over the higher bits. The bytes 61 51 00 00 give 0x5161, which
  // is 20833.
  static int32_t S32At(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
    return static_cast<int32_t>(v);
  }
};

TEST_F(DebugInput, ARecordingPlaysBackItsFramesAndTheRandomGenerator) {
  Random_SetSeed(1234);
  // A copy from before the recording, to compare with after the generator has been moved on
  // purpose and playback has put it back.
  const RandomState before = g_Random;
  ASSERT_TRUE(InputRecorder_StartRecording(kDebugInputMouse0 | kDebugInputKeyboard));
  Step('A', 11, {'h'});
  // The text grows from one character to two, so this frame stores only the new 'i'. Each of the
  // two frames therefore has n = 1.
  Step('B', 22, {'h', 'i'});
  ASSERT_TRUE(InputRecorder_Save("input.rec"));
  // A successful save also ends the recording and gives up its buffer; -1 means that none is held.
  EXPECT_EQ(g_InputRecorder.recordBuffer, -1);

  // Header: version, seed, index, 16 state words, reserved, frames, flags, and
  // the note (null in a fresh run: the one-character string 4).
  const std::string stream = Stream("input.rec");
  EXPECT_EQ(S32At(stream, 0), 20833);
  EXPECT_EQ(static_cast<uint32_t>(S32At(stream, 4)), 1234u);
  // Words 0 to 19 are version, seed, index, the 16 state words and the reserved one, which puts
  // the frame count at word 20 and the flags at word 21.
  EXPECT_EQ(S32At(stream, 4 * 20), 2);
  EXPECT_EQ(S32At(stream, 4 * 21), 5);
  // A frame: one mouse device (21 words), then the keyboard part: 3 + 1 + n
  // characters + 768 + 3 words.
  const size_t header = 4 * 22 + 2;
  // The length is given because a string made from the bare literal would stop at the zero byte.
  EXPECT_EQ(stream.substr(4 * 22, 2), std::string("\x04\0", 2));
  // The header is 90 bytes and a frame 797 words, or 3188 bytes, so the whole stream is 90 + 2 *
  // 3188 = 6466 bytes.
  EXPECT_EQ(stream.size(), header + 4 * (21 + 4 + 1 + 768 + 3) + 4 * (21 + 4 + 1 + 768 + 3));

  // Another seed and one drawn number move both the state and the index away from the recorded
  // ones, so the comparisons below cannot pass by accident.
  Random_SetSeed(99);
  Random_NextU32();
  IO_Clear();
  // Playback appends to the typed text, so it has to start empty for a final length of 2 to count
  // the played characters alone.
  KeyboardState.inputTextLength = 0;
  KeyboardState.inputText[0] = 0;
  ASSERT_TRUE(InputRecorder_StartPlayback("input.rec"));
  EXPECT_TRUE(console.Contains("Found input playback of 2 frames \n"));
  EXPECT_EQ(g_Random.seed, before.seed);
  EXPECT_EQ(g_Random.index, before.index);
  EXPECT_EQ(std::vector<uint32_t>(g_Random.state, g_Random.state + 16),
            std::vector<uint32_t>(before.state, before.state + 16));
  // Differs from both recorded positions, so reading 11 proves that the frame replaced the live
  // value.
  MouseWindowX[0] = 99;  // the live cursor
  InputRecorder_Step();
  EXPECT_EQ(KeyboardState.key, 'A');
  EXPECT_EQ(KeyboardState.pressed['A'], 1);
  EXPECT_EQ(MouseState.down[0], 1);
  EXPECT_EQ(g_TouchDevices[0].x, 11);
  EXPECT_EQ(MouseWindowX[0], 11) << "device 0 is the mouse in the window";
  InputRecorder_Step();
  EXPECT_EQ(KeyboardState.key, 'B');
  // A frame replaces the key state and is not merged into it: 'A' was down in the frame before and
  // is up here.
  EXPECT_EQ(KeyboardState.down['A'], 0);
  EXPECT_EQ(g_TouchDevices[0].x, 22);
  EXPECT_EQ(MouseWindowX[0], 22);
  // The characters went to the typed text, one per frame.
  EXPECT_EQ(KeyboardState.inputTextLength, 2);
  EXPECT_EQ(KeyboardState.inputText[1], 'i');
  // Playing the last frame does not end playback. The end is noticed by the next step, which finds
  // no bytes left.
  EXPECT_TRUE(g_InputRecorder.playing);
  InputRecorder_Step();
  EXPECT_FALSE(g_InputRecorder.playing);
  EXPECT_TRUE(console.Contains("Ending playback as we have reached the end of the buffer " +
                               std::to_string(stream.size()) + "\n"));
  // The stop is announced by an async event, so the event list is looked at after the pump.
  Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].subtype, 75);
  EXPECT_EQ(events[0].Text("event_type"), "debug_input_playback_stopped");
}

TEST_F(DebugInput, RefusalsAndPlaybackOnlyAfterAGoodHeader) {
  ASSERT_TRUE(InputRecorder_StartRecording(kDebugInputKeyboard));
  // The refused start leaves the running recording alone, which is why the save below still
  // succeeds.
  EXPECT_FALSE(InputRecorder_StartRecording(kDebugInputKeyboard));
  EXPECT_TRUE(console.Contains("Input already recording, can't record\n"));
  EXPECT_FALSE(InputRecorder_StartPlayback("x.rec"));
  EXPECT_TRUE(console.Contains("Input already recording, can't playback\n"));
  ASSERT_TRUE(InputRecorder_Save("one.rec"));
  // The first save gave up the buffer, so there is nothing left to write under a second name.
  EXPECT_FALSE(InputRecorder_Save("two.rec"));
  EXPECT_TRUE(console.Contains("Unable to find RecordBuffer, can't save recording\n"));

  EXPECT_FALSE(InputRecorder_StartPlayback("missing.rec"));
  EXPECT_TRUE(console.Contains("Unable to load file unable to playback input missing.rec\n"));
  EXPECT_FALSE(g_InputRecorder.playing);
  // Another version: the message, and no playback.
  std::string stream = Stream("one.rec");
  // Only the low byte changes: 0x5161 becomes 0x5101, the 20737 that the message names.
  stream[0] = 1;  // 20833 is 0x5161
  // Room for the worst case of compression. The string is cut to the real length afterwards, so
  // the file holds no padding.
  std::string packed(compressBound(stream.size()), '\0');
  uLongf size = packed.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                     stream.size()),
            Z_OK);
  packed.resize(size);
  Put(save_ / "old.rec", packed);
  EXPECT_FALSE(InputRecorder_StartPlayback("old.rec"));
  EXPECT_TRUE(console.Contains("Version mismatch in input playback 20737 to 20833 \n"));
  EXPECT_FALSE(g_InputRecorder.playing);
  // A refused file must not leave its stream behind, or the recorder would still hold a buffer
  // without playing.
  EXPECT_EQ(g_InputRecorder.playBuffer, -1);
  // A cut file (not a zlib stream) is no recording either.
  Put(save_ / "cut.rec", packed.substr(0, 5));
  EXPECT_FALSE(InputRecorder_StartPlayback("cut.rec"));
  EXPECT_FALSE(g_InputRecorder.playing);

  // The good file still plays after three refusals, so none of them left the recorder in a state
  // that blocks it.
  ASSERT_TRUE(InputRecorder_StartPlayback("one.rec"));
  EXPECT_FALSE(InputRecorder_StartRecording(kDebugInputKeyboard));
  EXPECT_TRUE(console.Contains("Input already playing back, can't record\n"));
  EXPECT_FALSE(InputRecorder_StartPlayback("one.rec"));
  EXPECT_TRUE(console.Contains("Input already playing back\n"));
}

TEST_F(DebugInput, PlayedCharactersNeverRunPastTheString) {
  ASSERT_TRUE(InputRecorder_StartRecording(kDebugInputKeyboard));
  // Exactly the length at which the typed text stops, so with 1000 characters already there the
  // frame brings far more than can fit.
  std::vector<int32_t> text(1024, 'x');
  Step('A', 0, text);
  ASSERT_TRUE(InputRecorder_Save("long.rec"));
  // 1000 typed and 1024 played would make 2024. The length has to stop at 1024, with the last
  // place filled by a played 'x' and the terminator just behind it.
  KeyboardState.inputTextLength = 1000;
  for (int i = 0; i < 1000; ++i) KeyboardState.inputText[i] = 'y';
  ASSERT_TRUE(InputRecorder_StartPlayback("long.rec"));
  InputRecorder_Step();
  EXPECT_EQ(KeyboardState.inputTextLength, 1024);
  EXPECT_EQ(KeyboardState.inputText[1023], 'x');
  EXPECT_EQ(KeyboardState.inputText[1024], 0);
}

// A keyboard frame: 3 + 1 words, then c, c code points, 768 key words and
// the three any-key seeds (press, release, keyboard), which playback
// restores so that the keyboard phase sees them.
TEST_F(DebugInput, KeyboardFramesCarryTheTextChangeAndTheSeeds) {
  // The text when recording starts, the text at the recorded step, and the count c the frame must
  // hold: positive for characters added, negative for characters removed, 0 for no change.
  struct Case {
    std::vector<int32_t> before, after;
    int32_t c;
  };
  const Case cases[] = {{{}, {'a', 'b'}, 2}, {{'a', 'b'}, {'a'}, -1}, {{'a'}, {'a'}, 0}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.c);
    InputRecorder_Reset();
    IO_Clear();
    // Set before the recording starts, because the first frame is measured against the text of
    // that moment. From "ab" to "a" then gives -1.
    for (size_t i = 0; i < k.before.size(); ++i) KeyboardState.text[i] = k.before[i];
    ASSERT_TRUE(InputRecorder_StartRecording(kDebugInputKeyboard));
    for (size_t i = 0; i < k.after.size(); ++i) KeyboardState.text[i] = k.after[i];
    KeyboardState.text[k.after.size()] = 0;
    KeyboardState.anyPressSeed = 1;
    KeyboardState.anyKeyboardSeed = 1;
    InputRecorder_Step();
    ASSERT_TRUE(InputRecorder_Save("k.rec"));
    const std::string stream = Stream("k.rec");
    const size_t frame = 4 * 22 + 2;  // header with the null note
    // A negative count is followed by no characters, so removing text makes the frame no longer
    // than leaving it alone.
    const size_t extra = k.c > 0 ? static_cast<size_t>(k.c) : 0;
    // 775 is 3 + 1 + 768 + 3. The stream is 3190 bytes for c of 0 or -1, and 3198 for c of 2.
    ASSERT_EQ(stream.size(), frame + 4 * (775 + extra));
    EXPECT_EQ(S32At(stream, frame + 12), k.c);
    // The stored characters are the last c of the new text; with c = 2 and "ab" they are both of
    // them.
    for (size_t i = 0; i < extra; ++i)
      EXPECT_EQ(S32At(stream, frame + 16 + 4 * i), k.after[k.after.size() - extra + i]);
    // The seeds close the frame. With c = 2 they start at 90 + 4 * 774 = 3186, and the third one
    // ends at 3198, the end of the stream.
    const size_t seeds = frame + 4 * (4 + extra + 768);
    EXPECT_EQ(S32At(stream, seeds), 1);
    // The release seed was left unset, so a zero between two ones shows that it sits in the
    // middle.
    EXPECT_EQ(S32At(stream, seeds + 4), 0);
    EXPECT_EQ(S32At(stream, seeds + 8), 1);
    // Wipes the live seeds, so the ones seen after the played step can only come from the file.
    IO_Clear();
    ASSERT_TRUE(InputRecorder_StartPlayback("k.rec"));
    InputRecorder_Step();
    EXPECT_EQ(KeyboardState.anyPressSeed, 1);
    EXPECT_EQ(KeyboardState.anyReleaseSeed, 0);
    EXPECT_EQ(KeyboardState.anyKeyboardSeed, 1);
  }
}

// Flags 0 records nothing per frame: playback ends at its first step. A
// version one below is refused and leaves the random generator alone.
// The note a loaded recording carries goes into every recording made after.
TEST_F(DebugInput, ALoadedRecordingsNoteIsCarriedIntoTheNextRecording) {
  // With no flags and no steps the stream is just the header and the note, which makes it easy to
  // swap the note by hand.
  ASSERT_TRUE(InputRecorder_StartRecording(0));
  ASSERT_TRUE(InputRecorder_Save("fresh.rec"));
  std::string stream = Stream("fresh.rec");
  ASSERT_EQ(stream.substr(4 * 22), std::string("\x04\0", 2));
  // Nine letters and the terminator make 10 bytes. The explicit length keeps that zero, which
  // marks where the note ends in the stream.
  stream = stream.substr(0, 4 * 22) + std::string("level two\0", 10);
  std::string packed(compressBound(stream.size()), '\0');
  uLongf size = packed.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(stream.data()),
                     stream.size()),
            Z_OK);
  packed.resize(size);
  Put(save_ / "noted.rec", packed);
  ASSERT_TRUE(InputRecorder_Load("noted.rec"));
  ASSERT_NE(g_InputRecorder.note, nullptr);
  EXPECT_STREQ(g_InputRecorder.note, "level two");
  // A recording is refused while playback is on, so the loaded stream is let go first. The note
  // has to outlast it.
  InputRecorder_StopPlayback();
  Pump();

  ASSERT_TRUE(InputRecorder_StartRecording(0));
  ASSERT_TRUE(InputRecorder_Save("next.rec"));
  // The substring runs to the end of the stream, so this also shows that nothing follows the note.
  EXPECT_EQ(Stream("next.rec").substr(4 * 22), std::string("level two\0", 10));
}

TEST_F(DebugInput, EmptyFramesEndAtOnceAndAnOlderVersionIsRefused) {
  ASSERT_TRUE(InputRecorder_StartRecording(0));
  InputRecorder_Step();
  InputRecorder_Step();
  ASSERT_TRUE(InputRecorder_Save("empty.rec"));
  ASSERT_TRUE(InputRecorder_StartPlayback("empty.rec"));
  // The size is taken from the file itself, so the expected end message holds whatever the length
  // of the header's note.
  const std::string stream = Stream("empty.rec");
  // The read position is already at the end after the header, so the very first step stops
  // playback even though two steps were recorded.
  InputRecorder_Step();
  EXPECT_FALSE(g_InputRecorder.playing);
  EXPECT_TRUE(console.Contains("Ending playback as we have reached the end of the buffer " +
                               std::to_string(stream.size()) + "\n"));
  Pump();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].Text("event_type"), "debug_input_playback_stopped");

  std::string old = stream;
  old[0] = static_cast<char>(0x60);  // 20832
  std::string packed(compressBound(old.size()), '\0');
  uLongf size = packed.size();
  ASSERT_EQ(
      compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(old.data()), old.size()),
      Z_OK);
  packed.resize(size);
  Put(save_ / "old.rec", packed);
  // The playback above put the recorded generator back. A fresh seed makes the state differ from
  // the one in the old file, so a restore from it would show.
  Random_SetSeed(4321);
  const RandomState before = g_Random;
  // The version is judged before the generator's words are applied, so a refused file changes
  // neither the seed nor the state.
  EXPECT_FALSE(InputRecorder_StartPlayback("old.rec"));
  EXPECT_TRUE(console.Contains("Version mismatch in input playback 20832 to 20833 \n"));
  EXPECT_EQ(g_Random.seed, before.seed);
  EXPECT_EQ(std::vector<uint32_t>(g_Random.state, g_Random.state + 16),
            std::vector<uint32_t>(before.state, before.state + 16));
}

// A played frame moves the mouse for the step's delta too, the live cursor
// standing still.
TEST_F(DebugInput, APlayedFrameGivesTheMouseDeltaOfItsPosition) {
  ASSERT_TRUE(InputRecorder_StartRecording(kDebugInputMouse0));
  // Only the mouse is recorded under this flag; the key set by the step plays no part.
  Step('A', 11, {});
  Step('A', 30, {});
  ASSERT_TRUE(InputRecorder_Save("moves.rec"));
  // Drops what earlier updates left, so the first delta is measured from 0: 11 - 0 = 11, and then
  // 30 - 11 = 19.
  IO_ResetUpdate();
  IO_ResetRaw();
  ASSERT_TRUE(InputRecorder_StartPlayback("moves.rec"));
  // The full update runs the recorder itself, so a separate recorder step here would use up a
  // second frame.
  IO_Update();
  EXPECT_EQ(g_MouseLock.deltaX, 11);
  IO_Update();
  EXPECT_EQ(g_MouseLock.deltaX, 19);
  IO_ResetUpdate();
  IO_ResetRaw();
}

// A record buffer left over (its recording stopped by a failed save) is
// saved by the next save, and then a new recording may start.
TEST_F(DebugInput, ALeftoverRecordBufferIsSaved) {
  ASSERT_TRUE(InputRecorder_StartRecording(kDebugInputKeyboard));
  // Clearing the flag by hand leaves the buffer in place, which is the state to be tested.
  g_InputRecorder.recording = false;
  // Refused for the leftover buffer and not for the flag: starting anew would lose the frames
  // still waiting to be saved.
  EXPECT_FALSE(InputRecorder_StartRecording(kDebugInputKeyboard));
  EXPECT_TRUE(console.Contains("Record buffer already set, can't record\n"));
  // The save goes by the buffer alone, so it works with the recording flag off, and it frees the
  // way for the next recording.
  ASSERT_TRUE(InputRecorder_Save("left.rec"));
  EXPECT_EQ(S32At(Stream("left.rec"), 0), 20833);
  EXPECT_TRUE(InputRecorder_StartRecording(kDebugInputKeyboard));
}

// The script deletes the stream's buffer (recording or playing) and makes
// its own at the index: the recorder neither writes into it, plays it nor
// deletes it.
TEST_F(DebugInput, ABufferMadeAtTheIndexOfADeletedStreamIsNotTheRecorders) {
  // The playing case needs a file, so one is made before the stream under test is opened.
  ASSERT_TRUE(InputRecorder_StartRecording(kDebugInputKeyboard));
  Step('A', 0, {});
  ASSERT_TRUE(InputRecorder_Save("played.rec"));
  const struct {
    const char* name;
    bool play;
  } kCases[] = {{"recording", false}, {"playing", true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.play ? InputRecorder_StartPlayback("played.rec") : InputRecorder_StartRecording(kDebugInputKeyboard));
    const int32_t index = c.play ? g_InputRecorder.playBuffer : g_InputRecorder.recordBuffer;
    ASSERT_TRUE(buffer_delete(index));
    // The case rests on the new buffer getting the freed index; had it another one, the recorder
    // would simply find nothing there.
    ASSERT_EQ(Buffer_Create(4, BUFFER_GROW, 1), index);
    // Leaves the console empty, so the message looked for must come from the next step.
    console.Clear();
    Step('B', 0, {});
    EXPECT_TRUE(console.Contains(c.play ? "Unable to find PlayBuffer, can't playback frame\n"
                                        : "Unable to find RecordBuffer, can't record frame\n"));
    if (!c.play) EXPECT_FALSE(InputRecorder_Save("replaced.rec"));
    // The reset gives up the recorder's own buffers. The index it remembers now belongs to the
    // script, so the buffer must survive this call.
    InputRecorder_Reset();
    const IBuffer* mine = Buffer_GetByIndex(index);
    ASSERT_NE(mine, nullptr) << "the script's buffer stays";
    // Position and size of 0 show that the step wrote no frame into the script's buffer and read
    // none from it.
    EXPECT_EQ(mine->position, 0);
    EXPECT_EQ(mine->usedSize, 0);
    // This buffer belongs to the test, which frees it before the next case opens its stream.
    buffer_delete(index);
  }
}

}  // namespace

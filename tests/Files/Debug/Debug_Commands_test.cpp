// The debugger's answers as the IDE reads them over loopback: the game
// description of a loaded package, the status and break-state replies, the
// queued game events and the inspection of instances, structs, arrays, data
// structures, buffers and flex-panel nodes.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_ScriptTable.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Script/Script_Main.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Support/Support_Data_Structures.h"
#include "Files/Support/Support_Data_Structures_Grid.h"
#include "Files/Support/Support_Data_Structures_Lists.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/IO/IO_Main.h"
#include "support/CollisionWorld.h"
#include "support/ConsoleCapture.h"
#include "support/GraphicsDeviceStandIn.h"
#include "support/ObjectTestSupport.h"
#include "support/Values.h"
#include "support/DebugClient.h"
#include "support/DebugDescription.h"
#include "support/DebugTestSupport.h"
#include "support/DebugLink.h"
#include "support/DebugRequest.h"
#include "support/RoomWorld.h"
#include "support/TimeLineChunk.h"
#include "support/UILayerChunkWriter.h"

namespace {

using dbgtest::Request;
using test::Bytes;
using test::DebugClient;
using ReplyReader = dbgtest::Reader;

// ---------------------------------------------------------------------------
// The game description

using dbgtest::Description;
using dbgtest::ObjectEntry;
using dbgtest::RoomInstance;

// Describe builds the package, starts the debug link, logs in a client and returns the decoded
// answer. The tests then compare that answer with the code indices kept in codes_, because an
// index depends on the order of the AddCode calls and is best looked up by label.
class DebugDescriptionTest : public test::RoomWorld {
 protected:
  void SetUp() override {
    test::RoomWorld::SetUp();
    // The header must leave debugging enabled for the server to be tested. The client does not use
    // the port written here: it connects to g_DebugPort, which is read after
    // DebugLinkScope::Start.
    writer_.header().debugDisabled = 0;
    writer_.header().debuggerPort = 0;
  }
  void TearDown() override {
    // These frees come before the base TearDown because the UI layers, nodes and code records were
    // made from the package that the base class set up.
    UILayers_Free();
    UILR_Forget();
    FlexPanel_FreeAllNodes();
    // The rooms' and layers' creation-code records name the package's texts.
    Code_FreeTable();
    test::RoomWorld::TearDown();
  }
  // A package of two objects, scripts with an empty slot, two room slots
  // (one empty) with placed instances, timelines with a missing one, and
  // optionally a UI layer holding an instance with creation code.
  Description Describe(bool withLayers) {
    // Each code entry's index is kept, since the same number is written into the object event,
    // room, placed instance, timeline or layer below and is expected back in the description.
    const int32_t create = AddCode("krl_Object_obj_a_Create_0", "exit.i");
    const int32_t roomCode = AddCode("krl_RoomCC_rm_Create", "exit.i");
    const int32_t placedCode = AddCode("krl_RoomCC_inst_1", "exit.i");
    const int32_t script = AddCode("scr_one", "exit.i");
    const int32_t moment = AddCode("krl_Timeline_tl_0", "exit.i");
    const int32_t layerCode = AddCode("krl_Layer_inst_2", "exit.i");
    builtins_.add("mark", 0, nullptr);
    writer_.addScript("scr_one", static_cast<uint32_t>(script));
    writer_.addEmptyScript();
    writer_.addVariable("score");
    // Slot 0 is a timeline with one moment at 5 and slot 1 is absent. The description has to keep
    // both places, giving the names "tl" and "<undefined>" with moment counts 1 and 0.
    test::WriteTimeLineChunk(writer_, {test::TimeLineDef{true, "tl", {{5, moment}}}, test::TimeLineDef{false}});
    if (withLayers) {
      test::UILayerDesc layer;
      test::UINodeDesc panel;
      test::UIElementDesc instance;
      instance.type = 3;
      // This is the index of obj_b in the object list passed to LoadWorld, and it comes back as
      // the layer instance's object, 1.
      instance.index = 1;
      instance.instanceId = 100010;
      instance.creationCode = layerCode;
      panel.elements.push_back(instance);
      layer.root.nodes.push_back(panel);
      test::AddUILayerChunk(writer_, {layer});
    }
    test::ObjectDef a;
    a.name = "obj_a";
    a.solid = true;
    a.depth = -5;
    a.events = {{0, 0, create}};
    test::ObjectDef b;
    b.name = "obj_b";
    // Parents are given by object index, so 0 makes obj_a the parent of obj_b.
    b.parent = 0;
    test::RoomDef room;
    room.name = "rm";
    room.creationCode = roomCode;
    // Both instances are placed at 0,0, the first of object 1 with creation code and the second of
    // object 0 without. The description should list the first and leave the second out, so its
    // room list has one entry.
    room.instances = {test::RoomInstanceDef{0, 0, 1, 100001, placedCode}, test::RoomInstanceDef{0, 0, 0, 100002}};
    test::RoomDef missing;
    missing.present = false;
    // Linking comes after the last code entry, script and variable has been added and before
    // LoadWorld reads the package. Anything added later would miss this step.
    writer_.linkReferences();
    EXPECT_TRUE(LoadWorld({a, b}, {room, missing}));
    EXPECT_TRUE(Script_Prepare());
    test::DebugLinkScope::Start();
    DebugClient client;
    // EXPECT is used here and above because the ASSERT macros return without a value, which does
    // not compile in a function that returns a Description. A failed step therefore still runs on
    // to the decode, and the tests check d.complete before they index into the result.
    EXPECT_TRUE(client.ConnectAndLogin(g_DebugPort, test::DebugLinkScope::Serve));
    codes_ = {{"create", create}, {"room", roomCode}, {"placed", placedCode}, {"layer", layerCode}};
    return dbgtest::DecodeDescription(client.Ask(Request(2), test::DebugLinkScope::Serve));
  }
  test::DebugLinkScope link_;
  std::map<std::string, int32_t> codes_;
};

TEST_F(DebugDescriptionTest, SectionsInOrderWithTheirEntries) {
  const Description d = Describe(false);
  ASSERT_TRUE(d.complete);
  // Tags arrive last character first.
  EXPECT_EQ(d.tags, (std::vector<std::string>{"_REV", "EDOC", "_JBO", "TRCS", "CNUF", "DOCC", "CCIU", "NLMT"}));
  EXPECT_EQ(d.version, 22u);
  EXPECT_EQ(d.versionMinor, 0u);
  EXPECT_EQ(d.code.at(static_cast<uint32_t>(codes_["create"])), "krl_Object_obj_a_Create_0");

  ASSERT_GE(d.objects.size(), 2u);
  const ObjectEntry& a = d.objects[0];
  EXPECT_EQ(a.name, "obj_a");
  EXPECT_EQ(a.depth, -5);
  // The mask keeps the two lowest flag bits and ignores the rest. Solid was set on obj_a in
  // Describe, while visible comes from the ObjectDef default.
  EXPECT_EQ(a.flags & 3u, 3u) << "solid and visible";
  // There is one handler list for each of the 15 event types, empty ones included, so the position
  // in the list is the event type. Type 0 holds the one event and the loop below finds types 1 to
  // 14 empty.
  EXPECT_EQ(a.handlers.size(), 15u);
  ASSERT_EQ(a.handlers[0].size(), 1u);
  EXPECT_EQ(a.handlers[0][0].subtype, 0u);
  EXPECT_EQ(a.handlers[0][0].code, static_cast<uint32_t>(codes_["create"]));
  EXPECT_NE(a.handlers[0][0].identity, 0u);
  EXPECT_EQ(d.objects[1].parent, 0);
  for (int type = 1; type < 15; ++type) EXPECT_TRUE(a.handlers[static_cast<size_t>(type)].empty()) << type;

  // The empty script slot is still sent, with a placeholder name and an all-ones code index.
  // Dropping it would shift the index of any script that follows.
  ASSERT_EQ(d.scripts.size(), 2u);
  EXPECT_EQ(d.scripts[0], "scr_one");
  EXPECT_EQ(d.scripts[1], "<unused>");
  EXPECT_EQ(d.scriptCode[1], 0xFFFFFFFFu);
  ASSERT_EQ(d.builtins.size(), static_cast<size_t>(g_BuiltinCount));
  EXPECT_EQ(d.builtins.back(), "mark") << "builtin names in table order";
  // The position of "score" among the variables is not fixed by the test, so the loop just records
  // whether it was seen, while checking that no id falls below 100000.
  bool named = false;
  for (const auto& [id, name] : d.variables) {
    EXPECT_GE(id, 100000);
    named = named || name == "score";
  }
  EXPECT_TRUE(named);

  ASSERT_EQ(d.rooms.size(), 2u);
  EXPECT_EQ(d.rooms[0], "rm");
  EXPECT_EQ(d.roomCode[0], static_cast<uint32_t>(codes_["room"]));
  // Only the placed instance with creation code, its object index last.
  ASSERT_EQ(d.roomInstances[0].size(), 1u);
  EXPECT_EQ(d.roomInstances[0][0].code, static_cast<uint32_t>(codes_["placed"]));
  EXPECT_EQ(d.roomInstances[0][0].object, 1u);
  EXPECT_EQ(d.roomInstances[0][0].name, "<null>") << "no debug information";
  EXPECT_EQ(d.rooms[1], "");
  EXPECT_EQ(d.roomCode[1], 0xFFFFFFFFu);
  EXPECT_TRUE(d.roomInstances[1].empty());
  EXPECT_TRUE(d.layerInstances.empty()) << "no UI layers: UICC and 0";

  EXPECT_EQ(d.timelines, (std::vector<std::string>{"tl", "<undefined>"}));
  EXPECT_EQ(d.moments, (std::vector<uint32_t>{1, 0}));
  // Building the description also sets this limit, to 100000 plus the number of known names. With
  // 12 names it would be 100012. The break state test further down reads an id of -1 as the sign
  // that a name follows.
  EXPECT_EQ(g_DebugKnownNameLimit, 100000 + g_InstanceVariableNames.count);
}

TEST_F(DebugDescriptionTest, UILayerInstancesWithCreationCode) {
  const Description d = Describe(true);
  ASSERT_TRUE(d.complete);
  ASSERT_EQ(d.layerInstances.size(), 1u);
  EXPECT_EQ(d.layerInstances[0].code, static_cast<uint32_t>(codes_["layer"]));
  EXPECT_NE(d.layerInstances[0].identity, 0u);
  EXPECT_EQ(d.layerInstances[0].object, 1u);
}

// ---------------------------------------------------------------------------
// Status, events and the break state

class DebugAnswersTest : public objtest::ObjectLayerTest {
 protected:
  // The server has to be started before the login, as g_DebugPort is read at that point. A failed
  // ASSERT in SetUp makes gtest skip the test body, so no test runs with an unconnected client.
  void SetUp() override {
    objtest::ObjectLayerTest::SetUp();
    test::DebugLinkScope::Start();
    ASSERT_TRUE(client_.ConnectAndLogin(g_DebugPort, serve_));
  }
  void TearDown() override {
    client_.Close();
    FlexPanel_FreeAllNodes();
    DataStructures_FreeAll();
    objtest::ObjectLayerTest::TearDown();
  }
  Bytes Ask(const Request& request) { return client_.Ask(request, serve_); }
  // A command without a reply, and frames enough for it to be handled.
  void Tell(const Request& request) {
    client_.Send(request);
    client_.AnythingArrives(serve_, 3);
  }
  // The events of a status reply.
  std::vector<std::pair<uint16_t, std::string>> Events(const Bytes& status) {
    // Offset 12 skips the first 8 bytes and the echoed command word, which puts the reader on the
    // pause flag. The fields have to be read in this order and at these widths to reach the
    // events. The final Left check fails if the layout gains or loses a field.
    ReplyReader r(status, 12);
    r.U32();  // paused
    r.U32();  // tick
    for (uint32_t n = r.U32(), i = 0; i < n; ++i) r.F32();
    r.S32();
    r.U32();
    r.U64();
    std::vector<std::pair<uint16_t, std::string>> events;
    for (uint16_t n = r.U16(), i = 0; i < n; ++i) {
      const uint16_t category = r.U16();
      events.emplace_back(category, r.Text());
    }
    EXPECT_EQ(r.Text(), "") << "the console-output place";
    EXPECT_EQ(r.S32(), 0) << "nothing profiled";
    EXPECT_EQ(r.Left(), 0u);
    return events;
  }

  // Members are destroyed in reverse order of declaration, so declaring link_ first keeps it in
  // place until client_ and console_ are gone.
  test::DebugLinkScope link_;
  const test::ServeFn serve_ = test::DebugLinkScope::Serve;
  DebugClient client_;
  test::ConsoleCapture console_;
};

TEST_F(DebugAnswersTest, StatusCarriesThePauseStateSamplesAndEventsOnce) {
  g_DebugFrameRate = 59.5f;
  for (int i = 0; i < 3; ++i) TickDebugger();
  // The count is taken after the three ticks. Asking for the status runs further frames that may
  // add samples, so the reply is checked against a range, from this count up to 128, and not for
  // an exact number.
  const int32_t before = g_DebugFrameRateSampleCount;
  Debug_LogEvent(1, "Show modal dialog");
  Debug_LogEvent(2, "Room switch from %s to %s", "rm_a", "rm_b");
  Debug_LogEvent(4, "Free surface (id %i)", 3);
  // The first word of a status request is a tick that the reply echoes, here 41, and the second
  // holds the flags that the next test covers.
  const Bytes first = Ask(Request(1).U32(41).S32(0));
  ReplyReader r(first, 8);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 0u) << "running";
  EXPECT_EQ(r.U32(), 41u);
  // One sample per serviced frame, the last ones at the rate just set.
  const uint32_t samples = r.U32();
  EXPECT_GE(samples, static_cast<uint32_t>(before));
  EXPECT_LE(samples, 128u);
  float last = 0;
  for (uint32_t i = 0; i < samples; ++i) last = r.F32();
  EXPECT_EQ(last, 59.5f);
  EXPECT_EQ(Events(first), (std::vector<std::pair<uint16_t, std::string>>{
                               {1, "Show modal dialog"}, {2, "Room switch from rm_a to rm_b"}, {4, "Free surface (id 3)"}}));
  EXPECT_TRUE(Events(Ask(Request(1).U32(42).S32(0))).empty()) << "the queue was emptied";

  // An event text is cut at 511 characters, so of these 600 the last 89 are lost, and the event
  // itself is still queued.
  const std::string long_(600, 'x');
  Debug_LogEvent(1, "%s", long_.c_str());
  const auto cut = Events(Ask(Request(1).U32(43).S32(0)));
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(cut[0].second, std::string(511, 'x'));
}

TEST_F(DebugAnswersTest, StatusFlagsSwitchPacingAndProfiling) {
  struct Case {
    int32_t flags;
    bool pacing, profiling;
  };
  // Bit 0 of the flags asks for profiling and bit 1 turns pacing off, so 3 gives no pacing with
  // profiling. A request sets both states afresh, as going from 1 to 2 style changes in any order
  // must work, and the closing 0 leaves pacing on and profiling off.
  for (const Case c : {Case{2, false, false}, Case{0, true, false}, Case{1, true, true}, Case{3, false, true},
                       Case{0, true, false}}) {
    Ask(Request(1).U32(0).S32(c.flags));  // the reply is read, so the flags are in
    EXPECT_EQ(DebuggerState.pacingEnabled, c.pacing) << c.flags;
    EXPECT_EQ(g_Profiler.requested, c.profiling) << c.flags;
  }
}

TEST_F(DebugAnswersTest, EventsQueueUpToTheLimit) {
  // No frame runs while the events are logged, so the queue fills undisturbed. Once it holds 4096
  // entries, new ones are dropped and the oldest stay: e0 to e4095 arrive, e4096 to e4999 do not.
  for (int i = 0; i < 5000; ++i) Debug_LogEvent(2, "e%d", i);
  EXPECT_EQ(Debug_QueuedEventCount(), 4096);
  const auto events = Events(Ask(Request(1).U32(0).S32(0)));
  ASSERT_EQ(events.size(), 4096u);
  EXPECT_EQ(events.front().second, "e0");
  EXPECT_EQ(events.back().second, "e4095");
}

TEST_F(DebugAnswersTest, BreakStateWhileRunningAndWhilePausedOutsideScripts) {
  // Running: pause flag, globals, data-structure counts, room instances.
  const Bytes running = Ask(Request(11).S32(0x7F));
  ReplyReader r(running, 8);
  EXPECT_EQ(r.U32(), 11u);
  EXPECT_EQ(r.U32(), 0u);
  const uint32_t globals = r.U32();
  for (uint32_t i = 0; i < globals; ++i) {
    // A global is sent as an id and a value. An id of -1 means that the name follows as text
    // before the value, so skipping that text would misread the rest of the reply.
    if (r.S32() == -1) r.Text();
    r.Value();
  }
  for (int i = 0; i < 6; ++i) r.U32();
  EXPECT_EQ(r.U32(), 0u) << "no room";
  EXPECT_EQ(r.Left(), 0u);

  // Paused with no script: memory, the all-ones position, then the tail.
  Tell(Request(3));
  // The reads below follow the paused layout, which has more fields than the running one, so the
  // test stops here if the pause did not take hold.
  ASSERT_TRUE(DebuggerState.paused);
  Debug_SetPendingMessage("boom");
  // Two identical requests show that the pending message is consumed: the first reply ends with
  // "boom" and the second with an empty text in the same place.
  for (int round = 0; round < 2; ++round) {
    const Bytes paused = Ask(Request(11).S32(0));
    ReplyReader p(paused, 8);
    EXPECT_EQ(p.U32(), 11u);
    EXPECT_EQ(p.U32(), 1u);
    p.U32();
    p.U64();
    EXPECT_EQ(p.U64(), 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(p.U32(), 0u) << "globals not wanted";
    EXPECT_EQ(p.Text(), "");
    for (int i = 0; i < 6; ++i) p.U32();
    EXPECT_EQ(p.U32(), 0u);
    EXPECT_EQ(p.U32(), 0u) << "no render state";
    EXPECT_EQ(p.U32(), 0u) << "no textures";
    EXPECT_EQ(p.U32(), 0u) << "no surfaces";
    EXPECT_EQ(p.Text(), round == 0 ? "boom" : "") << "the error text goes once";
    EXPECT_EQ(p.Left(), 0u);
  }
  // The status reply says paused; resume lets the game go.
  EXPECT_EQ(dbgtest::WordOf(Ask(Request(1).U32(0).S32(0)), 12), 1u);
  Tell(Request(4));
  EXPECT_FALSE(DebuggerState.paused);
}

TEST_F(DebugAnswersTest, RestartWhilePausedResumesAndTellsTheIDE) {
  Tell(Request(3));
  ASSERT_TRUE(DebuggerState.paused);
  client_.Send(Request(14));
  // The loop ends as soon as the game resumes. The limit of 50 ticks turns a restart that never
  // arrives into a failed check and not a hang.
  for (int i = 0; i < 50 && DebuggerState.paused; ++i) TickDebugger();
  EXPECT_FALSE(DebuggerState.paused);
  EXPECT_EQ(PendingRoomChange, kRoomChangeRestart);
  // The restart is merely requested at this point. The pending change and the breakpoint state are
  // globals, so they are put back by hand before the test goes on.
  PendingRoomChange = kRoomChangeNone;
  DebuggerState.breakpointsSuspended = false;
  const auto events = Events(Ask(Request(1).U32(0).S32(0)));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (std::pair<uint16_t, std::string>{2, "Game restarted"}));
}

TEST_F(DebugAnswersTest, QuitDestroysTheServerOnceTheDebuggerHasGone) {
  client_.Send(Request(20));
  // Quitting takes two stages. The command is acknowledged first while the server stays up, and
  // the server is destroyed once the client's disconnection has been noticed. Both waits are
  // bounded, and the late connection attempt shows that the port no longer answers.
  for (int i = 0; i < 50 && !console_.Contains("Got Debugger quit command\n"); ++i) TickDebugger();
  EXPECT_TRUE(console_.Contains("Got Debugger quit command\n"));
  EXPECT_NE(DebuggerState.attached, nullptr) << "kept while the debugger is connected";
  client_.Close();
  for (int i = 0; i < 200 && DebuggerState.attached != nullptr; ++i) TickDebugger();
  EXPECT_EQ(DebuggerState.attached, nullptr);
  EXPECT_TRUE(console_.Contains("Debugger disconnected\n"));
  EXPECT_TRUE(console_.Contains("Killing debug server\n"));
  DebugClient late;
  EXPECT_FALSE(late.Connect(g_DebugPort));
}

// ---------------------------------------------------------------------------
// Inspection

TEST_F(DebugAnswersTest, DataStructurePagesAndEdits) {
  const int32_t list = DsList_Create();
  const int32_t queue = DsQueue_Create();
  for (int i = 0; i < 120; ++i) {
    // Values equal their positions: the list holds 0 to 119 and the queue 0 to 2. The page checks
    // below use this to compare the first value of a page with its start.
    RValue v = objtest::Number(i);
    DsList_Get(list)->Add(&v);
    if (i < 3) DsQueue_Get(queue)->Enqueue(&v);
  }
  RValue made;
  CreateDsGrid(&made, 10, 10);
  const auto small = static_cast<int32_t>(made.v64);
  CreateDsGrid(&made, 30, 30);
  const auto large = static_cast<int32_t>(made.v64);
  struct Page {
    uint32_t kind;
    int32_t index, start;
    uint32_t startSent, total, count;  // count: values, or grid columns
  };
  // A start of -1 is answered with start 0 and the total, and with contents if the structure is
  // small enough: the 10 by 10 grid comes whole, the 120 value list and the 30 by 30 grid come
  // empty. An explicit start gives a page, so 100 in the list yields the remaining 20 values,
  // while 3 in the large grid yields one column.
  const Page pages[] = {
      {0, list, 100, 100, 120, 20}, {0, list, -1, 0, 120, 0}, {5, small, -1, 0, 10, 10},
      {5, large, -1, 0, 30, 0},     {5, large, 3, 3, 30, 1},  {3, queue, 1, 1, 3, 2},
  };
  for (const Page& p : pages) {
    const Bytes reply = Ask(Request(13).U32(1).U32(p.kind).U32(static_cast<uint32_t>(p.index)).S32(p.start));
    ReplyReader r(reply, 12);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), p.kind);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(p.index));
    EXPECT_EQ(r.U32(), p.startSent) << p.kind << " " << p.start;
    EXPECT_EQ(r.U32(), p.total);
    // A grid reply has the height before the column count, and its total is the number of columns.
    // One column of the 30 by 30 grid therefore carries 30 values.
    if (p.kind == 5) {
      const uint32_t height = r.U32();
      const uint32_t columns = r.U32();
      EXPECT_EQ(columns, p.count) << p.start;
      for (uint32_t c = 0; c < columns * height; ++c) r.Value();
    } else {
      const uint32_t n = r.U32();
      EXPECT_EQ(n, p.count) << p.start;
      for (uint32_t i = 0; i < n; ++i) {
        const dbgtest::DecodedValue v = r.Value();
        if (i == 0) EXPECT_EQ(v.number, static_cast<double>(p.startSent));
      }
    }
    EXPECT_EQ(r.Left(), 0u);
  }
  // A missing structure answers the marker instead of the header.
  const Bytes missing = Ask(Request(13).U32(1).U32(0).U32(999).S32(0));
  // Offset 28 follows the count, kind, index and start words, the place where the total stands for
  // an existing structure.
  EXPECT_EQ(dbgtest::WordOf(missing, 28), 0xFFFFFFFFu);

  // Element writes: inside the queue, at its length, the list's last, a negative position.
  struct Edit {
    uint32_t kind;
    int32_t index, position;
    uint32_t written;
  };
  // The queue has 3 entries, so position 2 is written and 3 is refused. In the list of 120, 119 is
  // the last valid position. The -1 travels as 0xFFFFFFFF and must be refused too.
  const double number = 42.0;
  for (const Edit e : {Edit{3, queue, 2, 1}, Edit{3, queue, 3, 0}, Edit{0, list, 119, 1}, Edit{0, list, -1, 0}}) {
    const Bytes reply = Ask(Request(17)
                                .U32(e.kind)
                                .U32(static_cast<uint32_t>(e.index))
                                .U32(static_cast<uint32_t>(e.position))
                                .U32(0)
                                .U32(0)
                                .Bytes(&number, 8));
    EXPECT_EQ(dbgtest::WordOf(reply, 12), e.written) << e.kind << " " << e.position;
  }
  // A text value is marked with 1 where the numbers above have 0, and is followed by its byte
  // length. The length 3 counts the terminating zero of "hi".
  const Bytes text = Ask(Request(17).U32(0).U32(static_cast<uint32_t>(list)).U32(5).U32(0).U32(1).U32(3).Bytes("hi", 3));
  EXPECT_EQ(dbgtest::WordOf(text, 12), 1u);
  const Bytes back = Ask(Request(13).U32(1).U32(0).U32(static_cast<uint32_t>(list)).S32(5));
  // Six words precede the first value after offset 12: count, kind, index, start, total and number
  // of values. The page starts at 5, so that value is the one just written.
  ReplyReader r(back, 12 + 4 * 6);
  EXPECT_EQ(r.Value().text, "hi");
}

TEST_F(DebugAnswersTest, BufferPagesAndMissingBuffers) {
  const int32_t index = Buffer_Create(2500, BUFFER_FIXED, 1);
  IBuffer* buffer = Buffer_GetByIndex(index);
  for (int i = 0; i < 2500; ++i) buffer->data[i] = static_cast<uint8_t>(i / 4);
  struct Case {
    uint32_t page, offset, count;
  };
  // A page is 1024 bytes, so the last one of 2500 bytes starts at 2048 and holds 452. Page 7 lies
  // past the end and is answered with that last page.
  for (const Case c : {Case{7, 2048, 452}, Case{0, 0, 1024}, Case{1, 1024, 1024}, Case{2, 2048, 452}}) {
    const Bytes reply = Ask(Request(16).S32(1).S32(index).U32(c.page));
    ReplyReader r(reply, 12);
    EXPECT_EQ(r.U32(), 1u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(index));
    EXPECT_EQ(r.U32(), 2500u);
    EXPECT_EQ(r.U32(), static_cast<uint32_t>(BUFFER_FIXED));
    EXPECT_EQ(r.U32(), 1u) << "alignment";
    r.U32();
    EXPECT_EQ(r.U32(), c.offset) << c.page;
    EXPECT_EQ(r.U32(), c.count) << c.page;
    ASSERT_EQ(r.Left(), c.count);
    EXPECT_EQ(reply[reply.size() - c.count], static_cast<uint8_t>(c.offset / 4));
  }
  Buffer_FreeIndex(index);
  const Bytes gone = Ask(Request(16).S32(1).S32(index).U32(0));
  // Offset 20 comes after the count and the index, where the size of a living buffer would be.
  EXPECT_EQ(dbgtest::WordOf(gone, 20), 0xFFFFFFFFu);
}

TEST_F(DebugAnswersTest, IdentitiesAreReadOnlyWhileAlive) {
  QVObjectBase* live = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  RValue member = objtest::Number(3);
  *live->FindOrAllocSlot(100000) = member;
  RValue array;
  MakeRealArrayResult(&array, {1, 2, 3});
  // An identity is the object's address as a number. The numbers are taken while both objects
  // live, so they can be asked for again after the objects have been freed.
  const auto structId = reinterpret_cast<uintptr_t>(live);
  const auto arrayId = reinterpret_cast<uintptr_t>(array.pArray);

  const Bytes structs = Ask(Request(8).U32(2).U64(structId).U64(0x1234560));
  ReplyReader s(structs, 12);
  EXPECT_EQ(s.U32(), 2u);
  EXPECT_EQ(s.U64(), structId);
  EXPECT_EQ(s.U32(), 1u);
  EXPECT_EQ(s.U32(), 1u) << "one variable";
  s.Text();
  EXPECT_EQ(s.Value().number, 3.0);
  EXPECT_EQ(s.U64(), 0x1234560u);
  EXPECT_EQ(s.U32(), 0u) << "an unknown identity";

  const Bytes arrays = Ask(Request(12).U32(1).U64(arrayId).S32(0));
  ReplyReader a(arrays, 12);
  EXPECT_EQ(a.U32(), 1u);
  EXPECT_EQ(a.U64(), arrayId);
  EXPECT_EQ(a.U32(), 3u);
  EXPECT_EQ(a.U32(), 0u);
  EXPECT_EQ(a.U32(), 3u);
  for (double v : {1.0, 2.0, 3.0}) EXPECT_EQ(a.Value().number, v);

  // Once the collector has let them go the same identities read as missing.
  ArrayObject* holder = array.pArray->holder;
  // The holder was fetched beforehand because it is reached through array.pArray, and this call
  // gives up the value's hold on the array.
  FreeRValue(&array);
  GC_FreeObjectSlot(holder, false);
  GC_FreeObjectSlot(live, false);
  // Request 19 bundles several inspections: a section count, then for each section its command
  // number and that command's usual body. The reply repeats the section numbers 8 and 12 ahead of
  // their results.
  const Bytes dead = Ask(Request(19).S32(2).S32(8).U32(1).U64(structId).S32(12).U32(1).U64(arrayId).S32(0));
  ReplyReader d(dead, 12);
  EXPECT_EQ(d.U32(), 2u);
  EXPECT_EQ(d.U32(), 8u);
  EXPECT_EQ(d.U32(), 1u);
  EXPECT_EQ(d.U64(), structId);
  EXPECT_EQ(d.U32(), 0u) << "a dead struct";
  EXPECT_EQ(d.U32(), 12u);
  EXPECT_EQ(d.U32(), 1u);
  EXPECT_EQ(d.U64(), arrayId);
  EXPECT_EQ(d.U32(), 0u) << "a dead array has length 0";
}

TEST_F(DebugAnswersTest, InstancesByIdAndTheRecordsLength) {
  auto* inst = new CInstance(100005, 0);
  InstanceIdMap_Add(inst);
  const Bytes reply = Ask(Request(7).U32(2).U32(100005).U32(100099));
  ReplyReader r(reply, 12);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 100005u);
  EXPECT_EQ(r.U32(), 1u);
  // 79 words, the layer and sequence values, two words and the variable list.
  for (int i = 0; i < 79; ++i) r.U32();
  EXPECT_EQ(r.Value().kind, 15u) << "the layer reference";
  EXPECT_EQ(r.Value().kind, static_cast<uint32_t>(VALUE_UNDEFINED));
  r.U32();
  r.U32();
  EXPECT_EQ(r.U32(), 0u) << "no own variables";
  EXPECT_EQ(r.U32(), 100099u);
  EXPECT_EQ(r.U32(), 0u) << "no such instance";
  EXPECT_EQ(r.Left(), 0u);
  // The id map stores the pointer, so the instance leaves the map before it is freed.
  InstanceIdMap_RemoveInstance(inst);
  GC_FreeObjectSlot(inst, false);
}

TEST_F(DebugAnswersTest, TexturePixelsThroughTheDevice) {
  test::GraphicsDeviceStandIn device;
  device.pixels = {0x11223344u, 0x55667788u, 0x99AABBCCu, 0xDDEEFF00u};
  DeviceTexture rgba;
  rgba.format = kTextureFormatRGBA8;
  rgba.width = 2;
  rgba.height = 2;
  DeviceTexture other;
  other.format = kTextureFormatRGBA8 + 1;
  other.width = 2;
  other.height = 2;
  // New records are appended, so they get the indices first and first + 1, and first + 2 is an
  // index with no texture.
  const int32_t first = g_Textures.count();
  for (DeviceTexture* t : {&rgba, &other}) {
    CTexture record;
    record.inUse = 1;
    record.gpuObject = t;
    g_Textures.entries.push_back(record);
  }
  // The request is a count and then pairs of an index and a flag, 1 for a texture and 0 for a
  // surface. A readable texture gives its index, -1, width, height, byte size (2 * 2 * 4 = 16) and
  // texels. One that cannot be read gives a single -1, so the three failures add three words.
  const Bytes reply = Ask(Request(18).S32(4).U32(first).U32(1).U32(first + 1).U32(1).U32(first + 2).U32(1).U32(12345).U32(0));
  ReplyReader r(reply, 12);
  EXPECT_EQ(r.U32(), 4u);
  EXPECT_EQ(r.S32(), first);
  EXPECT_EQ(r.S32(), -1) << "asked as a texture";
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U32(), 16u);
  for (uint32_t texel : device.pixels) EXPECT_EQ(r.U32(), texel);
  EXPECT_GT(device.flushesBeforeRead, 0) << "pending drawing flushed first";
  EXPECT_EQ(r.S32(), -1) << "a texture in another format";
  EXPECT_EQ(r.S32(), -1) << "no such texture";
  EXPECT_EQ(r.S32(), -1) << "no such surface";
  EXPECT_EQ(r.Left(), 0u);
  // The added records point at textures on this function's stack, so they have to be removed
  // before it returns.
  g_Textures.entries.resize(static_cast<size_t>(first));
}

TEST_F(DebugAnswersTest, FlexNodesByIndexWhileTheyLive) {
  flex::Node* node = FlexPanel_NewNode(nullptr);
  ASSERT_NE(node, nullptr);
  // Flex nodes are asked for by their index, sent as a 64-bit identity, and not by address. After
  // the deletion the same index has to read as missing.
  const int32_t index = FlexPanel_Context(node)->index;
  const Bytes live = Ask(Request(19).S32(1).S32(22).U32(2).U64(static_cast<uint64_t>(index)).U64(0xFFFF));
  ReplyReader r(live, 12);
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_EQ(r.U32(), 22u);
  EXPECT_EQ(r.U32(), 2u);
  EXPECT_EQ(r.U64(), static_cast<uint64_t>(index));
  EXPECT_EQ(r.U32(), 1u);
  EXPECT_GT(r.U32(), 0u) << "the node's struct has variables";
  FlexPanel_DeleteNode(node, true);
  const Bytes gone = Ask(Request(19).S32(1).S32(22).U32(1).U64(static_cast<uint64_t>(index)));
  ReplyReader g(gone, 12);
  g.U32();
  g.U32();
  g.U32();
  EXPECT_EQ(g.U64(), static_cast<uint64_t>(index));
  EXPECT_EQ(g.U32(), 0u) << "a deleted node";
}

}  // namespace

namespace {

// The mouse pick of a paused game: the first instance of the room under the
// pointer when the primary button goes down.
class DebugPickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_.Object(0, "obj_box");
    const int32_t box = world_.sprites.Add(test::SolidSquare(10, 0));
    world_.Instance(100001, 0, box, 0, 0);
    world_.Instance(100002, 0, box, 50, 50);
    // The global room pointer is aimed at a room owned by world_. TearDown restores the old
    // pointer, which happens before the members are destroyed, so it is not left dangling.
    savedRoom_ = g_CurrentRoom;
    g_CurrentRoom = &world_.world.room;
    test::DebugLinkScope::Start();
    ASSERT_TRUE(client_.ConnectAndLogin(g_DebugPort, test::DebugLinkScope::Serve));
  }
  void TearDown() override {
    client_.Close();
    g_CurrentRoom = savedRoom_;
    MouseState.down[0] = 0;
    MouseWindowX[0] = MouseWindowY[0] = 0;
    Debug_PickedInstance = -1;
  }
  uint32_t Picked() { return dbgtest::WordOf(client_.Ask(Request(15), test::DebugLinkScope::Serve), 12); }
  // The press and the release each get a tick, because a pick happens when the button goes from up
  // to down. Without the second tick the next Press would look like the same button still held.
  void Press(int32_t x, int32_t y) {
    MouseWindowX[0] = x;
    MouseWindowY[0] = y;
    MouseState.down[0] = 1;
    TickDebugger();
    MouseState.down[0] = 0;
    TickDebugger();
  }

  test::DebugLinkScope link_;
  test::CollisionWorld world_;
  CRoom* savedRoom_ = nullptr;
  DebugClient client_;
};

TEST_F(DebugPickTest, APressWhilePausedPicksTheInstanceUnderThePointer) {
  Press(55, 55);
  EXPECT_EQ(Picked(), 0xFFFFFFFFu) << "running: no pick";
  DebuggerState.paused = true;
  struct Case {
    int32_t x, y;
    uint32_t picked;
  };
  // The boxes are 10 wide at 0,0 and 50,50, so 55,55 falls in the second and 5,5 in the first. At
  // 30,30 there is neither, and the press clears the earlier pick back to -1.
  for (const Case c : {Case{55, 55, 100002}, Case{5, 5, 100001}, Case{30, 30, 0xFFFFFFFFu}}) {
    Press(c.x, c.y);
    EXPECT_EQ(Picked(), c.picked) << c.x << "," << c.y;
  }
  // Held down, the button picks once: moving on changes nothing.
  Press(55, 55);
  MouseState.down[0] = 1;
  TickDebugger();
  MouseWindowX[0] = MouseWindowY[0] = 5;
  TickDebugger();
  EXPECT_EQ(Picked(), 100002u);
  // The pause was set directly on the global state, and TearDown does not reset it, so the test
  // does so itself.
  DebuggerState.paused = false;
}

}  // namespace

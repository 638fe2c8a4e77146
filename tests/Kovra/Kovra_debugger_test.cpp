// The built runner with the debugger link: a written package with debugging
// on runs offscreen, listening on loopback only; the test client plays the
// IDE from another thread, reads the game description and a batch, quits the
// link and finds the server gone, and the game then ends itself from an alarm.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/Assembler.h"
#include "support/DebugClient.h"
#include "support/DebugTestSupport.h"
#include "support/DebugRequest.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "support/RoomChunk.h"
#include "support/RunnerFolder.h"
#include "support/ScriptText.h"

namespace {

using namespace test::script;
using dbgtest::Request;

constexpr int kDebugPort = 6502;

test::Package Game() {
  test::PackageWriter w;
  w.header().debugDisabled = 0;
  w.header().debuggerPort = kDebugPort;
  const std::string create = Call("alarm_set", {Arg(0), Arg(20)}) + Discard() + "exit.i\n";
  const std::string alarm = Call("game_end", {Arg(0)}) + Discard() + "exit.i\n";
  const test::Program createProgram = test::Assembler().allowUnboundNames().assemble(create);
  const test::Program alarmProgram = test::Assembler().allowUnboundNames().assemble(alarm);
  w.addStrings(createProgram.strings);
  w.addStrings(alarmProgram.strings);
  const int32_t createCode = w.addProgram("krl_Object_obj_timer_Create_0", createProgram);
  const int32_t alarmCode = w.addProgram("krl_Object_obj_timer_Alarm_0", alarmProgram);
  w.linkReferences();
  w.header().roomOrder = {0};
  w.header().facilityMask = ~0ull;
  test::ObjectDef timer;
  timer.name = "obj_timer";
  timer.events = {{0, 0, createCode}, {2, 0, alarmCode}};
  test::WriteObjectChunk(w, {timer}, 17);
  test::RoomDef room;
  room.name = "rm_main";
  room.instances = {test::RoomInstanceDef{0, 0, 0, 100001}};
  room.creationOrder = {100001};
  test::WriteRoomChunk(w, {room});
  return w.build();
}

// What the IDE saw.
struct Session {
  bool connected = false;
  bool loggedIn = false;
  std::string versionTag;
  uint32_t version = 0;
  bool batchAnswered = false;
  bool refusedAfterQuit = false;
};

void PlayTheIDE(Session* s) {
  test::DebugClient client;
  // The runner is starting: bounded retries until it listens.
  for (int i = 0; i < 1500 && !s->connected; ++i) {
    s->connected = client.Connect(kDebugPort);
    if (!s->connected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!s->connected) return;
  s->loggedIn = client.ReadGreeting() && client.Login();
  if (!s->loggedIn) return;
  test::Bytes description;
  if (client.Send(Request(2)) && client.ReadReply(&description)) {
    dbgtest::Reader r(description, 8);
    if (r.U32() == 2) {
      s->versionTag = r.Tag();
      s->version = r.U32();
    }
  }
  test::Bytes batch;
  if (client.Send(Request(19).S32(1).S32(11).S32(0)) && client.ReadReply(&batch))
    s->batchAnswered = dbgtest::WordOf(batch, 8) == 19 && dbgtest::WordOf(batch, 12) == 1 &&
                       dbgtest::WordOf(batch, 16) == 11;
  client.Send(Request(20));
  client.Close();
  // The server goes with the link: a new connection finds nothing listening.
  for (int i = 0; i < 1500 && !s->refusedAfterQuit; ++i) {
    test::DebugClient late;
    if (!late.Connect(kDebugPort)) {
      s->refusedAfterQuit = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

class DebuggerRun : public test::RunnerFolderTest {};

TEST_F(DebuggerRun, TheIDEReadsTheGameQuitsTheLinkAndTheGameEndsItself) {
  Session session;
  std::thread ide(PlayTheIDE, &session);
  const test::ProcessResult r = RunOffscreen(Game(), {"-debugloopback", "-noerrors"}, 60000);
  ide.join();
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_FALSE(r.timedOut);
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_TRUE(session.connected);
  EXPECT_TRUE(session.loggedIn);
  EXPECT_EQ(session.versionTag, "_REV");
  EXPECT_EQ(session.version, 22u);
  EXPECT_TRUE(session.batchAnswered);
  EXPECT_TRUE(session.refusedAfterQuit);
  const std::string all = r.out + r.err;
  for (const char* line : {"Start debug server2\n", "[DbgServer]6502\n", "Waiting for debugger to connect...\n",
                           "Debugger connected\n", "Got Debugger quit command\n", "Debugger disconnected\n"})
    EXPECT_NE(all.find(line), std::string::npos) << line << all;
  EXPECT_LT(all.find("Got Debugger quit command\n"), all.find("Debugger disconnected\n"));
}

}  // namespace


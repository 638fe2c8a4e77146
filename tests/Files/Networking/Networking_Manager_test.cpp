// The live wallpaper's link against a stand-in companion over loopback, and
// the configuration and subscriptions it carries. The ping clock is a fake
// one; waits are on the sockets, never on time.
#include "Files/Networking/Networking_Manager.h"

#include <gtest/gtest.h>
#include <json-c/json.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "Files/Code/Code_Runner.h"
#include "Files/Function/Function_Json.h"
#include "Files/Networking/Networking_Sockets.h"
#include "Files/Networking/Networking_Wallpaper.h"
#include "Files/Object/Object_Event.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_Main.h"
#include "Files/Run/Run_FrameLoop.h"
#include "Files/ScriptObject/GC_GlobalRoots.h"
#include "Host/Net/Socket.h"
#include "support/ConsoleCapture.h"
#include "support/FakeClock.h"
#include "support/FunctionsTestSupport.h"
#include "support/WallpaperCompanion.h"

namespace {

// A port that refuses connections: bound, never listening.
int32_t BindClosed(int32_t* port) {
  // The zeroed address asks for port 0, so the system picks a free one and getsockname reads it
  // back. The caller must keep the returned descriptor open while it relies on the refusal, since
  // closing it lets something else take the port.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), len);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  *port = ntohs(a.sin_port);
  return fd;
}

// These sit at file scope because RecordHook is a free function with no fixture to write to; SetUp
// zeroes them for each test.
int mouseHooks = 0;
int mouseUnhooks = 0;
// The conditional yields the chosen counter itself, not a copy, so the increment lands in it.
void RecordHook(bool enable) { ++(enable ? mouseHooks : mouseUnhooks); }

// Points the link at a companion on its own port and drives it by hand through Process. Nothing is
// connected until a test calls Join or Connect. The mode, the manager pointer, the mouse sink and
// the configuration are process-wide, so what SetUp installs TearDown must take away again.
class WallpaperLinkTest : public fntest::FunctionsTest {
 protected:
  // The counters are zeroed after the reset and the sink change, so a hook call made by either
  // would not be counted in the test.
  void SetUp() override {
    fntest::FunctionsTest::SetUp();
    Wallpaper_Reset();
    Wallpaper_SetMouseHookSink(&RecordHook);
    mouseHooks = mouseUnhooks = 0;
    LiveWallpaperMode = 1;
    link.port = companion.Port();
    g_NetworkManager = &link;
  }
  // The socket goes first, while the manager pointer still names the link. The pointer must be
  // cleared here because the link is a member and dies with the fixture.
  void TearDown() override {
    link.DestroySocket();
    g_NetworkManager = nullptr;
    LiveWallpaperMode = 0;
    Wallpaper_Reset();
    Wallpaper_SetMouseHookSink(nullptr);
    fntest::FunctionsTest::TearDown();
  }
  // Connects the link and lets the companion take it.
  void Join() {
    // Connect returns without waiting, so the companion can accept on this same thread afterwards.
    ASSERT_TRUE(link.Connect());
    ASSERT_TRUE(companion.Accept());
  }
  // One poll once the companion's bytes are there to read.
  void Poll() {
    // Process handles what has already arrived, so the wait comes first; polling too early would
    // find no message.
    ASSERT_EQ(host::net::WaitReadable(link.socket, 10000), 1);
    link.Process(clock.Now());
  }
  // One poll once all of the companion's count bytes wait to be read: a
  // frame is taken only whole within one poll. The link's socket gets room
  // for them first (a bound on the tries, not a timing the test depends on).
  void PollWhole(size_t count) {
    const int room = 1 << 20;
    setsockopt(link.socket, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    // With no descriptors poll is just a one-millisecond sleep, so the loop gives up after roughly
    // twenty seconds or more.
    for (int i = 0; i < 20000 && host::net::BytesAvailable(link.socket) < count; ++i) poll(nullptr, 0, 1);
    ASSERT_GE(host::net::BytesAvailable(link.socket), count);
    link.Process(clock.Now());
  }
  // The caller owns the returned value and must release it with FreeRValue.
  RValue Parse(const char* json) {
    RValue v;
    SetRValueUndefined(&v);
    EXPECT_TRUE(ParseJsonToRValue(&v, json)) << json;
    return v;
  }
  // Calls the script function directly with one argument and no instances. On a joined link a
  // valid definition sends two messages, config_definition and then config, which a test has to
  // receive before it can look at later ones.
  void SetConfig(const char* json) {
    RValue definition = Parse(json);
    RValue result;
    SetRValueUndefined(&result);
    F_WallpaperSetConfig(&result, nullptr, nullptr, 1, &definition);
    FreeRValue(&definition);
  }
  // In wallpaper mode on a joined link, each call sends one subscriptions message.
  void SetSubscriptions(const char* json) {
    RValue names = Parse(json);
    RValue result;
    SetRValueUndefined(&result);
    F_WallpaperSetSubscriptions(&result, nullptr, nullptr, 1, &names);
    FreeRValue(&names);
  }
  // The current configuration as JSON; "" with none.
  static std::string Config() {
    // The global is a holder object; the configuration itself is its "value" member.
    if (g_WallpaperConfig == nullptr) return "";
    const RValue* value = QVObjectBase::FindMember(g_WallpaperConfig, "value");
    json_object* tree = RValueToJson(nullptr, value);
    // The returned text belongs to the tree, so it is copied into the string before
    // json_object_put releases it.
    std::string text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
    json_object_put(tree);
    return text;
  }
  // The text as this runner prints it (numbers as reals, its member order),
  // so two texts of the same value compare equal.
  static std::string Canon(const std::string& json) {
    RValue v;
    SetRValueUndefined(&v);
    // Text that does not parse comes back marked, so it shows up as a plain mismatch in the
    // comparison.
    if (!ParseJsonToRValue(&v, json.c_str())) return "unparsable: " + json;
    json_object* tree = RValueToJson(nullptr, &v);
    std::string text = json_object_to_json_string_ext(tree, JSON_C_TO_STRING_PLAIN);
    json_object_put(tree);
    FreeRValue(&v);
    return text;
  }
  // A plain text search that needs no space after the colon. In {"type":"config"} the match is at
  // 1, the value starts at 1 + 8 = 9 and its closing quote is at 15, which gives 15 - 9 = 6
  // characters. A message written as {"type": "ping"} yields "".
  static std::string TypeOf(const std::string& json) {
    const auto at = json.find("\"type\":\"");
    if (at == std::string::npos) return "";
    return json.substr(at + 8, json.find('"', at + 8) - at - 8);
  }

  // Stands still until a test sets it, so a ping falls due just when the test moves the clock.
  test::FakeClock clock;
  test::ConsoleCapture console;
  fntest::Errors errors;
  test::WallpaperCompanion companion;
  // Declared last and therefore destroyed first, while the companion and the captures still exist.
  NetworkManager link;
};

// A refused connection is noticed when a ping is sent, not when connecting. The failed send drops
// the socket, and from then on a due ping first reconnects and then sends, all within one Process
// call.
TEST_F(WallpaperLinkTest, WithNobodyListeningThePingDropsTheSocketAndEachPingTimeTriesAgain) {
  NetworkManager fresh;
  EXPECT_EQ(fresh.port, 38183);
  EXPECT_EQ(fresh.bufferSize, 65536);
  EXPECT_EQ(fresh.pingInterval, 10000000);

  int32_t port = 0;
  const int32_t closed = BindClosed(&port);
  link.port = port;
  clock.Set(0);
  EXPECT_TRUE(link.Connect()) << "the connect does not wait";
  EXPECT_GE(link.socket, 0);
  EXPECT_TRUE(console.Contains("Connecting to 127.0.0.1:" + std::to_string(port) + "...\n"));
  EXPECT_FALSE(console.Contains("Error connecting"));
  int32_t error = 0;
  // Without this wait the ping could be sent before the refusal reached the socket, and the send
  // might not fail.
  host::net::WaitWritable(link.socket, 10000, &error);  // the refusal is in
  link.Process(clock.Now());
  EXPECT_FALSE(console.Contains("Error sending")) << "no ping before its time";
  clock.Set(10000000);
  link.Process(clock.Now());
  EXPECT_TRUE(console.Contains("Error sending packet. Error code: -1!\n"));
  EXPECT_EQ(link.socket, -1);
  // 15,000,000 lies between two ping times and must stay quiet; 20,000,000 and 30,000,000 are each
  // due, and both the connect and the failed send show in that one poll.
  for (int64_t at : {15000000, 20000000, 30000000}) {
    clock.Set(at);
    console.Clear();
    link.Process(clock.Now());
    const bool due = at % 10000000 == 0;
    EXPECT_EQ(console.Contains("Connecting to"), due) << at;
    EXPECT_EQ(console.Contains("Error sending packet. Error code: -1!\n"), due) << "pinged at once " << at;
    EXPECT_EQ(link.socket, -1);
  }
  // Held until here so that the port kept refusing through all the retries.
  close(closed);
}

// A companion that reads nothing: a frame the system takes only in part
// drops the link, so the companion gets whole frames, then the close, and
// never a later frame joined to a cut one.
TEST_F(WallpaperLinkTest, AFrameCutByAFullSocketDropsTheLink) {
  Join();
  const std::string payload(65536, 'm');
  int sent = 0;
  // Nothing is read on the other side, so the socket buffers fill until a send fails. The 2,000
  // rounds, about 131 MB, merely bound the loop.
  for (int i = 0; i < 2000 && link.socket >= 0; ++i) {
    const int32_t answer = link.Send(payload.data(), static_cast<int32_t>(payload.size()));
    if (answer < 0) break;
    // Send answers with the bytes written, the four-byte length header included.
    EXPECT_EQ(answer, static_cast<int32_t>(payload.size()) + 4);
    ++sent;
  }
  EXPECT_EQ(link.socket, -1);
  EXPECT_GT(sent, 0);
  EXPECT_TRUE(console.Contains("Error sending packet. Error code: -1!\n"));
  // Frames the system accepted before the drop are still delivered after the link closes its end,
  // so all of them can be read back whole.
  for (int i = 0; i < sent; ++i) ASSERT_EQ(companion.Receive(), payload) << "frame " << i;
  // The cut frame, if any of it went, is short; the close follows.
  EXPECT_LT(companion.Receive().size(), payload.size());
  EXPECT_TRUE(companion.SeesClose());
}

// The clock starts at 0, so the first ping is due at 10,000,000. The companion's own ping is
// logged and raises no error, and the link stays up.
TEST_F(WallpaperLinkTest, PingsGoOutFramedEveryIntervalAndTheCompanionsPingIsIgnored) {
  clock.Set(0);
  Join();
  clock.Set(10000000);
  link.Process(clock.Now());
  EXPECT_EQ(companion.Receive(), "{\"type\": \"ping\"}");
  ASSERT_TRUE(companion.Send("{\"type\": \"ping\"}"));
  Poll();
  EXPECT_EQ(errors.Count(), 0u);
  EXPECT_TRUE(console.Contains("NetworkManager::Process, processing message of 16 bytes: {\"type\": \"ping\"}.\n"));
  EXPECT_GE(link.socket, 0);
}

// Setting the configuration and the subscriptions sends three messages at once. A "connected"
// message makes the link send the same three again in the same order, so a companion that has just
// started can catch up.
TEST_F(WallpaperLinkTest, ConnectedGetsTheDefinitionTheConfigAndTheSubscriptions) {
  Join();
  SetConfig(R"([{"name": "speed", "type": "slider", "value": 3}])");
  SetSubscriptions(R"(["time"])");
  EXPECT_EQ(TypeOf(companion.Receive()), "config_definition");
  EXPECT_EQ(TypeOf(companion.Receive()), "config");
  const std::string subscriptions = companion.Receive();
  EXPECT_EQ(Canon(subscriptions),
            Canon(R"({"type":"subscriptions","value":{"subscriber":"win_runner","subscriptions":["time"]}})"));

  struct Case {
    const char* message;
    // The error expected for the message, or null for none.
    const char* error;
  } cases[] = {
      {R"({"type": "connected"})", nullptr},
      {R"({"type": "connected", "value": 5})", "Error in LiveWallpaper config update. Expected object as argument."}};
  for (const Case& c : cases) {
    // The error list is shared by the cases, so it is emptied before each one.
    fntest::Errors::List().clear();
    ASSERT_TRUE(companion.Send(c.message));
    Poll();
    EXPECT_EQ(TypeOf(companion.Receive()), "config_definition") << c.message;
    EXPECT_EQ(Canon(companion.Receive()), Canon(R"({"type":"config","value":{"speed":3}})")) << c.message;
    EXPECT_EQ(companion.Receive(), subscriptions) << c.message;
    // A "connected" whose value is not an object is reported, yet the three messages still go out
    // and the configuration stays as it was.
    EXPECT_EQ(errors.Last(), c.error != nullptr ? c.error : "") << c.message;
    EXPECT_EQ(Canon(Config()), Canon(R"({"speed":3})"));
  }
}

// Errors in one message do not stop those behind it: the array and the non-JSON text are each
// reported, and both updates after them are applied.
TEST_F(WallpaperLinkTest, MessagesInOneReadAreHandledInOrderAndBadOnesReported) {
  Join();
  SetConfig(R"([{"name": "speed", "value": 1}])");
  // Takes the definition and the configuration sent by SetConfig, so the next message received is
  // the one the reset causes.
  companion.Receive();
  companion.Receive();
  ASSERT_TRUE(companion.SendRaw(test::WallpaperCompanion::Frame("[1]") + test::WallpaperCompanion::Frame("nope") +
                                test::WallpaperCompanion::Frame(R"({"type": "config_update", "value": {"a": 1}})") +
                                test::WallpaperCompanion::Frame(R"({"type": "config_update", "value": {"b": 2}})")));
  Poll();
  ASSERT_EQ(errors.Count(), 2u);
  EXPECT_EQ(fntest::Errors::List()[0], "Unsupported structure of packet.");
  EXPECT_EQ(fntest::Errors::List()[1], "JSON parse error of packet.");
  EXPECT_EQ(Canon(Config()), Canon(R"({"b":2})")) << "the later update wins";

  // A frame that announces more than arrives is dropped; the next one is read.
  console.Clear();
  // The header promises 100 bytes but 24 follow. The unfinished frame is thrown away at the end of
  // the poll; if it were kept, the next frame's bytes would be taken as its remainder.
  ASSERT_TRUE(companion.SendRaw(test::WallpaperCompanion::Header(100) + R"({"type": "config_reset"})"));
  Poll();
  EXPECT_FALSE(console.Contains("processing message"));
  EXPECT_EQ(Canon(Config()), Canon(R"({"b":2})"));
  ASSERT_TRUE(companion.Send(R"({"type": "config_reset"})"));
  Poll();
  EXPECT_EQ(Canon(Config()), Canon(R"({"speed":1})")) << "back to the definition's values";
  // This is the first message since the two taken above, so the reset sends the configuration
  // while the earlier updates sent nothing back.
  EXPECT_EQ(Canon(companion.Receive()), Canon(R"({"type":"config","value":{"speed":1}})"));
}

// More messages in one poll than a frame's budget: that many are handled,
// and the rest, in order, at the next poll though nothing new has come.
std::string Numbered(int32_t n) { return "{\"n\": " + std::to_string(n) + "}"; }

TEST_F(WallpaperLinkTest, MessagesPastAFramesBudgetWaitForTheNextPoll) {
  Join();
  std::string burst;
  // Three more than the budget, numbered so that their order can be read from the console.
  for (int32_t i = 0; i < kMessagesPerRead + 3; ++i) burst += test::WallpaperCompanion::Frame(Numbered(i));
  ASSERT_TRUE(companion.SendRaw(burst));
  // Counts handled messages by their console lines.
  const auto handled = [&] {
    size_t count = 0;
    for (size_t at = console.All().find("processing message"); at != std::string::npos;
         at = console.All().find("processing message", at + 1))
      ++count;
    return count;
  };
  // With the whole burst waiting, a short count can come only from the budget, not from bytes
  // still on their way.
  PollWhole(burst.size());
  EXPECT_EQ(handled(), static_cast<size_t>(kMessagesPerRead));
  // The socket is already empty, so the three messages left over are held by the link. The next
  // Process must handle them without waiting for the socket to become readable.
  ASSERT_EQ(host::net::BytesAvailable(link.socket), 0u);
  link.Process(clock.Now());
  EXPECT_EQ(handled(), static_cast<size_t>(kMessagesPerRead) + 3);
  const std::string all = console.All();
  // The last message of the first poll comes before the first of the second. The closing brace in
  // the searched text keeps {"n": 1} from matching inside {"n": 10}.
  EXPECT_LT(all.find(Numbered(kMessagesPerRead - 1)), all.find(Numbered(kMessagesPerRead)));
  EXPECT_NE(all.find(Numbered(kMessagesPerRead + 2)), std::string::npos);
  EXPECT_EQ(errors.Count(), 0u);
}

// Of these inputs only a length that does not fit a signed 32-bit integer drops the link. The
// others cost at most one error each, and none of them changes the configuration.
TEST_F(WallpaperLinkTest, HostileInputDropsTheLinkWhichComesBackAtTheNextPing) {
  clock.Set(0);
  Join();
  SetConfig(R"([{"name": "speed", "value": 1}])");
  companion.Receive();
  companion.Receive();
  // 35,000 arrays nested in each other, 70,000 bytes in all: the message must end in one reported
  // error and leave the link up.
  std::string deep(35000, '[');
  deep += std::string(35000, ']');
  struct Case {
    std::string bytes;
    bool drops;
    // How many script errors the bytes raise; checked just for the cases that keep the link.
    size_t errors;
  } cases[] = {{test::WallpaperCompanion::Header(0x80000000u) + "{}", true, 0},
               // More announced than arrives: dropped with its bytes, the link kept.
               {test::WallpaperCompanion::Header(65537) + std::string(100, ' '), false, 0},
               {test::WallpaperCompanion::Header(1000000) + std::string(70000, ' '), false, 0},
               {test::WallpaperCompanion::Frame(deep), false, 1},
               {test::WallpaperCompanion::Frame(R"({"type": "config_update"})"), false, 1},
               {test::WallpaperCompanion::Frame(R"({"type": "subscription_data"})"), false, 0}};
  int64_t now = 0;
  for (const Case& c : cases) {
    console.Clear();
    fntest::Errors::List().clear();
    ASSERT_TRUE(companion.SendRaw(c.bytes));
    PollWhole(c.bytes.size());
    if (c.drops) {
      EXPECT_TRUE(console.Contains("is too long, dropping the link")) << console.Text();
      EXPECT_EQ(link.socket, -1);
      EXPECT_TRUE(companion.SeesClose());
      // A full ping interval passes, so the next Process reconnects and pings. The companion has
      // to accept the new connection before it can receive that ping.
      now += 10000000;
      clock.Set(now);
      link.Process(clock.Now());
      ASSERT_TRUE(companion.Accept());
      EXPECT_EQ(companion.Receive(), "{\"type\": \"ping\"}") << "reconnected and pinged";
    } else {
      EXPECT_EQ(link.socket >= 0, true);
      EXPECT_EQ(errors.Count(), c.errors) << c.bytes.substr(0, 40);
      EXPECT_FALSE(console.Contains("is too long")) << c.bytes.substr(0, 40);
    }
  }
  EXPECT_EQ(Canon(Config()), Canon(R"({"speed":1})"));
}

// Frames longer than one read are put together from the reads of one poll,
// and the frame after one in the same bytes is read too.
TEST_F(WallpaperLinkTest, FramesLongerThanOneReadAreReassembled) {
  Join();
  SetConfig(R"([{"name": "speed", "value": 1}])");
  companion.Receive();
  companion.Receive();
  // With its four-byte header the first frame fills the 65,536-byte buffer exactly, the second
  // size is one byte more than the buffer, and the third needs a good part of a second read.
  for (const size_t size : {size_t{65532}, size_t{65537}, size_t{102400}}) {
    const std::string head = R"({"type": "config_update", "value": {"text": ")";
    // The 3 stands for the closing quote and two braces, so the text comes out at exactly the
    // wanted size.
    const std::string big = head + std::string(size - head.size() - 3, 'x') + "\"}}";
    ASSERT_EQ(big.size(), size);
    const std::string bytes = test::WallpaperCompanion::Frame(big) +
                              test::WallpaperCompanion::Frame(R"({"type": "config_update", "value": {"n": 1}})");
    console.Clear();
    fntest::Errors::List().clear();
    ASSERT_TRUE(companion.SendRaw(bytes));
    PollWhole(bytes.size());
    EXPECT_EQ(errors.Count(), 0u) << size;
    EXPECT_GE(link.socket, 0) << size;
    EXPECT_TRUE(console.Contains("processing message of " + std::to_string(size) + " bytes")) << size;
    // An update replaces the configuration as a whole: "text" from the long frame is gone, which
    // also shows that the frame behind it was handled.
    EXPECT_EQ(Canon(Config()), Canon(R"({"n":1})")) << size;
  }
}

// Entries lacking a name or a value are skipped without an error, a section becomes a nested
// object, and true comes out as 1. A definition that fails leaves the previous configuration in
// place.
TEST_F(WallpaperLinkTest, DefinitionsBuildTheConfigurationOrSayWhatIsWrong) {
  SetConfig(R"([{"name": "speed", "type": "slider", "value": 3},
                {"name": "nothing"}, {"value": 4},
                {"type": "section", "name": "colours", "children": [{"name": "dark", "value": true}]}])");
  EXPECT_EQ(errors.Count(), 0u);
  EXPECT_EQ(Canon(Config()), Canon(R"({"speed":3,"colours":{"dark":1}})"));

  struct Case {
    const char* definition;
    // The full list in order: a fault inside the array gives its own message and then the general
    // one, while a definition that is no array gives a single message.
    std::vector<std::string> errors;
  } cases[] = {
      {R"([{"name": "list", "value": [1]}])",
       {"Error in LiveWallpaper config definition. Unsupported value of property 'list' of kind '2'.",
        "Error parsing LiveWallpaper initial config."}},
      {R"([{"type": "section", "name": "s", "children": {"a": 1}}])",
       {"Error in LiveWallpaper config definition. Expected array in children property in section.",
        "Error parsing LiveWallpaper initial config."}},
      {R"([5])",
       {"Error in LiveWallpaper config definition. Array members should be objects.",
        "Error parsing LiveWallpaper initial config."}},
      {R"({"name": "speed"})", {"Error in LiveWallpaper config definition. Expected array."}},
  };
  for (const Case& c : cases) {
    fntest::Errors::List().clear();
    SetConfig(c.definition);
    EXPECT_EQ(fntest::Errors::List(), c.errors) << c.definition;
    EXPECT_EQ(Canon(Config()), Canon(R"({"speed":3,"colours":{"dark":1}})")) << "kept: " << c.definition;
  }
}

TEST_F(WallpaperLinkTest, SubscriptionsHookTheMouseOnceAndDataArrivesInItsHolder) {
  Join();
  LiveWallpaperMode = 0;
  // Outside wallpaper mode the call neither hooks the mouse nor creates the data holder.
  SetSubscriptions(R"(["desktop_mouse"])");
  EXPECT_EQ(mouseHooks, 0) << "outside wallpaper mode nothing changes";
  EXPECT_EQ(g_WallpaperSubscriptionData, nullptr);
  LiveWallpaperMode = 1;
  // The name is listed twice, but the hook is set once.
  SetSubscriptions(R"(["desktop_mouse", "desktop_mouse"])");
  EXPECT_EQ(mouseHooks, 1);
  const RValue* data = QVObjectBase::FindMember(g_WallpaperSubscriptionData, "value");
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(GetRValueKind(data), VALUE_OBJECT);
  EXPECT_EQ(MemberCount(data->pObj), 0) << "empty until data comes";
  // Leaving the mouse out of the new list removes the hook; the data holder stays and can still be
  // filled.
  SetSubscriptions("[]");
  EXPECT_EQ(mouseUnhooks, 1);
  // Takes the two subscriptions messages, one for each call made in wallpaper mode.
  companion.Receive();
  companion.Receive();
  ASSERT_TRUE(companion.Send(R"({"type": "subscription_data", "value": {"x": 7}})"));
  Poll();
  // Looked up again because the arriving message may have replaced the value found before.
  data = QVObjectBase::FindMember(g_WallpaperSubscriptionData, "value");
  ASSERT_EQ(GetRValueKind(data), VALUE_OBJECT);
  const RValue* x = QVObjectBase::FindMember(data->pObj, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x->val, 7);
}

// At file scope so that the plain event callback can reach it; the test empties it before use.
std::vector<std::pair<CInstance*, int32_t>> otherEvents;
void RecordEvent(CInstance* self, CInstance*, int32_t, int32_t type, int32_t number) {
  if (type == EVENT_OTHER) otherEvents.push_back({self, number});
}

// Builds a room by hand with two linked instances and records the events raised on them. A new
// configuration and new subscription data must each reach both instances once.
TEST_F(WallpaperLinkTest, UpdatesTellEveryActiveInstanceOnce) {
  CRoom room;
  CInstance* made[2];
  for (int i = 0; i < 2; ++i) {
    made[i] = CInstance::Create(100001 + i, 0, false, 0, 0);
    made[i]->i_flags |= INSTANCE_ALIVE;
  }
  made[0]->i_nextInRoom = made[1];
  room.activeInstances = made[0];
  g_CurrentRoom = &room;
  Event_SetRunner(&RecordEvent);
  otherEvents.clear();
  Join();
  SetConfig(R"([{"name": "speed", "value": 1}])");
  SetSubscriptions("[]");
  // The definition, the configuration and the subscriptions.
  companion.Receive();
  companion.Receive();
  companion.Receive();
  // One event for each instance from SetConfig; setting the subscriptions adds none.
  EXPECT_EQ(otherEvents.size(), 2u) << "the new configuration";
  otherEvents.clear();
  ASSERT_TRUE(companion.Send(R"({"type": "config_update", "value": {"speed": 9}})"));
  Poll();
  ASSERT_TRUE(companion.Send(R"({"type": "subscription_data", "value": {"x": 1}})"));
  Poll();
  using Seen = std::vector<std::pair<CInstance*, int32_t>>;
  // Event 79 announces the configuration and 81 the subscription data. Both instances get the
  // first, in list order, before either gets the second.
  EXPECT_EQ(otherEvents, (Seen{{made[0], 79}, {made[1], 79}, {made[0], 81}, {made[1], 81}}));
  EXPECT_EQ(Canon(Config()), Canon(R"({"speed":9})"));
  // The runner and the room pointer are cleared before the instances are freed and the local room
  // goes out of scope, so no global is left pointing at them.
  Event_SetRunner(nullptr);
  g_CurrentRoom = nullptr;
  room.activeInstances = nullptr;
  for (CInstance* i : made) GC_FreeObjectSlot(i, false);
}

}  // namespace

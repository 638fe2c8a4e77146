// Conversions, text forms, placeholders and reference parsing.
#include <cmath>
#include <functional>
#include <utility>
#include <string>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/Buffer_Vertex.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Function.h"
#include "Files/Function/Function_Conversion.h"
#include "Files/Function/Function_File.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Function/Function_Math.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_VertexFormat.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Time/TimeSource.h"
#include "support/BuiltinCall.h"
#include "support/GraphicsFixture.h"
#include "support/NativeCallbacks.h"
#include "support/StringFixture.h"
#include "support/Values.h"

namespace {

using stringtest::Num;
using stringtest::StringTest;

// Calls conversion functions by name through the fixture's caller and checks both the kind and the
// payload of each result. Errors do not stop a call: they collect until TakeErrors hands them
// over, so a check sees what was reported since the previous take. Most tests pass plain values
// and compare the text or number that comes back. LiveReferenceTest instead opens graphics,
// registers further function groups, makes real objects and parses references to them before and
// after they are freed.
TEST_F(StringTest, ScalarConversions) {
  RValue b = call.Call("bool", {Num(0.7)});
  EXPECT_EQ(b.kind, VALUE_BOOL);
  EXPECT_EQ(b.val, 1.0);
  EXPECT_EQ(call.Call("bool", {Num(0.2)}).val, 0.0);
  // The fraction is cut towards zero, so -7.9 gives -7 where rounding down would give -8. The
  // result is read from v64, the integer payload, not from val.
  RValue i = call.Call("int64", {Num(-7.9)});
  EXPECT_EQ(i.kind, VALUE_INT64);
  EXPECT_EQ(i.v64, -7);
  RValue r = call.Call("real", {S("2.5")});
  EXPECT_EQ(r.kind, VALUE_REAL);
  EXPECT_EQ(r.val, 2.5);
  EXPECT_EQ(call.Number("real", {test::Int32(4)}), 4.0);
  RValue p = call.Call("ptr", {Num(16)});
  EXPECT_EQ(p.kind, VALUE_PTR);
  EXPECT_EQ(p.v64, 16);
  EXPECT_EQ(call.TakeErrors(), "");
  // An unset value differs from an undefined one: the conversion reports it by name, and the
  // earlier take makes sure that this message stands alone.
  RValue unset;
  SetRValueUnset(&unset);
  call.Call("ptr", {unset});
  EXPECT_EQ(call.TakeErrors(), "PTR argument is unset");
}

TEST_F(StringTest, TextForms) {
  struct Case {
    RValue value;
    const char* text;
  };
  // Whole numbers print without decimals and others with two, rounded: 7.129 becomes 7.13 and 1/3
  // becomes 0.33. 1e20 is whole too but still gets ".00", and negative zero loses its sign.
  const Case cases[] = {{Num(7), "7"},           {Num(7.25), "7.25"},
                        {Num(7.129), "7.13"},    {Num(1e20), "100000000000000000000.00"},
                        {test::Bool(true), "1"}, {Num(-0.0), "0"},
                        {Num(NAN), "NaN"},       {Num(-INFINITY), "-inf"},
                        {Num(1.0 / 3), "0.33"},  {objtest::Undefined(), "undefined"}};
  for (const Case& c : cases) EXPECT_EQ(Text("string", {c.value}), c.text) << c.text;
  RValue a = S("a{{b");
  RValue same = call.Call("string", {a});
  // Pointers are compared, so a new string with equal text would fail. The doubled brace stays as
  // it is, because a lone argument is not treated as a format.
  EXPECT_EQ(same.pRefString, a.pRefString);  // one string argument: that same value
  FreeRValue(&same);
}

TEST_F(StringTest, ValueToNewTextCopiesOnlyOtherKinds) {
  RValue s = S("own");
  // Starts as true so that the check below proves the call writes false, and does not merely leave
  // the flag alone.
  bool owned = true;
  EXPECT_EQ(ValueToNewText(&s, &owned), s.pRefString->Text());
  EXPECT_FALSE(owned);
  RValue n = Num(2.5);
  const char* text = ValueToNewText(&n, &owned);
  EXPECT_STREQ(text, "2.50");
  // Fatal on purpose: the text may be released with QVFree only when the call handed over
  // ownership. Otherwise it would still belong to the value.
  ASSERT_TRUE(owned);
  QVFree(const_cast<char*>(text));
}

TEST_F(StringTest, Placeholders) {
  // Placeholder {n} takes the argument n places after the format: {0} is 1 and {1} is "x". An
  // index may be used more than once.
  EXPECT_EQ(Text("string", {S("a{0}b{1}{0}"), Num(1), S("x")}), "a1bx1");
  // Here doubled braces are an escape for single ones, so the 5 is not inserted.
  EXPECT_EQ(Text("string", {S("{{0}}"), Num(5)}), "{0}");
  EXPECT_EQ(Text("@@string@@", {S("{{x}}"), Num(5)}), "{{x}}");
  // This variant has no brace escape. The inner {0} is replaced by 5 and the outer braces stay as
  // ordinary text, while {{x}} above holds no number and is left whole.
  EXPECT_EQ(Text("@@string@@", {S("{{0}}"), Num(5)}), "{5}");
  EXPECT_EQ(Text("string", {S("{0}"), S("{0}")}), "{0}");  // an argument's text is not scanned again
  // With one argument, {2} names nothing, {} has no number and the last brace is never closed.
  // Each stays in the text unchanged and none is an error.
  EXPECT_EQ(Text("string", {S("{2}{}{"), Num(1)}), "{2}{}{");
  // Bytes outside ASCII pass through untouched. The expected text is split into two literals
  // because a hex escape takes every hex digit after it, so \xA9 followed directly by 1 would be
  // read as one longer escape.
  EXPECT_EQ(Text("string", {S("\xC3\xA9{0}"), Num(1.5)}),
            "\xC3\xA9"
            "1.50");
  EXPECT_EQ(Text("string_ext", {S("{1}-{0}"), Keep(call.Call("array_create", {Num(2), S("z")}))}), "z-z");
  // Placeholder texts are as long as their numbers: index 1000 stays whole.
  RValue many = Keep(call.Call("array_create", {Num(1001), Num(3)}));
  // 1001 elements make 1000 the last valid index, the first one with four digits.
  EXPECT_EQ(Text("string_ext", {S("<{1000}|{100}>"), many}), "<3|3>");
  EXPECT_EQ(call.TakeErrors(), "");
  EXPECT_EQ(Text("string_ext", {Num(1), many}), "<5>");
  EXPECT_EQ(call.TakeErrors(), "string_ext :: argument 0 is not a string");
  EXPECT_EQ(Text("string_ext", {S("x"), Num(1)}), "<5>");
  EXPECT_EQ(call.TakeErrors(), "string_ext :: argument 1 is not an array");
}

TEST_F(StringTest, FixedWidthNumbers) {
  // The width counts the places before the point, not the whole text: four spaces and the 3 fill
  // five places, then ".14" follows. A minus sign uses up one of those places, as the -3.14 case
  // shows.
  EXPECT_EQ(Text("string_format", {Num(3.14159), Num(5), Num(2)}), "    3.14");
  EXPECT_EQ(Text("string_format", {Num(3.14159), Num(5), Num(0)}), "    3");
  EXPECT_EQ(Text("string_format", {Num(-3.14159), Num(5), Num(2)}), "   -3.14");
  // The width is a minimum. Five digits in a width of 1 are all kept.
  EXPECT_EQ(Text("string_format", {Num(12345.5), Num(1), Num(1)}), "12345.5");
  EXPECT_EQ(Text("string_format", {S("as is"), Num(9), Num(9)}), "as is");
  // Wider than any fixed buffer: sized from the numbers.
  const std::string wide = Text("string_format", {Num(1e299), Num(300), Num(20)});
  // 1e299 has 300 digits before the point, which fill the width exactly; the point and 20 decimals
  // bring the text to 321 characters.
  EXPECT_EQ(wide.size(), 321u);
  EXPECT_EQ(wide.substr(wide.size() - 21), ".00000000000000000000");
  EXPECT_EQ(call.TakeErrors(), "");
  // Sizes past the 32-bit range neither wrap to small ones nor build a text
  // no string can hold.
  EXPECT_EQ(Text("string_format", {Num(1), Num(4294967301.0), Num(0)}), "");
  EXPECT_EQ(Text("string_format", {Num(1), Num(0), Num(4294967301.0)}), "");
  // TakeErrors joins messages with "|". One failed allocation is expected for each of the two
  // calls, the first for 2^31 bytes.
  EXPECT_EQ(call.TakeErrors(),
            "Memory allocation failed: Attempting to allocate 2147483648 bytes\n|"
            "Memory allocation failed: Attempting to allocate 2147483959 bytes\n");
}

TEST_F(StringTest, HandleParse) {
  const uint32_t savedLast = GeneralInfo.lastInstanceId;
  // The parser checks instance numbers against this global: 100005 lies below the limit and is
  // kept, while 100011 lies above it and turns into -4.
  GeneralInfo.lastInstanceId = 100010;
  struct Case {
    const char* text;
    RefKind type;
    int32_t index;
  };
  const Case refs[] = {
      {"ref instance 100005", RefKind::Instance, 100005},
      {"ref instance 100011", RefKind::Instance, -4},
      {"ref instance -4", RefKind::Instance, -4},
      {"ref ds_map 0", RefKind::DsMap, -1},
      // Past the buffer table, however far earlier tests grew it.
      {"ref buffer 99999999 extra", RefKind::Buffer, -1},
      {"ref sprite spr_player", RefKind::Sprite, -1},
      {"ref layer 7", RefKind::Layer, 7},
  };
  // A known type name gives a reference even when its index names nothing; only the index shows
  // the failure. Layer 7 keeps its number although this test makes no layer.
  for (const Case& c : refs) {
    RValue r = call.Call("handle_parse", {S(c.text)});
    EXPECT_EQ(r.kind, VALUE_REF) << c.text;
    EXPECT_EQ(RefTypeOf(&r), c.type) << c.text;
    EXPECT_EQ(RefIndexOf(&r), c.index) << c.text;
  }
  // These fail on their form, not on their index: a wrong first word, an unknown type, no index, a
  // capital letter, a doubled space. The result is then undefined instead of a reference.
  for (const char* bad : {"refs x", "ref nothing 1", "ref instance", "Ref instance 100005", "", "ref  1"})
    EXPECT_EQ(call.Call("handle_parse", {S(bad)}).kind, VALUE_UNDEFINED) << bad;
  EXPECT_EQ(call.TakeErrors(), "");
  // Only non-fatal checks stand between the save and this line, so a failing case still restores
  // the global for later tests.
  GeneralInfo.lastInstanceId = savedLast;
}

// Surfaces, vertex formats and buffers, time sources, particle systems: a reference
// to a live one parses back to itself (as text and from JSON), one to a
// freed one to index -1.
class LiveReferenceTest : public test::GraphicsFixture {
 protected:
  void SetUp() override {
    GraphicsFixture::SetUp();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Graphics_FrameBegin());
    // The registry is emptied before the groups are added, so the names found by the caller come
    // from the registrations below. If one of the fatal checks above fails, the test body is
    // skipped but TearDown still runs.
    Function_ResetRegistry();
    Math_InitFunctions();
    File_InitFunctions();
    InitGraphicFunctions();
    Buffer_InitFunctions();
    VertexFormat_RegisterFunctions();
    VertexBuffer_RegisterFunctions();
    TimeSourceManager_Create();
  }
  void TearDown() override {
    TimeSourceManager_Delete();
    VertexBuffer_FreeAll();
    VertexFormat_FreeAllAndBuilding();
    Buffer_FreeAll();
    Function_ResetRegistry();
    // The frame opened in SetUp is closed before the base fixture takes graphics down.
    Graphics_FrameEnd(false);
    GraphicsFixture::TearDown();
  }
  // The index handle_parse and json_parse give for the text form.
  std::pair<int32_t, int32_t> Parsed(const char* type, int32_t index) {
    const std::string id = std::to_string(index);
    RValue handle = test::StringValue(("ref " + std::string(type) + " " + id).c_str());
    // The JSON document is itself a string, so the quotes belong to the text: index 5 of a surface
    // reads "@ref surface(5)", quotes included.
    RValue ref = test::StringValue(("\"@ref " + std::string(type) + "(" + id + ")\"").c_str());
    RValue text = call.Call("handle_parse", {handle});
    RValue json = call.Call("json_parse", {ref});
    // Both indexes are copied out before the values they come from are freed.
    const std::pair<int32_t, int32_t> both = {RefIndexOf(&text), RefIndexOf(&json)};
    for (RValue* v : {&handle, &ref, &text, &json}) FreeRValue(v);
    return both;
  }
  int32_t Made(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    const int32_t index = RefIndexOf(&r);
    FreeRValue(&r);
    return index;
  }
  void Do(const char* name, std::initializer_list<RValue> args) {
    RValue r = call.Call(name, args);
    FreeRValue(&r);
  }
  test::BuiltinCaller call;
  test::NativeCallbacks callbacks;
};

TEST_F(LiveReferenceTest, LiveHandlesParseBackAndFreedOnesGiveMinusOne) {
  const int32_t surface = Made("surface_create", {test::Real(8), test::Real(8)});
  Do("vertex_format_begin", {});
  Do("vertex_format_add_position", {});
  const int32_t format = Made("vertex_format_end", {});
  const int32_t buffer = Made("vertex_create_buffer", {});
  const RValue callback = callbacks.Make("tick");
  const int32_t source = TimeSource_Create(1, kTimeSourceFrames, &callback, nullptr, 1, 1, 10);
  ASSERT_GE(source, 0);
  CParticleSystem system;
  // The system lives on this test's stack and is put into the global table by hand at slot 3. The
  // fatal check above comes before the swap, so it cannot leave the test with the table still
  // pointing here.
  system.id = 3;
  const ParticleSystemStore savedSystems = g_ParticleSystems;
  g_ParticleSystems.direct.assign(4, nullptr);
  g_ParticleSystems.direct[3] = &system;
  struct Kind {
    const char* type;
    int32_t index;
    std::function<void()> free;
  };
  const Kind kinds[] = {
      {"surface", surface, [&] { Do("surface_free", {test::Ref(RefKind::Surface, surface)}); }},
      {"vertex_format", format, [&] { Do("vertex_format_delete", {test::Ref(RefKind::VertexFormat, format)}); }},
      {"vertex_buffer", buffer, [&] { Do("vertex_delete_buffer", {test::Ref(RefKind::VertexBuffer, buffer)}); }},
      {"time_source", source, [&] { TimeSource_Destroy(static_cast<uint32_t>(source)); }},
      {"particle_system_instance", 3, [&] { g_ParticleSystems.direct[3] = nullptr; }},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.type);
    EXPECT_EQ(Parsed(k.type, k.index), std::make_pair(k.index, k.index));
    // An index 1000 higher belongs to no object made here, so both parsers must give -1.
    EXPECT_EQ(Parsed(k.type, k.index + 1000), std::make_pair(-1, -1));
    k.free();
    // The same texts that parsed a moment ago now fail, which shows that the answer comes from the
    // current tables and not from the text alone.
    EXPECT_EQ(Parsed(k.type, k.index), std::make_pair(-1, -1));
  }
  // Must happen before the function ends, while the old table can still replace the one built
  // around the local system.
  g_ParticleSystems = savedSystems;
  EXPECT_EQ(call.TakeErrors(), "");
}

}  // namespace

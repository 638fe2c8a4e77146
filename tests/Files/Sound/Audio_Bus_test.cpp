// Buses and effect structs as scripts see them, over the library's mixer on
// a device without a thread: parameter tables and their limits, the bus's
// slots and properties, and what the collector frees.
#include "Files/Sound/Audio_Bus.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/ScriptArray.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_Collect.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/Sound/Audio_Effects.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "QVAL/src/Audio_Emitters.h"
#include "QVAL/src/Audio_Mixer.h"
#include "support/AudioLayerGuard.h"
#include "support/AudioLibraryFixture.h"
#include "support/ConsoleCapture.h"
#include "support/FunctionsTestSupport.h"
#include "support/GCTestSupport.h"

namespace {

using gctest::InTable;

// Runs script-side buses and effect structs against a real mixer on a device record filled in by
// hand, stereo float at 48000 Hz. SetUp builds name tables, root set, device, context and mixer in
// that order, and TearDown takes them down again around each test. The tests reach properties
// through the accessors on an object's prototype, then compare the answers with the struct's own
// fields, with the library's getters or with the mixer's effect count. Some tests change g_NoAudio
// or the device's frequency half way, to see that the answers follow.
class AudioStructTest : public gctest::CollectorTest {
 protected:
  void SetUp() override {
    gctest::CollectorTest::SetUp();
    Variable_InitNameTables(0, 4);
    g_PackageSuppliesVariableNames = true;
    GC_CreateRootSet();
    test::InstallBuiltinAudioTables();
    device_ = new ALCdevice_struct;
    device_->format = AL_FORMAT_STEREO_FLOAT32;
    // The cutoff limits asserted below follow this rate: 48000 gives an upper limit of 21600.
    device_->frequency = 48000;
    InitPanning(device_);
    context_ = qvalcCreateContext(device_);
    qvalcMakeContextCurrent(context_);
    Audio_CreateMixer();
    g_NoAudio = false;
    g_AudioState = kAudioRunning;
    // Errors are raised as script errors, which errors_ collects, so the tests can expect the
    // console to stay empty.
    g_AudioThrowOnError = true;
    // Drops whatever the setup printed, so that a later check for an empty console covers the test
    // body alone.
    console_.Clear();
  }
  void TearDown() override {
    // The script objects' side goes while the mixer still stands, because collecting a bus also
    // removes its library bus and its effect instances.
    GC_DestroyRootSet();
    gctest::CollectorTest::TearDown();
    g_AudioBusMap.clear();
    Audio_FreeEmitters();
    Audio_DestroyMixer();
    // The context stops being current before it is destroyed, so no current pointer is left to a
    // dead context.
    qvalcMakeContextCurrent(nullptr);
    qvalcDestroyContext(context_);
    delete device_;
    Variable_FreeNameTables();
  }
  // Finds the member on the prototype and runs its getter, as a script read would. The result
  // starts as undefined, so a getter that writes nothing gives undefined and not stack garbage.
  // ARRAY_INDEX_NONE asks for the whole property; any other index asks for one element.
  static RValue Read(QVObjectBase* object, const char* name, int32_t index = ARRAY_INDEX_NONE) {
    RValue out;
    SetRValueUndefined(&out);
    GetAccessorProperty(&out, QVObjectBase::FindMember(object->m_prototype, name), object, index);
    return out;
  }
  // Takes val without looking at the kind, so it suits only properties that hold reals; "type" is
  // read through v32 instead.
  static double Number(QVObjectBase* object, const char* name) { return Read(object, name).val; }
  // The value is taken as a copy because the setter gets its address and could change it; the
  // caller's value stays as it was.
  static void Write(QVObjectBase* object, const char* name, RValue value, int32_t index = ARRAY_INDEX_NONE) {
    SetAccessorProperty(QVObjectBase::FindMember(object->m_prototype, name), &value, object, index);
  }
  static RValue Real(double d) {
    RValue v;
    SetRValueReal(&v, d);
    return v;
  }
  static RValue Object(QVObjectBase* o) {
    RValue v;
    SetRValueObject(&v, o);
    return v;
  }
  static RValue Undefined() {
    RValue v;
    SetRValueUndefined(&v);
    return v;
  }
  // Builds the plain struct a script would pass as initial values. An empty list still gives a
  // struct, not null, and the equaliser treats those two differently.
  static QVObjectBase* Init(std::initializer_list<std::pair<const char*, double>> members) {
    QVObjectBase* s = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
    for (const auto& m : members) QVObjectBase::AddReal(s, m.first, m.second);
    return s;
  }
  // Counts the instances in the whole mixer, not those of one bus, and an equaliser's bands count
  // one by one.
  static size_t LibraryEffects() { return Audio_GetMixer()->EffectCount(); }

  test::AudioLayerGuard layer_;
  fntest::Errors errors_;
  test::ConsoleCapture console_;
  ALCdevice_struct* device_ = nullptr;
  ALCcontext* context_ = nullptr;
};

// Defaults are compared exactly, so the precision matters: 0.8 must come back as double(0.8f),
// about 0.80000001, and a default kept as a double would fail. Type 10 is absent from the table
// because the equaliser holds bands in place of plain numbers and has a test of its own.
TEST_F(AudioStructTest, EveryFamilyStartsAtItsDefaultsInSinglePrecision) {
  struct Case {
    int32_t type;
    const char* className;
    const char* name;
    double value;
  };
  const Case cases[] = {
      {0, "BitcrusherEffect", "gain", 1},       {0, "BitcrusherEffect", "factor", 20},
      {0, "BitcrusherEffect", "resolution", 8}, {0, "BitcrusherEffect", "mix", double(0.8f)},
      {1, "DelayEffect", "time", 0.20000000298023224}, {1, "DelayEffect", "feedback", 0.5},
      {1, "DelayEffect", "mix", double(0.35f)}, {2, "GainEffect", "gain", 0.5},
      {3, "HPF2Effect", "cutoff", 1500},        {3, "HPF2Effect", "q", 1.5},
      {4, "LPF2Effect", "cutoff", 500},         {5, "Reverb1Effect", "size", double(0.7f)},
      {5, "Reverb1Effect", "damp", double(0.1f)}, {5, "Reverb1Effect", "mix", 0.3499999940395355},
      {6, "TremoloEffect", "rate", 5},          {6, "TremoloEffect", "intensity", 1},
      {6, "TremoloEffect", "shape", 0},         {7, "PeakEQEffect", "gain", double(0.01f)},
      {8, "HiShelfEffect", "freq", 5000},       {9, "LoShelfEffect", "freq", 500},
      {11, "CompressorEffect", "threshold", 0.125}, {11, "CompressorEffect", "ratio", 4},
      {11, "CompressorEffect", "attack", double(0.05f)}, {11, "CompressorEffect", "release", 0.25},
  };
  for (const Case& c : cases) {
    AudioEffectStruct* e = Audio_EffectStructCreate(c.type, nullptr);
    ASSERT_NE(e, nullptr) << c.type;
    EXPECT_EQ(e->m_kind, static_cast<uint32_t>(OBJECT_KIND_AUDIO_EFFECT));
    EXPECT_STREQ(e->m_class, c.className);
    EXPECT_EQ(std::string(e->m_prototype->m_class), std::string(c.className) + "Prototype");
    EXPECT_EQ(Read(e, "type").v32, c.type);
    EXPECT_FALSE(Read(e, "bypass").val != 0);
    EXPECT_EQ(Number(e, c.name), c.value) << c.className << "." << c.name;
  }
  // One past each end of the valid range 0 to 11: an unknown type answers null.
  for (int32_t type : {12, -1}) EXPECT_EQ(Audio_EffectStructCreate(type, nullptr), nullptr) << type;
}

// Every limit is tried twice, once through the init struct and once through a property write,
// since a value can enter by either way and must end up the same. For example, shape 2.7 is
// floored to 2 and shape 9 is held at 4, while a cutoff of 30000 drops to 21600 and one of 5 rises
// to 10.
TEST_F(AudioStructTest, InitialValuesAndWritesAreClampedFlooredAndRateLimited) {
  struct Case {
    int32_t type;
    const char* name;
    double given;
    double kept;
  };
  const Case cases[] = {
      {0, "factor", 0, 1},         {0, "resolution", 20.9, 16},    {6, "shape", 2.7, 2},
      {6, "shape", 9, 4},          {3, "cutoff", 30000, 21600},    {3, "cutoff", 5, 10},
      {3, "cutoff", 12345.6, double(12345.6f)}, {7, "gain", 0, 0.000001}, {1, "time", 9, 5},
      {11, "threshold", 0, 0.001}, {5, "mix", 0.35, 0.3499999940395355},
  };
  for (const Case& c : cases) {
    AudioEffectStruct* made = Audio_EffectStructCreate(c.type, Init({{c.name, c.given}}));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Number(made, c.name), c.kept) << "made with " << c.name << " " << c.given;
    AudioEffectStruct* written = Audio_EffectStructCreate(c.type, nullptr);
    Write(written, c.name, Real(c.given));
    EXPECT_EQ(Number(written, c.name), c.kept) << "written " << c.name << " " << c.given;
  }
  // The frequency limit follows the output rate each time.
  device_->frequency = 44100;
  AudioEffectStruct* hpf = Audio_EffectStructCreate(3, nullptr);
  Write(hpf, "cutoff", Real(30000));
  // The limit is 0.45 of the rate: 0.45 * 48000 is 21600 and 0.45 * 44100 is 19845. The rate
  // changed after the mixer was made, so a limit stored at setup would fail here.
  EXPECT_EQ(Number(hpf, "cutoff"), 19845);
  EXPECT_EQ(console_.All(), "");
}

TEST_F(AudioStructTest, TheEqualiserMakesItsEightBandsWithOrWithoutAnInitStruct) {
  AudioEffectStruct* plain = Audio_EffectStructCreate(10, nullptr);
  ASSERT_NE(plain, nullptr);
  EXPECT_STREQ(plain->m_class, "EQEffect");
  // A band is itself an effect struct held in a member, so its own properties can be read with
  // Number. The kind is not checked, so the name must be one the equaliser has.
  auto band = [](AudioEffectStruct* eq, const char* name) { return Read(eq, name).pObj; };
  // The preset gains are linear: 3.981 is 12 dB, 0.0631 is -24 dB and 7.943 is 18 dB, each being
  // 10 to the power dB / 20.
  EXPECT_NEAR(Number(band(plain, "loshelf"), "gain"), 3.981, 0.001);
  EXPECT_NEAR(Number(band(plain, "eq1"), "gain"), 0.0631, 0.0001);
  EXPECT_NEAR(Number(band(plain, "hishelf"), "gain"), 7.943, 0.001);
  EXPECT_EQ(Number(band(plain, "eq2"), "freq"), 1000);
  // The two cut bands start at the very ends of the allowed cutoff range, 21600 and 10.
  EXPECT_EQ(Number(band(plain, "hicut"), "cutoff"), 21600);
  EXPECT_EQ(Number(band(plain, "locut"), "cutoff"), 10);
  EXPECT_EQ(Number(band(plain, "locut"), "q"), 1);
  EXPECT_STREQ(band(plain, "hicut")->m_class, "LPF2Effect");
  // An init struct, even an empty one, turns the preset gains off: bands it does not name start at
  // gain 1.
  AudioEffectStruct* empty = Audio_EffectStructCreate(10, Init({}));
  for (const char* name : {"loshelf", "eq1", "hishelf"}) EXPECT_EQ(Number(band(empty, name), "gain"), 1) << name;
  // A band given as a struct keeps what it gave.
  QVObjectBase* init = Init({});
  QVObjectBase::AddObject(init, "eq3", Init({{"freq", 777}}), 0);
  AudioEffectStruct* given = Audio_EffectStructCreate(10, init);
  EXPECT_EQ(Number(band(given, "eq3"), "freq"), 777);
  // A member the given band leaves out takes the peak family's own default, not the preset and not
  // the 1 of an unnamed band.
  EXPECT_EQ(Number(band(given, "eq3"), "gain"), double(0.01f));
  device_->frequency = 44100;
  EXPECT_EQ(Number(band(Audio_EffectStructCreate(10, nullptr), "hicut"), "cutoff"), 19845);
  // Placed in a slot, the container and its eight bands get instances.
  AudioBus* bus = Audio_BusCreate();
  Audio_BusSetEffect(bus, 0, plain);
  // One container and eight bands make 9. The other equalisers made above add nothing, since
  // instances come with placement in a slot and not with creation.
  EXPECT_EQ(LibraryEffects(), 9u);
}

TEST_F(AudioStructTest, DecibelConversionsAndTheirAnswersWithAudioOff) {
  EXPECT_EQ(Audio_LinToDb(0), -std::numeric_limits<double>::infinity());
  // Only zero maps to minus infinity; a negative gain has no logarithm and gives NaN.
  EXPECT_TRUE(std::isnan(Audio_LinToDb(-1)));
  EXPECT_NEAR(Audio_LinToDb(0.5), -6.0206, 0.0001);
  EXPECT_EQ(Audio_DbToLin(0), 1.0);
  // With audio off both conversions answer as for silence whatever they are given: 0 dB no longer
  // gives 1, and a gain of 1 no longer gives 0 dB. Creating an effect gives null without a
  // message.
  g_NoAudio = true;
  EXPECT_EQ(Audio_DbToLin(0), 0.0);
  EXPECT_EQ(Audio_LinToDb(1), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Audio_EffectStructCreate(5, nullptr), nullptr);
  EXPECT_EQ(console_.All(), "");
}

TEST_F(AudioStructTest, BusGainAndBypassAreClampedAndReadBackFromTheLibrary) {
  AudioBus* bus = Audio_BusCreate();
  ASSERT_NE(bus, nullptr);
  EXPECT_STREQ(bus->m_class, "AudioBus");
  EXPECT_STREQ(bus->m_prototype->m_class, "AudioBusPrototype");
  // The map leads from the library's handle back to the script object; the collector test expects
  // the entry to go with the bus.
  EXPECT_EQ(g_AudioBusMap.at(bus->handle), bus);
  struct Case {
    const char* name;
    double written;
    double sent;
  };
  // Gain is held at 0 from below but not capped at 1, and bypass becomes 0 or 1: 0.7 gives 1 and
  // 0.2 gives 0.
  for (const Case& c : {Case{"gain", -1, 0}, Case{"gain", 2, 2}, Case{"bypass", 0.7, 1},
                        Case{"bypass", 0.2, 0}}) {
    Write(bus, c.name, Real(c.written));
    // A value no case expects, so a getter that leaves it untouched is noticed.
    double library = -5;
    ASSERT_EQ(QVAL_BusGetParameter(bus->handle, c.name[0] == 'g' ? 1 : 0, &library), QVAL_OK);
    EXPECT_EQ(library, c.name[0] == 'g' ? double(float(c.sent)) : c.sent) << c.name << " " << c.written;
    EXPECT_EQ(Number(bus, c.name), library);
  }
  g_NoAudio = true;
  // The last gain written was 2, so a 0 here comes from the flag and not from the library.
  EXPECT_EQ(Number(bus, "gain"), 0.0);
  // The cast binds the temporary to a reference so that its address can be taken; it lives until
  // the end of this statement.
  EXPECT_EQ(GetRValueKind(&(const RValue&)Read(bus, "bypass")), VALUE_BOOL);
  EXPECT_EQ(Read(bus, "bypass").val, 0.0);
}

TEST_F(AudioStructTest, TheEffectsPropertyIsACopyAndItsElementsAreChecked) {
  AudioBus* bus = Audio_BusCreate();
  AudioEffectStruct* reverb = Audio_EffectStructCreate(5, nullptr);
  Write(bus, "effects", Object(reverb), 2);
  RValue first = Read(bus, "effects");
  RValue second = Read(bus, "effects");
  ASSERT_EQ(GetRValueKind(&first), VALUE_ARRAY);
  EXPECT_NE(first.pArray, second.pArray);
  ASSERT_EQ(first.pArray->length, 8);
  EXPECT_EQ(first.pArray->items[2].pObj, reverb);
  EXPECT_EQ(GetRValueKind(&first.pArray->items[0]), VALUE_UNDEFINED);
  // Each read built its own array, so clearing an element there must leave the bus's slot 2 alone.
  SetRValueUndefined(&first.pArray->items[2]);
  EXPECT_EQ(bus->effects[2], reverb) << "changing a copy changes no bus";
  // The arrays belong to the reader, so the test frees both.
  FreeRValue(&first);
  FreeRValue(&second);
  struct Case {
    RValue value;
    int32_t index;
    const char* error;
  };
  // A write without an index, an index past the end and a wrong kind each raise an error, while -1
  // is dropped in silence. The bus is an object too, so it shows that being a struct is not
  // enough.
  const Case cases[] = {
      {Object(reverb), ARRAY_INDEX_NONE, "Cannot overwrite Struct.AudioBus.effects - access elements by index."},
      {Object(reverb), 8, "Invalid index 8 for array of size 8."},
      {Real(5), 0, "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."},
      {Object(bus), 0, "Elements in AudioBus.effects must be either of type Struct.AudioEffect or undefined."},
      {Object(reverb), -1, ""},
      {Undefined(), -1, ""},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that an error left by the case before cannot pass for this one's.
    fntest::Errors::List().clear();
    Write(bus, "effects", c.value, c.index);
    EXPECT_EQ(errors_.Last(), c.error) << c.index;
    EXPECT_EQ(bus->effects[0], nullptr);
    EXPECT_EQ(bus->effects[2], reverb);
    // A refused write must not leave an instance behind: the reverb keeps just the one from slot
    // 2.
    EXPECT_EQ(reverb->instances.size(), 1u);
  }
  fntest::Errors::List().clear();
  EXPECT_EQ(GetRValueKind(&(const RValue&)Read(bus, "effects", -1)), VALUE_UNDEFINED);
  EXPECT_EQ(GetRValueKind(&(const RValue&)Read(bus, "effects", 0)), VALUE_UNDEFINED);
  EXPECT_EQ(Read(bus, "effects", 2).pObj, reverb);
  EXPECT_EQ(errors_.Count(), 0u);
  Read(bus, "effects", 8);
  EXPECT_EQ(errors_.Last(), "Invalid index 8 for array of size 8.");
  // Undefined into an empty slot touches no instance.
  Write(bus, "effects", Undefined(), 5);
  EXPECT_EQ(LibraryEffects(), 1u);
  EXPECT_EQ(console_.All(), "");
}

TEST_F(AudioStructTest, OneStructInTwoSlotsHasAnInstanceForEach) {
  AudioBus* bus = Audio_BusCreate();
  AudioEffectStruct* delay = Audio_EffectStructCreate(1, nullptr);
  Write(bus, "effects", Object(delay), 0);
  Write(bus, "effects", Object(delay), 1);
  ASSERT_EQ(delay->instances.size(), 2u);
  // Instances are kept in the order of placement, so the second belongs to slot 1; its handle is
  // kept to tell later which one survived.
  const uint32_t second = delay->instances[1];
  EXPECT_EQ(LibraryEffects(), 2u);
  Write(bus, "effects", Undefined(), 0);
  ASSERT_EQ(delay->instances.size(), 1u);
  EXPECT_EQ(delay->instances[0], second) << "only the first slot's instance goes";
  EXPECT_EQ(LibraryEffects(), 1u);
  int32_t inSlot = -1;
  QVAL_BusGetEffect(bus->handle, 1, &inSlot);
  EXPECT_EQ(static_cast<uint32_t>(inSlot), second);
  // Writes while placed go on storing in single precision.
  Write(delay, "mix", Real(0.35));
  // The mix is at index 3 of the delay's values. The nearest float to 0.35 reads back as
  // 0.3499999940395355.
  EXPECT_EQ(delay->values[3], 0.3499999940395355);
}

TEST_F(AudioStructTest, TheCollectorFreesADroppedBusAndItsEmittersFallBackToTheMainBus) {
  AudioBus* bus = Audio_BusCreate();
  AudioEffectStruct* gain = Audio_EffectStructCreate(2, nullptr);
  AudioEffectStruct* eq = Audio_EffectStructCreate(10, nullptr);
  Audio_BusSetEffect(bus, 0, gain);
  Audio_BusSetEffect(bus, 3, eq);
  const int32_t emitter = Audio_EmitterCreate();
  Audio_EmitterSetBus(emitter, bus);
  EXPECT_EQ(Audio_EmitterGetBus(emitter), bus);
  // Only the bus is a root, so the gain and the equaliser live through its slots alone, and the
  // bands through the equaliser.
  GC_AddRoot(bus);
  for (int i = 0; i < 3; ++i) {
    GC_Collect(4);
    ASSERT_TRUE(InTable(gain)) << "a slot keeps its struct, collection " << i;
    // Reads the last of the eight bands through eq, which holds only while the equaliser itself is
    // alive.
    ASSERT_TRUE(InTable(static_cast<AudioEQStruct*>(eq)->bands[7])) << "the equaliser keeps its bands, collection " << i;
  }
  // Detached, the struct dies with its instance; the bus stays.
  Audio_BusSetEffect(bus, 0, nullptr);
  GC_Collect(4);
  EXPECT_FALSE(InTable(gain));
  EXPECT_TRUE(InTable(eq));
  // Without its root the bus goes, and with it the equaliser, the map entry, the library's bus and
  // all the instances.
  GC_RemoveRoot(bus);
  GC_Collect(4);
  EXPECT_FALSE(InTable(bus));
  EXPECT_FALSE(InTable(eq));
  EXPECT_TRUE(g_AudioBusMap.empty());
  EXPECT_TRUE(Audio_GetMixer()->Buses().empty());
  EXPECT_EQ(LibraryEffects(), 0u);
  // The emitter outlives its bus and must not keep the dead handle, so it now carries the main
  // bus's.
  EXPECT_EQ(Audio_GetEmitter(emitter)->bus, Audio_GetMixer()->GetMainBus()->handle);
  EXPECT_EQ(console_.All(), "");
}

}  // namespace

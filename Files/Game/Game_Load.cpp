/*
 * Takes a package image through a check and two walks over its chunks. Code_Load checks the whole
 * image and then makes the first pass, which settles strings, header, code table, variables and
 * extensions; LoadGameData makes the full pass and hands the other chunks to their owners. kTags
 * decides what a chunk means in both passes. PackageReader carries the image, the checked flag and
 * the collected references from one pass to the next. Game_ForgetPackage has to run before the
 * image is replaced, because many tables point into it.
 */
#include "Files/Game/Game_Load.h"

#include <cstdio>
#include <vector>

#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_SDF.h"
#include "Files/Game/Game_Code.h"
#include "Files/Game/Game_General.h"
#include "Files/Game/Game_InlineChunks.h"
#include "Files/Sequence/Sequence_Load.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureGroup.h"
#include "Files/Graphics/Graphics_ShaderRecord.h"
#include "Files/Language/Language_Manager.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_Type.h"
#include "Files/Option/Option_Main.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_Textures.h"
#include "Files/Path/Path_Main.h"
#include "Files/Room/Room_Load.h"
#include "Files/Room/Room_Main.h"
#include "Files/Script/Script_Main.h"
#include "Files/Sprite/Sprite_Chunk.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "Files/ScriptObject/GC_FreeListThread.h"
#include "Files/ScriptObject/GC_State.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/Sound/Audio_Interface.h"
#include "Files/Tags/TagManager.h"
#include "Files/TimeLine/TimeLine_Main.h"

namespace {

// Being constexpr lets the tags serve as case labels in LoadInlineChunk and as entries of kTags.
constexpr uint32_t Tag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24;
}

// What the first pass does with a chunk; None leaves it to the full pass.
enum class First : uint8_t { None, Strings, Header, Extensions, Code, Variables };
// What the full pass does with a chunk. Ignored is passed over silently, while Unknown is reported
// and makes LoadGameData return false.
enum class Full : uint8_t {
  Unknown,
  Ignored,
  Header,
  Code,
  Functions,
  GlobalInit,
  GameEnd,
  Options,
  Language,
  Tags,
  Scripts,
  Nine,
  Objects,
  Paths,
  Rooms,
  TimeLines,
  TextureGroups,
  Sprites,
  Backgrounds,
  Inline,
  Shaders,
  Fonts,
  Curves,
  UILayers
};

struct TagInfo {
  uint32_t tag;
  First first;
  Full full;
};

// One row serves both passes: "CODE" acts in each, "STRG" only in the first. "GEN7" and "GENL" are
// read as headers in the first pass but count as unknown in the full one.
constexpr TagInfo kTags[] = {
    {Tag("STRG"), First::Strings, Full::Ignored},    {Tag("GEN8"), First::Header, Full::Header},
    {Tag("GEN7"), First::Header, Full::Unknown},     {Tag("GENL"), First::Header, Full::Unknown},
    {Tag("EXTN"), First::Extensions, Full::Ignored}, {Tag("CODE"), First::Code, Full::Code},
    {Tag("VARI"), First::Variables, Full::Ignored},  {Tag("FUNC"), First::None, Full::Functions},
    {Tag("GLOB"), First::None, Full::GlobalInit},    {Tag("KVEN"), First::None, Full::GameEnd},
    {Tag("OPTN"), First::None, Full::Options},       {Tag("LANG"), First::None, Full::Language},
    {Tag("TAGS"), First::None, Full::Tags},          {Tag("SCPT"), First::None, Full::Scripts},
    {Tag("NINE"), First::None, Full::Nine},          {Tag("TXTR"), First::None, Full::Inline},
    {Tag("TPAG"), First::None, Full::Inline},        {Tag("SOND"), First::None, Full::Inline},
    {Tag("AGRP"), First::None, Full::Inline},        {Tag("AUDO"), First::None, Full::Inline},
    {Tag("SEQN"), First::None, Full::Inline},        {Tag("FEDS"), First::None, Full::Inline},
    {Tag("EMBI"), First::None, Full::Inline},        {Tag("PSYS"), First::None, Full::Inline},
    {Tag("FEAT"), First::None, Full::Inline},        {Tag("SPRT"), First::None, Full::Sprites},
    {Tag("BGND"), First::None, Full::Backgrounds},   {Tag("FONT"), First::None, Full::Fonts},
    {Tag("PATH"), First::None, Full::Paths},         {Tag("ROOM"), First::None, Full::Rooms},
    {Tag("OBJT"), First::None, Full::Objects},       {Tag("TMLN"), First::None, Full::TimeLines},
    {Tag("SHDR"), First::None, Full::Shaders},       {Tag("TGIN"), First::None, Full::TextureGroups},
    {Tag("PSEM"), First::None, Full::Inline},        {Tag("ACRV"), First::None, Full::Curves},
    {Tag("UILR"), First::None, Full::UILayers},         {Tag("DAFL"), First::None, Full::Ignored},
    {Tag("RASP"), First::None, Full::Ignored},       {Tag("HELP"), First::None, Full::Ignored},
    {Tag("PSPS"), First::None, Full::Ignored},       {Tag("STAT"), First::None, Full::Ignored},
};
// Adding or removing a row means changing this number too.
static_assert(sizeof kTags / sizeof kTags[0] == 42, "every known chunk tag");

constexpr TagInfo kUnknownTag = {0, First::None, Full::Unknown};

// A tag that is not listed yields kUnknownTag, so callers can use the result without a test. Both
// it and the table are static, which keeps the reference valid.
const TagInfo& FindTag(uint32_t tag) {
  for (const TagInfo& t : kTags)
    if (t.tag == tag) return t;
  return kUnknownTag;
}

struct Chunk {
  uint32_t tag;
  uint32_t body;
  uint32_t length;
  char text[5];
};

// Reads 8 bytes at the offset without a test, so the caller must know that a whole chunk header is
// there. Zeroing the chunk first leaves the fifth byte of text as its terminator.
Chunk ChunkAt(const PackageView& image, uint32_t at) {
  Chunk c{};
  c.tag = image.U32(at);
  c.length = image.U32(at + 4);
  c.body = at + 8;
  memcpy(c.text, image.base + at, 4);
  return c;
}

// Walks the chunks of a checked image in file order.
template <typename Visit>
void WalkChunks(const PackageView& image, Visit visit) {
  // Starts behind "FORM" and the size word. A chunk at 8 with length 20 has its body at 16, and
  // the next chunk begins at 36. Empty chunks are visited too, so visitors have to skip them
  // before touching the body.
  for (uint32_t at = 8; at < image.size;) {
    const Chunk c = ChunkAt(image, at);
    visit(c);
    at = c.body + c.length;
  }
}

// Returns false so that a check can report and fail in one statement.
bool Refuse(const char* what) {
  ErrorConsole->Output("Error loading game data: %s\n", what);
  return false;
}

bool RefuseChunk(const Chunk& c) {
  char message[64];
  snprintf(message, sizeof message, "the %s chunk is malformed", c.text);
  return Refuse(message);
}

// A chunk of sequences or curves names the entry it cannot hold.
bool RefuseEntry(const Chunk& c, const char* what, int32_t entry) {
  // A negative entry means that the chunk as a whole is at fault, with no entry to name.
  if (entry < 0) return RefuseChunk(c);
  char message[96];
  snprintf(message, sizeof message, "the %s chunk is malformed at %s %d", c.text, what, entry);
  return Refuse(message);
}

bool CountedTable(const PackageView& image, uint32_t body, uint32_t length) {
  // Alignment matters because the global-init and game-end lists are later used in place as 32-bit
  // words.
  if (length < 4 || (reinterpret_cast<uintptr_t>(image.base) + body) % 4 != 0) return false;
  const uint64_t count = image.U32(body);
  // A length of 12 leaves 8 bytes behind the count, so at most 2 words fit.
  return count <= INT32_MAX && count * 4 <= length - 4;
}

bool ScriptChunk_Check(const PackageView& image, uint32_t body, uint32_t length, bool codeChunk) {
  if (!CountedTable(image, body, length)) return false;
  const uint32_t count = image.U32(body);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    if (record == 0) continue;
    if (!image.Range(record, 8) || !image.Text(image.U32(record))) return false;
    // The second word has to be a text only when the package has no code chunk; with one, its
    // value is not tested here.
    if (!codeChunk && !image.Text(image.U32(record + 4))) return false;
  }
  return true;
}

// Generation 4 is current while the load runs, so what the load makes
// starts in the oldest generation.
struct LoadGeneration {
  LoadGeneration() { g_GCAllocGeneration = 4; }
  // Runs on the early return of LoadGameData as well, so generation 4 never stays current after a
  // load.
  ~LoadGeneration() { g_GCAllocGeneration = 0; }
};

void MakeGlobalObject() {
  // First: prototypes made from here on are rooted in it.
  GCRootSet* container = GC_CreateRootSet();
  // Called for its effect here: the prototype exists before the old global object goes, and after
  // the container.
  GetStructPrototype();
  if (GlobalObject != nullptr) {
    // The old object leaves the root set before it is freed, so no root is left pointing at freed
    // memory.
    GC_RemoveRoot(GlobalObject);
    GlobalObject_Free();
  }
  const int32_t globals = PackageReader.globalVariableCount;
  const int32_t instances = PackageReader.instanceVariableCount;
  // The larger count wins: 120 globals and 300 instance variables give room for 300.
  const uint32_t capacity = static_cast<uint32_t>(instances > globals ? instances : globals);
  GlobalObject = QVObjectBase::Alloc(capacity, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (GlobalObject == nullptr) return;
  SetPrototype(GlobalObject, GetStructPrototype());
  // The container roots what is made from package data; the global object
  // holds it as a member and is itself a root.
  QVObjectBase::AddObject(GlobalObject, "@@ObjectContainer@@", container, 0);
  GC_AddRoot(GlobalObject);
}

void LoadInlineChunk(const Chunk& c, const PackageView& image, uint32_t& pageEntries) {
  switch (c.tag) {
    // Only the offset is noted. "TXTR" uses it, so the entries are rewritten only if "TPAG" comes
    // earlier in the file; otherwise it is still 0.
    case Tag("TPAG"): pageEntries = c.body; break;
    case Tag("TXTR"): Texture_LoadChunk(image, c.body, pageEntries); break;
    case Tag("SOND"): Audio_LoadSoundChunk(image, c.body); break;
    case Tag("AGRP"): Audio_LoadAudioGroupChunk(image, c.body); break;
    case Tag("AUDO"): Audio_LoadAudioDataChunk(image, c.body); break;
    case Tag("SEQN"): Sequence_LoadChunk(image, c.body, c.length); break;
    case Tag("FEDS"): EffectDefinitions_LoadChunk(image, c.body); break;
    case Tag("EMBI"):
      EmbeddedImages_LoadChunk(image, c.body);
      // Follows the load because the table has just been replaced and its old array freed.
      Particle_BindShapeImages();
      break;
    case Tag("PSEM"): ParticleEmitter_LoadChunk(image, c.body); break;
    case Tag("PSYS"): ParticleSystem_LoadChunk(image, c.body); break;
    case Tag("FEAT"): Features_LoadChunk(image, c.body); break;
    default: break;
  }
}

}  // namespace

// Decides whether the loaders may read the image without tests of their own. It first cuts the
// image into chunks, then takes versions from the headers, checks the code, and at last checks the
// remaining chunks, stopping at the first failure. The references found on the way are handed out
// only on success.
bool Package_Check(const PackageView& image, ReferenceLists* references) {
  if (!image.Valid() || image.size < 8 || memcmp(image.base, "FORM", 4) != 0) return Refuse("not a package");
  const uint32_t stored = image.U32(4);
  // The stored size leaves out the 8 bytes of the outer header: an image of 1000 bytes must store
  // 992.
  if (stored != image.size - 8) {
    QVError("Error attempting to load wad file with unexpected size %d szFORM %d\n", static_cast<int32_t>(image.size),
            static_cast<int32_t>(stored));
    return false;
  }
  std::vector<Chunk> chunks;
  for (uint32_t at = 8; at < image.size;) {
    if (image.size - at < 8) return Refuse("a chunk header is cut short");
    const Chunk c = ChunkAt(image, at);
    // Written as a subtraction because body + length could wrap. The test above guarantees that
    // body does not pass the end.
    if (c.length > image.size - c.body) return Refuse("a chunk runs past the package");
    at = c.body + c.length;
    // Empty chunks are dropped here and skipped in both passes, so none of the checks or loaders
    // has to expect a zero length.
    if (c.length != 0) chunks.push_back(c);
  }
  // Formats follow the headers: the variables the version of the headers
  // before them, the code and the functions the version the first pass ends with.
  int32_t finalVersion = 0;
  bool codeChunk = false;
  for (const Chunk& c : chunks) {
    const First first = FindTag(c.tag).first;
    if (first == First::Header) {
      if (!GeneralHeader_Check(image, c.body, c.length) || !RoomOrder_Check(image, c.body, c.length))
        return RefuseChunk(c);
      // With several headers the last one decides, as it does for GeneralInfo after the first
      // pass.
      finalVersion = image.base[c.body + 1];
    }
    if (first == First::Code) codeChunk = true;
  }
  // One checker sees all the code chunks before any variables or functions, wherever these lie in
  // the file, and gathers the references returned at the end.
  CodeChecks code(image);
  for (const Chunk& c : chunks)
    if (FindTag(c.tag).first == First::Code && !code.CodeChunk(c.body, c.length, finalVersion >= 15))
      return RefuseChunk(c);
  int32_t version = 0;
  // Stays -1 when there is no code chunk, which the object and room checks can tell from an empty
  // one. The count is read only after the code check has passed.
  int32_t codeCount = -1;
  for (const Chunk& c : chunks)
    if (FindTag(c.tag).first == First::Code) codeCount = image.I32(c.body);
  for (const Chunk& c : chunks) {
    const TagInfo& t = FindTag(c.tag);
    if (c.tag == Tag("SEQN") || c.tag == Tag("ACRV")) {
      const bool curves = c.tag == Tag("ACRV");
      const int32_t bad = curves ? AnimCurve_CheckChunk(image, c.body, c.length)
                                 : Sequence_CheckChunk(image, c.body, c.length);
      if (bad != -1) return RefuseEntry(c, curves ? "curve" : "sequence", bad);
      continue;
    }
    bool ok = true;
    // Grows along the walk, unlike finalVersion: with a version 16 header behind the variables,
    // these are checked as old format and the code as new.
    if (t.first == First::Header) version = image.base[c.body + 1];
    if (t.first == First::Strings) ok = StringChunk_Check(image, c.body, c.length);
    if (t.first == First::Variables) ok = code.Variables(c.body, c.length, version >= 15);
    // A case here overwrites ok, so a tag checked just above must not have one: "STRG" and "VARI"
    // are Ignored and reach the default.
    switch (t.full) {
      case Full::Functions: ok = code.Functions(c.body, c.length, finalVersion >= 15); break;
      case Full::GlobalInit:
      case Full::GameEnd: ok = CountedTable(image, c.body, c.length); break;
      case Full::Scripts: ok = ScriptChunk_Check(image, c.body, c.length, codeChunk); break;
      case Full::Options: ok = Options_CheckChunk(image, c.body, c.length); break;
      case Full::Language: ok = Language_CheckChunk(image, c.body, c.length); break;
      case Full::Tags: ok = Tags_CheckChunk(image, c.body, c.length); break;
      case Full::Objects: ok = Object_CheckChunk(image, c.body, c.length, finalVersion, codeCount); break;
      case Full::Paths: ok = Path_CheckChunk(image, c.body, c.length); break;
      case Full::TimeLines: ok = TimeLine_CheckChunk(image, c.body, c.length); break;
      case Full::Rooms: ok = Room_CheckChunk(image, c.body, c.length, finalVersion, codeCount); break;
      case Full::Sprites: ok = Sprite_CheckChunk(image, c.body, c.length); break;
      case Full::Backgrounds: ok = Background_CheckChunk(image, c.body, c.length); break;
      case Full::Inline: ok = InlineChunk_Check(c.tag, image, c.body, c.length); break;
      case Full::TextureGroups: ok = TextureGroup_CheckChunk(image, c.body, c.length); break;
      case Full::Shaders: ok = Shader_CheckChunk(image, c.body, c.length); break;
      case Full::Fonts: ok = Font_CheckChunk(image, c.body, c.length, finalVersion); break;
      // Tags without a check pass, unknown ones included; LoadGameData reports those.
      default: break;
    }
    if (!ok) return RefuseChunk(c);
  }
  if (references != nullptr) *references = code.TakeReferences();
  return true;
}

void Game_ForgetPackage() {
  // Everything that points into the image goes before the reader lets go of it.
  // Both keep pointers into the image.
  Language_Free();
  TagManager::Free();
  // Rooms first: freeing them still reaches their instances' objects.
  Room_ResetGlobals();
  Object_FreeAll();
  Path_FreeAll();
  TimeLine_Free();
  // Both point into the image.
  Sprite_FreeAll();
  Background_FreeTable();
  InlineChunks_Free();
  Shader_FreeAll();
  Font_FreeAll();  // package fonts read their records in the image
  UILR_Forget();
  PackageReaderState& reader = PackageReader;
  // The two hooks do not come from the package, so they are carried across the reset and serve the
  // next one.
  void (*registrar)() = reader.registrar;
  auto* extensionReader = reader.extensionReader;
  reader = PackageReaderState{};
  reader.registrar = registrar;
  reader.extensionReader = extensionReader;
  GeneralInfo = GeneralInfoRecord{};
  // Pointers and counts are cleared together, so that no count is left describing a table that is
  // gone.
  g_pPackageBase = nullptr;
  g_CodeChunkPresent = false;
  g_CodeEntryOffsets = nullptr;
  g_CodeEntryCount = 0;
  GameStringTable = nullptr;
  GameStringCount = 0;
  g_GlobalInitIndices = nullptr;
  g_GlobalInitCount = 0;
}

// Checks the image and makes the first pass. On success checked is set, which LoadGameData
// demands; on failure the package is forgotten and false returned.
bool Code_Load() {
  PackageReaderState& reader = PackageReader;
  const PackageView image = reader.image;
  if (!image.Valid()) return false;
  g_pPackageBase = image.base;
  if (!Package_Check(image, &reader.references)) {
    // Worked out from the local view but stored only after Game_ForgetPackage, whose reset of the
    // reader would wipe it.
    const bool sizeMismatch = image.size >= 8 && image.U32(4) != image.size - 8;
    Game_ForgetPackage();
    PackageReader.sizeMismatch = sizeMismatch;
    return false;
  }
  reader.checked = true;
  // Code entries are read in the format the check took them in: old until a
  // general header says otherwise.
  g_CodeEntryNewFormat = false;
  // File order matters here: a header sets the format for the variables behind it and runs the
  // registrar at its own place in the file.
  WalkChunks(image, [&](const Chunk& c) {
    if (c.length == 0) return;
    uint8_t* body = image.base + c.body;
    switch (FindTag(c.tag).first) {
      case First::Strings: StringTable_Load(body); break;
      case First::Header: GeneralInfo_LoadFirst(body, image.base); break;
      case First::Code:
        DebugConsole->Output("Code_Load()\n");
        g_CodeChunkPresent = true;
        g_CodeEntryCount = ReadLEI32(body);
        g_CodeEntryOffsets = reinterpret_cast<const uint32_t*>(body + 4);
        break;
      case First::Variables:
        DebugConsole->Output("VARI_Load()\n");
        VARI_Load(body, c.length, image.base);
        break;
      case First::Extensions:
        // Without a reader installed the extension chunk is skipped and the load goes on.
        if (reader.extensionReader != nullptr) reader.extensionReader(image, c.body, c.length);
        break;
      case First::None: break;
    }
  });
  return true;
}

// Makes the full pass over the image that Code_Load accepted. A chunk that fails turns the result
// false without ending the walk, so later chunks are still loaded. A second call without a new
// check returns false.
bool LoadGameData() {
  PackageReaderState& reader = PackageReader;
  const PackageView image = reader.image;
  DebugConsole->Output("initialise everything! %p, %u\n", static_cast<void*>(image.base), image.size);
  // What an earlier package filled.
  Script_Init();
  Options_SetDefaults();
  // Lives to the end of the function, so objects made by the loaders below are covered as well as
  // the global object.
  LoadGeneration generation;
  MakeGlobalObject();
  // Made once; later loads keep the one there is.
  StartArrayFreeListThread();
  // Comes after the setup above, so a refused package still leaves defaults and a new global
  // object behind.
  if (!image.Valid() || !reader.checked) return false;
  // The full pass resolves references in place: once per checked image.
  reader.checked = false;
  bool result = true;
  uint32_t pageEntries = 0;  // the texture-page entries, rewritten by the texture chunk
  Font_InitFreeType();
  // Curves first, wherever their chunk lies: the keyframes of sequences,
  // and of sprites, name curves by their index in the table it fills.
  WalkChunks(image, [&](const Chunk& c) {
    if (c.length != 0 && FindTag(c.tag).full == Full::Curves) AnimCurve_LoadChunk(image, c.body, c.length);
  });
  WalkChunks(image, [&](const Chunk& c) {
    DebugConsole->Output("Process Chunk: %s   %u  (%4.2fMB)\n", c.text, c.length,
                         static_cast<double>(static_cast<float>(c.length) * (1.0f / 1048576.0f)));
    if (c.length == 0) return;
    uint8_t* body = image.base + c.body;
    switch (FindTag(c.tag).full) {
      case Full::Header:
        // Reads the header again for the fields that the first pass left out.
        GeneralInfo_Load(body);
        RoomOrder_Load(body, c.length);
        break;
      case Full::Code:
        // The first pass has already set newBytecode, so this works even if the header lies behind
        // the code. Versions below 15 are converted.
        if (!GeneralInfo.newBytecode) Code_ConvertOldOpcodes(body, image.base);
        break;
      case Full::Functions: FunctionRefs_Resolve(body, c.length, image.base); break;
      case Full::GlobalInit:
        g_GlobalInitCount = ReadLEI32(body);
        g_GlobalInitIndices = reinterpret_cast<const uint32_t*>(body + 4);
        break;
      case Full::GameEnd:
        reader.gameEndCount = ReadLEI32(body);
        reader.gameEndIndices = reinterpret_cast<const uint32_t*>(body + 4);
        break;
      case Full::Options: Options_LoadChunk(body, image.base); break;
      case Full::Language: Language_LoadChunk(body, image.base); break;
      case Full::Tags: Tags_LoadChunk(body, image.base); break;
      case Full::Scripts: Script_LoadChunk(body, image); break;
      case Full::Objects:
        if (!Object_LoadChunk(image, c.body, GeneralInfo.bytecodeVersion)) result = false;
        break;
      case Full::Paths: Path_LoadChunk(image, c.body); break;
      case Full::TimeLines: TimeLine_LoadChunk(image, c.body); break;
      case Full::Rooms: Room_LoadChunk(image, c.body); break;
      case Full::Sprites: Sprite_LoadChunk(image, c.body); break;
      case Full::Backgrounds: Background_LoadChunk(image, c.body); break;
      case Full::Inline: LoadInlineChunk(c, image, pageEntries); break;
      case Full::TextureGroups:
        if (!TextureGroup_LoadChunk(image, c.body)) result = false;
        break;
      case Full::Shaders: Shader_LoadChunk(image, c.body); break;
      case Full::Fonts: Font_LoadChunk(image, c.body, GeneralInfo.bytecodeVersion); break;
      // Reported only; unlike an unknown chunk it does not spoil the result.
      case Full::Nine: ErrorConsole->Output("Nine-slice resource type not handled yet\n"); break;
      case Full::Unknown:
        ErrorConsole->Output("unknown Chunk %s:%d\n", c.text, static_cast<int32_t>(c.tag));
        result = false;
        break;
      case Full::Ignored:
      // Already loaded by the walk before this one.
      case Full::Curves: break;
      case Full::UILayers: UILR_Load(image, c.body, c.length); break;
    }
  });
  // Waits for the end of the walk because the embedded images may come in any chunk position; the
  // same holds for the shaders looked up next.
  TextureGroup_FindFallbackTexture();
  Font_FindSDFShaders();
  // Every chain is resolved: the lists are not needed any more.
  reader.references = ReferenceLists{};
  return result;
}

bool LoadGameData(uint8_t* image, uint32_t size) {
  // Has to come first: it releases what points into the old image, and it resets the reader, which
  // would otherwise wipe the new view.
  Game_ForgetPackage();
  PackageReader.image = PackageView{image, size};
  // The result can be passed over: after a refusal checked is false, and the call below sets up
  // the defaults and returns false.
  Code_Load();
  return LoadGameData();
}

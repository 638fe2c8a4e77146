// Writes the seed corpus of every fuzz target into <folder>/<target>/, made
// by the package writer, the assembler and the engine's own savers, so the
// fuzzers start from well-formed inputs of each loader.
#include <gif_lib.h>
#include <png.h>
#include <sys/stat.h>
#include <zip.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// jpeglib wants stdio declared first.
#include <jpeglib.h>

#include "Files/Base/IniFile.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Global.h"
#include "Files/Code/RValue_Save.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/ScriptObject/KRL_Property.h"
#include "Files/Support/Support_Stream.h"
#include "FuzzTarget.h"
#include "RollbackStateWorld.h"
#include "SavedGameWorld.h"
#include "multiplayer/lib/bitvector.h"
#include "multiplayer/lib/network/udp_msg.h"
#include "multiplayer/lib/network/udp_relay_msg.h"
#include "Platform/Base64.h"
#include "Platform/MemoryManager.h"
#include "support/ObjectTestSupport.h"
#include "support/Assembler.h"
#include "support/DebugRequest.h"
#include "support/DxbcWriter.h"
#include "support/FontChunk.h"
#include "support/ImageFiles.h"
#include "support/ObjectChunk.h"
#include "support/PackageWriter.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Save.h"
#include "support/RoomChunk.h"
#include "support/SequenceChunkWriter.h"
#include "support/ShaderChunk.h"
#include "support/SpriteChunkWriter.h"
#include "support/Values.h"
#include "support/VectorBlockWriter.h"
#include "support/VideoFiles.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Set once in main before a writer runs. Put builds each target's folder under it, and Archive and
// Videos keep their scratch files directly in it, beside the target folders, and remove them when
// done.
std::string g_root;

// Target and name together are the file's path, and "wb" truncates, so a name used twice within a
// target silently keeps the later seed. Writers that loop therefore put a counter or a version
// into the name.
void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::string folder = g_root + "/" + target;
  // The result is ignored because from a target's second seed on the folder already exists. If it
  // truly can't be made, the fopen below fails and ends the program with status 1. mkdir makes one
  // level, so g_root has to exist first.
  mkdir(folder.c_str(), 0755);
  FILE* f = fopen((folder + "/" + name).c_str(), "wb");
  if (f == nullptr) {
    perror(folder.c_str());
    exit(1);
  }
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }
// Puts a target's option byte in front of its data. Calls nest from the outside in: Prefixed(1,
// Prefixed(0, raw)) gives 1, 0, then raw.
Bytes Prefixed(uint8_t first, const Bytes& rest) {
  Bytes b{first};
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

// Shared by Packages, which stores each as a code entry, and Decode, which writes the bare words.
// Packages also names the entries at first and first + 1, so the table needs at least two
// programs.
const char* const kPrograms[] = {
    "push.d 1\nret.d",
    ".var hp 100020\npush.v self.hp\npush.e 1\nconv.i.v\nadd.v.v\npop.v.v self.hp\nexit.i",
    "push.s \"hello\"\npush.i 7\nconv.i.v\ncall.i 3 2\npopz.v\nexit.i",
    "loop:\npush.b true\nbf done\nb loop\ndone:\nexit.i",
    "push.l 0x100000002\npush.f 2.5\npush.i.e 5\ndup.v 0\npopz.v\npopz.v\npopz.v\npopz.v\nexit.i",
    "pushenv end\nend:\npopenv exit\npushref 1 2\nchkindex\nbreak\nexit.i",
};

void Packages() {
  // Numbers the files, not the programs: it moves on at each Put that uses it. The old format
  // gives full-0 and small-1, the new one full-2 and small-3, and the reference packages further
  // down go on with 4 and 5.
  int n = 0;
  for (test::CodeFormat format : {test::CodeFormat::Old, test::CodeFormat::New}) {
    test::PackageWriter w(format);
    w.setGeneralInfo(1, 42, "Seed Game", "seed_project");
    int32_t first = -1;
    for (const char* source : kPrograms) {
      test::Program p = test::Assemble(source);
      w.addStrings(p.strings);
      const int32_t index = w.addCode("krl_Script_seed" + std::to_string(n), p.words);
      // Remembers where this package's programs begin. The scripts and the global initialiser
      // below refer to code by index, and first + 1 counts on addCode handing out consecutive
      // indexes.
      if (first < 0) first = index;
    }
    w.addEmptyCodeSlot();
    w.addScript("krl_Script_seed0", static_cast<uint32_t>(first));
    w.addEmptyScript();
    w.addScript("krl_Script_seed1", static_cast<uint32_t>(first + 1));
    w.addGlobalInit(static_cast<uint32_t>(first));
    w.addChunk("OPTN", Bytes(16, 0));
    Put("package", "full-" + std::to_string(n++), w.build().image);

    test::PackageWriter small(format);
    small.addCode("krl_Script_one", test::Assemble("push.d 1\nret.d").words);
    Put("package", "small-" + std::to_string(n++), small.build().image);
  }
  // Texture groups over two pages, embedded images naming a page entry.
  {
    test::PackageWriter w;
    // References come before the labels they name: the list refers to g0 and the group to t0 ahead
    // of either being placed. The list at t0 holds a count of two and then the page numbers 0 and
    // 1, matching the two TXTR entries below.
    w.chunk("TGIN")
        .u32(1)
        .u32(1)
        .ref("g0")
        .label("g0")
        .text("Level")
        .text("")
        .text(".png")
        .u32(1)
        .ref("t0")
        .ref("")
        .ref("")
        .ref("")
        .label("t0")
        .u32(2)
        .i32(0)
        .i32(1);
    // A page entry is 22 bytes, which doesn't end on a word boundary, so the chunk is padded after
    // it. The label tpe0 placed here is what the EMBI chunk refers to, across chunks.
    w.chunk("TPAG").u32(1).ref("tpe0").label("tpe0").bytes(std::vector<uint8_t>(22, 0)).align4();
    w.chunk("TXTR")
        .i32(2)
        .ref("p0")
        .ref("p1")
        .label("p0")
        .bytes(std::vector<uint8_t>(28, 0))
        .label("p1")
        .bytes(std::vector<uint8_t>(28, 0));
    w.chunk("EMBI").u32(1).u32(1).text("fallbacktexture").ref("tpe0");
    Put("package", "texture-groups", w.build().image);
  }
  // Variable and function chunks with the reference chains through the code.
  for (test::CodeFormat format : {test::CodeFormat::Old, test::CodeFormat::New}) {
    test::PackageWriter w(format);
    w.linkReferences();
    // self.hp is read and then written, so its chain has two links, while self.mp is used once.
    // The script calls itself by its own name, and some_builtin has no definition in the package,
    // hence the assembler is told to accept unbound names.
    const int32_t code = w.addProgram(
        "krl_Script_refs", test::Assembler().allowUnboundNames().assemble(
                               "push.v self.hp\npush.v self.mp\npop.v.v self.hp\ncall.i krl_Script_refs 0\npopz.v\n"
                               "call.i some_builtin 0\nret.v"));
    // No instruction uses this variable or the function after it, so the chunks also carry entries
    // without any reference to follow.
    w.addVariable("unused_name");
    w.addFunction("unused_function");
    w.setVariableCounts(2, 3, 4);
    w.addScript("krl_Script_refs", static_cast<uint32_t>(code));
    w.addGlobalInit(static_cast<uint32_t>(code));
    Put("package", "references-" + std::to_string(n++), w.build().image);
  }
  // Object types: a parent chain, a gap, events with and without code, and
  // the physics fields of each format version.
  for (int version : {5, 8, 17}) {
    test::PackageWriter w;
    w.header().version = version;
    w.addCode("krl_Object_a_Step_0", test::Assemble("push.d 1\npopz.v\nexit.i").words);
    w.addCode("krl_Object_b_Create_0", test::Assemble("exit.i").words);
    test::ObjectDef a;
    a.name = "obj_a";
    // The last number of an event is a code index, with -1 for none. Index 0 is the Step code and
    // 1 the Create code added above, so changing the order of the addCode calls would attach the
    // events to the wrong code.
    a.events = {{3, 0, 0}, {2, 0, -1}};
    test::ObjectDef gap;
    gap.present = false;
    test::ObjectDef b;
    b.name = "obj_b";
    // Parent 0 is obj_a. The absent object keeps slot 1, so obj_b is object 2 and the loader has
    // to step over a hole between child and parent. The points are x, y pairs: (0,0), (4,0) and
    // (4,4), a triangle.
    b.parent = 0;
    b.usesPhysics = true;
    b.points = {0, 0, 4, 0, 4, 4};
    b.events = {{0, 0, 1}, {4, 0, -1}};
    test::WriteObjectChunk(w, {a, gap, b}, version);
    Put("package", "objects-" + std::to_string(version), w.build().image);
  }
  // Rooms: views, placed instances with codes, a creation order, a gap,
  // background and tile lists, each data version.
  for (int16_t data : {1, 2, 4}) {
    test::PackageWriter w;
    // Names rooms 0 and 2, because slot 1 is the gap written below. An order of 0 and 1 would name
    // a room that isn't there.
    w.header().roomOrder = {0, 2};
    w.addCode("krl_Room_rm_a_Create", test::Assemble("exit.i").words);
    test::ObjectDef a;
    a.name = "obj_a";
    test::WriteObjectChunk(w, {a}, 17);
    test::RoomDef room;
    room.dataVersion = data;
    room.creationCode = 0;
    room.views = {test::RoomViewDef{}, test::RoomViewDef{}};
    test::RoomInstanceDef placed;
    placed.creationCode = 0;
    room.instances = {placed, test::RoomInstanceDef{}};
    room.creationOrder = {100001};
    room.backgrounds = 1;
    room.tiles = 1;
    // Data version 1 is written without layers. The same test further down keeps the roomlayers
    // seed from following a layer offset in such a room.
    if (data >= 2) room.layers = test::EveryLayerKind();
    test::RoomDef gap;
    gap.present = false;
    w.header().version = 17;
    test::WriteRoomChunk(w, {room, gap, test::RoomDef{}});
    test::Package built = w.build();
    Put("package", "rooms-" + std::to_string(data), built.image);
    if (data >= 2) {
      // The room-layer target reads the layer list its first word names: the
      // first room's list of every layer kind.
      Bytes image = built.image;
      auto word = [&](uint32_t at) {
        uint32_t v = 0;
        std::memcpy(&v, image.data() + at, 4);
        return v;
      };
      // The chunk body starts with the room count, so the first room's offset is at body + 4. The
      // word at 0x5C of that room is its layer list's offset. Both offsets count from the start of
      // the image, so they index it directly.
      const uint32_t firstRoom = word(built.chunkBodies.at("ROOM") + 4);
      const uint32_t list = word(firstRoom + 0x5C);
      std::memcpy(image.data(), &list, 4);
      Put("roomlayers", "every-kind", image);
    }
  }
  // The first word is 0, so the list is taken to be at offset 0 itself, where the same zero word
  // then reads as an empty list.
  Put("roomlayers", "no-layers", Bytes(8, 0));
  // Saved layers: one with every element kind the record keeps, read into a
  // room or with none.
  {
    CRoom room;
    CLayer* layer = Layer_Create(&room, 5, "saved", LAYER_TYPE_ROOM);
    CLayerBackgroundElement* bg = LayerPool_AllocBackgroundElement();
    // The settings are a block of their own that the element points to, so they are allocated and
    // filled before the element joins the layer.
    bg->m_pBackground = static_cast<LayerBackgroundSettings*>(
        MemoryManager::CheckedAlloc(sizeof(LayerBackgroundSettings), __FILE__, __LINE__, true));
    *bg->m_pBackground = LayerBackgroundSettings{1, 0, 0, 0, 0, 1.0f, 1.0f, 0, 0xFFFFFF, 1.0f, 0.0f, 1.0f, 0};
    Layer_AddElement(&room, layer, bg, false);
    // The map is 3 by 2 cells, which is where the 6 in the loop comes from: the two have to change
    // together. Each cell gets its own index, so a cell read into the wrong place would show. A
    // failed creation just leaves the map out.
    if (CLayerTilemapElement* map = Tilemap_Create(&room, layer->m_id, 0, 0, 0, 3, 2))
      for (uint32_t k = 0; k < 6; ++k) map->m_pTiles[k] = k;
    Layer_AddElement(&room, layer, LayerPool_AllocSpriteElement(), false);
    Layer_AddElement(&room, layer, LayerPool_AllocTileElement(), false);
    IBuffer b(0, BUFFER_GROW, 1);
    RoomLayer_Serialise(layer, &b);
    // The same record is written twice. The target reads bit 0 of the first byte: 0 loads the
    // layer with no room, 1 loads it into one.
    for (uint8_t mode : {0, 1}) {
      std::vector<uint8_t> bytes{mode};
      bytes.insert(bytes.end(), b.data, b.data + b.usedSize);
      Put("savedlayer", "layer-" + std::to_string(mode), bytes);
    }
    // The room is a local, so its layers are cleared while it still exists, and the shared layer
    // state is reset after that. The savedlayer target tears down in the same order.
    Room_ClearLayers(&room);
    LayerSystem_Reset();
  }
  // Effect definitions: parameters of every type and value form, limits,
  // sampler options, a malformed entry and a text that is no JSON.
  {
    test::PackageWriter w;
    const char* definitions[][2] = {
        {"_filter_seed", R"({"name":"_filter_seed","type":"filter","parameters":[)"
                         R"({"name":"a","type":"float","elements":4,"arraysize":2,"defaults":[1,2],"min":0,"max":[9]},)"
                         R"({"name":"b","type":"int","elements":1,"default":3},)"
                         R"({"name":"c","type":"bool","elements":1,"defaults":true},)"
                         R"({"name":"d","type":"sampler","elements":1,"default":"spr","options":"repeat|filter"},)"
                         R"(5,{"name":"e","type":"float","elements":1,"convertValueToTimeModulated":2}]})"},
        {"effect_seed", R"({"name":"effect_seed","type":"effect","scriptname":"seed_script"})"},
        {"broken", "{\"name\":"}};
    test::ChunkBody& b = w.chunk("FEDS");
    // The 3 is the number of definitions above and of the references that follow. The offset table
    // is written whole first, and the records are then placed under the labels it names.
    b.u32(1).u32(3);
    for (int i = 0; i < 3; ++i) b.ref("fx" + std::to_string(i));
    for (int i = 0; i < 3; ++i) b.label("fx" + std::to_string(i)).text(definitions[i][0]).text(definitions[i][1]);
    Put("package", "effects", w.build().image);
  }
  // Particle emitters and systems: a stream and a burst emitter, an empty
  // slot, and systems listing them (one index past the table), with a
  // skipped "PSPS" chunk.
  {
    test::PackageWriter w;
    test::ChunkBody& em = w.chunk("PSEM");
    em.u32(1).u32(3).ref("em0").ref("").ref("em2");
    // The loop value serves both as slot number and as mode, so it takes 0 and 2 to match the
    // labels em0 and em2 and leaves slot 1 empty. Where a field needs 0 or 1 instead, mode / 2
    // provides it.
    for (int mode : {0, 2}) {
      em.label("em" + std::to_string(mode)).text("emitter" + std::to_string(mode)).u32(1).i32(mode / 2).f32(3.5f).u32(mode);
      em.f32(0).f32(2).i32(1).f32(1).f32(4).i32(1).i32(mode / 2).i32(mode / 2 + 1);
      em.f32(10).f32(20).f32(30).f32(40).u32(0).i32(-1).i32(mode * 3).f32(0).u32(1).u32(0).u32(1);
      em.u32(0x80FF0000u).u32(0xFF00FF00u).u32(0x400000FFu).u32(mode).f32(5).f32(30).f32(1).f32(1);
      for (float v : {0.5f, 1.0f, 0.5f, 1.0f, 0.01f, 0.01f, 0.1f, 0.1f, 1.0f, 2.0f, -0.1f, 0.5f, 0.1f, 270.0f}) em.f32(v);
      for (float v : {0.0f, 360.0f, 1.0f, 5.0f, 0.0f, 90.0f, 2.0f, 1.0f}) em.f32(v);
      em.u32(1).i32(2 - mode).i32(-2).i32(mode).i32(1);
    }
    test::ChunkBody& sy = w.chunk("PSYS");
    sy.u32(1).u32(3).ref("ps0").ref("").ref("ps2");
    // The list at the end is a count of 3 and the indexes 0, 2 and 1, so it also names the empty
    // emitter slot. The system below lists 2 and 9, and 9 lies past the table of three.
    sy.label("ps0").text("ps_seed").i32(4).i32(5).i32(0).u32(1).i32(3).i32(0).i32(2).i32(1);
    sy.label("ps2").text("ps_far").i32(0).i32(0).i32(1).u32(0).i32(2).i32(2).i32(9);
    w.chunk("PSPS").u32(0).u32(0);
    Put("package", "particles", w.build().image);
  }
  // Sprites of every header form and kind, with sequences and nine-slices,
  // and backgrounds of both versions.
  for (int32_t version : {-1, 1, 3}) {
    test::PackageWriter w;
    test::WritePageEntries(w, std::vector<test::PageEntryDesc>(2));
    test::SpriteRecordDesc bitmap;
    bitmap.version = version;
    bitmap.entries = {"tpe0", "tpe1"};
    bitmap.masks = std::vector<std::vector<uint8_t>>(2, std::vector<uint8_t>(32, 0xF0));
    // Copied before the sequence and nine-slice names are set on bitmap further down, so the
    // skeleton sprite stays without them. Moving those assignments above this line would give them
    // to both records.
    test::SpriteRecordDesc skeleton = bitmap;
    skeleton.name = "spr_skeleton";
    // The version -1 form is written with kind 0, so there the second sprite is one more bitmap
    // under another name.
    skeleton.kind = version >= 0 ? 2 : 0;
    skeleton.skeletonLengths[0] = 4;
    // Version 3's skeleton block holds texts that load (two pages); version 1's
    // is the one-page layout.
    if (version >= 0) {
      skeleton.skeletonJson = R"({"bones":[{"name":"root"}],"slots":[{"name":"s","bone":"root","attachment":"r"}],)"
                              R"("skins":[{"name":"default","attachments":{"s":{"r":{}}}}]})";
      // The atlas text names two pages, a.png and b.png, and skeletonPages lists two sizes to go
      // with them. The two should be changed together.
      skeleton.skeletonAtlas = "a.png\nsize: 8, 8\nr\nbounds: 0, 0, 4, 4\n\nb.png\nsize: 8, 8\n";
      skeleton.skeletonVersion = version == 3 ? 2 : 0;
      skeleton.skeletonPages = {{16, 16, 0}, {32, 8, 0}};
      skeleton.skeletonPageWords[1] = skeleton.skeletonPageWords[2] = 16;
    }
    if (version == 3) {
      bitmap.sequence = "seq";
      bitmap.nineSlice = "nine";
    }
    // Returns the sprite chunk's body, still open for writing. The sequence and nine-slice blocks
    // below go into that same chunk, under the labels "seq" and "nine" that the bitmap record
    // refers to.
    test::ChunkBody& b = test::WriteSprites(w, {bitmap, test::SpriteRecordDesc{""}, skeleton});
    if (version == 3) {
      test::WriteSpriteSequence(b, "seq", "seq_spr", 3, 2);
      test::WriteNineSlice(b, "nine", {2, 2, 2, 2, 1, 0, 1, 2, 3, 4});
    }
    test::BackgroundRecordDesc tiles;
    tiles.entry = "tpe0";
    test::BackgroundRecordDesc old;
    old.version = 1;
    test::WriteBackgrounds(w, {tiles, test::BackgroundRecordDesc{""}, old});
    // version + 1 keeps the minus sign out of the name: versions -1, 1 and 3 become sprites-0,
    // sprites-2 and sprites-4.
    Put("package", "sprites-" + std::to_string(version + 1), w.build().image);
  }
  // A package without a code chunk, whose script is carried as source text instead.
  test::PackageWriter text;
  text.omitCodeChunk();
  text.addScriptText("krl_Script_text", "return 1;");
  Put("package", "no-code", text.build().image);
}

// The sequence and curve chunks: a sequence with a track of every kind of
// record, curves of each type, and each malformed variant of the writer.
void Sequences() {
  // Used in several places: as entries 0 and 2 of the curve chunk, embedded in the colour track's
  // keys, and among the group's own curves.
  test::CurveDesc curve{"wave", {{"x", 1, 8, {{0, 0}, {0.5f, 1}, {1, 0}}}, {"y", 2, 4, {{0, 1, 0, 0, 0.1f, 0.2f}, {1, 0}}}}};
  test::SequenceDesc s;
  s.name = "seq_all";
  test::ChannelDesc message;
  message.events = {"hello", ""};
  s.messages = {test::KeyDesc{5, 0, 0, {message}}};
  const char* const types[] = {"GraphicTrack", "AudioTrack", "RealTrack", "ColourTrack", "BoolTrack", "StringTrack",
                               "SequenceTrack", "ClipMaskTrack", "GroupTrack", "SpriteFramesTrack",
                               "InstanceTrack", "TextTrack", "ParticleTrack", "AudioEffectTrack"};
  // The tracks of the types above all become children of this one group, so a reader has to
  // recurse to reach them. The list has GroupTrack in it too, which puts a group inside a group.
  test::TrackDesc group = test::Track("GroupTrack", "group");
  for (const char* type : types) {
    test::TrackDesc t = test::Track(type, type);
    test::ChannelDesc d;
    d.text = "text";
    // Index 0 is the first curve that WriteCurveChunk stores below. The colour track also gets a
    // curve embedded in the key itself.
    d.curveIndex = 0;
    if (std::strcmp(type, "ColourTrack") == 0) d.embedded = curve;
    t.keys = {test::KeyDesc{0, 10, 0, {d}}, test::KeyDesc{10, 5, 1, {d}}};
    group.children.push_back(t);
  }
  group.attributes = {{0, 3}, {1, 0}};
  group.curves = {{"KVAnimCurve", curve}, {"other", {}}};
  s.tracks = {group};
  s.events = {{0, "scr_create"}};
  test::ChannelDesc moment;
  moment.text = "scr_moment";
  s.moments = {test::KeyDesc{2, 0, 0, {moment}}};
  // The content is the same in each pass, so the five files differ just by the fault. Both writers
  // are handed the fault, and the empty curve and empty sequence in the middle put a gap into each
  // table.
  for (const auto& [name, fault] :
       std::vector<std::pair<std::string, test::SequenceFault>>{{"whole", test::SequenceFault::None},
                                                                {"count-past-chunk", test::SequenceFault::CountPastChunk},
                                                                {"offset-outside", test::SequenceFault::OffsetOutsideImage},
                                                                {"track-cut-short", test::SequenceFault::TrackCutShort},
                                                                {"too-many-points", test::SequenceFault::CurveTooManyPoints}}) {
    test::PackageWriter w;
    test::WriteCurveChunk(w, {curve, test::CurveDesc{"", {}, true}, curve}, fault);
    test::WriteSequenceChunk(w, {s, test::SequenceDesc{}, s}, fault);
    Put("sequence", name, w.build().image);
  }
}

// The value is taken by copy merely to have an address to hand to the saver. Nothing is freed
// here: strings and arrays still belong to the caller, which releases its originals once they are
// saved.
Bytes Saved(RValue v, int32_t alignment) {
  IBuffer b(0, BUFFER_GROW, alignment);
  SaveRValue(&v, &b);
  return Bytes(b.data, b.data + b.usedSize);
}

void SavedValues() {
  RValue array = objtest::Undefined();
  RValue items[] = {objtest::Number(1.5), objtest::String("text"), test::Kind(VALUE_INT32, -7),
                    test::Kind(VALUE_INT64, 1ll << 40), test::Kind(VALUE_BOOL, 1)};
  int32_t i = 0;
  for (RValue& item : items) SetVariableArrayElement(&array, &item, nullptr, i++);
  RValue nested = objtest::Undefined();
  // The same array is put at index 0 and index 1, so the saver meets one array twice inside
  // another.
  SetVariableArrayElement(&nested, &array, nullptr, 0);
  SetVariableArrayElement(&nested, &array, nullptr, 1);
  RValue structValue;
  JS_NewStruct(&structValue);
  RValue empty = objtest::String(""), text = objtest::String("a saved text");
  const RValue values[] = {objtest::Number(3.25),
                           empty,
                           text,
                           test::Kind(VALUE_INT32, 12),
                           test::Kind(VALUE_INT64, -1),
                           test::Kind(VALUE_BOOL, 0),
                           objtest::Undefined(),
                           test::Kind(VALUE_NULL, 0),
                           array,
                           nested,
                           structValue};
  int n = 0;
  for (const RValue& v : values) {
    for (int32_t alignment : {1, 8}) {
      // The target computes the alignment as 1 << (byte % 4), so byte 0 stands for 1 and byte 3
      // for 8. The byte has to agree with the alignment the value was saved with, or the reader
      // would look for padding in the wrong places.
      Put("savedvalue", "value-" + std::to_string(n++), Prefixed(alignment == 1 ? 0 : 3, Saved(v, alignment)));
    }
  }
  // The entries of values share their strings and arrays with these originals, so each is released
  // once, through the original and not through the table.
  for (RValue& item : items) FreeRValue(&item);
  FreeRValue(&empty);
  FreeRValue(&text);
  FreeRValue(&array);
  FreeRValue(&nested);
  objtest::ResetObjectLayer();
}

void SavedGlobals() {
  for (int32_t count : {0, 3}) {
    Variable_Global_FlagsFree();
    Variable_Global_FlagsResize(4);
    GlobalObject_Create();
    // The target sets the same variable from the seed's first byte (byte % 8) before it loads. The
    // count is therefore also the prefix below, so the loader runs with as many globals as the
    // record was saved with.
    g_GlobalVariableCount = count;
    for (int32_t i = 0; i < count; ++i) {
      // With a count of 3 this gives the values 0, "global text" and 5, a text between two
      // numbers. With a count of 0 the loop does nothing and the record keeps what is set below.
      RValue v = i == 1 ? objtest::String("global text") : objtest::Number(i * 2.5);
      Variable_Global_SetValue(i, INT32_MIN, &v);
      FreeRValue(&v);
    }
    // Global 100003 gets a value without being marked here, and 100001 is marked declared without
    // a value, so the record holds each state without the other.
    RValue extra = objtest::Number(99);
    Variable_Global_SetValue(100003, INT32_MIN, &extra);
    Variable_Global_MarkDeclared(100001);
    IBuffer b(0, BUFFER_GROW, 1);
    Variable_Global_Save(&b);
    Put("savedglobals", "globals-" + std::to_string(count),
        Prefixed(static_cast<uint8_t>(count), Bytes(b.data, b.data + b.usedSize)));
    // Undoes the round's global state, so the second round doesn't save what the first one set.
    GlobalObject_Free();
    g_GlobalVariableCount = 0;
    Variable_Global_FlagsFree();
    objtest::ResetObjectLayer();
  }
}

// compressBound gives the largest size the result can have. compress2 then stores the real size in
// length, and the resize cuts off the unused tail. An empty text still gives a few bytes, since a
// zlib stream has a header and a checksum.
Bytes Compressed(const std::string& text) {
  uLongf length = compressBound(text.size());
  Bytes out(length);
  compress2(out.data(), &length, reinterpret_cast<const Bytef*>(text.data()), text.size(), 9);
  out.resize(length);
  return out;
}

// The length in front is that of the compressed bytes, not of the text, so a reader knows how much
// to take before it inflates.
Bytes Block(const std::string& text) {
  const Bytes z = Compressed(text);
  CStream s;
  s.WriteInteger(static_cast<uint32_t>(z.size()));
  s.Write(z.data(), static_cast<int64_t>(z.size()));
  return Bytes(s.data, s.data + s.position);
}

void Streams() {
  CStream s;
  // These writes and the operation bytes below have to stay in the same order, because each
  // operation reads back what the matching write left at that place. The two string operations
  // take the text and the null string.
  s.WriteInteger(0xDEADBEEF);
  s.WriteInt64(0x0123456789ABCDEFull);
  s.WriteDouble(-2.5);
  s.WriteString("a stream text");
  s.WriteString(nullptr);
  const Bytes block = Block("compressed block of a stream, compressed block of a stream");
  s.Write(block.data(), static_cast<int64_t>(block.size()));
  const Bytes content(s.data, s.data + s.position);
  // Operation bytes: integer, int64, double, string, string, inflate, reads of 8 and 3.
  Bytes ops = {7, 0, 1, 2, 3, 3, 5, 4 | (8 << 2), 4 | (3 << 2)};
  Bytes seed = ops;
  seed.insert(seed.end(), content.begin(), content.end());
  Put("stream", "typed", seed);
  // The literal is split on purpose. A hex escape takes every hex digit after it, so "\x03"
  // directly followed by "0A" would become one oversized escape instead of a byte and two
  // characters.
  Put("stream", "hex",
      Text("\x02"
           "\x03\x03"
           "0A1b2C3d4E5f"));

  Put("zstream", "block", Block(std::string(300, 'k') + "a compressed text"));
  // A bare compressed stream without the length that Block puts in front, for the case where the
  // source as a whole is the block.
  Put("zstream", "whole", Compressed("the whole source is the block"));
  const Bytes empty = Block("");
  Put("zstream", "empty", empty);
}

void Csv() {
  Put("csv", "plain", Text("a,b,c\n1,2,3\n"));
  // Covers a comma, a doubled quote and a line break inside quotes, an empty cell and \r\n line
  // ends. The file below has rows of different lengths, a blank line and a row of commas alone.
  Put("csv", "quoted", Text("\"x, y\",\"say \"\"hi\"\"\",z\r\n\"multi\nline\",,end\r\n"));
  Put("csv", "ragged", Text("one\ntwo,three,four\n\n,,\n"));
}

// The text Flush returns has to be given back to MemoryManager, so it is copied first. A null
// result becomes an empty string.
std::string Flushed(IniFile& ini) {
  char* text = ini.Flush();
  std::string s = text != nullptr ? text : "";
  MemoryManager::Free(text);
  return s;
}

// Dumps of each kind, written by the dump writer, behind a kind byte.
void DsDumps() {
  // The dumps are stored as hex text, two characters a byte, and go into the seed as those
  // characters without being converted. 0x80 is table index 0, the map, with the top bit set for
  // the legacy form.
  const struct {
    uint8_t kindByte;  // index of the kind in the target's table
    const char* name;
    std::string text;
  } dumps[] = {
      {1, "list", "2F0100000200000000000000000000000000F03F01000000020000006162"},
      {1, "list-empty", "2F01000000000000"},
      {0, "map-empty", "9301000000000000"},
      {2, "stack-empty", "6700000000000000"},
      {0x80, "map-legacy", "1:6B6579:4004000000000000,"},
  };
  for (const auto& d : dumps) {
    Bytes b{d.kindByte};
    b.insert(b.end(), d.text.begin(), d.text.end());
    Put("dsdump", d.name, b);
  }
}

void Ini() {
  IniFile ini("seed.ini", false, false);
  ini.WriteString("graphics", "width", "1280");
  ini.WriteString("graphics", "name", "it's \"quoted\"");
  ini.WriteString("audio", "volume", "0.75");
  const std::string written = Flushed(ini);
  // Operations: write, delete a key, flush, read numbers.
  std::string ops = std::string("\x00", 1) +
                    "\x00"
                    "audio\x01mute\x01"
                    "1\x01" +
                    "\x01"
                    "graphics\x01width\x01\x01" +
                    "\x03\x01\x01\x01" +
                    "\x04"
                    "audio\x01volume\x01\x01";
  Put("ini", "text", Prefixed(0, Text(written + ops)));
  // Written by hand to hold what the writer's own output above may not: a UTF-8 byte order mark,
  // comments, \r\n line ends, an unquoted value and one in single quotes. The same operations
  // follow both texts.
  Put("ini", "file",
      Prefixed(1, Text("\xEF\xBB\xBF; comment\r\n[main]\r\nkey = value # note\r\nq='single'\r\n" + ops)));
}

void Base64() {
  // Lengths 0 to 6 go through each remainder by 3 twice or more, and so through each padding:
  // "foo" needs none, "fo" ends in one '=' and "f" in two.
  const std::string texts[] = {"", "f", "fo", "foo", "foob", "fooba", "foobar"};
  int n = 0;
  for (const std::string& t : texts) {
    char out[64];
    base64_encode(t.data(), static_cast<uint32_t>(t.size()), out, sizeof out);
    Put("base64", "text-" + std::to_string(n++), Text(out));
  }
  // Raw bytes outside the Base64 alphabet, for the decoder's handling of input that isn't Base64.
  Put("base64", "bytes", Bytes{0x00, 0xFF, 0x10, 0x80, 0x7F});
}

void Numbers() {
  // Among these are the largest int64, a number too small for a normal double, and a misplaced
  // separator. The last is a zero-width space followed by "42", with the digits as escapes because
  // a plain 4 would be taken into the \x8b before it.
  const char* const texts[] = {"0x1F",      "0b1011",
                               "1_000_000", "-42",
                               "ref 12.5",  "3.14159e-10",
                               "1e308",     "true",
                               "FALSE",     "0x_1",
                               "  17  ",    "9223372036854775807",
                               "-1e-320",   "\xe2\x80\x8b\x34\x32"};
  int n = 0;
  for (const char* t : texts) {
    // Each text is written twice under the same number. The first byte holds the base less 2 in
    // its low bits: 8 for base 10 and 14 for base 16, the latter with the top bit set as well.
    Put("numbers", "base10-" + std::to_string(n), Prefixed(8, Text(t)));
    Put("numbers", "base16-" + std::to_string(n++), Prefixed(0x80 | 14, Text(t)));
  }
}

void Decode() {
  int n = 0;
  for (const char* source : kPrograms) {
    const std::vector<uint32_t> words = test::Assemble(source).words;
    Bytes b(words.size() * 4);
    memcpy(b.data(), words.data(), b.size());
    Put("decode", "program-" + std::to_string(n++), b);
  }
}

void Fonts() {
  test::FontDef f;
  f.glyphs = {test::GlyphDef{'A', 0, 0, 8, 10, 9, 0, 0, {}}, test::GlyphDef{'V', 10, 0, 8, 12, 8, 0, 0, {{'A', -2}}}};
  test::FontDef gap;
  gap.present = false;
  for (int version : {16, 17}) {
    test::PackageWriter w;
    // The header and the chunk writer are given the same version, since the layout of the chunk
    // has to match the version the package states.
    w.header().version = version;
    test::WriteFontChunk(w, {f, gap, f}, version);
    const test::Package p = w.build();
    const uint32_t body = p.chunkBodies.at("FONT");
    // The seed is one byte for the version (0 for 17, 1 for 16), the font chunk's offset as four
    // bytes with the lowest first, then the image. The offset counts from the image's start, so it
    // is 5 short of the position in the seed file.
    Bytes b = {static_cast<uint8_t>(version == 17 ? 0 : 1)};
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<uint8_t>(body >> (8 * k)));
    b.insert(b.end(), p.image.begin(), p.image.end());
    Put("font", "package-v" + std::to_string(version), b);
  }
}

Bytes Archive(const std::vector<std::pair<std::string, std::string>>& entries, bool store) {
  const std::string path = g_root + "/archive.tmp";
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (z == nullptr) exit(1);
  for (const auto& [name, content] : entries) {
    if (!name.empty() && name.back() == '/') {
      zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8);
      continue;
    }
    // libzip doesn't copy this buffer and reads it in zip_close, so the strings have to live until
    // then. They do, because content refers to the caller's vector. A temporary string made inside
    // the loop would be gone by that time.
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    const zip_int64_t at = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (store && at >= 0) zip_set_file_compression(z, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
  }
  // The archive is written to disk here, so it can't be read back any earlier.
  zip_close(z);
  FILE* f = fopen(path.c_str(), "rb");
  Bytes bytes;
  for (int c; f != nullptr && (c = fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  if (f != nullptr) fclose(f);
  remove(path.c_str());
  return bytes;
}

void Archives() {
  Put("archive", "deflated", Archive({{"a.txt", std::string(200, 'a')}, {"sub/", ""}, {"sub/b.txt", "bee"}}, false));
  Put("archive", "stored", Archive({{"one.bin", "stored bytes"}, {"empty.txt", ""}}, true));
  // "sub/../../x.txt" goes one level down and two up, and so ends outside the target folder just
  // as "../up.txt" does. The plain entry after them shows whether extraction goes on.
  Put("archive", "escaping", Archive({{"../up.txt", "up"}, {"sub/../../x.txt", "x"}, {"ok.txt", "ok"}}, true));
}

void ShaderChunks() {
  std::vector<test::ShaderRecordDesc> shaders(4);
  // The four records are a full vertex and pixel pair, an empty slot, a pixel stage that holds an
  // error text instead of a program, and an extended record without either stage.
  shaders[0] = {"sh_pair", 1, test::FixtureVertexBytes(), test::FixturePixelBytes(), {"a_position", "a_colour"}};
  shaders[1].empty = true;
  shaders[2] = {"sh_pixel_only", 0, {}, test::TextBlock("error: line 3"), {}};
  shaders[3] = {"sh_extended", 2, {}, {}, {"a_normal"}, true, 1};
  test::PackageWriter w;
  test::WriteShaderChunk(w, shaders);
  Put("shaderchunk", "mixed", w.build().image);
  test::PackageWriter one;
  test::WriteShaderChunk(one, {shaders[0]});
  Put("shaderchunk", "pair", one.build().image);
}

// A w x h PNG of the colour type, depth and interlacing, rows of a ramp.
Bytes PngOf(int colourType, int depth, bool interlaced, uint32_t w, uint32_t h) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng passes the second argument back through png_get_io_ptr, so the lambda needs no capture
  // and can be a plain function pointer. out has to stay in place until png_write_end.
  png_set_write_fn(
      png, &out,
      [](png_structp p, png_bytep d, png_size_t n) {
        auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
        o->insert(o->end(), d, d + n);
      },
      nullptr);
  png_set_IHDR(png, info, w, h, depth, colourType, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  // A depth of 2 allows indexes 0 to 3, hence four colours. The alpha list covers the first two:
  // index 0 is fully clear and index 1 half clear, while the rest stay opaque.
  if (colourType == PNG_COLOR_TYPE_PALETTE) {
    png_set_PLTE(png, info, palette, 4);
    png_byte alpha[2] = {0, 128};
    png_set_tRNS(png, info, alpha, 2, nullptr);
  }
  png_write_info(png, info);
  const size_t rowBytes = png_get_rowbytes(png, info);
  Bytes row(rowBytes);
  // Gives 7 for an interlaced image and 1 otherwise. Each pass has to be offered all rows in full,
  // and libpng picks the pixels it needs. A row depends on y alone, so it is the same in each
  // pass.
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < h; ++y) {
      // Below 8 bits the mask 0x55 clears every other bit, so at depth 2 each pixel is index 0 or
      // 1. For y = 1 and i = 2 the sum is 59 (0x3B), which the mask turns into 0x11: the pixels 0,
      // 1, 0, 1.
      for (size_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(y * 37 + i * 11) & (depth < 8 ? 0x55 : 0xFF);
      png_write_row(png, row.data());
    }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

Bytes ProgressiveJpeg(uint32_t w, uint32_t h) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &mem, &size);
  info.image_width = w;
  info.image_height = h;
  info.input_components = 1;
  info.in_color_space = JCS_GRAYSCALE;
  // Needs the component count and the colour space set above, and it resets the other parameters,
  // so the progressive scans have to be asked for after it.
  jpeg_set_defaults(&info);
  jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  Bytes row(w);
  // next_scanline is the library's own counter and jpeg_write_scanlines moves it on, so the loop
  // has no step of its own.
  while (info.next_scanline < h) {
    for (uint32_t x = 0; x < w; ++x) row[x] = static_cast<uint8_t>(x * 9 + info.next_scanline * 5);
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&info, &r, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // libjpeg allocates this buffer with malloc, and mem and size are final after
  // jpeg_finish_compress. It is copied out and then released with free.
  Bytes out(mem, mem + size);
  free(mem);
  return out;
}

// An interlaced GIF frame inside a larger screen, index 1 transparent.
Bytes FramedGif() {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(
      &out,
      [](GifFileType* g, const GifByteType* d, int n) {
        auto* o = static_cast<Bytes*>(g->UserData);
        o->insert(o->end(), d, d + n);
        return n;
      },
      &error);
  GifColorType colours[4] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // Has to come before the screen description, which writes the file's header. The transparency
  // extension needs the newer GIF version chosen here.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, 12, 10, 2, 0, map);
  GraphicsControlBlock gcb = {0, false, 0, 1};
  GifByteType block[4];
  EGifGCBToExtension(&gcb, block);
  // A graphics control block applies to the image that follows it, so it goes between the screen
  // description and the image description.
  EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, block);
  // The frame is 8 by 8 at (2, 1) and ends at (10, 9), inside the 12 by 10 screen with a border on
  // each side. giflib stores lines in the order it gets them, so in this interlaced frame line y
  // is the y-th stored, not the y-th shown.
  EGifPutImageDesc(gif, 2, 1, 8, 8, true, nullptr);
  GifPixelType line[8];
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) line[x] = static_cast<GifPixelType>((x + y) % 4);
    EGifPutLine(gif, line, 8);
  }
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

// Byte 0 picks the frame count, byte 1 the flags, the rest is the file.
void Images() {
  std::vector<uint32_t> pixels(8 * 4);
  // Each third pixel is fully clear and the rest opaque. The product can't reach the alpha byte:
  // the largest i is 31, and 31 * 7 = 217 still fits the top colour channel.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 3 == 0 ? 0x00000000u : 0xFF000000u) | (i * 0x070503u);
  const Bytes qoif = test::QoifFile(pixels, 8, 4);
  struct Seed {
    const char* name;
    Bytes file;
  };
  const Seed seeds[] = {
      {"png", test::PngFile(pixels, 8, 4)},
      {"gif", test::GifFile(std::vector<uint32_t>(pixels.begin(), pixels.begin() + 16), 4, 4)},
      {"jpeg", test::JpegFile(pixels, 8, 4)},
      {"qoif", qoif},
      {"qoif-packed", test::PackedQoif(qoif, static_cast<uint32_t>(qoif.size()))},
      {"png-palette-interlaced", PngOf(PNG_COLOR_TYPE_PALETTE, 2, true, 9, 7)},
      {"png-grey-16", PngOf(PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 5, 3)},
      {"png-grey-1", PngOf(PNG_COLOR_TYPE_GRAY, 1, true, 17, 4)},
      {"jpeg-progressive", ProgressiveJpeg(24, 16)},
      {"gif-framed-interlaced", FramedGif()},
  };
  uint8_t pick = 0;
  for (const Seed& seed : seeds) {
    // Spreads frame counts 0 to 6 and flags 0 to 3 over the files by their place in the list. The
    // eighth, png-grey-1, has pick 7 and so gets 0 and 3. Inserting a file shifts the pairs of
    // those after it.
    Bytes b{static_cast<uint8_t>(pick % 7), static_cast<uint8_t>(pick % 4)};
    ++pick;
    b.insert(b.end(), seed.file.begin(), seed.file.end());
    Put("image", seed.name, b);
  }
  // A raw texture block of 4 x 4 (one byte a texel) and a DXT5 DDS of 8 x 8.
  Bytes raw(16 + 17, 0x40);
  const uint32_t magic = 0x5CA1AB13u;
  memcpy(raw.data(), &magic, 4);
  // The buffer was filled with 0x40, so the bytes after each 4 are zeroed too. Otherwise a side
  // would read as a far larger number than the 16 texels can fill.
  raw[7] = 4;
  raw[8] = raw[9] = 0;
  raw[10] = 4;
  raw[11] = raw[12] = 0;
  Put("image", "raw-block", Prefixed(1, Prefixed(0, raw)));
  // The header is 128 bytes: the 4 of the mark and the 124 stored at offset 4. DXT5 keeps 16 bytes
  // for each 4 by 4 block, so 8 by 8 texels need four blocks, or 64 bytes. Fields not set below
  // keep the fill 0x11.
  Bytes dds(128 + 64, 0x11);
  const auto put = [&](size_t at, uint32_t v) { memcpy(dds.data() + at, &v, 4); };
  memcpy(dds.data(), "DDS ", 4);
  put(4, 124);
  put(12, 8);
  put(16, 8);
  put(76, 32);
  put(80, 4);
  memcpy(dds.data() + 84, "DXT5", 4);
  Put("image", "dds", Prefixed(1, Prefixed(0, dds)));
}

// The decoders' own targets: the same files without the sprite bytes (PNG
// and QOIF behind their one option byte).
void ImageDecoders() {
  std::vector<uint32_t> pixels(8 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (i % 3 == 0 ? 0x00000000u : 0xFF000000u) | (i * 0x070503u);
  const Bytes qoif = test::QoifFile(pixels, 8, 4);
  Put("png", "rgba", Prefixed(0, test::PngFile(pixels, 8, 4)));
  Put("png", "rgba-halved", Prefixed(5, test::PngFile(pixels, 8, 4)));
  Put("png", "palette-interlaced", Prefixed(0, PngOf(PNG_COLOR_TYPE_PALETTE, 2, true, 9, 7)));
  Put("png", "grey-16", Prefixed(6, PngOf(PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, 5, 3)));
  Put("png", "grey-1", Prefixed(0, PngOf(PNG_COLOR_TYPE_GRAY, 1, true, 17, 4)));
  Put("gif", "plain", test::GifFile(std::vector<uint32_t>(pixels.begin(), pixels.begin() + 16), 4, 4));
  Put("gif", "framed-interlaced", FramedGif());
  Put("jpeg", "colour", test::JpegFile(pixels, 8, 4));
  Put("jpeg", "progressive", ProgressiveJpeg(24, 16));
  Put("jpeg", "grey", test::JpegGreyFile(Bytes(64, 90), 8, 8));
  Put("qoif", "plain", Prefixed(0, qoif));
  Put("qoif", "packed", Prefixed(1, qoif));
  Put("qoif", "runs", Prefixed(0, Bytes{'f',  'i',  'o',  'q',  40,   0,    3,    0,    0,    0,    0,    0,
                                        0xF1, 0x80, 0x7F, 0x00, 0x45, 0xA5, 0xC3, 0x21, 0xE1, 0x02, 0x03, 0x12}));
}

// JSON texts behind a flags byte (strict, plain strings, pretty).
// Skeleton JSON and atlas texts: the runtime's fixtures, whole and cut, and
// a small rig with a mix of every key kind.
void SkeletonTexts() {
  // A file that can't be opened gives an empty string. The callers test for that and stop with
  // status 1, so a wrong fixture folder doesn't pass as a corpus with empty skeleton seeds.
  auto file = [](const char* name) {
    std::ifstream in(std::string(KOVRA_SKEL_FIXTURES) + "/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  const std::string json = file("hero.json"), atlas = file("hero.atlas");
  if (json.empty() || atlas.empty()) {
    fprintf(stderr, "no skeleton fixtures in %s\n", KOVRA_SKEL_FIXTURES);
    exit(1);
  }
  auto pair = [](const std::string& a, const std::string& b) {
    Bytes bytes(a.begin(), a.end());
    // A zero byte marks where the JSON ends and the atlas begins, so neither text may contain one.
    bytes.push_back(0);
    bytes.insert(bytes.end(), b.begin(), b.end());
    return bytes;
  };
  Put("skeletontexts", "hero", pair(json, atlas));
  // The JSON stops halfway while the atlas stays whole, so the failure falls into the skeleton
  // reader.
  Put("skeletontexts", "hero-cut", pair(json.substr(0, json.size() / 2), atlas));
  // Every constraint kind, skin-only constraints and deform keys.
  const std::string limbs = file("limbs.json");
  if (limbs.empty()) {
    fprintf(stderr, "no limbs fixture in %s\n", KOVRA_SKEL_FIXTURES);
    exit(1);
  }
  Put("skeletontexts", "limbs", pair(limbs, atlas));
  // A curve holds four numbers for each value it moves: four for rotate and eight for translate,
  // which has x and y. The bone "arm" is marked as belonging to a skin and is listed by the skin
  // "arms". The box has three vertices, so six coordinates.
  Put("skeletontexts", "rig",
      pair(R"({"bones":[{"name":"root"},{"name":"arm","parent":"root","skin":true}],)"
           R"("slots":[{"name":"s","bone":"arm","attachment":"r","dark":"102030"}],)"
           R"("skins":[{"name":"default","attachments":{"s":{"r":{},"box":{"type":"boundingbox","vertexCount":3,)"
           R"("vertices":[0,0,4,0,0,4]}}}},{"name":"arms","bones":["arm"]}],"events":{"e":{}},)"
           R"("animations":{"a":{"bones":{"arm":{"rotate":[{"curve":[0.2,0,0.8,1]},{"time":1,"value":90}],)"
           R"("translate":[{"curve":[0,0,1,1,0,1,1,1]},{"time":0.5,"x":3}]}},)"
           R"("slots":{"s":{"rgba2":[{"light":"ffffffff","dark":"000000"},{"time":1,"light":"00000000"}],)"
           R"("attachment":[{"time":0.5,"name":"box"}]}},"events":[{"time":0.3,"name":"e"}],)"
           R"("drawOrder":[{"time":0.2}]},"b":{"slots":{"s":{"rgba":[{"color":"ff0000ff"}]}}}}})",
           "rig.png\nsize: 8, 8\nr\nbounds: 0, 0, 4, 4\nrotate: 90\n"));
}

void JsonTexts() {
  // In the flags 1 is strict, 2 plain strings and 4 pretty, so "comment" with 5 is read strictly
  // and printed pretty. "markers" and "plain" both hold marker strings, the first with flags 0 and
  // the second as plain strings.
  const struct {
    uint8_t flags;
    const char* name;
    const char* text;
  } texts[] = {
      {1, "object", "{\"a\":true,\"n\":[1,2.5,-3e2],\"s\":\"text\",\"o\":{\"k\":null}}"},
      {0, "markers", "[\"@@nan$$\",\"@@infinity$$\",\"@i64@ff00000000$i64$\",\"@ref sprite(0)\"]"},
      {2, "plain", "[\"@@-infinity$$\",\"\\u00e9\\n\"]"},
      {5, "comment", "[1, 2] // done"},
      {0, "trailing", "7 8"},
      {4, "nested", "[[[[{\"x\":[[]]}]]]]"},
  };
  for (const auto& t : texts) Put("jsonparse", t.name, Prefixed(t.flags, Text(t.text)));
}

// The saved-game target's world saved as it starts, with its instances moved
// and re-layered, and with its second view and the score changed.
void SavedGames() {
  fuzz::SavedGameWorld_Start();
  Put("savedgame", "start", fuzz::SavedGameWorld_Save());
  int32_t k = 0;
  // The shift and the depth grow with the instance's place: the first moves by 0 to depth 0, the
  // second by 100 to depth 10, the third by 200 to depth 20. The world isn't restarted, so the
  // "view" seed below contains these moves too.
  for (CInstance* i = g_CurrentRoom->activeInstances; i != nullptr; i = i->i_nextInRoom, ++k) {
    i->i_x += 100.0f * static_cast<float>(k);
    i->i_depth = static_cast<float>(10 * k);
  }
  Put("savedgame", "moved", fuzz::SavedGameWorld_Save());
  if (RoomView* v = g_CurrentRoom->views[1]) v->viewX = 2000.0f;
  LegacyGameValues.score = -5;
  Put("savedgame", "view", fuzz::SavedGameWorld_Save());
  fuzz::SavedGameWorld_End();
}

// The stage byte (1 vertex, 0 pixel) and a container.
void ShaderPrograms() {
  const auto put = [](const char* name, uint8_t stage, const std::vector<uint8_t>& container) {
    std::vector<uint8_t> bytes{stage};
    bytes.insert(bytes.end(), container.begin(), container.end());
    Put("shadertranslate", name, bytes);
  };
  put("vertex", 1, test::FixtureVertexBlock().bytecode);
  put("pixel", 0, test::FixturePixelBlock().bytecode);
  // r1 is written inside the loop and read after it, so a translator has to declare it where both
  // places can see it. The loop ends at its first break.
  put("flow", 1, test::AssembleDxbc(R"(vs_4_0
in POSITION 0 v0 xyzw
in TEXCOORD 0 v1 xy
out SV_Position 0 o0 xyzw
out TEXCOORD 0 o1 xyzw
dcl_constantbuffer cb0[4]
dcl_input v0.xyzw
dcl_input v1.xy
dcl_output_siv o0.xyzw position
dcl_output o1.xyzw
dcl_temps 2
mov r0, v0
loop
add r1, r0, cb0[1]
break
endloop
dp4 o0.x, r0, cb0[0]
mov o0.yzw, r1.yzw
mov o1, v1.xyxy
ret
)"));
}

}  // namespace

void VectorSprites() {
  // 0xFF for extra means that no such byte is written, so that value can't be passed as a real
  // one. The mode byte picks the reader: 0 for the SWF block, 1 for the SVG block, 2 for a mask.
  auto withMode = [](uint8_t mode, const Bytes& b, uint8_t extra = 0xFF) {
    Bytes out = {mode};
    if (extra != 0xFF) out.push_back(extra);
    out.insert(out.end(), b.begin(), b.end());
    return out;
  };
  for (uint32_t version : {4u, 5u, 6u, 8u}) {
    test::SwfBlock b;
    // Version 4 is the one written without the version word in front.
    b.versionWord = version != 4;
    b.version = version;
    test::VItem shape;
    shape.shape = test::SolidSquare(40, 0xFF0000FF);
    test::VFill gradient;
    gradient.type = 2;
    gradient.stops = {{0, 0xFF000000}, {255, 0xFFFFFFFF}};
    shape.shape.groups[0].fills.push_back(gradient);
    shape.shape.groups[0].lines = {0xFF00FF00};
    test::VSubshape& sub = shape.shape.groups[0].subshapes[0];
    // The edges are pairs of point indexes, 0-1, 1-2, 2-3 and 3-0, closing the square's outline.
    // The vectors below are x, y pairs, one for each of those four points, and each points away
    // from the centre.
    sub.fillAAEdges = {0, 1, 1, 2, 2, 3, 3, 0};
    sub.fillAAVectors = {-1, -1, 1, -1, 1, 1, -1, 1};
    b.items.push_back(shape);
    test::VItem bitmap;
    bitmap.type = 2;
    bitmap.bitmap.format = 6;
    bitmap.bitmap.strings[0] = {1, 2, 3, 4};
    b.items.push_back(bitmap);
    b.stage[1] = b.stage[3] = 800;
    b.frames.resize(2);
    // The first frame gets two objects, one of them with a clip, and the second frame stays empty.
    b.frames[0].objects.resize(2);
    b.frames[0].objects[0].clip = 3;
    b.maskWidth = b.maskHeight = 40;
    b.masks = {{0x9F, 0x1F}};
    Put("vectorsprite", "swf-v" + std::to_string(version), withMode(0, test::WriteSwfBlock(b)));
  }
  test::SvgBlock svg;
  svg.shapes = {test::SolidSquare(16, 0xFF00FF00)};
  // Two frames that both show shape 0, the single one in the block.
  svg.frameShapes = {0, 0};
  Put("vectorsprite", "svg-v8", withMode(1, test::WriteSvgBlock(svg), 8));
  // Changes the block just written and stores it again. The extra byte repeats the version, so the
  // two have to be kept the same.
  svg.version = 3;
  Put("vectorsprite", "svg-v3", withMode(1, test::WriteSvgBlock(svg), 3));
  Put("vectorsprite", "mask-10x2", Bytes{2, 10, 2, 0x9F});
  Put("vectorsprite", "mask-16x2", Bytes{2, 16, 2, 0x07, 0x87, 0x0F});
}

// Small written videos, each behind the byte that picks its extension
// (0 ".avi", 3 ".nut").
void Videos() {
  const std::string scratch = g_root + "/video-scratch";
  // Each video is written to the same scratch file and read back from it. A recipe that can't be
  // written ends the program, so a corpus with missing videos isn't taken for a full one.
  const auto put = [&](const std::string& name, const test::VideoRecipe& recipe) {
    if (!test::WriteVideo(scratch, recipe)) exit(1);
    Bytes bytes{static_cast<uint8_t>(std::string(recipe.container) == "nut" ? 3 : 0)};
    const Bytes file = test::ReadBytes(scratch);
    bytes.insert(bytes.end(), file.begin(), file.end());
    Put("video", name, bytes);
  };
  test::VideoRecipe recipe;
  recipe.width = 16;
  recipe.height = 16;
  recipe.frames = 8;
  // The picture changes at frame 4, where a new key interval also begins. At a rate of 8000, 400
  // samples a packet make 20 packets a second.
  recipe.switchFrame = 4;
  recipe.keyInterval = 4;
  recipe.audioRate = 8000;
  recipe.samplesPerPacket = 400;
  put("red-blue-tone", recipe);
  // recipe is changed in place from here on, so the three copies below start from the 18 by 10
  // stereo version and not from the 16 by 16 one.
  recipe.channels = 2;
  recipe.width = 18;
  recipe.height = 10;
  put("odd-size-stereo", recipe);
  test::VideoRecipe silent = recipe;
  silent.video = false;
  put("sound-only", silent);
  test::VideoRecipe mute = recipe;
  mute.audio = false;
  put("pictures-only", mute);
  test::VideoRecipe nut = recipe;
  nut.container = "nut";
  nut.damagedSoundPacket = 3;
  put("nut-damaged-sound", nut);
  remove(scratch.c_str());
}

// Network bytes: framed streams and datagrams, WebSocket frames and upgrade
// requests, and reliable datagrams, each behind its target's mode bytes.
Bytes Le32(uint32_t v) { return Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }
// Builds the result in a new buffer, so a caller may pass the very variable it assigns to, as
// RelyDatagram does.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// The 12 is the length of the header itself, three words of four bytes. "first" therefore makes a
// packet of 12 + 5 = 17 bytes.
Bytes FramedPacket(const std::string& payload) {
  return Join({Le32(0xDEADC0DE), Le32(12), Le32(uint32_t(payload.size())), Text(payload)});
}
// Builds a masked WebSocket frame as a client sends it. first holds the final-fragment bit and the
// opcode. The length is written in at most 16 bits, so a payload may not exceed 65535 bytes.
Bytes ClientFrame(uint8_t first, const std::string& payload) {
  const uint8_t key[4] = {0x11, 0x22, 0x33, 0x44};
  Bytes f{first};
  // Up to 125 the length fits the second byte, next to the mask bit. Above that the byte says 126
  // and two bytes follow, the high one first: 130 becomes 0x00 0x82.
  if (payload.size() <= 125) {
    f.push_back(uint8_t(0x80 | payload.size()));
  } else {
    f.push_back(0x80 | 126);
    f.push_back(uint8_t(payload.size() >> 8));
    f.push_back(uint8_t(payload.size()));
  }
  f.insert(f.end(), key, key + 4);
  // Each byte is combined with the key byte at its position modulo 4. Doing the same again gives
  // the payload back.
  for (size_t i = 0; i < payload.size(); ++i) f.push_back(uint8_t(payload[i] ^ key[i & 3]));
  return f;
}
// The first word is left zero for the checksum. Kind 0 has no sequence number, so its header is 8
// bytes where the others have 12.
Bytes RelyDatagram(uint8_t kind, uint32_t sequence, const std::string& payload) {
  Bytes d = Join({Le32(0), Bytes{kind, 0, 0, 0}});
  if (kind != 0) d = Join({d, Le32(sequence)});
  return Join({d, Text(payload)});  // the target writes the checksum
}

void Network() {
  Put("packet", "two-framed", Join({Bytes{0x00, 7}, FramedPacket("first"), FramedPacket("second")}));
  Put("packet", "debugger",
      Join({Bytes{0x00, 63}, Le32(0xBE11C0DE), Le32(44), Le32(20), Le32(19), Le32(0), FramedPacket("x")}));
  Put("packet", "datagram", Join({Bytes{0x01, 63}, FramedPacket("dgram")}));
  Put("packet", "login", Join({Bytes{0x04, 5}, Le32(0x4B564442), Le32(0x4C4F4731), Le32(16), Le32(0), FramedPacket("y")}));
  Put("packet", "over-limit", Join({Bytes{0x00, 9}, FramedPacket(std::string(20, 'o')), FramedPacket("after")}));
  Put("packet", "raw", Join({Bytes{0x02, 3}, Text("raw bytes")}));
  // The first three frames form one message, "Hello!", with the final bit set on the third. The
  // 130 bytes need the longer length form, and the close frame carries code 1000 (0x03E8).
  Put("websocketframes", "fragments-ping-close",
      Join({Bytes{0x00, 11}, ClientFrame(0x01, "Hel"), ClientFrame(0x00, "lo"), ClientFrame(0x80, "!"),
            ClientFrame(0x89, "ping"), ClientFrame(0x82, std::string(130, 'b')), ClientFrame(0x88, "\x03\xe8")}));
  const Bytes inner = FramedPacket("in");
  Put("websocketframes", "framed-server", Join({Bytes{0x01, 63}, ClientFrame(0x82, std::string(inner.begin(), inner.end()))}));
  Put("websocketframes", "before-upgrade", Join({Bytes{0x02, 63}, Text("GET / HTTP/1.1\r\n\r\n")}));
  Put("websocketupgrade", "example",
      Text("GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n"));
  // Lines end in a bare \n here, the key is missing, and Connection is a list in which Upgrade
  // comes second.
  Put("websocketupgrade", "no-key", Text("GET / HTTP/1.1\nUpgrade: websocket\nConnection: keep-alive, Upgrade\n\n"));
  const Bytes reliable = RelyDatagram(1, 7, "payload"), ack = RelyDatagram(2, 8, "\x07\x00\x00\x00"),
              plain = RelyDatagram(0, 0, "free");
  // A length byte stands before each datagram. The reliable one is sent twice, so sequence number
  // 7 arrives again, and the last datagram is 5 bytes long, shorter than the 8-byte header.
  Put("relyheader", "kinds",
      Join({Bytes{0x01, uint8_t(reliable.size())}, reliable, Bytes{uint8_t(reliable.size())}, reliable,
            Bytes{uint8_t(ack.size())}, ack, Bytes{uint8_t(plain.size())}, plain, Bytes{5}, Bytes(5, 1)}));
}

// Debugger reads: packets of every command, alone and several to a read;
// breakpoints name the words of the block the target places at 0x40000000.
void DebugPackets() {
  using dbgtest::Request;
  // Gives the address of a word without reading it: word(5) is 0x40000014. The base has to be the
  // one at which the target places its block, or the breakpoints would name nothing.
  const auto word = [](int i) { return reinterpret_cast<const void*>(uintptr_t{0x40000000} + 4 * i); };
  const auto join = [](std::initializer_list<Request> requests) {
    Bytes all;
    for (const Request& r : requests) {
      const Bytes p = r.Packet();
      all.insert(all.end(), p.begin(), p.end());
    }
    return all;
  };
  // The number after 19 counts the requests packed behind it: here 7 with its argument, 22 with
  // its argument, and 15. The next seed has a count of 0.
  Put("debugpacket", "batch", Request(19).S32(3).S32(7).U32(100001).S32(22).U32(1).S32(15).Packet());
  Put("debugpacket", "empty-batch", Request(19).S32(0).Packet());
  Put("debugpacket", "reads", join({Request(1).U32(0x7F), Request(10).U32(1).U32(5).Bytes("x+1", 4), Request(15),
                                    Request(21), Request(2)}));
  // The second packet names word 5 again with false after the first gave it with true, and adds
  // word 63.
  Put("debugpacket", "breakpoints",
      join({Request(9).U32(3).Breakpoint(word(1), true, {1, 2, 3}).Breakpoint(word(5), true).Breakpoint(word(9), true),
            Request(9).U32(2).Breakpoint(word(5), false).Breakpoint(word(63), true)}));
  Put("debugpacket", "inspection",
      join({Request(13).U32(3).U32(0).U32(0).S32(-1).U32(5).U32(0).U32(3).U32(1).U32(7).S32(0),
            Request(16).S32(2).S32(0).U32(7).S32(-1).U32(0), Request(17).U32(0).U32(0).U32(0).U32(0).U32(1).U32(3).Bytes("hi", 3),
            Request(8).U32(1).U64(0x1234), Request(12).U32(1).U64(0x1234).S32(0), Request(18).S32(1).U32(0).U32(1),
            Request(19).S32(1).S32(22).U32(1).U64(0)}));
  Put("debugpacket", "status", join({Request(1).U32(9).S32(3), Request(11).S32(0x7F), Request(1).U32(10).S32(0)}));
  Put("debugpacket", "control",
      join({Request(3), Request(6).U32(1), Request(4), Request(14), Request(20), Request(5).U32(0)}));
}

// Extension chunk bodies at offset 0: none, one named extension, and one
// whose file list points past the end.
void ExtensionChunks() {
  // The body holds a count of 1 and the record's offset 8. The record's name offset is 0x20: the
  // 24 fixed bytes, the file list's offset and one zero word make 32 bytes, and "Ext" follows
  // right there. Adding a field means moving that offset.
  const auto record = [](uint32_t fileList) {
    Bytes b = {1, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(fileList >> (8 * i)));
    for (int i = 0; i < 4; ++i) b.push_back(0);
    for (char c : std::string("Ext")) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    return b;
  };
  Put("extensionchunk", "none", Bytes(4, 0));
  Put("extensionchunk", "one-named", record(0));
  // The whole body is 36 bytes, so this offset lies far outside it, yet it is still positive as a
  // signed 32-bit number.
  Put("extensionchunk", "file-list-past-the-end", record(0x7FFFFFF0));
}

// The rollback game's own snapshots: as it starts (with and without its
// instance-id list), with its managed instances moved, and of its second room.
void RollbackStates() {
  fuzz::RollbackStateWorld_Start();
  const fuzz::RollbackSnapshotBytes start = fuzz::RollbackStateWorld_Save();
  // The same snapshot goes out twice. Prefix 1 has the target pass the instance ids its own save
  // returned, and prefix 0 makes it load without them, as if from another peer.
  Put("rollbackstate", "own", Prefixed(1, start.state));
  Put("rollbackstate", "received", Prefixed(0, start.state));
  for (CInstance* i = g_CurrentRoom->activeInstances; i != nullptr; i = i->i_nextInRoom) i->i_x += 40.0f;
  Put("rollbackstate", "moved", Prefixed(1, fuzz::RollbackStateWorld_Save().state));
  Bytes other = start.state;
  const int32_t room = 1;
  // Patches the room number at offset 8 of a copy. The world never enters room 1, so the rest of
  // the snapshot is still that of the starting room.
  memcpy(other.data() + 8, &room, 4);
  Put("rollbackstate", "other-room", Prefixed(0, other));
  fuzz::RollbackStateWorld_End();
}

// Peer and relay messages of every type, each alone for the readers and in
// runs for a running endpoint and the relay protocol.
void RollbackWire() {
  auto peer = [](const UdpMsg& m) {
    Bytes b(static_cast<size_t>(m.PacketSize()));
    m.Write(b.data());
    return b;
  };
  auto relay = [](const UdpRelayMsg& m) {
    Bytes b(kRelayBuffer);
    // The encoder returns how many bytes it wrote, and the resize cuts the buffer down to them.
    // The call is evaluated before the resize takes effect, so it still writes into the full
    // buffer.
    b.resize(static_cast<size_t>(EncodeRelayMsg(m, b.data())));
    return b;
  };
  // Flags 3: the endpoint's peer magic and the next sequence number written.
  auto run = [](uint8_t setup, const std::vector<Bytes>& datagrams, uint8_t flags) {
    // Writes the layout that the target's Datagrams reads: a set-up byte, then for each datagram
    // the flags, the length with its low byte first, and the bytes. A length of 300 is stored as
    // 0x2C 0x01.
    Bytes b{setup};
    for (const Bytes& d : datagrams) {
      b.push_back(flags);
      b.push_back(static_cast<uint8_t>(d.size()));
      b.push_back(static_cast<uint8_t>(d.size() >> 8));
      b.insert(b.end(), d.begin(), d.end());
    }
    return b;
  };
  auto inputs = [](int32_t generation, int32_t start, int size, int frames) {
    UdpMsg m(UdpMsg::Input);
    auto& in = m.u.input;
    in.generation = generation;
    in.start_frame = start;
    in.ack_generation = 0;
    in.ack_frame = start;
    in.input_size = static_cast<uint8_t>(size);
    for (ConnectStatus& c : in.peer_connect_status) c = ConnectStatus{0, start};
    // Each frame is coded as its difference from the one before, beginning with an input of zeros.
    // Frame 0 is all zeros as well (k * 37), so it is coded as unchanged.
    GameInput reference;
    reference.init(nullptr, size);
    // The limit is one bit below the maximum because the target checks that num_bits is less than
    // MAX_COMPRESSED_BITS.
    BitVectorWriter w(in.bits, MAX_COMPRESSED_BITS - 1);
    for (int k = 0; k < frames; ++k) {
      std::vector<uint8_t> bytes(static_cast<size_t>(size), static_cast<uint8_t>(k * 37));
      GameInput next;
      next.init(bytes.data(), size);
      EncodeInput(next, reference, w);
      reference = next;
    }
    // Known once the frames are written. The reader decodes exactly this many bits.
    in.num_bits = static_cast<uint16_t>(w.GetOffset());
    return m;
  };
  UdpMsg report(UdpMsg::QualityReport);
  report.u.quality_report.frame_rate = 60;
  report.u.quality_report.frame_delay = 3;
  report.u.quality_report.ping = 49000;
  UdpMsg reply(UdpMsg::QualityReply);
  reply.u.quality_reply.pong = 49990;
  UdpMsg ack(UdpMsg::InputAck);
  ack.u.input_ack.ack_frame = 2;
  // The first run holds frames 0 to 3 and the second 2 to 7, so two frames repeat. The third
  // begins generation 9 at frame 9, and the fourth has inputs of 5 bytes, which differs from the
  // size the endpoint seed sets up.
  std::vector<Bytes> peers = {peer(inputs(0, 0, 1, 4)), peer(inputs(0, 2, 1, 6)), peer(inputs(9, 9, 1, 3)),
                              peer(inputs(0, 0, 5, 3)), peer(report), peer(reply), peer(ack),
                              peer(UdpMsg(UdpMsg::KeepAlive)), peer(UdpMsg(UdpMsg::SyncRequest))};
  for (size_t k = 0; k < peers.size(); ++k) Put("rollbackwire", "peer-" + std::to_string(k), Prefixed(0, peers[k]));
  // The set-up byte 1 makes the endpoint expect inputs of one byte. The flags write magic and
  // sequence number and send a local input, and 0x20 >> 3 is 4, so the clock moves 32 ms after
  // each datagram. The next seed takes inputs of any size, sends none and moves 64 ms.
  Put("rollbackwire", "endpoint", Prefixed(2, run(1, peers, 3 | 4 | 0x20)));
  Put("rollbackwire", "endpoint-any-size", Prefixed(2, run(0, peers, 3 | 0x40)));

  std::vector<Bytes> relays;
  UdpRelayMsg room(UdpRelayMsg::ResponseInfo);
  room.u.response_info.room_size = 2;
  room.u.response_info.you = 1;
  room.u.response_info.start_frame = -1;
  relays.push_back(relay(room));
  // Message 1 comes before 0 and then once more, so the protocol has to hold it back until 0 is
  // there and drop the repeat.
  for (uint32_t sequence : {1u, 0u, 1u, 2u}) {
    UdpRelayMsg chat(UdpRelayMsg::ChatMsg);
    chat.u.chat.sequence = sequence;
    strcpy(chat.u.chat.content, "hello");
    relays.push_back(relay(chat));
  }
  UdpRelayMsg prefs(UdpRelayMsg::PlayerPrefs);
  prefs.u.player_prefs.length = 4;
  relays.push_back(relay(prefs));
  // The second slice is sent first, so the state of 1020 bytes has to be put together out of
  // order.
  for (uint8_t index : {1, 0}) {
    UdpRelayMsg slice(UdpRelayMsg::StateResponse);
    slice.u.state_response.num_slices = 2;
    slice.u.state_response.slice_index = index;
    slice.u.state_response.length = index == 0 ? 1000 : 20;
    slice.u.state_response.frame = 30;
    relays.push_back(relay(slice));
  }
  for (uint8_t type : {UdpRelayMsg::Pong, UdpRelayMsg::MsgAck, UdpRelayMsg::StartGame, UdpRelayMsg::EndGame,
                       UdpRelayMsg::DropPlayer, UdpRelayMsg::JoinPlayer, UdpRelayMsg::StateRequested,
                       UdpRelayMsg::ConnectionRejected}) {
    relays.push_back(relay(UdpRelayMsg(type)));
  }
  for (size_t k = 0; k < relays.size(); ++k) Put("rollbackwire", "relay-" + std::to_string(k), Prefixed(1, relays[k]));
  // Starts the protocol in state 3 and moves the clock 8 ms after each datagram. Bit 0 is clear,
  // so the messages keep the first eight bytes the encoder gave them.
  Put("rollbackwire", "relay-protocol", Prefixed(3, run(3, relays, 0x08)));
}

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  // Makes the last level of the path alone, so the parent folder has to exist. An existing folder
  // is fine. A failure isn't reported here but ends the first Put.
  mkdir(g_root.c_str(), 0755);
  // The writers run one after another in a single process. SavedValues, SavedGlobals and
  // SavedGames work on the engine's global state and reset it before they return, and a new writer
  // of that kind has to do the same.
  Packages();
  Sequences();
  SavedValues();
  SavedGlobals();
  Streams();
  Csv();
  DsDumps();
  Ini();
  Base64();
  Numbers();
  Decode();
  Fonts();
  Archives();
  ShaderPrograms();
  ShaderChunks();
  Images();
  ImageDecoders();
  SavedGames();
  RollbackStates();
  RollbackWire();
  JsonTexts();
  SkeletonTexts();
  VectorSprites();
  Videos();
  Network();
  DebugPackets();
  ExtensionChunks();
  return 0;
}

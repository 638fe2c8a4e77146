#pragma once
// The kinds of reference values, which carry (kind << 32) | index. A kind's
// high byte is its group; an asset kind's low bits are the asset kind the
// asset registry numbers it by. These numbers reach scripts, saved JSON texts
// and packages, so they never change; every other file takes them from here
// (scripts/check-vocabulary fails on a copy).
#include <cstdint>

enum class RefKind : uint32_t {
  Object = 0x1000000,
  Sprite = 0x1000001,
  Sound = 0x1000002,
  Room = 0x1000003,
  Path = 0x1000004,
  Script = 0x1000005,
  Font = 0x1000006,
  Timeline = 0x1000007,
  Shader = 0x1000008,
  Sequence = 0x1000009,
  AnimCurve = 0x100000a,
  ParticleSystemResource = 0x100000b,
  Tilemap = 0x100000c,
  TileSet = 0x100000d,
  DsList = 0x2000001,
  DsMap = 0x2000002,
  DsGrid = 0x2000004,
  DsQueue = 0x2000008,
  DsStack = 0x2000010,
  DsPriority = 0x2000020,
  Instance = 0x4000001,
  DbgRef = 0x4000002,
  ParticleSystemInstance = 0x4000004,
  ParticleEmitter = 0x4000008,
  ParticleType = 0x4000010,
  Buffer = 0x8000001,
  VertexBuffer = 0x8000002,
  VertexFormat = 0x8000003,
  Surface = 0x8000004,
  TimeSource = 0x8000005,
  Layer = 0x8000006,
  FlexPanel = 0x8000007,
  // What a name lookup gives for a name no kind has.
  Unknown = 0xFFFFFFFF,
};

enum class RefGroup : uint32_t {
  Asset = 0x1000000,
  DataStructure = 0x2000000,
  Handle = 0x4000000,
  Resource = 0x8000000,
};

constexpr RefGroup RefGroupOf(RefKind kind) { return static_cast<RefGroup>(static_cast<uint32_t>(kind) & 0xFF000000u); }
// The reference kind of an asset kind, and the asset kind of a reference kind.
constexpr RefKind AssetRefKind(int32_t assetKind) {
  return static_cast<RefKind>(static_cast<uint32_t>(RefGroup::Asset) + static_cast<uint32_t>(assetKind));
}
constexpr int32_t RefAssetKind(RefKind kind) { return static_cast<int32_t>(static_cast<uint32_t>(kind) & 0x00FFFFFFu); }

// The names reference values are written and parsed with.
struct RefType {
  const char* name;
  RefKind id;
};

constexpr int REF_TYPE_COUNT = 32;
inline constexpr RefType g_RefTypes[REF_TYPE_COUNT] = {
    {"instance", RefKind::Instance},
    {"ds_list", RefKind::DsList},
    {"ds_map", RefKind::DsMap},
    {"ds_grid", RefKind::DsGrid},
    {"ds_queue", RefKind::DsQueue},
    {"ds_stack", RefKind::DsStack},
    {"ds_priority", RefKind::DsPriority},
    {"object", RefKind::Object},
    {"sprite", RefKind::Sprite},
    {"sound", RefKind::Sound},
    {"room", RefKind::Room},
    {"path", RefKind::Path},
    {"script", RefKind::Script},
    {"font", RefKind::Font},
    {"timeline", RefKind::Timeline},
    {"shader", RefKind::Shader},
    {"sequence", RefKind::Sequence},
    {"animcurve", RefKind::AnimCurve},
    {"particle_system_resource", RefKind::ParticleSystemResource},
    {"dbgref", RefKind::DbgRef},
    {"particle_system_instance", RefKind::ParticleSystemInstance},
    {"particle_emitter", RefKind::ParticleEmitter},
    {"particle_type", RefKind::ParticleType},
    {"buffer", RefKind::Buffer},
    {"vertex_buffer", RefKind::VertexBuffer},
    {"vertex_format", RefKind::VertexFormat},
    {"surface", RefKind::Surface},
    {"time_source", RefKind::TimeSource},
    {"layer", RefKind::Layer},
    {"flexpanel", RefKind::FlexPanel},
    {"tilemap", RefKind::Tilemap},
    {"tileset", RefKind::TileSet},
};

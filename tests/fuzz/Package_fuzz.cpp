// The package reader through its one entry point (the check, the first pass
// and the full pass), then code records and pre-decoding for every entry the
// accepted tables name, and a second load of the same bytes. The header's
// bytecode version picks the code-entry format. The input is the image.
#include <algorithm>
#include <cstring>
#include <memory>

#include "FuzzTarget.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/VM_Decode.h"
#include "Files/Code/VM_OpsVar.h"
#include "Files/Game/Game_Load.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Option/Option_Main.h"
#include "Files/Particle/Particle_Resources.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Script/Script_Main.h"
#include "support/ObjectTestSupport.h"

namespace {

// Everything a load leaves behind, back to a fresh run's state.
void ResetPackageState() {
  Script_Free();
  Game_ForgetPackage();
  Code_FreeTable();
  GlobalObject_Free();
  Function_ResetRegistry();
  Variable_FreeNameTables();
  Options_SetDefaults();
  objtest::ResetObjectLayer();
  ParticleSystem_FreeAll();
}

bool Inside(const void* p, const uint8_t* image, size_t size) {
  auto* b = static_cast<const uint8_t*>(p);
  return p != nullptr && b >= image && b <= image + size;
}

void CheckNothingKept(const uint8_t* image, size_t size) {
  FUZZ_CHECK(PackageReader.image.base == nullptr && GeneralInfo.header == nullptr);
  FUZZ_CHECK(g_pPackageBase == nullptr);
  FUZZ_CHECK(GameStringTable == nullptr && GameStringCount == 0);
  FUZZ_CHECK(g_CodeEntryOffsets == nullptr && g_CodeEntryCount == 0);
  FUZZ_CHECK(g_GlobalInitIndices == nullptr && g_GlobalInitCount == 0);
  FUZZ_CHECK(!Inside(GeneralInfo.displayName, image, size) && !Inside(GeneralInfo.projectName, image, size));
  FUZZ_CHECK(ScriptTable.count == 0);
  for (int32_t i = 0; i < ScriptNames.count; ++i) FUZZ_CHECK(!Inside(ScriptNames.names[i], image, size));
}

void Decode(CCode* code) {
  if (code->body != nullptr) FUZZ_CHECK(VM_DecodeCodeBlock(code->body) != nullptr);
}

// Small spawn numbers on every loaded emitter and type: at most one spawn a
// particle, so the generations a step ages stay small; the paths that read
// them stay (negative numbers keep their chance form).
void BoundSpawnNumbers(int32_t system) {
  auto bound = [](CParticleEmitter* e) {
    if (e != nullptr && e->number > 64.0f) e->number = 64.0f;
  };
  for (CParticleEmitter* e : g_ParticleEmitterResources.items) bound(e);
  if (CParticleSystem* s = ParticleSystem_Get(system))
    for (CParticleEmitter* e : s->emitters) bound(e);
  for (CParticleType* t : g_ParticleSystems.types) {
    if (t == nullptr) continue;
    t->death_number = std::clamp(t->death_number, -64, 1);
    t->step_number = std::clamp(t->step_number, -64, 1);
  }
}

// What preparation and the interpreter read from the accepted tables,
// short of running code.
void ReadTables(const uint8_t* image, size_t size) {
  for (int32_t i = 0; i < GameStringCount; ++i) {
    const uint32_t at = GameStringTable[i];
    if (at != 0) FUZZ_CHECK(at + 4 + strlen(reinterpret_cast<const char*>(image + at + 4)) < size);
  }
  for (int32_t i = 0; i < g_CodeEntryCount; ++i) {
    CCode code(i);
    Decode(&code);
  }
  for (int32_t i = 0; i < ScriptTable.count; ++i) {
    CScript* script = ScriptTable.items[i];
    if (script == nullptr || !g_CodeChunkPresent) continue;
    CCode code(static_cast<int32_t>(script->codeWord));
    Decode(&code);
  }
  for (int32_t i = 0; i < g_GlobalInitCount; ++i) {
    CCode code(static_cast<int32_t>(g_GlobalInitIndices[i]));
    Decode(&code);
  }
  // Every particle asset made into a system, stepped and burst into; the
  // types the emitters carry may name any type index. The spawn numbers are
  // bounded first: a package may ask every emitter for a million particles
  // (its ceiling), which is honest work and memory, not new paths. A system
  // that has still grown large is not stepped again.
  BoundSpawnNumbers(-1);
  for (int32_t i = 0; i < g_ParticleResources.count(); ++i) {
    const int32_t system = ParticleSystem_CreateFromAsset(i, -1, true, nullptr, -1);
    if (system == -1) continue;
    BoundSpawnNumbers(system);
    for (int step = 0; step < 3 && ParticleSystem_CountParticles(system) < 50000; ++step) ParticleSystem_Update(system);
    ParticleSystem_BurstAsset(system, i, 10, 20);
    ParticleSystem_Destroy(system);
  }
}

}  // namespace

KOVRA_FUZZ_TARGET(package) {
  VM_InitHandlers();
  const uint32_t size32 = static_cast<uint32_t>(size);
  // An exact-size copy, so any read past the image is caught; the reader
  // resolves references in it, so each load gets the bytes afresh.
  std::unique_ptr<uint8_t[]> image(new uint8_t[size > 0 ? size : 1]);
  if (size > 0) memcpy(image.get(), data, size);
  bool accepted = false;
  fuzz::Guarded([&] { accepted = Package_Check(PackageView{image.get(), size32}); });
  fuzz::Guarded([&] {
    const bool full = LoadGameData(image.get(), size32);
    if (!accepted) {
      FUZZ_CHECK(!full);
      CheckNothingKept(image.get(), size);
      return;
    }
    ReadTables(image.get(), size);
    // Reading the same package again (the game restarting) reads the same.
    const int32_t scripts = ScriptTable.count, strings = GameStringCount, codes = g_CodeEntryCount;
    if (size > 0) memcpy(image.get(), data, size);
    FUZZ_CHECK(LoadGameData(image.get(), size32) == full);
    FUZZ_CHECK(ScriptTable.count == scripts && GameStringCount == strings && g_CodeEntryCount == codes);
  });
  ResetPackageState();
}

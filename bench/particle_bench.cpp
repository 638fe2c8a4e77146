// Particles per 60 Hz frame: 8 systems of one stream emitter each, life 60
// steps, linear speeds, a size and a colour ramp, at 5,000, 20,000 and 50,000
// live particles; the step and the draw timed apart, in milliseconds per
// frame, on the OpenGL back end (SDL_VIDEODRIVER=offscreen), 1280 x 720. Each
// frame's draw ends with a one-pixel read, so the GPU's work is inside the
// time. With "love" (LÖVE 11) and xvfb-run on the PATH the same workload runs
// there too, in rounds taken in turn ("particle_bench R": R rounds, 5 by
// default), and the medians of the per-round ratios are printed with their
// ranges. "held" finds instead, on both sides,
// the largest count whose step and draw fit a 60 Hz frame (by doubling,
// then bisection to within 2 %), in three rounds with the order swapped
// each round, and prints the medians and their ratio. The host's steal
// time is printed beside the figures: a shared host moves them a lot, so
// compare only within one run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchStats.h"
#include "LoveReference.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Frame.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Graphics/Graphics_DeviceTexture.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Particle/Particle_System.h"
#include "Files/Particle/Particle_Textures.h"
#include "Platform/MemoryManager.h"
#include "Platform/Random.h"

namespace {
constexpr int32_t kWidth = 1280, kHeight = 720;
constexpr int32_t kSystems = 8;
constexpr int32_t kLife = 60;
constexpr int kFrames = 120;

// Busy and steal jiffies of the whole host so far.
struct CpuTimes {
  unsigned long long total = 0, steal = 0;
};
CpuTimes ReadCpu() {
  CpuTimes t;
  FILE* f = fopen("/proc/stat", "r");
  if (f == nullptr) return t;
  unsigned long long v[10] = {};
  if (fscanf(f, "cpu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
             &v[6], &v[7], &v[8], &v[9]) >= 8) {
    for (unsigned long long x : v) t.total += x;
    t.steal = v[7];
  }
  fclose(f);
  return t;
}

struct Times {
  double step = 0, draw = 0;
  int32_t live = 0;  // particles alive after the last frame (ours only)
};

Times Run(int32_t particles) {
  ParticleSystem_FreeAll();
  Random_SetSeed(1);
  const int32_t type = ParticleType_Create();
  CParticleType* t = ParticleType_Get(type);
  t->shape = 1;
  t->life_min = t->life_max = kLife;
  t->speed_min = 0.5f;
  t->speed_max = 3.0f;
  t->dir_min = 0;
  t->dir_max = 360;
  ParticleType_SetSize(type, 0.2f, 0.4f, -0.003f, 0);
  t->color_mode = 2;
  t->color_params[0] = 0x0000FF;
  t->color_params[1] = 0x00FFFF;
  t->color_params[2] = 0xFF0000;
  t->alpha1 = 1.0f;
  t->alpha2 = 0.8f;
  t->alpha3 = 0.0f;
  std::vector<int32_t> systems;
  const float perStep = static_cast<float>(particles) / (kSystems * kLife);
  for (int32_t s = 0; s < kSystems; ++s) {
    const int32_t id = ParticleSystem_Create(-1, true, nullptr, -1);
    const int32_t e = ParticleEmitter_Create(id);
    const float x = 160.0f + 320.0f * static_cast<float>(s % 4), y = 180.0f + 360.0f * static_cast<float>(s / 4);
    ParticleEmitter_SetRegion(id, e, 1, 0, x - 40, x + 40, y - 40, y + 40);
    ParticleEmitter_Stream(id, e, type, perStep);
    systems.push_back(id);
  }
  for (int i = 0; i < kLife; ++i)
    for (int32_t id : systems) ParticleSystem_Update(id);  // to the steady count
  Times out;
  for (int f = 0; f < kFrames; ++f) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int32_t id : systems) ParticleSystem_Update(id);
    const auto t1 = std::chrono::steady_clock::now();
    Graphics_FrameBegin();
    GR_View_Set2D(0, 0, kWidth, kHeight, 0);
    for (int32_t id : systems) ParticleSystem_Draw(id, 0xFFFFFF, 1.0f);
    Graphics_FrameEnd(false);
    MemoryManager::Free(Graphics::ReadPixels(nullptr, 0, 0, 1, 1));
    const auto t2 = std::chrono::steady_clock::now();
    out.step += std::chrono::duration<double>(t1 - t0).count();
    out.draw += std::chrono::duration<double>(t2 - t1).count();
  }
  for (int32_t id : systems) out.live += ParticleSystem_CountParticles(id);
  ParticleSystem_FreeAll();
  return out;
}

const char* kLoveMain = R"(local img, sync, systems
local counts = {}
for n in string.gmatch(os.getenv("KOVRA_BENCH_PARTICLES") or "5000 20000 50000", "%d+") do
  counts[#counts + 1] = tonumber(n)
end
local which, frame, step, draw = 1, 0, 0, 0
local function make(n)
  systems = {}
  for s = 0, 7 do
    local ps = love.graphics.newParticleSystem(img, math.ceil(n / 8) + 64)
    ps:setEmissionRate(n / 8)
    ps:setParticleLifetime(1, 1)
    ps:setSpeed(30, 180)
    ps:setSpread(2 * math.pi)
    ps:setEmissionArea("ellipse", 40, 40)
    ps:setSizes(0.4, 0.2)
    ps:setColors(1, 0, 0, 1, 1, 1, 0, 0.8, 0, 0, 1, 0)
    ps:setPosition(160 + 320 * (s % 4), 180 + 360 * math.floor(s / 4))
    ps:start()
    for k = 1, 60 do ps:update(1 / 60) end
    systems[#systems + 1] = ps
  end
end
function love.load()
  local data = love.image.newImageData(64, 64)
  data:mapPixel(function(x, y) local d = math.sqrt((x - 32) ^ 2 + (y - 32) ^ 2); return 1, 1, 1, d < 28 and 1 or 0 end)
  img = love.graphics.newImage(data)
  sync = love.graphics.newCanvas(1, 1)
  make(counts[which])
end
function love.run()
  love.load()
  return function()
    love.event.pump()
    local t0 = love.timer.getTime()
    for _, ps in ipairs(systems) do ps:update(1 / 60) end
    local t1 = love.timer.getTime()
    love.graphics.clear(0, 0, 0, 1)
    for _, ps in ipairs(systems) do love.graphics.draw(ps) end
    love.graphics.present()
    love.graphics.setCanvas(sync)
    love.graphics.clear(0, 0, 0, 1)
    love.graphics.setCanvas()
    sync:newImageData()
    local t2 = love.timer.getTime()
    step, draw, frame = step + (t1 - t0), draw + (t2 - t1), frame + 1
    if frame == 120 then
      print(string.format("PARTICLES %d %f %f", counts[which], step * 1000 / 120, draw * 1000 / 120))
      which, frame, step, draw = which + 1, 0, 0, 0
      if which > #counts then return 0 end
      make(counts[which])
    end
  end
end
)";

// Milliseconds per frame in LÖVE by particle count (counts: separated by
// spaces); empty when not run.
std::vector<std::pair<int32_t, Times>> Love(const std::string& counts) {
  std::vector<std::pair<int32_t, Times>> out;
  if (!bench::HaveLove()) return out;
  char dir[] = "/tmp/kovra-love-XXXXXX";
  if (mkdtemp(dir) == nullptr) return out;
  for (const std::string& line : bench::RunLove(dir, kLoveMain, "KOVRA_BENCH_PARTICLES='" + counts + "'")) {
    int32_t n = 0;
    Times t;
    if (sscanf(line.c_str(), "PARTICLES %d %lf %lf", &n, &t.step, &t.draw) == 3) out.emplace_back(n, t);
  }
  std::filesystem::remove_all(dir);
  return out;
}

// Whether a frame's step and draw, in milliseconds, fit 60 Hz.
bool Fits(double ms) { return ms <= 1000.0 / 60.0; }
bool OursFit(int32_t n) {
  const Times t = Run(n);  // seconds over all the frames
  return Fits((t.step + t.draw) * 1000 / kFrames);
}
bool LoveFits(int32_t n) {
  const auto r = Love(std::to_string(n));  // milliseconds a frame
  return !r.empty() && Fits(r[0].second.step + r[0].second.draw);
}

void HeldRounds() {
  const bool love = bench::HaveLove();
  std::vector<double> ours, theirs, ratios;
  for (int round = 0; round < 3; ++round) {
    int32_t a = 0, b = 0;
    const auto mine = [&] { a = bench::Largest(OursFit, 2500); };
    const auto other = [&] { b = love ? bench::Largest(LoveFits, 2500) : 0; };
    bench::InTurn(round, mine, other);
    printf("held at 60 fps, round %d: kovra %d particles", round + 1, a);
    if (love) printf(", love %d", b);
    printf("\n");
    fflush(stdout);
    ours.push_back(a);
    theirs.push_back(b);
    if (b > 0) ratios.push_back(static_cast<double>(a) / b);
  }
  printf("held at 60 fps: kovra %.0f particles (median of 3 rounds)", bench::Median(ours));
  if (love && !ratios.empty()) {
    const bench::Spread r = bench::SpreadOf(ratios);
    printf(", love %.0f; ratio kovra / love %.2f (%.2f-%.2f)", bench::Median(theirs), r.median, r.low, r.high);
  }
  printf("\n");
}

// Rounds of both sides at each count, in turn; per count the medians of
// each side's times and of the per-round ratios, with their ranges.
void StepAndDrawRounds(int32_t rounds) {
  constexpr int32_t kCounts[] = {5000, 20000, 50000};
  constexpr size_t kN = sizeof kCounts / sizeof kCounts[0];
  std::string loveCounts;
  for (int32_t n : kCounts) loveCounts += (loveCounts.empty() ? "" : " ") + std::to_string(n);
  const bool love = bench::HaveLove();
  std::vector<double> ourStep[kN], ourDraw[kN], loveStep[kN], loveDraw[kN], stepRatio[kN], drawRatio[kN];
  const CpuTimes before = ReadCpu();
  for (int32_t round = 0; round < rounds; ++round) {
    Times mine[kN], theirs[kN];
    bool theirsRan[kN] = {};
    const auto ours = [&] {
      for (size_t k = 0; k < kN; ++k) {
        const Times t = Run(kCounts[k]);  // seconds over all the frames
        mine[k] = {t.step * 1000 / kFrames, t.draw * 1000 / kFrames, t.live};
      }
    };
    const auto other = [&] {
      if (!love) return;
      for (const auto& [n, t] : Love(loveCounts))  // milliseconds a frame
        for (size_t k = 0; k < kN; ++k)
          if (kCounts[k] == n) {
            theirs[k] = t;
            theirsRan[k] = true;
          }
    };
    bench::InTurn(round, ours, other);
    for (size_t k = 0; k < kN; ++k) {
      printf("round %d, %6d particles (%d live): kovra step %.3f ms, draw %.3f ms", round + 1, kCounts[k], mine[k].live,
             mine[k].step, mine[k].draw);
      ourStep[k].push_back(mine[k].step);
      ourDraw[k].push_back(mine[k].draw);
      if (theirsRan[k] && theirs[k].step > 0 && theirs[k].draw > 0) {
        printf("; love step %.3f ms, draw %.3f ms", theirs[k].step, theirs[k].draw);
        loveStep[k].push_back(theirs[k].step);
        loveDraw[k].push_back(theirs[k].draw);
        stepRatio[k].push_back(mine[k].step / theirs[k].step);
        drawRatio[k].push_back(mine[k].draw / theirs[k].draw);
      }
      printf("\n");
    }
    fflush(stdout);
  }
  const CpuTimes after = ReadCpu();
  const unsigned long long total = after.total - before.total;
  printf("host steal: %.1f%% of CPU time during the run\n",
         total > 0 ? 100.0 * static_cast<double>(after.steal - before.steal) / static_cast<double>(total) : 0.0);
  if (!love) printf("love:  not run (needs love and xvfb-run)\n");
  for (size_t k = 0; k < kN; ++k) {
    printf("kovra: %6d particles: step %.3f ms, draw %.3f ms per frame (medians of %d rounds)\n", kCounts[k],
           bench::Median(ourStep[k]), bench::Median(ourDraw[k]), rounds);
    if (stepRatio[k].empty()) continue;
    const bench::Spread step = bench::SpreadOf(stepRatio[k]), draw = bench::SpreadOf(drawRatio[k]);
    printf(
        "love:  %6d particles: step %.3f ms, draw %.3f ms; ratio kovra / love: step %.2f (%.2f-%.2f), draw %.2f "
        "(%.2f-%.2f)\n",
        kCounts[k], bench::Median(loveStep[k]), bench::Median(loveDraw[k]), step.median, step.low, step.high,
        draw.median, draw.low, draw.high);
  }
}
}  // namespace

int main(int argc, char** argv) {
  g_Display.defaultWidth = g_Display.windowWidth = kWidth;
  g_Display.defaultHeight = g_Display.windowHeight = kHeight;
  if (!GR_D3D_Init() || !Graphics::HasDevice()) {
    fprintf(stderr, "no OpenGL device\n");
    return 1;
  }
  Particle_SetTextureMaker(
      [](const uint8_t* image, uint32_t size) {
        return Graphics::DecodeTextureImage(image, static_cast<int32_t>(size), nullptr, false);
      },
      [](DeviceTexture* texture) { Graphics::FreeTexture(texture); });
  Particle_CreateTextures();
  RenderStateManager::SetRenderState(RS_ALPHABLENDENABLE, 1);
  RenderStateManager::SetRenderState(RS_ZENABLE, 0);
  if (argc > 1 && strcmp(argv[1], "held") == 0) {
    HeldRounds();
    Particle_FreeTextures();
    Graphics::ShutdownDisplay();
    return 0;
  }
  const int32_t rounds = argc > 1 ? std::max(atoi(argv[1]), 1) : 5;
  StepAndDrawRounds(rounds);
  Particle_FreeTextures();
  Graphics::ShutdownDisplay();
  return 0;
}

#pragma once
// A GPU device for tests: draws nothing, records what the graphics layer
// asks of it (devices, swap chains, state descriptions, draws with their
// vertex bytes, constant-buffer bytes, map modes, presents) and injects the
// faults a test names. It installs itself as the graphics layer's factory
// while it lives.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Host/Gpu/Gpu.h"

namespace test {

struct GpuFaults {
  bool rejectLevel11_1 = false;  // a request naming 11_1 answers invalid-argument
  bool hardwareFails = false;
  bool warpFails = false;
  host::gpu::FeatureLevel maxLevel = host::gpu::kLevel11_1;  // the best level the device has
  std::vector<host::gpu::Result> presentResults;  // one per present, then success
  bool occluded = false;  // a full-screen swap chain is occluded
  bool noContainingOutput = false;
  bool noOutput0 = false;
  uint32_t colourSamples = 0x1E, depthSamples = 0x1E;  // the sample counts that have quality levels
  std::set<std::string>
      failCreates;  // "blend", "depth", "raster", "sampler", "buffer", "texture", "vs", "ps", "layout", "link"
  host::gpu::Result removedReason = host::gpu::kDeviceRemoved;
  host::gpu::Result vblankResult = host::gpu::kOk;
  std::function<void()> onVBlank;  // e.g. a test clock that advances
  std::function<void()> onPresent;  // called inside each present, after it is recorded
  std::set<host::gpu::Format> unsupportedFormats;  // SupportsFormat answers false
  uint32_t batchVertexLimit = 0;  // what BatchVertexLimit answers
  bool presentWaitsForDrawing = false;  // what PresentWaitsForDrawing answers: presents may be put off
};

struct RecordedDraw {
  host::gpu::Topology topology;
  uint32_t count;
  std::vector<uint8_t> vertices;
  host::gpu::Handle vertexShader, pixelShader, layout, texture0;
  host::gpu::ScissorRect scissor;
  host::gpu::Viewport viewport;
  std::vector<host::gpu::Handle> targets;
  bool indexed = false;  // drawn through indices; vertices holds them in index order
  host::gpu::BlendDesc blend;  // the blend state bound at the draw
};

class GpuRecorder : public host::gpu::Factory {
 public:
  GpuRecorder();
  ~GpuRecorder() override;
  GpuRecorder(const GpuRecorder&) = delete;
  GpuRecorder& operator=(const GpuRecorder&) = delete;

  host::gpu::Result CreateDevice(host::gpu::DriverType driver, const host::gpu::FeatureLevel* levels, uint32_t count,
                                 std::unique_ptr<host::gpu::Device>* out) override;

  GpuFaults faults;

  struct Attempt {
    host::gpu::DriverType driver;
    uint32_t levelCount;
    host::gpu::Result result;
  };
  std::vector<Attempt> attempts;
  int devicesMade = 0;
  int devicesAlive = 0;
  std::vector<host::gpu::SwapChainDesc> swapChains;
  std::vector<host::gpu::BlendDesc> blends;
  std::map<host::gpu::Handle, host::gpu::BlendDesc> blendsByHandle;
  std::vector<host::gpu::DepthStencilDesc> depthStencils;
  std::vector<host::gpu::RasterizerDesc> rasterizers;
  std::vector<host::gpu::SamplerDesc> samplers;
  std::vector<std::pair<uint32_t, uint32_t>> samplerSets;  // start, count
  std::vector<RecordedDraw> draws;
  std::vector<host::gpu::MapMode> maps;
  std::vector<std::pair<host::gpu::Handle, host::gpu::Handle>> resolves;  // destination, source
  std::vector<host::gpu::Handle> discards;  // textures whose pixels were given up
  std::map<host::gpu::Handle, host::gpu::Texture2DDesc> textures;  // every texture made, by handle
  struct TextureUpload {
    host::gpu::Handle texture;
    uint32_t level;
    int32_t x, y, w, h, pitch;
    std::vector<uint8_t> bytes;  // the rows of a 4-byte format (RGBA8, depth), w x 4 each
  };
  std::vector<TextureUpload> textureUploads;
  std::map<host::gpu::Handle, std::vector<uint8_t>> bufferBytes;  // the last upload of each buffer
  std::map<host::gpu::Handle, uint32_t> bufferSizes;
  std::vector<std::string> builtinShaders;  // the sources of the engine's own programs
  std::vector<std::vector<host::gpu::InputElement>> layouts;
  std::vector<std::string> layoutSemantics;  // "POSITION0,COLOR0" per layout
  struct Bind {
    host::gpu::ShaderStage stage;
    uint32_t slot;
    host::gpu::Handle buffer;
  };
  std::vector<Bind> constantBinds;
  std::vector<uint32_t> presents;  // sync intervals
  struct Clear {
    host::gpu::Handle view;
    float rgba[4];
    bool depth, stencil;
    float depthValue;
    uint8_t stencilValue;
  };
  std::vector<Clear> clears;
  std::vector<std::vector<host::gpu::Handle>> targetBinds;
  host::gpu::Viewport viewport;
  host::gpu::ScissorRect scissor;
  int scissorSets = 0;  // SetScissor calls
  int vblankWaits = 0;
  std::vector<bool> fullscreenStates;  // every SetFullscreenState, in order
  int liveObjects() const { return static_cast<int>(live_.size()); }

  // Used by the recording device.
  host::gpu::Handle NewHandle() {
    live_.insert(++next_);
    return next_;
  }
  void Drop(host::gpu::Handle h) { live_.erase(h); }
  bool Live(host::gpu::Handle h) const { return live_.count(h) != 0; }

 private:
  host::gpu::Handle next_ = 0;
  std::set<host::gpu::Handle> live_;
};

}  // namespace test

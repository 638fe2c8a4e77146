#pragma once
// The GPU device the graphics layer draws with: a device, its immediate
// context and a swap chain, shaped after the Direct3D 11 calls the engine
// makes. Objects are handles owned by the device (0 is none); every call
// that can fail answers a result code with the platform's numbering.
// Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

namespace host::gpu {

using Result = int32_t;
constexpr Result kOk = 0;
constexpr Result kFail = static_cast<Result>(0x80004005);
constexpr Result kInvalidArg = static_cast<Result>(0x80070057);
constexpr Result kOutOfMemory = static_cast<Result>(0x8007000E);
constexpr Result kInvalidCall = static_cast<Result>(0x887A0001);
constexpr Result kNotFound = static_cast<Result>(0x887A0002);
constexpr Result kDeviceRemoved = static_cast<Result>(0x887A0005);
constexpr Result kDeviceHung = static_cast<Result>(0x887A0006);
constexpr Result kDeviceReset = static_cast<Result>(0x887A0007);
constexpr Result kStatusOccluded = static_cast<Result>(0x087A0001);  // a success code
constexpr Result kNotCurrentlyAvailable = static_cast<Result>(0x887A0022);
inline bool Failed(Result r) { return r < 0; }

using Handle = uint32_t;

enum class DriverType { Hardware, Warp };

enum FeatureLevel : uint32_t {
  kLevel9_1 = 0x9100,
  kLevel9_2 = 0x9200,
  kLevel9_3 = 0x9300,
  kLevel10_0 = 0xA000,
  kLevel10_1 = 0xA100,
  kLevel11_0 = 0xB000,
  kLevel11_1 = 0xB100,
};

enum class Format : int32_t {
  Unknown = 0,
  RGBA8Unorm,
  BGRA8Unorm,
  D24UnormS8,
  R32G32B32Float,
  R32G32Float,
  R32Float,
  R32G32B32A32Float,
  R8Unorm,
  R8G8Unorm,
  R16Float,
  R16G16B16A16Float,
  B4G4R4A4Unorm,
  BC1Unorm,
  BC2Unorm,
  BC3Unorm,
  BC7Unorm,
  RGBA8Uint,  // vertex attributes only: four bytes read as integers
};

// Blend factors, operations, comparisons and stencil actions use the
// platform's numbering (1 zero, 2 one ... ; 1 add ... ; 1 never ... ; 1 keep ...).
struct BlendDesc {
  bool alphaToCoverage = false;
  bool independentBlend = false;
  bool enable = false;
  int32_t src = 2, dest = 1, op = 1;
  int32_t srcAlpha = 2, destAlpha = 1, opAlpha = 1;
  uint8_t writeMask = 0xF;
  bool operator==(const BlendDesc&) const = default;
};

struct StencilFace {
  int32_t failOp = 1, depthFailOp = 1, passOp = 1, func = 8;
  bool operator==(const StencilFace&) const = default;
};
struct DepthStencilDesc {
  bool depthEnable = true;
  bool depthWriteAll = true;
  int32_t depthFunc = 2;
  bool stencilEnable = false;
  uint8_t stencilReadMask = 0xFF, stencilWriteMask = 0xFF;
  StencilFace front, back;
  bool operator==(const DepthStencilDesc&) const = default;
};

enum class Fill : int32_t { Wireframe = 2, Solid = 3 };
enum class Cull : int32_t { None = 1, Front = 2, Back = 3 };
struct RasterizerDesc {
  Fill fill = Fill::Solid;
  Cull cull = Cull::Back;
  bool frontCounterClockwise = false;
  int32_t depthBias = 0;
  float depthBiasClamp = 0.0f, slopeScaledDepthBias = 0.0f;
  bool depthClip = true, scissor = false, multisample = false, antialiasedLines = false;
  bool operator==(const RasterizerDesc&) const = default;
};

// Filters: point or linear per stage; anisotropic overrides them.
enum class Address : int32_t { Wrap = 1, Clamp = 3 };
struct SamplerDesc {
  bool anisotropic = false;
  bool magLinear = true, minLinear = true, mipLinear = true;
  Address u = Address::Clamp, v = Address::Clamp, w = Address::Clamp;
  float mipLodBias = 0.0f;
  uint32_t maxAnisotropy = 1;
  int32_t comparison = 1;
  float border[4] = {0, 0, 0, 0};
  float minLod = 0.0f, maxLod = 3.402823466e38f;
  bool operator==(const SamplerDesc&) const = default;
};

enum BindFlags : uint32_t {
  kBindVertexBuffer = 0x1,
  kBindIndexBuffer = 0x2,  // 16-bit indices
  kBindConstantBuffer = 0x4,
  kBindShaderResource = 0x8,
  kBindRenderTarget = 0x20,
  kBindDepthStencil = 0x40,
};
enum class Usage : int32_t { Default = 0, Immutable = 1, Dynamic = 2 };
struct BufferDesc {
  uint32_t byteWidth = 0;
  Usage usage = Usage::Default;
  uint32_t bind = 0;
  bool cpuWrite = false;
};
enum class MapMode : int32_t { WriteDiscard = 4, WriteNoOverwrite = 5 };

struct Texture2DDesc {
  int32_t width = 0, height = 0;
  Format format = Format::RGBA8Unorm;
  uint32_t mipLevels = 1;
  uint32_t samples = 1;
  Usage usage = Usage::Default;
  uint32_t bind = kBindShaderResource;
};

struct InputElement {
  const char* semantic = "";
  uint32_t semanticIndex = 0;
  Format format = Format::Unknown;
  uint32_t slot = 0;
  uint32_t offset = 0;
};

enum class Topology : int32_t { PointList = 1, LineList = 2, LineStrip = 3, TriangleList = 4, TriangleStrip = 5 };

struct Viewport {
  float x = 0, y = 0, w = 0, h = 0, minDepth = 0, maxDepth = 1;
};
struct ScissorRect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The engine's own shader programs: given as source in the back end's
// language; game shaders come as compiled bytecode.
enum class ShaderStage : int32_t { Vertex = 0, Pixel = 1 };

struct SwapChainDesc {
  int32_t width = 0, height = 0;
  Format format = Format::BGRA8Unorm;
  uint32_t bufferCount = 2;
  bool windowed = true;
  bool flipSequential = true;  // false: discard
  bool allowModeSwitch = true;
};

struct FrameStatistics {
  uint32_t presentCount = 0;
  int64_t syncCounter = 0;  // the performance counter of the last synchronised refresh
};

struct OutputBounds {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

class Device {
 public:
  virtual ~Device() = default;
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  virtual FeatureLevel Level() const = 0;
  // Whether textures of the format can be made and sampled (the block
  // formats depend on the driver).
  virtual bool SupportsFormat(Format) const { return true; }
  virtual Result CheckMultisampleQualityLevels(Format format, uint32_t samples, uint32_t* levels) = 0;
  virtual Result RemovedReason() = 0;
  virtual void Release(Handle object) = 0;

  // Output 0 of the adapter; kNotFound when there is none.
  virtual Result Output0(OutputBounds* bounds) = 0;

  virtual Result CreateBuffer(const BufferDesc& desc, const void* initial, Handle* out) = 0;
  virtual Result CreateTexture2D(const Texture2DDesc& desc, const void* pixels, int32_t pitch, Handle* out) = 0;
  virtual Result CreateRenderTargetView(Handle texture, Handle* out) = 0;
  virtual Result CreateDepthStencilView(Handle texture, Handle* out) = 0;
  virtual Result CreateShaderResourceView(Handle texture, Handle* out) = 0;
  virtual Result CreateBlendState(const BlendDesc& desc, Handle* out) = 0;
  virtual Result CreateDepthStencilState(const DepthStencilDesc& desc, Handle* out) = 0;
  virtual Result CreateRasterizerState(const RasterizerDesc& desc, Handle* out) = 0;
  virtual Result CreateSamplerState(const SamplerDesc& desc, Handle* out) = 0;
  virtual Result CreateShader(ShaderStage stage, const void* bytecode, uint32_t size, Handle* out) = 0;
  virtual Result CreateBuiltinShader(ShaderStage stage, const char* source, Handle* out) = 0;
  virtual Result CreateInputLayout(const InputElement* elements, uint32_t count, Handle vertexShader, Handle* out) = 0;
  // Whether a vertex and a pixel program run together. The platform matches
  // them at the draw; a back end that joins them beforehand (OpenGL links a
  // program) answers a failing result for a pair it cannot join, the same
  // answer every time.
  virtual Result LinkShaders(Handle, Handle) { return kOk; }

  // The immediate context.
  virtual void SetRenderTargets(uint32_t count, const Handle* views, Handle depthView) = 0;
  virtual void SetBlendState(Handle state, const float factor[4], uint32_t sampleMask) = 0;
  virtual void SetDepthStencilState(Handle state, uint32_t stencilRef) = 0;
  virtual void SetRasterizerState(Handle state) = 0;
  virtual void SetViewport(const Viewport& viewport) = 0;
  virtual void SetScissor(const ScissorRect& rect) = 0;
  virtual void SetSamplers(uint32_t start, uint32_t count, const Handle* samplers) = 0;
  virtual void SetConstantBuffer(ShaderStage stage, uint32_t slot, Handle buffer) = 0;
  virtual void SetShaderResource(uint32_t slot, Handle view) = 0;
  virtual void SetShaders(Handle vertexShader, Handle pixelShader) = 0;
  virtual void SetInputLayout(Handle layout) = 0;
  virtual void SetTopology(Topology topology) = 0;
  virtual void SetVertexBuffer(Handle buffer, uint32_t stride, uint32_t offset) = 0;
  virtual void SetIndexBuffer(Handle buffer) = 0;
  virtual void UpdateSubresource(Handle buffer, const void* data, uint32_t size) = 0;
  // Uploads a w x h box of one mip level; pitch is the bytes of a source
  // row (of a row of 4 x 4 blocks for the block formats). A depth texture
  // takes the layout ReadTexture gives.
  virtual void UpdateTexture(Handle texture, uint32_t level, int32_t x, int32_t y, int32_t w, int32_t h,
                             const void* data, int32_t pitch) = 0;
  // Resolves a multisampled texture into a one-sample texture of its size
  // and format.
  virtual void ResolveTexture(Handle destination, Handle source) = 0;
  // Copies a one-sample colour texture whole into another of its size and
  // format, without a draw; false when the device has no such copy.
  virtual bool CopyTexture(Handle, Handle) { return false; }
  // What a texture holds is no longer wanted: until it is next overwritten
  // whole it may hold anything. A device that puts a copy into it off drops
  // the copy instead of making it.
  virtual void DiscardTexture(Handle) {}
  virtual Result Map(Handle buffer, MapMode mode, void** data) = 0;
  virtual void Unmap(Handle buffer) = 0;
  virtual void ClearRenderTargetView(Handle view, const float rgba[4]) = 0;
  virtual void ClearDepthStencilView(Handle view, bool depth, bool stencil, float depthValue, uint8_t stencilValue) = 0;
  virtual void Draw(uint32_t vertexCount, uint32_t start) = 0;
  // indexCount 16-bit indices of the index buffer from startIndex on, each
  // naming vertex baseVertex + index of the vertex buffer.
  virtual void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) = 0;
  virtual void Flush() = 0;
  // The most vertices worth gathering into one draw; 0: no limit. A
  // software rasterizer's device keeps its vertex buffers from growing
  // frame after frame this way.
  virtual uint32_t BatchVertexLimit() const { return 0; }
  // Copies a w x h rectangle of a colour texture, top row first, as
  // 32-bit pixels with red in the low byte; a depth texture gives depth in
  // the low 24 bits and stencil in the top 8.
  virtual Result ReadTexture(Handle texture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* out) = 0;
  // Whether a colour texture holds one colour throughout, known without a
  // read (a whole clear the device has not made yet), and that colour.
  virtual bool SolidColour(Handle, float*) { return false; }
  // Copies a colour texture of the window's size whole into the window, the
  // right way up, without a draw; false when the device has no such copy
  // (the caller draws it).
  virtual bool ShowTexture(Handle) { return false; }
  // One texel of a colour texture as four floats (red, green, blue, alpha),
  // unclamped for the float formats; devices that cannot read it fail.
  virtual Result ReadTexelFloats(Handle, int32_t, int32_t, float*) { return kFail; }

  // The swap chain (one per device).
  virtual Result CreateSwapChain(const SwapChainDesc& desc) = 0;
  virtual void ReleaseSwapChain() = 0;
  virtual bool HasSwapChain() const = 0;
  virtual Result SwapChainBuffer(Handle* texture) = 0;
  virtual Result ResizeBuffers(int32_t width, int32_t height) = 0;
  // Exclusive full screen on or off; a back end without a mode switch keeps
  // its window as it is (the window itself takes the monitor's size).
  virtual Result SetFullscreenState(bool) { return kOk; }
  virtual Result Present(uint32_t syncInterval) = 0;
  // Whether a present waits for the frame's drawing to finish on this
  // thread (a software rasterizer's does), so that putting it off until the
  // device is next needed lets the CPU work between frames overlap it.
  virtual bool PresentWaitsForDrawing() const { return false; }
  // Whether the swap chain's buffer is the window itself: what is drawn into
  // its view lands in the window the right way up (the device turns the
  // vertex programs' y flip over for it, through their kv_target block), and
  // Present only shows it. Otherwise the buffer is a texture like the
  // others and Present copies it.
  virtual bool BackBufferIsWindow() const { return false; }
  // The window's own depth and stencil, which its view stands for while it
  // is drawn into; nothing when the back buffer is not the window.
  virtual void ClearWindowDepthStencil(bool, bool, float, uint8_t) {}
  // Whether a depth-stencil texture's depth and stencil both still wait for
  // a clear put off (no draw has tested or written either since), and its
  // values.
  virtual bool PendingDepthStencilClear(Handle, float*, uint8_t*) { return false; }
  virtual Result ContainingOutput() = 0;  // kOk when there is an output to wait on
  virtual Result WaitForVBlank() = 0;
  virtual Result GetFrameStatistics(FrameStatistics* stats) = 0;
};

// What the immediate context keeps between calls; both back ends hold their
// bindings this way and read them at the draw.
struct ContextBindings {
  std::vector<Handle> targets;
  Handle depthTarget = 0;
  Handle blend = 0, depth = 0, raster = 0;
  float blendFactor[4] = {0, 0, 0, 0};
  uint32_t stencilRef = 0;
  Viewport viewport;
  ScissorRect scissor;
  Handle vertexShader = 0, pixelShader = 0, layout = 0;
  Topology topology = Topology::TriangleList;
  Handle vertexBuffer = 0;
  uint32_t stride = 0, offset = 0;
  Handle indexBuffer = 0;
};

class BindingDevice : public Device {
 public:
  void SetRenderTargets(uint32_t count, const Handle* views, Handle depthView) override {
    bound_.targets.assign(views, views + count);
    bound_.depthTarget = depthView;
  }
  void SetBlendState(Handle state, const float factor[4], uint32_t) override {
    bound_.blend = state;
    for (int i = 0; i < 4; ++i) bound_.blendFactor[i] = factor[i];
  }
  void SetDepthStencilState(Handle state, uint32_t stencilRef) override {
    bound_.depth = state;
    bound_.stencilRef = stencilRef;
  }
  void SetRasterizerState(Handle state) override { bound_.raster = state; }
  void SetViewport(const Viewport& viewport) override { bound_.viewport = viewport; }
  void SetScissor(const ScissorRect& rect) override { bound_.scissor = rect; }
  void SetShaders(Handle vertexShader, Handle pixelShader) override {
    bound_.vertexShader = vertexShader;
    bound_.pixelShader = pixelShader;
  }
  void SetInputLayout(Handle layout) override { bound_.layout = layout; }
  void SetTopology(Topology topology) override { bound_.topology = topology; }
  void SetVertexBuffer(Handle buffer, uint32_t stride, uint32_t offset) override {
    bound_.vertexBuffer = buffer;
    bound_.stride = stride;
    bound_.offset = offset;
  }
  void SetIndexBuffer(Handle buffer) override { bound_.indexBuffer = buffer; }

 protected:
  ContextBindings bound_;
};

// Where devices come from. The runner's is OpenGL on the main window;
// tests put their own in.
class Factory {
 public:
  virtual ~Factory() = default;
  // levels: the wanted feature levels, best first.
  virtual Result CreateDevice(DriverType driver, const FeatureLevel* levels, uint32_t count,
                              std::unique_ptr<Device>* out) = 0;
};

}  // namespace host::gpu

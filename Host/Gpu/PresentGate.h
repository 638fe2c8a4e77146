#pragma once
// The device the graphics layer draws with: another device behind a gate
// that can put a present off. On a software rasterizer the present waits
// for the rasterizer's threads to finish the frame and then copies it to the
// window, on this thread; put off, the frame's drawing is flushed to those
// threads at once and the present is made only when the device is next
// needed, so the CPU work between frames (input, step events) runs while
// they draw. Every call first makes a present put off, so the device behind
// sees the same calls in the same order as without the gate; bindings alone
// are held back meanwhile, in order, since a frame begins by binding.
// Main thread only.
#include <cstdint>
#include <memory>

#include "Host/Gpu/Gpu.h"

namespace host::gpu {

class PresentGate final : public Device {
 public:
  explicit PresentGate(std::unique_ptr<Device> inner);
  ~PresentGate() override;

  // The work so far goes to the device and Present(interval) is made before
  // whatever next needs it; a present put off before is made first.
  void PresentLater(uint32_t interval);
  // Makes a present put off, if there is one.
  void MakePendingPresent() {
    if (pending_) MakePresent();
  }
  bool PresentPending() const { return pending_; }
  // Told around a present put off as it is made, with its result: it may
  // be made inside any other call, where nothing may call the device.
  void SetPresentHooks(void (*before)(), void (*after)(Result));
  Device& Inner() { return *inner_; }

  // The answers the present does not change go straight through.
  FeatureLevel Level() const override { return inner_->Level(); }
  bool SupportsFormat(Format f) const override { return inner_->SupportsFormat(f); }
  uint32_t BatchVertexLimit() const override { return inner_->BatchVertexLimit(); }
  bool HasSwapChain() const override { return inner_->HasSwapChain(); }
  bool BackBufferIsWindow() const override { return inner_->BackBufferIsWindow(); }
  bool PresentWaitsForDrawing() const override { return inner_->PresentWaitsForDrawing(); }

  Result CheckMultisampleQualityLevels(Format format, uint32_t samples, uint32_t* levels) override {
    return Gate().CheckMultisampleQualityLevels(format, samples, levels);
  }
  Result RemovedReason() override { return Gate().RemovedReason(); }
  void Release(Handle object) override { Gate().Release(object); }
  Result Output0(OutputBounds* bounds) override { return Gate().Output0(bounds); }
  Result CreateBuffer(const BufferDesc& desc, const void* initial, Handle* out) override {
    return Gate().CreateBuffer(desc, initial, out);
  }
  Result CreateTexture2D(const Texture2DDesc& desc, const void* pixels, int32_t pitch, Handle* out) override {
    return Gate().CreateTexture2D(desc, pixels, pitch, out);
  }
  Result CreateRenderTargetView(Handle texture, Handle* out) override {
    return Gate().CreateRenderTargetView(texture, out);
  }
  Result CreateDepthStencilView(Handle texture, Handle* out) override {
    return Gate().CreateDepthStencilView(texture, out);
  }
  Result CreateShaderResourceView(Handle texture, Handle* out) override {
    return Gate().CreateShaderResourceView(texture, out);
  }
  Result CreateBlendState(const BlendDesc& desc, Handle* out) override { return Gate().CreateBlendState(desc, out); }
  Result CreateDepthStencilState(const DepthStencilDesc& desc, Handle* out) override {
    return Gate().CreateDepthStencilState(desc, out);
  }
  Result CreateRasterizerState(const RasterizerDesc& desc, Handle* out) override {
    return Gate().CreateRasterizerState(desc, out);
  }
  Result CreateSamplerState(const SamplerDesc& desc, Handle* out) override {
    return Gate().CreateSamplerState(desc, out);
  }
  Result CreateShader(ShaderStage stage, const void* bytecode, uint32_t size, Handle* out) override {
    return Gate().CreateShader(stage, bytecode, size, out);
  }
  Result CreateBuiltinShader(ShaderStage stage, const char* source, Handle* out) override {
    return Gate().CreateBuiltinShader(stage, source, out);
  }
  Result CreateInputLayout(const InputElement* elements, uint32_t count, Handle vertexShader, Handle* out) override {
    return Gate().CreateInputLayout(elements, count, vertexShader, out);
  }
  Result LinkShaders(Handle vertexShader, Handle pixelShader) override {
    return Gate().LinkShaders(vertexShader, pixelShader);
  }

  void SetRenderTargets(uint32_t count, const Handle* views, Handle depthView) override;
  void SetBlendState(Handle state, const float factor[4], uint32_t sampleMask) override;
  void SetDepthStencilState(Handle state, uint32_t stencilRef) override;
  void SetRasterizerState(Handle state) override;
  void SetViewport(const Viewport& viewport) override;
  void SetScissor(const ScissorRect& rect) override;
  void SetSamplers(uint32_t start, uint32_t count, const Handle* samplers) override;
  void SetConstantBuffer(ShaderStage stage, uint32_t slot, Handle buffer) override;
  void SetShaderResource(uint32_t slot, Handle view) override;
  void SetShaders(Handle vertexShader, Handle pixelShader) override;
  void SetInputLayout(Handle layout) override;
  void SetTopology(Topology topology) override;
  void SetVertexBuffer(Handle buffer, uint32_t stride, uint32_t offset) override;
  void SetIndexBuffer(Handle buffer) override;

  void UpdateSubresource(Handle buffer, const void* data, uint32_t size) override {
    Gate().UpdateSubresource(buffer, data, size);
  }
  void UpdateTexture(Handle texture, uint32_t level, int32_t x, int32_t y, int32_t w, int32_t h, const void* data,
                     int32_t pitch) override {
    Gate().UpdateTexture(texture, level, x, y, w, h, data, pitch);
  }
  void ResolveTexture(Handle destination, Handle source) override { Gate().ResolveTexture(destination, source); }
  bool CopyTexture(Handle destination, Handle source) override { return Gate().CopyTexture(destination, source); }
  void DiscardTexture(Handle texture) override { Gate().DiscardTexture(texture); }
  Result Map(Handle buffer, MapMode mode, void** data) override { return Gate().Map(buffer, mode, data); }
  void Unmap(Handle buffer) override { Gate().Unmap(buffer); }
  void ClearRenderTargetView(Handle view, const float rgba[4]) override { Gate().ClearRenderTargetView(view, rgba); }
  void ClearDepthStencilView(Handle view, bool depth, bool stencil, float depthValue, uint8_t stencilValue) override {
    Gate().ClearDepthStencilView(view, depth, stencil, depthValue, stencilValue);
  }
  void Draw(uint32_t vertexCount, uint32_t start) override { Gate().Draw(vertexCount, start); }
  void DrawIndexed(uint32_t indexCount, uint32_t startIndex, int32_t baseVertex) override {
    Gate().DrawIndexed(indexCount, startIndex, baseVertex);
  }
  void Flush() override { Gate().Flush(); }
  Result ReadTexture(Handle texture, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t* out) override {
    return Gate().ReadTexture(texture, x, y, w, h, out);
  }
  bool SolidColour(Handle texture, float* rgba) override { return Gate().SolidColour(texture, rgba); }
  bool ShowTexture(Handle texture) override { return Gate().ShowTexture(texture); }
  Result ReadTexelFloats(Handle texture, int32_t x, int32_t y, float* out) override {
    return Gate().ReadTexelFloats(texture, x, y, out);
  }

  Result CreateSwapChain(const SwapChainDesc& desc) override { return Gate().CreateSwapChain(desc); }
  void ReleaseSwapChain() override { Gate().ReleaseSwapChain(); }
  Result SwapChainBuffer(Handle* texture) override { return Gate().SwapChainBuffer(texture); }
  Result ResizeBuffers(int32_t width, int32_t height) override { return Gate().ResizeBuffers(width, height); }
  Result SetFullscreenState(bool on) override { return Gate().SetFullscreenState(on); }
  Result Present(uint32_t syncInterval) override { return Gate().Present(syncInterval); }
  void ClearWindowDepthStencil(bool depth, bool stencil, float value, uint8_t s) override {
    Gate().ClearWindowDepthStencil(depth, stencil, value, s);
  }
  bool PendingDepthStencilClear(Handle texture, float* depth, uint8_t* stencil) override {
    return Gate().PendingDepthStencilClear(texture, depth, stencil);
  }
  Result ContainingOutput() override { return Gate().ContainingOutput(); }
  Result WaitForVBlank() override { return Gate().WaitForVBlank(); }
  Result GetFrameStatistics(FrameStatistics* stats) override { return Gate().GetFrameStatistics(stats); }

 private:
  // A binding held while a present is put off.
  enum class Bind : uint8_t {
    Targets,
    Blend,
    DepthStencil,
    Raster,
    Viewport,
    Scissor,
    Samplers,
    ConstantBuffer,
    Resource,
    Shaders,
    Layout,
    Topology,
    VertexBuffer,
    IndexBuffer
  };
  static constexpr uint32_t kHeldHandles = 8;
  struct Held {
    Bind kind;
    uint32_t a = 0, b = 0, c = 0;  // counts, slots, strides, offsets, stages, masks
    Handle handles[kHeldHandles] = {};
    float values[6] = {};  // a blend factor, or a viewport
  };
  // More held than this and the present is made: a frame's start binds far fewer.
  static constexpr uint32_t kMostHeld = 64;

  Device& Gate() {
    if (pending_) MakePresent();
    return *inner_;
  }
  // The slot for one more binding while a present is put off; null when
  // none is (or there is no room), and the binding goes through at once.
  Held* Hold(Bind kind, uint32_t handles = 0);
  void MakePresent();
  void Replay(const Held& h);

  std::unique_ptr<Device> inner_;
  bool pending_ = false;
  uint32_t interval_ = 0;
  Held held_[kMostHeld];
  uint32_t heldCount_ = 0;
  void (*before_)() = nullptr;
  void (*after_)(Result) = nullptr;
};

}  // namespace host::gpu

/*
 * Makes devices that do no drawing: calls the graphics layer makes append to lists and maps in the
 * GpuRecorder that created the device, and its faults decide what the calls answer. Handles come
 * from the recorder's one counter, while a device keeps the set it made and the bytes of its
 * buffers. Binding calls also go to the BindingDevice base where a draw needs them later; a draw
 * then copies the bound state and vertex bytes, so later uploads leave earlier records unchanged.
 * The recorder must outlive its devices, whose destructor still writes to it.
 */
#include "GpuRecorder.h"

#include <cstring>

#include "Files/Graphics/Graphics_Display.h"

using namespace host::gpu;

namespace test {
namespace {

class RecordingDevice : public BindingDevice {
 public:
  RecordingDevice(GpuRecorder* r, FeatureLevel level) : r_(r), level_(level) { ++r_->devicesAlive; }
  ~RecordingDevice() override {
    --r_->devicesAlive;
    // Handles not yet released leave the live set with the device, so liveObjects() counts just
    // the objects of devices still alive.
    for (Handle h : mine_) r_->Drop(h);
  }

  FeatureLevel Level() const override { return level_; }
  bool SupportsFormat(Format f) const override { return r_->faults.unsupportedFormats.count(f) == 0; }
  Result CheckMultisampleQualityLevels(Format format, uint32_t samples, uint32_t* levels) override {
    // A sample count serves as its own bit in the mask: with 0x1E, 4 samples give 0x1E & 4 = 4 and
    // one level, 1 sample gives 0 and none. Having no level is still a kOk result.
    const uint32_t mask = format == Format::D24UnormS8 ? r_->faults.depthSamples : r_->faults.colourSamples;
    *levels = (mask & samples) != 0 ? 1 : 0;
    return kOk;
  }
  Result RemovedReason() override { return r_->faults.removedReason; }
  void Release(Handle h) override {
    // erase answers 0 for a handle made elsewhere or released before, so a second release changes
    // nothing. The descriptions and stored bytes stay, and a test can still look them up by
    // handle.
    if (mine_.erase(h) != 0) r_->Drop(h);
  }
  Result Output0(OutputBounds* b) override {
    if (r_->faults.noOutput0) return kNotFound;
    *b = OutputBounds{0, 0, 1920, 1080};
    return kOk;
  }

  Result CreateBuffer(const BufferDesc& desc, const void* initial, Handle* out) override {
    if (Fails("buffer", out)) return kOutOfMemory;
    *out = Make();
    r_->bufferSizes[*out] = desc.byteWidth;
    // Zero-filled to the full width, so a draw from a buffer that was made without data still has
    // bytes to copy. When initial is given it must hold byteWidth bytes.
    storage_[*out].assign(desc.byteWidth, 0);
    if (initial != nullptr) memcpy(storage_[*out].data(), initial, desc.byteWidth);
    return kOk;
  }
  Result CreateTexture2D(const Texture2DDesc& desc, const void*, int32_t, Handle* out) override {
    // The format is refused before a handle is made. The initial pixels are not recorded; the
    // description is, once the creation succeeds.
    if (!SupportsFormat(desc.format)) return kInvalidArg;
    const Result r = Plain("texture", out);
    if (!Failed(r)) r_->textures[*out] = desc;
    return r;
  }
  Result CreateRenderTargetView(Handle, Handle* out) override { return Plain("rtv", out); }
  Result CreateDepthStencilView(Handle, Handle* out) override { return Plain("dsv", out); }
  Result CreateShaderResourceView(Handle, Handle* out) override { return Plain("srv", out); }
  Result CreateBlendState(const BlendDesc& desc, Handle* out) override {
    // Recorded ahead of the failure check: blends lists refused requests too, while blendsByHandle
    // has just the states that were made and can be bound.
    r_->blends.push_back(desc);
    const Result r = Plain("blend", out);
    if (!Failed(r)) r_->blendsByHandle[*out] = desc;
    return r;
  }
  Result CreateDepthStencilState(const DepthStencilDesc& desc, Handle* out) override {
    r_->depthStencils.push_back(desc);
    return Plain("depth", out);
  }
  Result CreateRasterizerState(const RasterizerDesc& desc, Handle* out) override {
    r_->rasterizers.push_back(desc);
    return Plain("raster", out);
  }
  Result CreateSamplerState(const SamplerDesc& desc, Handle* out) override {
    r_->samplers.push_back(desc);
    return Plain("sampler", out);
  }
  Result CreateShader(ShaderStage stage, const void*, uint32_t, Handle* out) override {
    return Plain(stage == ShaderStage::Vertex ? "vs" : "ps", out);
  }
  Result CreateBuiltinShader(ShaderStage stage, const char* source, Handle* out) override {
    r_->builtinShaders.emplace_back(source);
    return Plain(stage == ShaderStage::Vertex ? "vs" : "ps", out);
  }
  // Linking makes no handle, so the fault set is asked directly rather than through Plain.
  Result LinkShaders(Handle, Handle) override { return r_->faults.failCreates.count("link") != 0 ? kInvalidArg : kOk; }
  Result CreateInputLayout(const InputElement* elements, uint32_t count, Handle, Handle* out) override {
    r_->layouts.emplace_back(elements, elements + count);
    std::string names;
    for (uint32_t i = 0; i < count; ++i) {
      names += (i != 0 ? "," : "") + std::string(elements[i].semantic) + std::to_string(elements[i].semanticIndex);
    }
    r_->layoutSemantics.push_back(names);
    return Plain("layout", out);
  }

  void SetRenderTargets(uint32_t count, const Handle* views, Handle depth) override {
    BindingDevice::SetRenderTargets(count, views, depth);
    std::vector<Handle> all(views, views + count);
    // The depth view goes last and a missing one adds nothing: colour view 5 with depth view 9
    // records {5, 9}, without depth {5}.
    if (depth != 0) all.push_back(depth);
    r_->targetBinds.push_back(all);
  }
  void SetViewport(const Viewport& v) override {
    BindingDevice::SetViewport(v);
    r_->viewport = v;
  }
  void SetScissor(const ScissorRect& s) override {
    BindingDevice::SetScissor(s);
    r_->scissor = s;
    ++r_->scissorSets;
  }
  void SetSamplers(uint32_t start, uint32_t count, const Handle*) override {
    r_->samplerSets.emplace_back(start, count);
  }
  void SetConstantBuffer(ShaderStage stage, uint32_t slot, Handle buffer) override {
    r_->constantBinds.push_back({stage, slot, buffer});
  }
  void SetShaderResource(uint32_t slot, Handle view) override {
    // Draw records carry the view of slot 0; views bound to other slots are not kept.
    if (slot == 0) texture0_ = view;
  }
  void UpdateSubresource(Handle buffer, const void* data, uint32_t size) override {
    auto& bytes = storage_[buffer];
    bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    r_->bufferBytes[buffer] = bytes;
  }
  void UpdateTexture(Handle texture, uint32_t level, int32_t x, int32_t y, int32_t w, int32_t h, const void* data,
                     int32_t pitch) override {
    GpuRecorder::TextureUpload u{texture, level, x, y, w, h, pitch, {}};
    auto it = r_->textures.find(texture);
    // Rows are copied just for formats of four bytes a pixel, as the copy below counts w * 4 bytes
    // a row. For other formats the upload is recorded with empty bytes.
    const bool fourBytes = it != r_->textures.end() &&
                           (it->second.format == Format::RGBA8Unorm || it->second.format == Format::D24UnormS8);
    if (fourBytes && data != nullptr && w > 0 && h > 0) {
      const auto* p = static_cast<const uint8_t*>(data);
      for (int32_t row = 0; row < h; ++row) {
        // Drops the padding between source rows: with w = 3, h = 2 and pitch = 16, 12 bytes are
        // taken from offset 0 and 12 from offset 16, giving 24 in all.
        const uint8_t* from = p + static_cast<size_t>(row) * static_cast<size_t>(pitch);
        u.bytes.insert(u.bytes.end(), from, from + static_cast<size_t>(w) * 4);
      }
    }
    r_->textureUploads.push_back(std::move(u));
  }
  void ResolveTexture(Handle destination, Handle source) override { r_->resolves.emplace_back(destination, source); }
  void DiscardTexture(Handle texture) override { r_->discards.push_back(texture); }
  Result Map(Handle buffer, MapMode mode, void** data) override {
    r_->maps.push_back(mode);
    auto it = storage_.find(buffer);
    // The pointer handed out below leads straight into the stored bytes, so what the caller writes
    // is there for the next draw without any work in Unmap. The content is the same whatever the
    // mode.
    if (it == storage_.end()) return kInvalidArg;
    *data = it->second.data();
    return kOk;
  }
  void Unmap(Handle) override {}
  void ClearRenderTargetView(Handle view, const float rgba[4]) override {
    // With depth and stencil both false, the record stands for a colour clear.
    GpuRecorder::Clear c{view, {rgba[0], rgba[1], rgba[2], rgba[3]}, false, false, 0, 0};
    r_->clears.push_back(c);
  }
  void ClearDepthStencilView(Handle view, bool depth, bool stencil, float value, uint8_t s) override {
    r_->clears.push_back({view, {0, 0, 0, 0}, depth, stencil, value, s});
  }
  // A draw of count vertices with what is bound now, its vertices not yet read.
  RecordedDraw BoundDraw(uint32_t count) const {
    // Same order as in targetBinds, colour views first and depth last, so the two lists can be
    // compared.
    std::vector<Handle> targets = bound_.targets;
    if (bound_.depthTarget != 0) targets.push_back(bound_.depthTarget);
    RecordedDraw d{bound_.topology,    count,         {},        bound_.vertexShader,
                   bound_.pixelShader, bound_.layout, texture0_, bound_.scissor,
                   bound_.viewport,    targets};
    auto blend = r_->blendsByHandle.find(bound_.blend);
    // With no known blend state bound, the record keeps a default BlendDesc.
    if (blend != r_->blendsByHandle.end()) d.blend = blend->second;
    return d;
  }
  void Draw(uint32_t count, uint32_t start) override {
    RecordedDraw d = BoundDraw(count);
    const auto& bytes = storage_[bound_.vertexBuffer];
    // Widened to size_t before multiplying so that large counts don't wrap at 32 bits. With offset
    // 40, stride 20, start 3 and count 3, the range begins at 100 and is 60 long, so the buffer
    // needs 160 bytes. If it has fewer, the draw is still recorded, with no vertices.
    const size_t from = bound_.offset + size_t{start} * bound_.stride;
    const size_t n = size_t{count} * bound_.stride;
    if (from + n <= bytes.size())
      d.vertices.assign(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + n));
    r_->draws.push_back(std::move(d));
  }
  // Recorded as the list it stands for: the indexed vertices one after
  // another, so a quad reads as its two triangles.
  void DrawIndexed(uint32_t count, uint32_t startIndex, int32_t baseVertex) override {
    RecordedDraw d = BoundDraw(count);
    d.indexed = true;
    const auto& indices = storage_[bound_.indexBuffer];
    const auto& bytes = storage_[bound_.vertexBuffer];
    for (uint32_t i = 0; i < count; ++i) {
      // Indices are 16 bits wide: startIndex 6 and i = 1 read the two bytes at 14. memcpy lets
      // them sit at any alignment.
      const size_t at = (size_t{startIndex} + i) * 2;
      if (at + 2 > indices.size()) break;
      uint16_t index;
      memcpy(&index, indices.data() + at, 2);
      // baseVertex shifts the index before the stride applies: base 4, index 2, stride 20 and
      // offset 0 copy from byte 120. The first index or vertex past its buffer ends the loop, and
      // the record keeps what was copied so far, so vertices may be shorter than count * stride.
      const size_t from = bound_.offset + static_cast<size_t>(baseVertex + index) * bound_.stride;
      if (from + bound_.stride > bytes.size()) break;
      d.vertices.insert(d.vertices.end(), bytes.begin() + static_cast<long>(from),
                        bytes.begin() + static_cast<long>(from + bound_.stride));
    }
    r_->draws.push_back(std::move(d));
  }
  void Flush() override {}
  uint32_t BatchVertexLimit() const override { return r_->faults.batchVertexLimit; }
  bool PresentWaitsForDrawing() const override { return r_->faults.presentWaitsForDrawing; }
  Result ReadTexture(Handle texture, int32_t, int32_t, int32_t w, int32_t h, uint32_t* out) override {
    if (!r_->Live(texture)) return kInvalidArg;
    // Pixels read back as zero whatever was uploaded; a test looks at textureUploads for the data.
    // out must have room for w * h * 4 bytes.
    memset(out, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    return kOk;
  }

  Result CreateSwapChain(const SwapChainDesc& desc) override {
    r_->swapChains.push_back(desc);
    // Set even when the answer is kStatusOccluded: an occluded chain exists and has to be released
    // like another.
    swapChain_ = true;
    return !desc.windowed && r_->faults.occluded ? kStatusOccluded : kOk;
  }
  void ReleaseSwapChain() override { swapChain_ = false; }
  bool HasSwapChain() const override { return swapChain_; }
  Result SwapChainBuffer(Handle* out) override { return Plain("backbuffer", out); }
  Result ResizeBuffers(int32_t, int32_t) override { return kOk; }
  Result SetFullscreenState(bool on) override {
    r_->fullscreenStates.push_back(on);
    // Occlusion refuses entering full screen; leaving it still succeeds. The request is recorded
    // either way.
    return on && r_->faults.occluded ? kNotCurrentlyAvailable : kOk;
  }
  Result Present(uint32_t interval) override {
    r_->presents.push_back(interval);
    // Runs before the result queue is read, so the callback can add the result that this same
    // present returns.
    if (r_->faults.onPresent) r_->faults.onPresent();
    if (r_->faults.presentResults.empty()) return kOk;
    const Result hr = r_->faults.presentResults.front();
    // Each result is used once: a queue of one failure fails the first present and lets the second
    // answer kOk.
    r_->faults.presentResults.erase(r_->faults.presentResults.begin());
    return hr;
  }
  Result ContainingOutput() override { return r_->faults.noContainingOutput ? kNotFound : kOk; }
  Result WaitForVBlank() override {
    ++r_->vblankWaits;
    if (r_->faults.onVBlank) r_->faults.onVBlank();
    // Read after the callback, which can thus change the result of the wait it runs in.
    return r_->faults.vblankResult;
  }
  Result GetFrameStatistics(FrameStatistics*) override { return kFail; }

 private:
  Handle Make() {
    const Handle h = r_->NewHandle();
    mine_.insert(h);
    return h;
  }
  // Clears *out on an injected failure, so the caller gets the null handle; on false it leaves
  // *out for the caller to fill.
  bool Fails(const char* kind, Handle* out) {
    if (r_->faults.failCreates.count(kind) == 0) return false;
    *out = 0;
    return true;
  }
  // The common path for objects that need no storage. kind is the name a test puts in failCreates;
  // besides those listed there, "rtv", "dsv", "srv" and "backbuffer" work too.
  Result Plain(const char* kind, Handle* out) {
    if (Fails(kind, out)) return kInvalidArg;
    *out = Make();
    return kOk;
  }

  GpuRecorder* r_;
  FeatureLevel level_;
  // Handles made here and not yet released; the destructor drops the rest.
  std::set<Handle> mine_;
  // Buffer contents by handle. Entries outlast Release, which does no harm to new buffers because
  // the recorder's counter moves on and doesn't hand out the old number again.
  std::map<Handle, std::vector<uint8_t>> storage_;
  Handle texture0_ = 0;
  bool swapChain_ = false;
};

}  // namespace

// One recorder at a time: the destructor sets the factory to null and does not bring back an
// earlier one.
GpuRecorder::GpuRecorder() { Graphics_SetGpuFactory(this); }
GpuRecorder::~GpuRecorder() { Graphics_SetGpuFactory(nullptr); }

Result GpuRecorder::CreateDevice(DriverType driver, const FeatureLevel* levels, uint32_t count,
                                 std::unique_ptr<Device>* out) {
  Result hr = kOk;
  // Checked ahead of the driver faults, and by the first entry of the list, so a retry with a list
  // that starts lower gets past it.
  if (faults.rejectLevel11_1 && count > 0 && levels[0] == kLevel11_1) {
    hr = kInvalidArg;
  } else if ((driver == DriverType::Hardware && faults.hardwareFails) ||
             (driver == DriverType::Warp && faults.warpFails)) {
    hr = kFail;
  }
  FeatureLevel level = kLevel9_1;
  bool found = false;
  for (uint32_t i = 0; i < count && !Failed(hr); ++i) {
    // The list is in order of preference and the first level within maxLevel wins: {kLevel11_1,
    // kLevel9_1} with maxLevel at kLevel9_1 gives kLevel9_1. An empty list, or one wholly above
    // the maximum, fails.
    if (levels[i] <= faults.maxLevel) {
      level = levels[i];
      found = true;
      break;
    }
  }
  if (!Failed(hr) && !found) hr = kFail;
  // Logged before the early return so that failed attempts are seen as well; devicesMade counts
  // the successes.
  attempts.push_back({driver, count, hr});
  if (Failed(hr)) return hr;
  ++devicesMade;
  *out = std::make_unique<RecordingDevice>(this, level);
  return kOk;
}

}  // namespace test

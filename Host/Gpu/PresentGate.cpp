/*
 * Puts a present off and holds the bindings that come after it. PresentLater flushes the device
 * and marks the present pending. While it is, each binding setter asks Hold for a slot and packs
 * its arguments there, and passes them straight to the inner device when it gets none. MakePresent
 * presents, then has Replay unpack the slots in the order they were filled. What a setter packs
 * and what its case in Replay reads must agree field by field, so change the two together.
 */
#include "Host/Gpu/PresentGate.h"

#include <algorithm>
#include <cstring>

namespace host::gpu {

PresentGate::PresentGate(std::unique_ptr<Device> inner) : inner_(std::move(inner)) {}

// The last frame still reaches the window when the device goes.
PresentGate::~PresentGate() {
  // With both hooks cleared, the last present calls nothing but the inner device, which is still
  // alive here because members are destroyed after this body.
  before_ = nullptr;
  after_ = nullptr;
  MakePendingPresent();
}

void PresentGate::SetPresentHooks(void (*before)(), void (*after)(Result)) {
  before_ = before;
  after_ = after;
}

void PresentGate::PresentLater(uint32_t interval) {
  // Gate() makes an earlier present first, while interval_ still holds that one's value.
  // PresentLater(1) followed by PresentLater(0) presents with 1 during the second call and leaves
  // 0 waiting.
  Gate().Flush();
  pending_ = true;
  interval_ = interval;
}

void PresentGate::MakePresent() {
  // Cleared before any outside call, so a hook sees PresentPending() as false and a nested
  // MakePendingPresent cannot present twice.
  pending_ = false;
  if (before_ != nullptr) before_();
  const Result hr = inner_->Present(interval_);
  // The hook runs before the held bindings reach the device. A failed result goes to the hook
  // alone; the replay goes on either way.
  if (after_ != nullptr) after_(hr);
  // Cleared first: a held binding replayed goes straight through.
  const uint32_t count = heldCount_;
  heldCount_ = 0;
  for (uint32_t i = 0; i < count; ++i) Replay(held_[i]);
}

PresentGate::Held* PresentGate::Hold(Bind kind, uint32_t handles) {
  if (!pending_) return nullptr;
  // A full queue or an oversized binding forces the present and the replay at once. The caller
  // then gets null and sends its own binding straight on, so it still lands after the 64 held
  // before it.
  if (heldCount_ == kMostHeld || handles > kHeldHandles) {
    MakePresent();
    return nullptr;
  }
  // Slots are used again after each present, so the slot is reset: a setter fills only the fields
  // its kind needs.
  Held* h = &held_[heldCount_++];
  *h = Held{};
  h->kind = kind;
  return h;
}

void PresentGate::SetRenderTargets(uint32_t count, const Handle* views, Handle depthView) {
  // The depth view takes the place after the last view: with two views it is handles[2], which
  // Replay finds through a. So at most seven views fit in a slot, and eight ask for nine handles
  // and go through directly.
  if (Held* h = Hold(Bind::Targets, count + 1)) {
    h->a = count;
    std::copy(views, views + count, h->handles);
    h->handles[count] = depthView;
    return;
  }
  inner_->SetRenderTargets(count, views, depthView);
}

void PresentGate::SetBlendState(Handle state, const float factor[4], uint32_t sampleMask) {
  if (Held* h = Hold(Bind::Blend, 1)) {
    h->handles[0] = state;
    // Copied by value, since the caller's array need not outlive this call while the binding
    // waits.
    memcpy(h->values, factor, 4 * sizeof(float));
    h->a = sampleMask;
    return;
  }
  inner_->SetBlendState(state, factor, sampleMask);
}

void PresentGate::SetDepthStencilState(Handle state, uint32_t stencilRef) {
  if (Held* h = Hold(Bind::DepthStencil, 1)) {
    h->handles[0] = state;
    h->a = stencilRef;
    return;
  }
  inner_->SetDepthStencilState(state, stencilRef);
}

void PresentGate::SetRasterizerState(Handle state) {
  if (Held* h = Hold(Bind::Raster, 1)) {
    h->handles[0] = state;
    return;
  }
  inner_->SetRasterizerState(state);
}

void PresentGate::SetViewport(const Viewport& viewport) {
  if (Held* h = Hold(Bind::Viewport)) {
    const float v[6] = {viewport.x, viewport.y, viewport.w, viewport.h, viewport.minDepth, viewport.maxDepth};
    memcpy(h->values, v, sizeof(v));
    return;
  }
  inner_->SetViewport(viewport);
}

void PresentGate::SetScissor(const ScissorRect& rect) {
  if (Held* h = Hold(Bind::Scissor)) {
    h->a = static_cast<uint32_t>(rect.left);
    h->b = static_cast<uint32_t>(rect.top);
    h->c = static_cast<uint32_t>(rect.right);
    // The three integer fields are taken, so the bottom edge travels in a handle slot. Negative
    // edges survive the casts: -5 is held as 0xFFFFFFFB and comes back as -5.
    h->handles[0] = static_cast<uint32_t>(rect.bottom);
    return;
  }
  inner_->SetScissor(rect);
}

void PresentGate::SetSamplers(uint32_t start, uint32_t count, const Handle* samplers) {
  if (Held* h = Hold(Bind::Samplers, count)) {
    h->a = start;
    h->b = count;
    std::copy(samplers, samplers + count, h->handles);
    return;
  }
  inner_->SetSamplers(start, count, samplers);
}

void PresentGate::SetConstantBuffer(ShaderStage stage, uint32_t slot, Handle buffer) {
  if (Held* h = Hold(Bind::ConstantBuffer, 1)) {
    h->a = static_cast<uint32_t>(stage);
    h->b = slot;
    h->handles[0] = buffer;
    return;
  }
  inner_->SetConstantBuffer(stage, slot, buffer);
}

void PresentGate::SetShaderResource(uint32_t slot, Handle view) {
  if (Held* h = Hold(Bind::Resource, 1)) {
    h->a = slot;
    h->handles[0] = view;
    return;
  }
  inner_->SetShaderResource(slot, view);
}

void PresentGate::SetShaders(Handle vertexShader, Handle pixelShader) {
  if (Held* h = Hold(Bind::Shaders, 2)) {
    h->handles[0] = vertexShader;
    h->handles[1] = pixelShader;
    return;
  }
  inner_->SetShaders(vertexShader, pixelShader);
}

void PresentGate::SetInputLayout(Handle layout) {
  if (Held* h = Hold(Bind::Layout, 1)) {
    h->handles[0] = layout;
    return;
  }
  inner_->SetInputLayout(layout);
}

void PresentGate::SetTopology(Topology topology) {
  if (Held* h = Hold(Bind::Topology)) {
    h->a = static_cast<uint32_t>(topology);
    return;
  }
  inner_->SetTopology(topology);
}

void PresentGate::SetVertexBuffer(Handle buffer, uint32_t stride, uint32_t offset) {
  if (Held* h = Hold(Bind::VertexBuffer, 1)) {
    h->handles[0] = buffer;
    h->a = stride;
    h->b = offset;
    return;
  }
  inner_->SetVertexBuffer(buffer, stride, offset);
}

void PresentGate::SetIndexBuffer(Handle buffer) {
  if (Held* h = Hold(Bind::IndexBuffer, 1)) {
    h->handles[0] = buffer;
    return;
  }
  inner_->SetIndexBuffer(buffer);
}

void PresentGate::Replay(const Held& h) {
  // Replayed calls go to the inner device itself and not through the gate's setters, so none of
  // them can be held again.
  Device& d = *inner_;
  switch (h.kind) {
    case Bind::Targets: d.SetRenderTargets(h.a, h.handles, h.handles[h.a]); break;
    case Bind::Blend: d.SetBlendState(h.handles[0], h.values, h.a); break;
    case Bind::DepthStencil: d.SetDepthStencilState(h.handles[0], h.a); break;
    case Bind::Raster: d.SetRasterizerState(h.handles[0]); break;
    case Bind::Viewport: {
      Viewport v;
      v.x = h.values[0];
      v.y = h.values[1];
      v.w = h.values[2];
      v.h = h.values[3];
      v.minDepth = h.values[4];
      v.maxDepth = h.values[5];
      d.SetViewport(v);
      break;
    }
    case Bind::Scissor:
      d.SetScissor(ScissorRect{static_cast<int32_t>(h.a), static_cast<int32_t>(h.b), static_cast<int32_t>(h.c),
                               static_cast<int32_t>(h.handles[0])});
      break;
    case Bind::Samplers: d.SetSamplers(h.a, h.b, h.handles); break;
    case Bind::ConstantBuffer: d.SetConstantBuffer(static_cast<ShaderStage>(h.a), h.b, h.handles[0]); break;
    case Bind::Resource: d.SetShaderResource(h.a, h.handles[0]); break;
    case Bind::Shaders: d.SetShaders(h.handles[0], h.handles[1]); break;
    case Bind::Layout: d.SetInputLayout(h.handles[0]); break;
    case Bind::Topology: d.SetTopology(static_cast<Topology>(h.a)); break;
    case Bind::VertexBuffer: d.SetVertexBuffer(h.handles[0], h.a, h.b); break;
    case Bind::IndexBuffer: d.SetIndexBuffer(h.handles[0]); break;
  }
}

}  // namespace host::gpu

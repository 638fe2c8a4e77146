// Sprite, sequence and text elements in the room: each shows itself through
// a layer element of its kind, moved, scaled and clipped by the layout.
#include <cmath>

#include "Files/Base/Console.h"
#include "Files/Code/RValue.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/FlexPanel/FlexPanel_UILayer.h"
#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Room/Room_LayerElements.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_LayerRuntime.h"
#include "Files/Room/Room_Main.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// The low 24 bits are the blend colour and the top byte the alpha: 0x80FFFFFF gives 0xFFFFFF and
// 128 / 255, about 0.502.
void SetColour(uint32_t colour, uint32_t* blend, float* alpha) {
  *blend = colour & 0xFFFFFFu;
  *alpha = static_cast<float>(static_cast<double>(colour >> 24) / 255.0);
}

// Links a new layer element into the layer; false without a room or layer.
bool Insert(CLayer* layer, CLayerElement* e, CFlexElement* owner) {
  e->m_flexNode = owner;
  e->m_order = owner->m_order;
  CRoom* room = Room_GetCurrent();
  // Returning here leaves the element unlinked and without a new id, so the caller still owns it
  // and has to free it.
  if (room == nullptr || layer == nullptr) return false;
  e->m_id = Layer_NewElementId();
  // Taken before the set-up, whose events (a sequence's create event) may
  // delete the owner or the element: the caller reads neither afterwards.
  owner->m_elementId = e->m_id;
  Layer_InsertElement(room, layer, e, false);
  Layer_SetupNewElement(room, layer, e);
  return true;
}

// The element is looked up by id on each use, as no pointer to it is kept. The result is nullptr
// before attaching, without a current room or once the element is gone. Callers cast the result to
// their own kind without a check, so the id must be the one their own Attach stored.
CLayerElement* Find(int32_t id) {
  if (id < 0) return nullptr;
  CRoom* room = Room_GetCurrent();
  return room != nullptr ? Layer_FindElementById(room, id, nullptr) : nullptr;
}

// A negative id does nothing, which lets the destructors call this for elements that were never
// attached.
void Remove(int32_t id) {
  if (id < 0) return;
  if (CRoom* room = Room_GetCurrent()) Layer_DeleteElement(room, id, false, false);
}

// The four floats are allocated at the first clip and reused afterwards. If the allocation fails
// the element simply gets no clip rectangle.
void SetClip(CLayerElement* e, const float* clip) {
  if (e->m_pClipRect == nullptr) e->m_pClipRect = static_cast<float*>(QV_CALLOC(4 * sizeof(float)));
  if (e->m_pClipRect == nullptr) return;
  for (int k = 0; k < 4; ++k) e->m_pClipRect[k] = clip[k];
}

// The stretch rule of sprites, sequences and texts: the size the natural
// size becomes in a node of w x h.
void Stretch(const FlexPlacement& p, float nw, float nh, float w, float h, float* outW, float* outH) {
  // An axis that is not stretched keeps its natural size. For 100 x 50 in a node of 300 x 300,
  // stretching both axes gives 300 x 300, or 300 x 150 with keepAspect. With keepAspect nh must
  // not be 0, since the ratio divides by it.
  float sw = p.stretchWidth ? w : nw, sh = p.stretchHeight ? h : nh;
  if (p.keepAspect) {
    const float a = nw / nh;
    if (p.stretchWidth && !p.stretchHeight) sh = sw / a;
    else if (p.stretchHeight && !p.stretchWidth) sw = sh * a;
    else if (p.stretchWidth && p.stretchHeight) {
      // Both axes start at the node's size, then the one that is too long for the ratio is cut, so
      // the result fits inside. With a ratio of 2 in 400 x 100, 100 * 2 = 200 is below 400, giving
      // 200 x 100.
      if (sh * a < sw) sw = sh * a;
      else sh = sw / a;
    }
  }
  *outW = sw;
  *outH = sh;
}

}  // namespace

// ---- Sprites ---------------------------------------------------------------

CFlexSpriteElement::~CFlexSpriteElement() { Remove(m_elementId); }

void CFlexSpriteElement::Attach(CLayer* layer, bool) {
  // An id other than -1 means the element is already in a room, so a repeated Attach adds no
  // second one.
  if (m_elementId != -1) return;
  CLayerSpriteElement* e = LayerPool_AllocSpriteElement();
  if (e == nullptr) return;
  e->m_spriteIndex = m_spriteIndex;
  e->m_x = m_offsetX;
  e->m_y = m_offsetY;
  e->m_xScale = m_scaleX;
  e->m_yScale = m_scaleY;
  // Stretching on either axis drops the rotation; Place then works with the upright sprite size
  // only.
  e->m_angle = m_placement.stretchWidth || m_placement.stretchHeight ? 0.0f : m_angle;
  SetColour(m_colour, &e->m_blend, &e->m_alpha);
  e->m_imageSpeed = m_imageSpeed;
  e->m_speedType = static_cast<uint32_t>(m_speedType);
  e->m_imageIndex = m_imageIndex;
  e->m_sequencePos = m_imageIndex;
  e->m_htiled = m_placement.tileHorizontal ? 1 : 0;
  e->m_vtiled = m_placement.tileVertical ? 1 : 0;
  e->m_pName = m_name;
  if (!Insert(layer, e, this)) {
    // The element was taken from the pool but never linked, so it goes straight back.
    LayerPool_FreeElement(e);
    ErrorConsole->Output("Attempting to add a sprite element with an index of -1\n");
    return;
  }
}

void CFlexSpriteElement::Measure(float* size, flex::Node* node, float maxWidth, float maxHeight) {
  float nw = 0.0f, nh = 0.0f;
  if (const CSprite* s = Sprite_Exists(m_spriteIndex) ? Sprite_Get(m_spriteIndex) : nullptr) {
    // The rectangle is given by its last pixel, not its size: a sprite 64 wide at scale 1 passes
    // 63, and the + 1.0f below counts that pixel again. The origin is scaled too, so the bounds
    // turn about the same point as the scaled sprite. A missing sprite skips this and is measured
    // as 0 x 0.
    const RotatedBounds b = RotatedRectBounds(static_cast<float>(s->m_width) * m_scaleX - 1.0f,
                                              static_cast<float>(s->m_height) * m_scaleY - 1.0f,
                                              static_cast<float>(s->m_xorigin) * m_scaleX,
                                              static_cast<float>(s->m_yorigin) * m_scaleY, -m_angle);
    nw = b.right - b.left + 1.0f;
    nh = b.bottom - b.top + 1.0f;
  }
  const flex::Size r = Flex_KeepAspectSize(node, m_placement, maxWidth, maxHeight, nw, nh);
  size[0] = r.width;
  size[1] = r.height;
}

void CFlexSpriteElement::Place(const float* rect, const float* clip, bool clipFlag) {
  auto* e = static_cast<CLayerSpriteElement*>(Find(m_elementId));
  if (e == nullptr) return;
  // The edges of rect are inclusive, so 10 to 109 is 100 wide.
  const float w = rect[2] - rect[0] + 1.0f, h = rect[3] - rect[1] + 1.0f;
  Flex_AnchorPoint(rect, m_placement, m_offsetX, m_offsetY, &e->m_x, &e->m_y);
  const CSprite* s = Sprite_Exists(m_spriteIndex) ? Sprite_Get(m_spriteIndex) : nullptr;
  // Without stretching the scales are not written, so the room-side element keeps the ones it has;
  // only its position follows the layout.
  if (s != nullptr && (m_placement.stretchWidth || m_placement.stretchHeight)) {
    const float sw = static_cast<float>(s->m_width), sh = static_cast<float>(s->m_height);
    float outW, outH;
    // The natural size includes the panel scale, while the division below uses the bare sprite
    // size. A sprite 50 wide at scale 2, stretched to a node 200 wide, gets 200 / 50 = 4. An axis
    // neither stretched nor changed by keepAspect comes back to its own scale.
    Stretch(m_placement, m_scaleX * sw, m_scaleY * sh, w, h, &outW, &outH);
    e->m_xScale = outW / sw;
    e->m_yScale = outH / sh;
  }
  e->m_tileArea[0] = rect[0];
  e->m_tileArea[1] = rect[1];
  e->m_tileArea[2] = w;
  e->m_tileArea[3] = h;
  if (clipFlag) {
    float c[4] = {clip[0], clip[1], clip[2], clip[3]};
    // A tiled axis is also limited to the node's own rectangle, or the tiles would run on past it.
    // A clip of 0 to 100 and a node of 20 to 150 leave 20 to 100.
    if (e->m_htiled != 0) {
      c[0] = std::fmax(c[0], rect[0]);
      c[2] = std::fmin(c[2], rect[2]);
    }
    if (e->m_vtiled != 0) {
      c[1] = std::fmax(c[1], rect[1]);
      c[3] = std::fmin(c[3], rect[3]);
    }
    SetClip(e, c);
  } else if (e->m_htiled != 0 || e->m_vtiled != 0) {
    // When no clip is asked for, tiling still needs one: a tiled axis takes the node's edges and
    // the other axis the given clip unchanged.
    const float c[4] = {e->m_htiled != 0 ? rect[0] : clip[0], e->m_vtiled != 0 ? rect[1] : clip[1],
                        e->m_htiled != 0 ? rect[2] : clip[2], e->m_vtiled != 0 ? rect[3] : clip[3]};
    SetClip(e, c);
  }
}


// ---- Sequences -------------------------------------------------------------

CFlexSequenceElement::~CFlexSequenceElement() { Remove(m_elementId); }

void CFlexSequenceElement::Attach(CLayer* layer, bool) {
  if (m_elementId != -1) return;
  CLayerSequenceElement* e = LayerPool_AllocSequenceElement();
  if (e == nullptr) return;
  e->m_sequenceIndex = m_sequenceIndex;
  e->m_x = m_offsetX;
  e->m_y = m_offsetY;
  e->m_xScale = m_scaleX;
  e->m_yScale = m_scaleY;
  e->m_angle = m_placement.stretchWidth || m_placement.stretchHeight ? 0.0f : m_angle;
  SetColour(m_colour, &e->m_blend, &e->m_alpha);
  e->m_animSpeed = m_imageSpeed;
  e->m_speedType = static_cast<uint32_t>(m_speedType);
  e->m_headPosition = m_headPosition;
  e->m_pName = m_name;
  if (!Insert(layer, e, this)) {
    LayerPool_FreeElement(e);
    return;
  }
}

void CFlexSequenceElement::Measure(float* size, flex::Node* node, float maxWidth, float maxHeight) {
  // The sequence's own size, not scaled.
  const CSequence* s = g_Sequences.Get(m_sequenceIndex);
  // A missing sequence counts as 0 x 0 and still goes through the shared size rule.
  const flex::Size r = Flex_KeepAspectSize(node, m_placement, maxWidth, maxHeight, s != nullptr ? s->Width() : 0.0f,
                                           s != nullptr ? s->Height() : 0.0f);
  size[0] = r.width;
  size[1] = r.height;
}

void CFlexSequenceElement::Place(const float* rect, const float* clip, bool clipFlag) {
  auto* e = static_cast<CLayerSequenceElement*>(Find(m_elementId));
  if (e == nullptr) return;
  const float w = rect[2] - rect[0] + 1.0f, h = rect[3] - rect[1] + 1.0f;
  Flex_AnchorPoint(rect, m_placement, m_offsetX, m_offsetY, &e->m_x, &e->m_y);
  const CSequence* s = g_Sequences.Get(m_sequenceIndex);
  // A sequence of no size has no scale to stretch it by.
  if (s != nullptr && s->Width() > 0.0f && s->Height() > 0.0f &&
      (m_placement.stretchWidth || m_placement.stretchHeight)) {
    // An axis not stretched takes nh / nh = 1, whatever the element's scale.
    const float nw = s->Width(), nh = s->Height();
    float outW, outH;
    // The natural size here is the bare one, so m_scaleX and m_scaleY play no part once stretching
    // applies: a sequence 100 wide in a node 250 wide gets 2.5.
    Stretch(m_placement, nw, nh, w, h, &outW, &outH);
    e->m_xScale = outW / nw;
    e->m_yScale = outH / nh;
  }
  if (clipFlag) SetClip(e, clip);
}


// ---- Texts -----------------------------------------------------------------

CFlexTextElement::~CFlexTextElement() {
  Remove(m_elementId);
  // The room-side element holds its own copy of the text, so this string belongs to the panel
  // element alone.
  QV_FREE(m_text);
}

void CFlexTextElement::Attach(CLayer* layer, bool) {
  if (m_elementId != -1) return;
  CLayerTextElement* e = LayerPool_AllocTextElement();
  if (e == nullptr) return;
  e->m_fontIndex = m_fontIndex;
  e->m_x = m_offsetX;
  e->m_y = m_offsetY;
  e->m_xScale = m_scaleX;
  e->m_yScale = m_scaleY;
  e->m_angle = m_angle;
  SetColour(m_colour, &e->m_blend, &e->m_alpha);
  e->m_xOrigin = m_originX;
  e->m_yOrigin = m_originY;
  e->m_origin = m_origin;
  e->m_text = MemoryManager::StrDup(m_text != nullptr ? m_text : "");
  // The alignment packs the horizontal part in the low byte and the vertical part in the next:
  // 0x0102 gives halign 2 and valign 1.
  e->m_halign = static_cast<uint8_t>(m_alignment & 0xFF);
  e->m_valign = static_cast<uint8_t>((m_alignment >> 8) & 0xFF);
  e->m_charSpacing = m_characterSpacing;
  e->m_lineSpacing = m_lineSpacing;
  e->m_paragraphSpacing = m_paragraphSpacing;
  e->m_frameW = m_frameWidth;
  e->m_frameH = m_frameHeight;
  e->m_wrap = m_wrap ? 1 : 0;
  e->m_wrapMode = m_wrapMode ? 1 : 0;
  e->m_pName = m_name;
  if (!Insert(layer, e, this)) {
    // The element already holds its copy of the text here, unlike the sprite and sequence cases,
    // so it is released rather than only put back in the pool.
    LayerElement_Release(e);
    return;
  }
}

namespace {

// The text's size for an available width, scaled; (0, 0) until attached.
// The room-side element gives the text, font and spacings (the layer
// builtins may have changed them), the panel element the rest.
void TextNaturalSize(const CFlexTextElement& t, float available, float* w, float* h) {
  *w = *h = 0.0f;
  const auto* e = static_cast<const CLayerTextElement*>(Find(t.m_elementId));
  if (e == nullptr) return;
  const char* text = e->m_text != nullptr ? e->m_text : "";
  if (!t.m_wrap) {
    Font_MeasureText(text, e->m_fontIndex, w, h, e->m_charSpacing, e->m_lineSpacing, e->m_paragraphSpacing);
  } else {
    float wrapWidth = t.m_frameWidth;
    // The font measures unscaled text, so the available width is divided by the scale: 300 at
    // scale 1.5 wraps at 200, and the result is scaled up again below. A scale of 0 would divide
    // by zero, so the width is then taken as it is.
    if (t.m_placement.stretchWidth) wrapWidth = t.m_scaleX != 0.0f ? available / t.m_scaleX : available;
    // Converting a float outside the int32_t range is undefined, and an unbounded width can be
    // that large. 2147483520 is the largest float below 2^31; 2147483647 would round up to 2^31
    // itself. A NaN becomes the lower bound, as fmax returns its other argument.
    const float clamped = std::fmin(std::fmax(wrapWidth, -2147483648.0f), 2147483520.0f);
    Font_MeasureTextInFrame(text, e->m_fontIndex, static_cast<int32_t>(clamped), true, e->m_wrapMode, w, h,
                            e->m_charSpacing, e->m_lineSpacing, e->m_paragraphSpacing);
  }
  *w *= t.m_scaleX;
  *h *= t.m_scaleY;
}

}  // namespace

void CFlexTextElement::Measure(float* size, flex::Node* node, float maxWidth, float maxHeight) {
  float w, h;
  TextNaturalSize(*this, maxWidth, &w, &h);
  // Wrapped text reports its measured size directly, since its height follows from the width and
  // not from an aspect ratio.
  if (m_wrap) {
    size[0] = w;
    size[1] = h;
    return;
  }
  const flex::Size r = Flex_KeepAspectSize(node, m_placement, maxWidth, maxHeight, w, h);
  size[0] = r.width;
  size[1] = r.height;
}

void CFlexTextElement::Place(const float* rect, const float* clip, bool clipFlag) {
  auto* e = static_cast<CLayerTextElement*>(Find(m_elementId));
  if (e == nullptr) return;
  const float w = rect[2] - rect[0] + 1.0f, h = rect[3] - rect[1] + 1.0f;
  Flex_AnchorPoint(rect, m_placement, m_offsetX, m_offsetY, &e->m_x, &e->m_y);
  // The scales are reset on every call because the stretch below overwrites them; without this, a
  // text that became empty would keep its last stretched scale.
  e->m_xScale = m_scaleX;
  e->m_yScale = m_scaleY;
  float nw = 0.0f, nh = 0.0f;
  // A wrapped text leaves nw and nh at 0 and so skips the scaling; stretching changes its frame
  // instead.
  if ((m_placement.stretchWidth || m_placement.stretchHeight) && !m_wrap) TextNaturalSize(*this, w, &nw, &nh);
  // An empty text has no size to stretch.
  if (nw > 0.0f && nh > 0.0f) {
    float sw, sh;
    Stretch(m_placement, nw, nh, w, h, &sw, &sh);
    // nw already includes m_scaleX. A text 40 wide at scale 2 measures 80; stretched to 160 it
    // gets 2 * 160 / 80 = 4, and 40 * 4 = 160. With keepAspect an axis that is not stretched
    // changes as well, so its scale is written too.
    if (m_placement.stretchWidth || m_placement.keepAspect) e->m_xScale = m_scaleX * sw / nw;
    if (m_placement.stretchHeight || m_placement.keepAspect) e->m_yScale = m_scaleY * sh / nh;
  }
  // The frame is in unscaled text units, so it is divided by the scale just settled: 300 at scale
  // 1.5 gives 200, matching the wrap width used for measuring. This has to come after the scales
  // are final.
  e->m_frameW = m_placement.stretchWidth ? w / e->m_xScale : m_frameWidth;
  e->m_frameH = m_placement.stretchHeight ? h / e->m_yScale : m_frameHeight;
  if (clipFlag) SetClip(e, clip);
}


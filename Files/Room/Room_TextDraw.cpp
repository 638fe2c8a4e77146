/*
 * Draws text blocks for layer elements and sequence text tracks. DrawTextElement builds a matrix
 * from the element's own placement, while DrawTextTrack relies on the world matrix its caller has
 * set; both fill a TextBlockArgs and hand it to DrawTextBlock. That splits the text into lines,
 * clips it through the stencil when it overflows its frame, and restores the global font, colour
 * and alpha. BeginClip and EndClip must come in pairs around the drawing, since they share the
 * clip queue and the saved render states.
 */
#include "Files/Room/Room_TextDraw.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Font/Font_Class.h"
#include "Files/Font/Font_Main.h"
#include "Files/Font/Font_SDF.h"
#include "Files/Font/Font_Text.h"
#include "Files/Graphics/Graphics_Batch.h"
#include "Files/Graphics/Graphics_Colour.h"
#include "Files/Graphics/Graphics_BuiltinDraw.h"
#include "Files/Graphics/Graphics_Display.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_NodeDraw.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sequence/Sequence_Track.h"
#include "Platform/MathConstants.h"
#include "Platform/Matrix.h"

// The order is shared with StencilStateRecord, SavedIndex and the record BeginClip writes out by
// position, so a change here has to be made in all of them.
const int32_t kStencilRecordStates[9] = {RS_STENCILREF,      RS_STENCILENABLE,    RS_STENCILFUNC,
                                         RS_STENCILPASS,     RS_COLORWRITEENABLE, RS_ZWRITEENABLE,
                                         RS_ALPHATESTENABLE, RS_ALPHAREF,         RS_ALPHAFUNC};

namespace {

// The reference stands on the left of a stencil comparison: Greater passes where it exceeds the
// stored level, LessEqual where the stored level has reached it.
constexpr uint32_t kCompareEqual = 3, kCompareLessEqual = 4, kCompareGreater = 5;
constexpr uint32_t kStencilZero = 2, kStencilReplace = 3, kStencilIncrement = 7;
// The node's parameter kinds a text track reads.
constexpr int32_t kFrameSizeKind = 20, kCharacterSpacingKind = 21, kLineSpacingKind = 22, kParagraphSpacingKind = 23;

// The clip levels of the blocks being drawn, oldest first, and the states
// found when the first one began.
std::vector<StencilStateRecord> s_TextClipQueue;
// Starts as all keeps, so applying it before a clip has filled it changes no state.
StencilStateRecord s_TextClipSaved = {{kStencilStateKeep, kStencilStateKeep, kStencilStateKeep, kStencilStateKeep,
                                       kStencilStateKeep, kStencilStateKeep, kStencilStateKeep, kStencilStateKeep,
                                       kStencilStateKeep}};

// Positions within a record's values, not render-state ids; kStencilRecordStates maps one to the
// other.
enum SavedIndex { kRef, kEnable, kFunc, kPass, kColourWrite, kDepthWrite, kAlphaTest, kAlphaRef, kAlphaFunc };

void Set(int32_t id, uint32_t value) { RenderStateManager::SetRenderState(id, value); }

// Untextured, to the frame's far edge plus one pixel.
void DrawFrameStrip(int32_t width, int32_t height) {
  auto* v = static_cast<VertexColour*>(
      Graphics::AllocVerts(kPrimTriangleStrip, Graphics::WhiteTexture(), kVertexFormatColour, 4));
  if (v == nullptr) return;
  const float w = static_cast<float>(width) + 1.0f, h = static_cast<float>(height) + 1.0f;
  const float xy[4][2] = {{0, 0}, {0, h}, {w, 0}, {w, h}};
  for (int32_t i = 0; i < 4; ++i) v[i] = VertexColour{xy[i][0], xy[i][1], GR_Depth, 0xFFFFFFFFu};
  // Flushed at once, so the caller can change render states right afterwards without affecting the
  // strip.
  Graphics::FlushBatch();
}

// Lets through pixels with alpha above 0; the strip's vertices are fully opaque.
void AlphaTestOn() {
  Set(RS_ALPHATESTENABLE, 1);
  Set(RS_ALPHAREF, 0);
  Set(RS_ALPHAFUNC, kCompareGreater);
}

// Raises the stencil to the new clip level inside the frame, then leaves the
// text drawing where the stencil holds at least that level.
void BeginClip(int32_t width, int32_t height) {
  // Anything already batched belongs to the states before the clip, so it has to go out before
  // they change.
  Graphics::FlushBatch();
  // Only the outermost clip saves the states; a nested one would record those the outer clip had
  // set.
  if (s_TextClipQueue.empty()) {
    for (int32_t i = 0; i < 9; ++i)
      s_TextClipSaved.values[i] = RenderStateManager::GetRenderState(kStencilRecordStates[i]);
    Set(RS_STENCILENABLE, 1);
  }
  // The level is one more than the clips already open. For the first, reference 1 beats a stored 0
  // and replaces it with 1. Colour and depth writes are 0, so the strip marks the stencil and
  // nothing else.
  StencilStateRecord r = {{static_cast<uint32_t>(s_TextClipQueue.size() + 1), kStencilStateKeep, kCompareGreater,
                           kStencilReplace, 0, 0, kStencilStateKeep, kStencilStateKeep, kStencilStateKeep}};
  ApplyStencilRecord(r);
  s_TextClipQueue.push_back(r);
  const StencilStateRecord& saved = s_TextClipSaved;
  const bool alphaTestOff = saved.values[kAlphaTest] == 0;
  if (alphaTestOff) AlphaTestOn();
  DrawFrameStrip(width, height);
  // The reference stays at the new level. At level 1, pixels outside the frame hold 0 and fail,
  // while those inside pass and go up to 2, which still passes, so overlapping glyphs are drawn
  // too.
  Set(RS_STENCILPASS, kStencilIncrement);
  Set(RS_STENCILFUNC, kCompareLessEqual);
  // The record turned these writes off for the strip; the text needs them as they were.
  Set(RS_COLORWRITEENABLE, saved.values[kColourWrite]);
  Set(RS_ZWRITEENABLE, saved.values[kDepthWrite]);
  // Undoes AlphaTestOn for the text. Where the test was already on, it was not touched and its
  // settings still stand.
  if (alphaTestOff) {
    Set(RS_ALPHATESTENABLE, 0);
    Set(RS_ALPHAREF, saved.values[kAlphaRef]);
    Set(RS_ALPHAFUNC, saved.values[kAlphaFunc]);
  }
}

// The flush sends out the clipped text while its stencil test still holds. The strip then covers
// the same frame with colour and depth writes off, zeroing the stencil where it equals the
// reference. The saved states come back only once the queue is empty, so an outer clip does not
// lose its own.
void EndClip(int32_t width, int32_t height) {
  Graphics::FlushBatch();
  if (s_TextClipSaved.values[kAlphaTest] == 0) AlphaTestOn();
  Set(RS_STENCILPASS, kStencilZero);
  Set(RS_STENCILFUNC, kCompareEqual);
  Set(RS_COLORWRITEENABLE, 0);
  Set(RS_ZWRITEENABLE, 0);
  DrawFrameStrip(width, height);
  if (!s_TextClipQueue.empty()) s_TextClipQueue.erase(s_TextClipQueue.begin());
  if (s_TextClipQueue.empty()) ApplyStencilRecord(s_TextClipSaved);
}

// An index without a font becomes -1, after Font_CreateDefault has run. DrawTextBlock passes both
// the block's font and the restored one through here.
int32_t ValidFont(int32_t index) {
  if (Font_Get(index) != nullptr) return index;
  Font_CreateDefault();
  return -1;
}

// Whole pixels; out-of-range and NaN sizes saturate rather than overflow.
int32_t WholePixels(float v) {
  // The comparison is negated so that NaN lands here as well and gives -2147483520, a negative
  // frame that DrawTextBlock does not clip to. The bound is the largest float below 2^31; in
  // between, the cast drops the fraction, 99.9 becoming 99.
  if (!(v > -2147483520.0f)) return v > 0.0f ? 2147483520 : -2147483520;
  if (v > 2147483520.0f) return 2147483520;
  return static_cast<int32_t>(v);
}

// The integer switches become bools; distances, colours and alphas carry over unchanged.
SDFEffectParams FromTextEffects(const TextEffects& e) {
  SDFEffectParams p;
  p.enabled = e.effectsEnabled != 0;
  p.thickness = e.thickness;
  p.coreColour = e.coreColour;
  p.coreAlpha = e.coreAlpha;
  p.glowEnable = e.glowEnabled != 0;
  p.glowStart = e.glowStart;
  p.glowEnd = e.glowEnd;
  p.glowColour = e.glowColour;
  p.glowAlpha = e.glowAlpha;
  p.outlineEnable = e.outlineEnabled != 0;
  p.outlineDistance = e.outlineDist;
  p.outlineColour = e.outlineColour;
  p.outlineAlpha = e.outlineAlpha;
  p.dropShadowEnable = e.dropShadowEnabled != 0;
  p.dropShadowSoftness = e.shadowSoftness;
  p.dropShadowOffsetX = e.shadowOffsetX;
  p.dropShadowOffsetY = e.shadowOffsetY;
  p.dropShadowColour = e.shadowColour;
  p.dropShadowAlpha = e.shadowAlpha;
  return p;
}

}  // namespace

// BeginClip passes a partial record, with keeps for the states it leaves alone; EndClip passes the
// full set saved by the first clip.
void ApplyStencilRecord(const StencilStateRecord& record) {
  for (int32_t i = 0; i < 9; ++i)
    if (record.values[i] != kStencilStateKeep) Set(kStencilRecordStates[i], record.values[i]);
}

int32_t TextClipQueue_Count() { return static_cast<int32_t>(s_TextClipQueue.size()); }

// The font, colour and alpha are globals that the layout and glyph drawing work from, so they are
// set for the block and put back at the end. A null text returns before any of them is touched.
void DrawTextBlock(const TextBlockArgs& a) {
  if (a.text == nullptr) return;
  const int32_t savedFont = g_Text.currentIndex;
  const uint32_t savedColour = g_DrawColour;
  const uint32_t savedAlpha = g_DrawAlpha;
  g_Text.currentIndex = ValidFont(a.fontIndex);
  // The alpha comes first because the colour takes its top byte from it: alpha byte 0x80 with
  // colour 0x0000FF gives 0x800000FF.
  g_DrawAlpha = Colour_AlphaByte(a.alpha);
  g_DrawColour = (a.colour & 0xFFFFFFu) | g_DrawAlpha << 24;
  Font_SetCurrent();
  TextLines lines{};
  float width = 0.0f, height = 0.0f;
  // Besides the lines, this yields the laid-out width and height that decide below whether the
  // frame is overrun.
  Text_SplitLinesExt(a.text, &lines, a.frameWidth, a.frameHeight, a.alignment, a.wrap, a.wrapMode, &width, &height,
                     a.charSpacing, a.lineSpacing, a.paragraphSpacing);
  // Inside a clip mask the stencil holds the mask's levels: the frame clip
  // would overwrite them, so the text is clipped by the mask alone.
  // A frame of -1 (none given) has nothing to clip to.
  const bool clip =
      a.wrap && g_ClipMaskDepth == 0 && a.frameWidth >= 0 && a.frameHeight >= 0 &&
      (width > static_cast<float>(a.frameWidth) + 2.0f || height > static_cast<float>(a.frameHeight) + 2.0f);
  // Two pixels of overflow are tolerated, which spares the stencil work: with a frame 100 wide, a
  // width of 102 is drawn unclipped and 103 is clipped.
  if (clip) BeginClip(a.frameWidth, a.frameHeight);
  // Declared outside the branch because params points at it until Text_DrawLines returns.
  SDFEffectParams own;
  const SDFEffectParams* params = nullptr;
  if (a.effects != nullptr) {
    own = FromTextEffects(*a.effects);
    params = &own;
  }
  Text_DrawLines(&lines, params, a.fromSequence ? 1u : 0u, 0.0f, 0.0f, a.charSpacing);
  if (clip) EndClip(a.frameWidth, a.frameHeight);
  g_Text.currentIndex = ValidFont(savedFont);
  // Same order as on entry: the restored colour takes its top byte from the restored alpha, not
  // from the saved colour.
  g_DrawAlpha = savedAlpha;
  g_DrawColour = (savedColour & 0xFFFFFFu) | g_DrawAlpha << 24;
  Font_SetCurrent();
  TextLines_Free(&lines);
}

void DrawTextElement(CLayerTextElement* e) {
  if (e == nullptr || e->m_text == nullptr) return;
  float ox = e->m_xOrigin, oy = e->m_yOrigin;
  // The origin counts a 3 by 3 grid row by row: the remainder picks left, centre or right, the
  // quotient top, middle or bottom. Origin 5 on a 200 by 50 text adds 2 * 200 / 2 = 200 across and
  // 1 * 50 / 2 = 25 down.
  if (e->m_origin != 0) {
    float w = 0.0f, h = 0.0f;
    // Wrapped text is anchored by its frame, cut to whole pixels like the one passed to the
    // layout; unwrapped text has to be measured.
    if (e->m_wrap != 0) {
      w = std::trunc(e->m_frameW);
      h = std::trunc(e->m_frameH);
    } else {
      Font_MeasureText(e->m_text, e->m_fontIndex, &w, &h, e->m_charSpacing, e->m_lineSpacing, e->m_paragraphSpacing);
    }
    ox += static_cast<float>(e->m_origin % 3) * w * 0.5f;
    oy += static_cast<float>(e->m_origin / 3) * h * 0.5f;
  }
  float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool any = false;
  // Each step is multiplied on after the earlier ones, so the order of the calls matters: the
  // origin shift comes first so that scale and angle pivot on that point, and the position last so
  // that neither alters it.
  auto apply = [&](const float(&step)[16]) {
    const Matrix4 p = MatrixProduct(m, step);
    std::memcpy(m, p.m, sizeof m);
    any = true;
  };
  if (ox != 0.0f || oy != 0.0f) apply({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -ox, -oy, 0, 1});
  if (e->m_xScale != 1.0f || e->m_yScale != 1.0f)
    apply({e->m_xScale, 0, 0, 0, 0, e->m_yScale, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  // At 90 degrees (1, 0) goes to (0, -1), which is counter-clockwise where y runs down.
  if (e->m_angle != 0.0f) {
    const float c = std::cos(e->m_angle * kDegToRadF), s = std::sin(e->m_angle * kDegToRadF);
    apply({c, -s, 0, 0, s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  }
  if (e->m_x != 0.0f || e->m_y != 0.0f) apply({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, e->m_x, e->m_y, 0, 1});
  float saved[16];
  // An element with no placement of its own skips the push; saved is filled only here, so the pop
  // below hangs on the same flag.
  if (any) PushWorldTransform(saved, m);
  TextBlockArgs args{};
  args.text = e->m_text;
  args.fontIndex = e->m_fontIndex;
  args.colour = e->m_blend;
  // Packs the two alignments as TextBlockArgs expects: horizontal 1 and vertical 2 give 513.
  args.alignment = static_cast<uint32_t>(e->m_halign) + 256u * e->m_valign;
  args.wrap = e->m_wrap != 0;
  args.wrapMode = e->m_wrapMode;
  args.alpha = e->m_alpha;
  args.frameWidth = WholePixels(e->m_frameW);
  args.frameHeight = WholePixels(e->m_frameH);
  args.charSpacing = e->m_charSpacing;
  args.lineSpacing = e->m_lineSpacing;
  args.paragraphSpacing = e->m_paragraphSpacing;
  DrawTextBlock(args);
  if (any) PopWorldTransform(saved);
}

// The downcast relies on the draw pass sending only text elements here.
void DrawTextLayerElement(const float*, CLayer*, CLayerElement* element) {
  DrawTextElement(static_cast<CLayerTextElement*>(element));
}

// The text, font, alignment and wrapping come from the keyframe at the head, while colour, frame
// size, spacings and effects come from the evaluated node. With no key at the head, or no text in
// it, nothing is drawn.
void DrawTextTrack(CLayerSequenceElement* element, SequenceEvalNode* node, SequenceTrack* track, CSequence* sequence,
                   float head) {
  const SequenceKeyframeStoreBase* store = GetTrackKeyframeStore(track);
  if (store == nullptr || store->type != TRACK_TYPE_TEXT) return;
  const int32_t index = store->Index(head, sequence->m_length);
  if (index < 0) return;
  // Only the key's first channel is read.
  KeyframeChannelMap::Slot* slot = Keyframe_GetFirstChannel(store->keys[index]);
  const auto* data = slot != nullptr ? static_cast<const SequenceTextKeyframeData*>(slot->value) : nullptr;
  if (data == nullptr || data->text == nullptr) return;
  const NodeColourValue colour = NodeColour(element->m_blend, element->m_alpha, node);
  // One bit per parameter kind tells whether the node holds a value for it; a field whose bit is
  // clear is not read, and a default is used instead.
  auto has = [node](int32_t kind) { return (node->setChannels & (uint64_t{1} << kind)) != 0; };
  TextBlockArgs args{};
  args.text = data->text;
  args.fontIndex = data->fontIndex;
  args.colour = colour.colour;
  args.alignment = data->alignment;
  args.wrap = data->wrap != 0;
  args.wrapMode = data->wrapMode;
  args.effects = node->textEffects;
  args.fromSequence = true;
  args.alpha = colour.alpha;
  // -1 means no frame, which also keeps DrawTextBlock from clipping.
  args.frameWidth = -1;
  args.frameHeight = -1;
  if (has(kFrameSizeKind)) {
    args.frameWidth = WholePixels(node->kind.text.frameSizeX);
    args.frameHeight = WholePixels(node->kind.text.frameSizeY);
  }
  args.charSpacing = has(kCharacterSpacingKind) ? node->kind.text.characterSpacing : 0.0f;
  args.lineSpacing = has(kLineSpacingKind) ? node->kind.text.lineSpacing : 0.0f;
  args.paragraphSpacing = has(kParagraphSpacingKind) ? node->kind.text.paragraphSpacing : 0.0f;
  DrawTextBlock(args);
}

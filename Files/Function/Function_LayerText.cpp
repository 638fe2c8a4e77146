// The builtins of text elements: a text on a layer with its font,
// transform, colour, origin, alignment, spacing and frame. On a UI layer
// the position and scale setters go to the element's flex record.
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Function.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/Font/Font_Main.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Game/Game_Load.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_LayerPools.h"
#include "Files/Room/Room_Layers.h"
#include "Platform/MemoryManager.h"

namespace {

// The static cast does no check of its own; it relies on the lookup being asked for
// LAYER_ELEMENT_TEXT, so the two must stay matched. A caller has to test the answer for null.
CLayerTextElement* FindText(RValue* args) {
  return static_cast<CLayerTextElement*>(LayerArgs_Element(Layer_GetTargetRoom(), args, 0, LAYER_ELEMENT_TEXT));
}

// The text element argument 0 names; the count is checked after the preset
// `refused` (-1 unless given), then `found` is preset (a missing element
// answers it).
CLayerTextElement* Text(RValue* result, const char* name, int32_t argc, RValue* args, int32_t wanted, double found,
                        double refused = -1) {
  // Both presets are written before the step that can fail, so an early return leaves a defined
  // answer. For layer_text_get_xscale a wrong count answers -1, an unknown element answers 1, and
  // a found one has its m_xScale written over the preset. A setter writes nothing more, so its
  // preset is also its answer on success.
  LayerResult_Number(result, refused);
  if (!LayerArgs_Count(name, argc, wanted)) return nullptr;
  LayerResult_Number(result, found);
  return FindText(args);
}

// Whether a font index names a font of the table.
bool FontInTable(int32_t font) { return font >= 0 && font < g_Fonts.count; }

// An index outside the font table is reported after it was stored (the
// drawing falls back to the default font), so the element keeps it even
// when the report ends the script.
void ReportFont(int32_t font, int32_t argument) {
  // With three fonts in the table the indices 0 to 2 pass quietly, while -1 and 3 are reported.
  if (FontInTable(font)) return;
  // The argument number is counted from one for the script's author: creation passes 4 for
  // args[3], the font setter 2 for args[1].
  QVError("%s argument %d invalid reference to (%s) - requested %d max is %d", Function_CurrentName(), argument,
          GetRefTypeName(RefKind::Font), font, g_Fonts.count);
}

// The panel element that holds the element's offset and scale: only on a
// UI layer, and only when a panel made the element (a text created there
// by script has none and keeps its own fields).
CFlexTextElement* Flex(CLayerTextElement* e) {
  // An element that is on no layer yet is treated like one on a room layer. Null here means "use
  // the element's own fields", not an error.
  if (e->m_layer == nullptr || e->m_layer->m_layerType == LAYER_TYPE_ROOM) return nullptr;
  return static_cast<CFlexTextElement*>(e->m_flexNode);
}

// The four values that can live in either of two places. The other properties, such as angle and
// alpha, are stored on the element alone and need no entry.
enum Field { kX, kY, kXscale, kYscale };

// Answers the address of the value, so that FlexSet and FlexGet share one choice of storage and
// can't drift apart. The element must not be null. The address is used at once and not kept, since
// it points into the element or its panel record.
float* FlexField(CLayerTextElement* e, Field f) {
  CFlexTextElement* r = Flex(e);
  switch (f) {
    case kX: return r != nullptr ? &r->m_offsetX : &e->m_x;
    case kY: return r != nullptr ? &r->m_offsetY : &e->m_y;
    case kXscale: return r != nullptr ? &r->m_scaleX : &e->m_xScale;
    case kYscale: return r != nullptr ? &r->m_scaleY : &e->m_yScale;
  }
  // Not reached for the four enumerators. The callers dereference the answer without a test, so a
  // new enumerator needs its own case above.
  return nullptr;
}

// The position and scale setters and the position getters answer 0 and
// read no argument they were not given.
void FlexSet(RValue* result, int32_t argc, RValue* args, Field f) {
  // The 0 stays as the answer on success too, so a script can't tell from it whether the element
  // was found.
  LayerResult_Number(result, 0);
  // A lower bound rather than an exact count: extra arguments are ignored, and too few end the
  // call without a message.
  if (argc < 2) return;
  if (CLayerTextElement* e = FindText(args)) *FlexField(e, f) = QVGF(args, 1);
}

// Because 0 is the preset, a missing element and an element at position 0 give the same answer.
void FlexGet(RValue* result, int32_t argc, RValue* args, Field f) {
  LayerResult_Number(result, 0);
  if (argc < 1) return;
  if (CLayerTextElement* e = FindText(args)) LayerResult_Number(result, *FlexField(e, f));
}

}  // namespace

// Argument 0 names the layer and argument 1 the element's name. A wrong count and an unknown layer
// both leave -1.
void F_LayerTextGetId(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_text_get_id", argc, 2)) return;
  CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) return;
  LayerResult_Number(result, LayerArgs_NamedId(layer, QVGS(args, 1), LAYER_ELEMENT_TEXT));
}

// The element id is looked for in the list of the layer given, not in the whole room, so both
// arguments matter. An unknown layer answers 0 without a message.
void F_LayerTextExists(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, 0);
  if (!LayerArgs_Count("layer_text_exists", argc, 2)) return;
  const CLayer* layer = Layer_FindByArg(Layer_GetTargetRoom(), args, 0);
  if (layer == nullptr) return;
  LayerResult_Number(result, LayerArgs_ListHolds(layer, QVGI32(args, 1), LAYER_ELEMENT_TEXT) ? 1 : 0);
}

// The arguments are layer, x, y, font and text. The layer is resolved before anything is
// allocated, so an unknown one leaves nothing to release.
void F_LayerTextCreate(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_CountSays(argc, 5, "layer_textitem_create() - wrong number of arguments")) return;
  CRoom* room = Layer_GetTargetRoom();
  CLayer* layer = Layer_FindByArg(room, args, 0);
  if (layer == nullptr) {
    QVError("layer_textitem_create() - could not find specified layer in current room\n");
    return;
  }
  CLayerTextElement* e = LayerPool_AllocTextElement();
  if (e == nullptr) return;  // reported by the allocator
  // The index is stored as given, without a range check; the check waits until the element is
  // complete and on its layer.
  e->m_fontIndex = QVGRef(args, 3, RefKind::Font);
  e->m_x = QVGF(args, 1);
  e->m_y = QVGF(args, 2);
  // The element gets a copy of its own, because F_LayerTextText later frees m_text when the text
  // is replaced. A borrowed pointer to the script's string would break that.
  e->m_text = DuplicateString(QVGS(args, 4));
  // The id is written before the font is checked. By the time a bad font is reported, the element
  // is on the layer and its id is in the result.
  LayerResult_Number(result, LayerArgs_AddElement(room, layer, e));
  ReportFont(e->m_fontIndex, 4);
}

// The answer is -1 on every path, so it says nothing about whether an element was removed.
void F_LayerTextDestroy(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("layer_text_destroy", argc, 1)) return;
  LayerArgs_DestroyElement(Layer_GetTargetRoom(), QVGI32(args, 0));
}

// The position setters pass through FlexSet, so on a panel's element they change the record's
// offset and leave m_x and m_y as they were.
void F_LayerTextX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) { FlexSet(result, argc, args, kX); }
void F_LayerTextY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) { FlexSet(result, argc, args, kY); }
// For an element with a panel record this writes m_scaleX there, and m_xScale keeps its old value.
void F_LayerTextXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FlexSet(result, argc, args, kXscale);
}
void F_LayerTextYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FlexSet(result, argc, args, kYscale);
}

// The pattern of most setters below: Text presets the answer, checks for two arguments and finds
// the element, and argument 1 is read only if there is one. The answer stays -1 even when the
// value was stored.
void F_LayerTextAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_angle", argc, args, 2, -1)) e->m_angle = QVGF(args, 1);
}
// The signed value is reinterpreted as unsigned with its bits kept, so -1 is stored as 4294967295.
// No range is enforced.
void F_LayerTextBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_blend", argc, args, 2, -1)) e->m_blend = static_cast<uint32_t>(QVGI32(args, 1));
}
// Stored as given, with no clamping to a range.
void F_LayerTextAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_alpha", argc, args, 2, -1)) e->m_alpha = QVGF(args, 1);
}
// Both presets are 0 here, unlike the -1 of the neighbouring setters. The index is stored before
// ReportFont runs, so a report doesn't undo the change.
void F_LayerTextFont(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_font", argc, args, 2, 0, 0)) {
    e->m_fontIndex = QVGRef(args, 1, RefKind::Font);
    ReportFont(e->m_fontIndex, 2);
  }
}
void F_LayerTextXorigin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_xorigin", argc, args, 2, -1)) e->m_xOrigin = QVGF(args, 1);
}
void F_LayerTextYorigin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_yorigin", argc, args, 2, -1)) e->m_yOrigin = QVGF(args, 1);
}
// A separate integer field: setting it leaves m_xOrigin and m_yOrigin untouched.
void F_LayerTextOrigin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_origin", argc, args, 2, -1)) e->m_origin = QVGI32(args, 1);
}

void F_LayerTextText(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  CLayerTextElement* e = Text(result, "layer_text_text", argc, args, 2, 0, 0);
  if (e == nullptr) return;
  // The new text is copied before the old one is freed, so the source is read while the old buffer
  // still exists, in case the argument shares its memory.
  char* copy = DuplicateString(QVGS(args, 1));
  // Text the room data gave lies in the package image, which is not ours to free.
  if (e->m_text != nullptr && !PackageReader.image.Contains(e->m_text)) MemoryManager::Free(e->m_text);
  // The pointer has to be replaced right after the free, or the element would go on pointing at
  // released memory.
  e->m_text = copy;
}

// The field is one byte wide, so only the low eight bits are kept: 256 would be stored as 0.
void F_LayerTextHalign(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_halign", argc, args, 2, 0, 0)) e->m_halign = static_cast<uint8_t>(QVGI32(args, 1));
}
void F_LayerTextValign(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_valign", argc, args, 2, 0, 0)) e->m_valign = static_cast<uint8_t>(QVGI32(args, 1));
}
void F_LayerTextCharspacing(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_charspacing", argc, args, 2, -1)) e->m_charSpacing = QVGF(args, 1);
}
void F_LayerTextLinespacing(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_linespacing", argc, args, 2, -1)) e->m_lineSpacing = QVGF(args, 1);
}
void F_LayerTextParagraphspacing(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_paragraphspacing", argc, args, 2, -1)) e->m_paragraphSpacing = QVGF(args, 1);
}
// Stored unchecked. The matching getter answers -1 for a missing element, so a frame width of -1
// can't be told from a failure there.
void F_LayerTextFramew(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_framew", argc, args, 2, -1)) e->m_frameW = QVGF(args, 1);
}
void F_LayerTextFrameh(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_frameh", argc, args, 2, -1)) e->m_frameH = QVGF(args, 1);
}
// The argument is reduced to 1 or 0, so the getter answers one of these two for a value set here.
void F_LayerTextWrap(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_wrap", argc, args, 2, -1)) e->m_wrap = QVGB(args, 1) ? 1 : 0;
}
// Kept apart from the wrap flag: changing the mode doesn't turn wrapping on or off.
void F_LayerTextWrapmode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_wrapmode", argc, args, 2, -1)) e->m_wrapMode = QVGI32(args, 1);
}

// Goes through the same FlexField choice as the setter, so a position set by script is read back
// from the place it was written to.
void F_LayerTextGetX(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FlexGet(result, argc, args, kX);
}
void F_LayerTextGetY(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  FlexGet(result, argc, args, kY);
}
// The scale getters read the element itself, also on a UI layer.
void F_LayerTextGetXscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The preset of 1 means a missing element reads as unscaled.
  if (auto* e = Text(result, "layer_text_get_xscale", argc, args, 1, 1)) LayerResult_Number(result, e->m_xScale);
}
void F_LayerTextGetYscale(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_yscale", argc, args, 1, 1)) LayerResult_Number(result, e->m_yScale);
}
void F_LayerTextGetAngle(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A missing element answers 0, while a wrong count answers -1; the origin and spacing getters
  // below follow the same split.
  if (auto* e = Text(result, "layer_text_get_angle", argc, args, 1, 0)) LayerResult_Number(result, e->m_angle);
}
void F_LayerTextGetBlend(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_blend", argc, args, 1, 16777215)) LayerResult_Number(result, e->m_blend);
}
void F_LayerTextGetAlpha(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_alpha", argc, args, 1, 1)) LayerResult_Number(result, e->m_alpha);
}

// Success answers a font reference, but both failures answer the plain number 0. The stored index
// is handed back even if it lies outside the font table.
void F_LayerTextGetFont(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_font", argc, args, 1, 0, 0))
    LayerResult_Ref(result, RefKind::Font, e->m_fontIndex);
}
void F_LayerTextGetXorigin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_xorigin", argc, args, 1, 0)) LayerResult_Number(result, e->m_xOrigin);
}
void F_LayerTextGetYorigin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_yorigin", argc, args, 1, 0)) LayerResult_Number(result, e->m_yOrigin);
}
void F_LayerTextGetOrigin(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_origin", argc, args, 1, 0)) LayerResult_Number(result, e->m_origin);
}
// A string on success and the number 0 on failure, so a caller can tell the two apart by the type
// of the answer.
void F_LayerTextGetText(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_text", argc, args, 1, 0, 0)) SetRValueString(result, e->m_text);
}
// The one-byte field is widened to a 32-bit integer, while the failure presets are written through
// LayerResult_Number.
void F_LayerTextGetHalign(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_halign", argc, args, 1, 0, 0)) SetRValueInt32(result, e->m_halign);
}
void F_LayerTextGetValign(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_valign", argc, args, 1, 0, 0)) SetRValueInt32(result, e->m_valign);
}
void F_LayerTextGetCharspacing(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_charspacing", argc, args, 1, 0)) LayerResult_Number(result, e->m_charSpacing);
}
void F_LayerTextGetLinespacing(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_linespacing", argc, args, 1, 0)) LayerResult_Number(result, e->m_lineSpacing);
}
void F_LayerTextGetParagraphspacing(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_paragraphspacing", argc, args, 1, 0))
    LayerResult_Number(result, e->m_paragraphSpacing);
}
// Wrong count and missing element share the answer -1 here.
void F_LayerTextGetFramew(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_framew", argc, args, 1, -1)) LayerResult_Number(result, e->m_frameW);
}
void F_LayerTextGetFrameh(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_frameh", argc, args, 1, -1)) LayerResult_Number(result, e->m_frameH);
}
void F_LayerTextGetWrap(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_wrap", argc, args, 1, 0)) LayerResult_Number(result, e->m_wrap);
}
void F_LayerTextGetWrapmode(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (auto* e = Text(result, "layer_text_get_wrapmode", argc, args, 1, 0)) LayerResult_Number(result, e->m_wrapMode);
}

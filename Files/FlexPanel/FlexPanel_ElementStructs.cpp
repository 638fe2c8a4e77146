// Layer elements read from "layerElements" structs and written back.
#include <cstring>
#include <memory>
#include <string>

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/Code_VariableNames.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/FlexPanel/FlexPanel_Elements.h"
#include "Files/FlexPanel/FlexPanel_Nodes.h"
#include "Files/Font/Font_Main.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Type.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Platform/MemoryManager.h"

namespace {

using R = FlexKeyReader;

// These wrappers give the three existence checks the same shape, an index in and a bool out, for
// FlexRefConverter::Predicate.
bool ObjectExists(int32_t index) { return Object_Exists(index); }
bool FontExists(int32_t index) { return Font_Exists(index); }
bool SequenceExists(int32_t index) { return g_Sequences.Get(index) != nullptr; }

// Reads the keys every kind shares; false when the element cannot be made.
bool Common(QVObjectBase* s, FlexUsedKeys* used, CFlexElement* e) {
  // Begin writes elementId, so the key is marked as known to keep a written struct from being
  // reported when read back. Its value is not used: attaching gives a new id.
  used->Add("elementId");
  if (!FlexPlacement_Read(s, used, &e->m_placement)) return false;
  e->m_elementOrder = R::OptionalInt(s, used, "elementOrder", 0);
  // m_order is what Insert hands to the room's layer element, while m_elementOrder is what gets
  // written back.
  e->m_order = e->m_elementOrder;
  return true;
}

// The value is read as a double and narrowed to float; a missing key gives the fallback.
float Real(QVObjectBase* s, FlexUsedKeys* used, const char* key, double fallback) {
  return static_cast<float>(R::OptionalReal(s, used, key, fallback));
}

// In this and the other readers the unique_ptr frees the half-built element on an early return,
// and release hands the finished one to the caller. A nullptr means the entry gives no element.
CFlexElement* ReadInstance(QVObjectBase* s, FlexUsedKeys* used) {
  std::unique_ptr<CFlexInstanceElement> e(new CFlexInstanceElement());
  // Accepted because ToStruct writes it, but the value is not read.
  used->Add("instanceId");
  if (!Common(s, used, e.get())) return nullptr;
  if (!R::RequiredRef(s, used, "instanceObjectIndex", FlexRefConverter::Predicate(RefKind::Object, ObjectExists),
                      &e->m_objectIndex))
    return nullptr;
  // The members go into a new struct, so variables added later to the script's own struct do not
  // reach the element. A value that is no struct still counts as a used key but sets no variables.
  if (RValue* vars = R::Find(s, "instanceVariables")) {
    R::MarkUsed(used, "instanceVariables");
    if (vars->kind == VALUE_OBJECT && vars->pObj != nullptr) {
      QVObjectBase* copy = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
      if (copy != nullptr) {
        // JS_InitStructObject takes an RValue, so this one only wraps the new struct. It is not
        // passed to FreeRValue, because the struct goes on to the element through SetVariables.
        RValue holder;
        holder.pObj = copy;
        holder.kind = VALUE_OBJECT;
        JS_InitStructObject(&holder);
        copy->CopyMembersFrom(vars->pObj, false);
        e->SetVariables(copy);
      }
    }
  }
  e->m_offsetX = Real(s, used, "instanceOffsetX", 0);
  e->m_offsetY = Real(s, used, "instanceOffsetY", 0);
  e->m_scaleX = Real(s, used, "instanceScaleX", 1);
  e->m_scaleY = Real(s, used, "instanceScaleY", 1);
  e->m_imageSpeed = Real(s, used, "instanceImageSpeed", 1);
  e->m_imageIndex = Real(s, used, "instanceImageIndex", 0);
  // Colours travel as signed integers: -1 is cast back to 0xFFFFFFFF, the reverse of
  // Writer::Colour.
  e->m_colour = static_cast<uint32_t>(R::OptionalInt(s, used, "instanceColour", 0));
  e->m_angle = Real(s, used, "instanceAngle", 0);
  return e.release();
}

CFlexElement* ReadSequence(QVObjectBase* s, FlexUsedKeys* used) {
  std::unique_ptr<CFlexSequenceElement> e(new CFlexSequenceElement());
  if (!Common(s, used, e.get())) return nullptr;
  // The sequence is the one key required here besides the placement rules; a struct without a
  // usable one gives no element, while the keys below fall back to defaults.
  if (!R::RequiredRef(s, used, "sequenceIndex", FlexRefConverter::Predicate(RefKind::Sequence, SequenceExists),
                      &e->m_sequenceIndex))
    return nullptr;
  e->m_offsetX = Real(s, used, "sequenceOffsetX", 0);
  e->m_offsetY = Real(s, used, "sequenceOffsetY", 0);
  e->m_scaleX = Real(s, used, "sequenceScaleX", 1);
  e->m_scaleY = Real(s, used, "sequenceScaleY", 1);
  e->m_colour = static_cast<uint32_t>(R::OptionalInt(s, used, "sequenceColour", 0));
  e->m_imageSpeed = Real(s, used, "sequenceImageSpeed", 1);
  e->m_speedType = R::OptionalInt(s, used, "sequenceSpeedType", 0);
  e->m_headPosition = Real(s, used, "sequenceHeadPosition", 0);
  e->m_angle = Real(s, used, "sequenceAngle", 0);
  return e.release();
}

CFlexElement* ReadSprite(QVObjectBase* s, FlexUsedKeys* used) {
  std::unique_ptr<CFlexSpriteElement> e(new CFlexSpriteElement());
  if (!Common(s, used, e.get())) return nullptr;
  // The converter takes the table's count and pointer as they stand now, so it is built for each
  // read and not kept.
  const FlexRefConverter sprites = FlexRefConverter::Table(RefKind::Sprite, g_SpriteTable.count,
                                                           reinterpret_cast<void* const*>(g_SpriteTable.sprites));
  if (!R::RequiredRef(s, used, "spriteIndex", sprites, &e->m_spriteIndex)) return nullptr;
  e->m_offsetX = Real(s, used, "spriteOffsetX", 0);
  e->m_offsetY = Real(s, used, "spriteOffsetY", 0);
  e->m_scaleX = Real(s, used, "spriteScaleX", 1);
  e->m_scaleY = Real(s, used, "spriteScaleY", 1);
  e->m_colour = static_cast<uint32_t>(R::OptionalInt(s, used, "spriteColour", 0));
  e->m_imageSpeed = Real(s, used, "spriteImageSpeed", 1);
  e->m_speedType = R::OptionalInt(s, used, "spriteSpeedType", 0);
  e->m_imageIndex = Real(s, used, "spriteImageIndex", 0);
  e->m_angle = Real(s, used, "spriteAngle", 0);
  return e.release();
}

CFlexElement* ReadText(QVObjectBase* s, FlexUsedKeys* used) {
  std::unique_ptr<CFlexTextElement> e(new CFlexTextElement());
  if (!Common(s, used, e.get())) return nullptr;
  if (!R::RequiredRef(s, used, "textFontIndex", FlexRefConverter::Predicate(RefKind::Font, FontExists),
                      &e->m_fontIndex))
    return nullptr;
  e->m_offsetX = Real(s, used, "textOffsetX", 0);
  e->m_offsetY = Real(s, used, "textOffsetY", 0);
  e->m_scaleX = Real(s, used, "textScaleX", 1);
  e->m_scaleY = Real(s, used, "textScaleY", 1);
  e->m_angle = Real(s, used, "textAngle", 0);
  e->m_colour = static_cast<uint32_t>(R::OptionalInt(s, used, "textColour", 0));
  e->m_originX = Real(s, used, "textOriginX", 0);
  e->m_originY = Real(s, used, "textOriginY", 0);
  e->m_origin = R::OptionalInt(s, used, "textOrigin", 0);
  std::string text;
  // The text is required, so without it the whole element is dropped, even though the font and the
  // other values were already read.
  if (!R::RequiredString(s, used, "textText", &text)) return nullptr;
  // The destructor frees m_text with QV_FREE, so it has to be an allocated copy and not a pointer
  // into the local string.
  e->m_text = MemoryManager::StrDup(text.c_str());
  e->m_alignment = R::OptionalInt(s, used, "textAlignment", 0);
  e->m_characterSpacing = Real(s, used, "textCharacterSpacing", 0);
  e->m_lineSpacing = Real(s, used, "textLineSpacing", 0);
  e->m_paragraphSpacing = Real(s, used, "textParagraphSpacing", 0);
  e->m_frameWidth = Real(s, used, "textFrameWidth", 0);
  e->m_frameHeight = Real(s, used, "textFrameHeight", 0);
  e->m_wrap = R::OptionalBool(s, used, "textWrap", false);
  // Read as an integer and reduced to a flag, so 1 and 2 both become true.
  e->m_wrapMode = R::OptionalInt(s, used, "textWrapMode", 0) != 0;
  return e.release();
}

// Members of a struct being written.
struct Writer {
  // Set by Begin and not owned here; the struct belongs to the RValue being filled. No member may
  // be written before Begin has succeeded.
  QVObjectBase* obj;
  void Real(const char* key, double v) { QVObjectBase::AddRealById(obj, Variable_GetOrAddId(key), v); }
  // Written through int32_t, so 0xFFFFFFFF becomes -1 and 0x00FFFFFF stays 16777215. The readers
  // cast back to uint32_t and get the same bits.
  void Colour(const char* key, uint32_t v) { Real(key, static_cast<double>(static_cast<int32_t>(v))); }
  void Bool(const char* key, bool v) { QVObjectBase::AddBoolById(obj, Variable_GetOrAddId(key), v); }
  void Text(const char* key, const char* v) {
    // A null text is written as an empty string, so the member is present either way.
    QVObjectBase::AddStringById(obj, Variable_GetOrAddId(key), v != nullptr ? v : "");
  }
  void Ref(const char* key, RefKind kind, int32_t index) {
    RValue v;
    SetRValueRef(&v, kind, index);
    QVObjectBase::AddRValueById(obj, Variable_GetOrAddId(key), &v);
  }
};

// A new struct with the members every kind writes.
bool Begin(RValue* out, const char* type, const CFlexElement& e, Writer* w) {
  // The result is undefined first, so a failed allocation leaves the caller with a valid value. On
  // success out holds the struct before any member is added.
  SetRValueUndefined(out);
  QVObjectBase* obj = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  if (obj == nullptr) return false;
  out->pObj = obj;
  out->kind = VALUE_OBJECT;
  JS_InitStructObject(out);
  w->obj = obj;
  w->Text("type", type);
  FlexPlacement_Write(e.m_placement, obj);
  w->Real("elementOrder", e.m_elementOrder);
  w->Real("elementId", e.m_elementId);
  return true;
}

}  // namespace

// Handles each entry by itself, so one that cannot be used does not stop the rest. The type picks
// the reader, the finished element is appended to the node, and the keys the reader marked are
// then compared with the struct's members to report the ones nobody asked for.
void FlexElements_ReadArray(RValue* array, FlexNodeObject* node) {
  ScriptArray* a = array != nullptr && array->kind == VALUE_ARRAY ? array->pArray : nullptr;
  if (a == nullptr || node == nullptr) return;
  for (int32_t i = 0; i < a->length; ++i) {
    RValue* entry = &a->items[i];
    // Entries that are no structs are passed over.
    if (entry->kind != VALUE_OBJECT || entry->pObj == nullptr) continue;
    QVObjectBase* s = entry->pObj;
    // Made anew for each entry, so keys read from one struct do not hide unknown ones in the next.
    FlexUsedKeys used;
    std::string type;
    // Without a type no reader can be chosen, so the entry is left before its other members are
    // checked.
    if (!R::RequiredString(s, &used, "type", &type)) continue;
    CFlexElement* made = nullptr;
    bool known = true;
    if (type == "Instance") made = ReadInstance(s, &used);
    else if (type == "Sequence") made = ReadSequence(s, &used);
    else if (type == "Sprite") made = ReadSprite(s, &used);
    else if (type == "Text") made = ReadText(s, &used);
    else known = false;
    if (!known) QVError("Unknown layer element type '%s' in flexpanel element data", type.c_str());
    // The node's list takes the raw pointer released by the reader; appending in array order keeps
    // the elements in the order given.
    if (made != nullptr) node->m_elements.push_back(made);
    if (s->m_members == nullptr) continue;
    // The names are collected first and reported after the walk, so no error is raised while
    // ForEach is going through the members.
    std::vector<std::string> unknown;
    s->m_members->ForEach([&](int32_t id, RValue* slot) {
      if (slot == nullptr) return;
      const char* name = Variable_GetName(id);
      if (name != nullptr && !used.Has(name)) unknown.push_back(name);
    });
    for (const std::string& name : unknown) QVError("Unknown property '%s' in flexpanel element data", name.c_str());
  }
}

void CFlexInstanceElement::ToStruct(RValue* out) {
  Writer w{};
  // If Begin fails, out stays undefined and w has no struct to write to, so nothing more may run.
  if (!Begin(out, "Instance", *this, &w)) return;
  w.Ref("instanceObjectIndex", RefKind::Object, m_objectIndex);
  w.Ref("instanceId", RefKind::Instance, m_madeInstanceId);
  w.Real("instanceOffsetX", m_offsetX);
  w.Real("instanceOffsetY", m_offsetY);
  w.Real("instanceScaleX", m_scaleX);
  w.Real("instanceScaleY", m_scaleY);
  w.Real("instanceImageSpeed", m_imageSpeed);
  w.Real("instanceImageIndex", m_imageIndex);
  w.Colour("instanceColour", m_colour);
  w.Real("instanceAngle", m_angle);
  RValue vars;
  SetRValueUndefined(&vars);
  QVObjectBase* copy = QVObjectBase::Alloc(0, DEFAULT_KIND_UNSET, OBJECT_KIND_STRUCT);
  // The struct is already complete except for its variables, so it is returned without that
  // member.
  if (copy == nullptr) return;
  vars.pObj = copy;
  vars.kind = VALUE_OBJECT;
  JS_InitStructObject(&vars);
  if (m_variables != nullptr) {
    // Variables given by a struct take precedence over the pre-create code, which is run only when
    // there are none. With neither, an empty struct is written.
    copy->CopyMembersFrom(m_variables, false);
  } else if (m_preCreateCode >= 0 && m_preCreateCode < g_CodeTableCount && g_ppCodeTable[m_preCreateCode] != nullptr) {
    RValue result;
    SetRValueUndefined(&result);
    // The new struct stands in as both self and other, so what the code assigns to self becomes a
    // member of the struct being written.
    auto* self = reinterpret_cast<CInstance*>(copy);
    // A failure was reported by the code's run; the struct is written all the same.
    if (!Code_Execute(self, self, g_ppCodeTable[m_preCreateCode], &result)) g_ErrorFlag = false;
    // Only the members left on the struct matter; the value returned by the code is dropped.
    FreeRValue(&result);
  }
  QVObjectBase::AddRValueById(w.obj, Variable_GetOrAddId("instanceVariables"), &vars);
  FreeRValue(&vars);
}

// A key written here must also be read by ReadSequence, or FlexElements_ReadArray reports it as
// unknown when the struct is read back. The same holds for the other kinds.
void CFlexSequenceElement::ToStruct(RValue* out) {
  Writer w{};
  if (!Begin(out, "Sequence", *this, &w)) return;
  w.Ref("sequenceIndex", RefKind::Sequence, m_sequenceIndex);
  w.Real("sequenceOffsetX", m_offsetX);
  w.Real("sequenceOffsetY", m_offsetY);
  w.Real("sequenceScaleX", m_scaleX);
  w.Real("sequenceScaleY", m_scaleY);
  w.Colour("sequenceColour", m_colour);
  w.Real("sequenceImageSpeed", m_imageSpeed);
  w.Real("sequenceSpeedType", m_speedType);
  w.Real("sequenceHeadPosition", m_headPosition);
  w.Real("sequenceAngle", m_angle);
}

// The values come from the panel element, not from the layer element in the room, so a scale that
// Place worked out for stretching is not written.
void CFlexSpriteElement::ToStruct(RValue* out) {
  Writer w{};
  if (!Begin(out, "Sprite", *this, &w)) return;
  w.Ref("spriteIndex", RefKind::Sprite, m_spriteIndex);
  w.Real("spriteOffsetX", m_offsetX);
  w.Real("spriteOffsetY", m_offsetY);
  w.Real("spriteScaleX", m_scaleX);
  w.Real("spriteScaleY", m_scaleY);
  w.Colour("spriteColour", m_colour);
  w.Real("spriteImageSpeed", m_imageSpeed);
  w.Real("spriteSpeedType", m_speedType);
  w.Real("spriteImageIndex", m_imageIndex);
  w.Real("spriteAngle", m_angle);
}

// This also writes the panel element's own text, font and spacings; changes made to the room-side
// copy do not appear.
void CFlexTextElement::ToStruct(RValue* out) {
  Writer w{};
  if (!Begin(out, "Text", *this, &w)) return;
  w.Ref("textFontIndex", RefKind::Font, m_fontIndex);
  w.Real("textOffsetX", m_offsetX);
  w.Real("textOffsetY", m_offsetY);
  w.Real("textScaleX", m_scaleX);
  w.Real("textScaleY", m_scaleY);
  w.Real("textAngle", m_angle);
  w.Colour("textColour", m_colour);
  w.Real("textOriginX", m_originX);
  w.Real("textOriginY", m_originY);
  w.Real("textOrigin", m_origin);
  w.Text("textText", m_text);
  // Written still packed, with the horizontal part in the low byte and the vertical part in the
  // next, so reading it back needs no conversion.
  w.Real("textAlignment", m_alignment);
  w.Real("textCharacterSpacing", m_characterSpacing);
  w.Real("textLineSpacing", m_lineSpacing);
  w.Real("textParagraphSpacing", m_paragraphSpacing);
  w.Real("textFrameWidth", m_frameWidth);
  w.Real("textFrameHeight", m_frameHeight);
  w.Bool("textWrap", m_wrap);
  w.Bool("textWrapMode", m_wrapMode);
}

/*
 * Creates, draws and converts the controls of the debug overlay. The create functions look up
 * references by table index, build a control over them and place it in the current view. Draw
 * evaluates the reference anew, shows an ImGui widget over the value and assigns a changed value
 * back through the same reference; buttons hand their function to DbgViews_QueueCall instead. The
 * helpers between creation and drawing do the arithmetic for slider steps, list items, colours,
 * text buffers and sprite quads, and touch neither ImGui nor the references.
 */
#include "Files/Debug/Overlay/DbgControls.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Parse.h"
#include "Files/Code/RefString.h"
#include "Files/Debug/Overlay/DbgRef.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Graphics/Graphics_TextureTable.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Support/Support_Data_Structures_Compare.h"
#include "Files/Code/VM_Ops.h"
#include "Files/Code/VM_State.h"
#include "imgui.h"

void DbgValueControl::WriteJson(json_object* object) { DbgRef_WriteJson(ref, object); }
void DbgValueControl::ReadJson(const char* key, json_object* value) { DbgRef_ReadJson(ref, key, value); }
void DbgSprite::WriteJson(json_object* object) {
  DbgRef_WriteJson(ref, object);
  DbgRef_WriteJson(imageRef, object);
}
// The key is offered to both references, since this control has two.
void DbgSprite::ReadJson(const char* key, json_object* value) {
  DbgRef_ReadJson(ref, key, value);
  DbgRef_ReadJson(imageRef, key, value);
}

DbgDropDown::~DbgDropDown() {
  // These are the control's own copies, made in DbgDropDown_CreateFromArrays. A list made from a
  // spec has none.
  for (RValue& v : values) FreeRValue(&v);
}

namespace {

// The table's reference at index, or null; `ok` false when the index is no
// registered reference.
DbgRef* RefAt(int32_t index, bool* ok) {
  DbgRef* ref = DbgRef_At(index);
  *ok = ref != nullptr;
  return ref;
}

// An empty label counts as given; only a null one falls back to the reference's name. Null when
// there is neither.
const char* LabelOf(const char* label, const DbgRef* ref) {
  return label != nullptr ? label : ref != nullptr ? ref->name.c_str() : nullptr;
}

template <class T>
T* Placed(T* control) {
  DbgView_AddControl(control);
  DbgViews_Show();
  return control;
}

// A control of type T over the reference at `index`, labelled `label` or,
// without one, with the reference's name; null when the index is no
// registered reference.
template <class T, class... Args>
T* Over(const char* label, int32_t index, Args... args) {
  bool ok;
  DbgRef* ref = RefAt(index, &ok);
  // The index is checked before anything is allocated, so a refused control leaves nothing behind.
  // The extra arguments follow label and reference into T's constructor.
  return ok ? new T(LabelOf(label, ref), ref, args...) : nullptr;
}

// The same, placed in the current view.
template <class T, class... Args>
DbgControl* PlacedOver(const char* label, int32_t index, Args... args) {
  T* control = Over<T>(label, index, args...);
  return control != nullptr ? Placed(control) : nullptr;
}

}  // namespace

DbgControl* DbgSameLine_Create() { return Placed(new DbgSameLine()); }

DbgControl* DbgWatch_Create(const char* label, int32_t index) { return PlacedOver<DbgWatch>(label, index); }

// Unlike the controls made through Over, an unregistered index is no failure here: the control
// then has a null reference and draws its fixed text. With a reference it draws the value instead
// of the text.
DbgControl* DbgText_Create(const char* text, int32_t index) {
  bool ok;
  DbgRef* ref = RefAt(index, &ok);
  return Placed(new DbgText(text, ref));
}

DbgControl* DbgTextSeparator_Create(const char* text, int32_t index, int32_t alignCode) {
  bool ok;
  // A null reference is accepted here too and means fixed text.
  DbgRef* ref = RefAt(index, &ok);
  return Placed(new DbgTextSeparator(text, ref, DbgTextSeparator_Alignment(alignCode)));
}

DbgControl* DbgSlider_Create(const char* label, int32_t index, double minimum, double maximum, double step) {
  return PlacedOver<DbgSlider>(label, index, minimum, maximum, step);
}

DbgControl* DbgSliderInt_Create(const char* label, int32_t index, int32_t minimum, int32_t maximum, int32_t step) {
  return PlacedOver<DbgSliderInt>(label, index, minimum, maximum, step);
}

DbgControl* DbgDropDown_CreateFromSpec(const char* label, int32_t index, const char* items) {
  // Over and not PlacedOver, so that the items are filled in before the view gets the control.
  DbgDropDown* control = Over<DbgDropDown>(label, index);
  if (control == nullptr) return nullptr;
  DbgDropDown_ParseItems(items, &control->names, &control->intValues);
  control->count = static_cast<int32_t>(control->intValues.size());
  return Placed(control);
}

DbgControl* DbgDropDown_CreateFromArrays(const char* label, int32_t index, const std::vector<std::string>& names,
                                         const RValue* values, int32_t count) {
  // An empty list makes no control, which keeps at least one entry behind every array-made
  // drop-down.
  DbgDropDown* control = count > 0 ? Over<DbgDropDown>(label, index) : nullptr;
  if (control == nullptr) return nullptr;
  control->count = count;
  control->values.resize(size_t(count));
  control->names.resize(size_t(count));
  for (int32_t i = 0; i < count; ++i) {
    // Gives DuplicateRValue an initialised destination.
    SetRValueUndefined(&control->values[size_t(i)]);
    DuplicateRValue(&control->values[size_t(i)], &values[i]);
    // When there are fewer names than values, the rest stay without a name and are drawn as empty
    // text.
    if (size_t(i) < names.size()) control->names[size_t(i)] = names[size_t(i)];
  }
  return Placed(control);
}

DbgControl* DbgButton_Create(const char* label, int32_t index, int32_t width, int32_t height) {
  return PlacedOver<DbgButton>(label, index, width, height);
}

DbgControl* DbgTextInput_Create(const char* label, int32_t index, const char* typeText) {
  return PlacedOver<DbgTextInput>(label, index, DbgTextInput_TypeFromText(typeText));
}

DbgControl* DbgCheckbox_Create(const char* label, int32_t index) { return PlacedOver<DbgCheckbox>(label, index); }

DbgControl* DbgColour_Create(const char* label, int32_t index) { return PlacedOver<DbgColour>(label, index); }

DbgControl* DbgSprite_Create(const char* label, int32_t sprite, int32_t image, int32_t width, int32_t height) {
  bool okSprite, okImage;
  DbgRef* spriteRef = RefAt(sprite, &okSprite);
  DbgRef* imageRef = RefAt(image, &okImage);
  // Both must be registered; the image is a reference as well, not a fixed frame number.
  if (!okSprite || !okImage) return nullptr;
  return Placed(new DbgSprite(LabelOf(label, spriteRef), spriteRef, imageRef, width, height));
}

DbgControl* DbgSpriteButton_Create(int32_t function, int32_t sprite, int32_t image, const DbgSpriteButtonDesc& desc) {
  bool okFunction, okSprite, okImage;
  DbgRef* functionRef = RefAt(function, &okFunction);
  DbgRef* spriteRef = RefAt(sprite, &okSprite);
  DbgRef* imageRef = RefAt(image, &okImage);
  if (!okFunction || !okSprite || !okImage) return nullptr;
  // Made without a name, because the name comes from the control's address, which is known only
  // after construction. Draw pushes that name as the ImGui id, so two buttons with the same sprite
  // stay apart.
  auto* control = new DbgSpriteButton(nullptr, spriteRef, imageRef, desc.width, desc.height);
  char label[32];
  std::snprintf(label, sizeof label, "#%p", static_cast<void*>(control));
  control->name = label;
  control->functionRef = functionRef;
  control->cropX = desc.cropX;
  control->cropY = desc.cropY;
  control->cropWidth = desc.cropWidth;
  control->cropHeight = desc.cropHeight;
  control->background = desc.background;
  control->tint = desc.tint;
  return Placed(control);
}

// Turns a value into a position on a slider that counts steps. Value 2.5 from 0 to 10 in steps of
// 0.5 gives position 5 of 20 and the text 2.500. The step is a divisor, so Draw comes here only
// when DbgSlider_IsStepped accepts it.
DbgSliderSteps DbgSlider_Steps(double value, double minimum, double maximum, double step) {
  char text[64];
  std::snprintf(text, sizeof text, "%.3f", value);
  return {DoubleToInt32Sat((value - minimum) / step), DoubleToInt32Sat((maximum - minimum) / step), text};
}

// The way back from DbgSlider_Steps: position 5 with step 0.5 and minimum 0 is 2.5 again.
float DbgSlider_StepValue(int32_t position, double minimum, double step) {
  return static_cast<float>(position * step + minimum);
}

DbgSliderSteps DbgSliderInt_Steps(int32_t value, double minimum, double maximum, double step) {
  char text[64];
  std::snprintf(text, sizeof text, "%d", value);
  return {DoubleToInt32Sat((value - minimum) / step), DoubleToInt32Sat((maximum - minimum) / step), text};
}

// Offset and minimum are converted separately and then added: position 3 with step 5 and minimum
// 10 gives 15 + 10 = 25.
int32_t DbgSliderInt_StepValue(int32_t position, double minimum, double step) {
  return DoubleToInt32Sat(position * step) + DoubleToInt32Sat(minimum);
}

// Splits a comma list of names, each with an optional number after its first colon. Without a
// number an item takes the previous value plus one, starting at 0: "A,B:5,C" gives A = 0, B = 5, C
// = 6. Spaces are kept as part of the name, and a trailing comma adds one more item with an empty
// name. Null or empty input still yields a single unnamed item of value 0.
void DbgDropDown_ParseItems(const char* items, std::vector<std::optional<std::string>>* names,
                            std::vector<int64_t>* values) {
  names->clear();
  values->clear();
  const std::string text = items != nullptr ? items : "";
  int64_t next = 0;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    std::string piece = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    int64_t value = next;
    const size_t colon = piece.find(':');
    if (colon != std::string::npos) {
      // Text after the colon that does not start with a number reads as 0.
      value = std::strtoll(piece.c_str() + colon + 1, nullptr, 10);
      piece.resize(colon);
    }
    names->push_back(piece);
    values->push_back(value);
    next = value + 1;
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
}

// A spec always fills intValues, so an empty one means the list came from arrays and the values
// themselves are compared. The first match wins when values repeat. Without a match the answer is
// 0, so the list shows its first item although the variable holds something else; the variable is
// not changed by that.
int32_t DbgDropDown_CurrentItem(const DbgDropDown& control, const RValue* value) {
  if (!control.intValues.empty()) {
    const uint32_t kind = GetRValueKind(value);
    const double v = kind == VALUE_REAL ? value->val : RValueToReal(value);
    for (size_t i = 0; i < control.intValues.size(); ++i)
      if (static_cast<double>(control.intValues[i]) == v) return static_cast<int32_t>(i);
    return 0;
  }
  for (size_t i = 0; i < control.values.size(); ++i)
    if (RValueCompare(&control.values[i], value, g_CompareEpsilon) == 0) return static_cast<int32_t>(i);
  return 0;
}

// The lowest byte becomes channel 0: 0xFF0000FF gives 1, 0, 0, 1.
void DbgColour_ToChannels(uint32_t colour, float channels[4]) {
  for (int i = 0; i < 4; ++i) channels[i] = static_cast<float>((colour >> (8 * i)) & 0xFFu) / 255.0f;
}

// The reverse packing; the fraction is dropped, so 0.5 becomes 127. Packing in 64 bits keeps the
// result positive with the top byte set: four channels of 1.0 give 4294967295.
int64_t DbgColour_FromChannels(const float channels[4]) {
  int64_t packed = 0;
  for (int i = 0; i < 4; ++i) {
    const int64_t c = static_cast<int64_t>(channels[i] * 255.0f) & 0xFF;
    packed |= c << (8 * i);
  }
  return packed;
}

uint32_t DbgTextInput_TypeFromText(const char* typeText) {
  // Only the first letter counts, and only in lower case: "int" is an integer and "real" a real,
  // while "string", "Int" and null all mean text.
  switch (typeText != nullptr ? typeText[0] : '\0') {
    case 'd':
    case 'i': return DBG_INPUT_INTEGER;
    case 'f':
    case 'g':
    case 'r': return DBG_INPUT_REAL;
    default: return DBG_INPUT_TEXT;
  }
}

void DbgTextInput_ValueOf(uint32_t type, const char* text, RValue* out) {
  // Frees what out holds, so the caller must pass an initialised value.
  FreeRValue(out);
  if (type == DBG_INPUT_INTEGER) {
    int64_t n = 0;
    TryParseInt64(text, &n);
    SetRValueInt64(out, n);
  } else if (type == DBG_INPUT_REAL) {
    double d = 0.0;
    TryParseReal(text, &d);
    SetRValueReal(out, d);
  } else {
    SetRValueString(out, text);
  }
}

// The share of the free width that goes to the left of the text: code 1 centres it, 2 puts it to
// the right, and other codes leave it at the left.
float DbgTextSeparator_Alignment(int32_t code) { return code == 1 ? 0.5f : code == 2 ? 1.0f : 0.0f; }

size_t DbgTextInput_Fill(std::string* buffer, const char* text) {
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  // The usual 1,024 bytes, or the text and 512 more to type into.
  const size_t size = std::max<size_t>(1024, length + 513);
  buffer->assign(size, '\0');
  if (length > 0) std::memcpy(buffer->data(), text, length);
  // One less than the buffer holds, so its last zero byte lies outside the room given to ImGui and
  // the text stays terminated.
  return size - 1;
}

// Wraps in both directions: with 4 frames, image 5 is frame 1 and image -1 is frame 3. Without
// frames the answer is -1, which FindSpriteFrame turns down.
int32_t DbgSprite_FrameOf(int32_t image, int32_t frameCount) {
  if (frameCount <= 0) return -1;
  // The remainder keeps the sign of the image in C++, hence the correction on the next line.
  const int32_t frame = image % frameCount;
  return frame < 0 ? frame + frameCount : frame;
}

DbgSpriteQuad DbgSprite_Quad(const TexturePageEntry& entry, float texelWidth, float texelHeight, int32_t width,
                             int32_t height) {
  DbgSpriteQuad q{};
  const float pageWidth = entry.sourceWidth, pageHeight = entry.sourceHeight;
  q.width = width > 0 ? static_cast<float>(width) : pageWidth;
  // Without a height the proportions are kept: a 64 by 32 entry drawn 100 wide becomes trunc(32 *
  // 100 / 64) = 50 high. An entry of zero width keeps its own height, which avoids the division.
  q.height = height > 0    ? static_cast<float>(height)
             : pageWidth > 0 ? std::trunc(pageHeight * q.width / pageWidth)
                             : pageHeight;
  q.offsetX = entry.targetX;
  q.offsetY = entry.targetY;
  // Page pixels times the texel size give texture coordinates: pixel 128 on a page 1,024 wide is
  // 0.125.
  q.u0 = entry.sourceX * texelWidth;
  q.v0 = entry.sourceY * texelHeight;
  q.u1 = (entry.sourceX + entry.sourceWidth) * texelWidth;
  q.v1 = (entry.sourceY + entry.sourceHeight) * texelHeight;
  return q;
}

// Starts from the plain sprite's quad and replaces the texture coordinates with those of the crop.
// The drawn size is not reduced, so the cropped part is stretched over the whole button.
DbgSpriteQuad DbgSpriteButton_Quad(const TexturePageEntry& entry, float texelWidth, float texelHeight,
                                   const DbgSpriteButton& button) {
  DbgSpriteQuad q = DbgSprite_Quad(entry, texelWidth, texelHeight, button.width, button.height);
  const int32_t pageWidth = entry.sourceWidth, pageHeight = entry.sourceHeight;
  // A crop size of 0 or less means the full entry, and either way it is limited to what is left
  // beyond the crop's start: entry 64 wide, start 48, size 32 leaves 16. A start past the edge
  // leaves 0.
  const int32_t cropWidth = std::max(
      0, std::min(button.cropWidth > 0 ? button.cropWidth : pageWidth, pageWidth - button.cropX));
  const int32_t cropHeight = std::max(
      0, std::min(button.cropHeight > 0 ? button.cropHeight : pageHeight, pageHeight - button.cropY));
  // A start beyond the entry would push the image away from its place, so it adds no offset.
  q.offsetX += button.cropX > pageWidth ? 0 : button.cropX;
  q.offsetY += button.cropY > pageHeight ? 0 : button.cropY;
  q.u0 = (entry.sourceX + button.cropX) * texelWidth;
  q.v0 = (entry.sourceY + button.cropY) * texelHeight;
  q.u1 = (entry.sourceX + button.cropX + cropWidth) * texelWidth;
  q.v1 = (entry.sourceY + button.cropY + cropHeight) * texelHeight;
  return q;
}

// Drawing. Two-column controls draw their label, move to the second column,
// draw their widget there over the evaluated value (disabled when the
// reference does not evaluate) and move on.
namespace {

// Owns the evaluated value for one scope. Copying is ruled out because two copies would free the
// same value.
struct Evaluated {
  RValue v;
  bool ok;
  explicit Evaluated(const DbgRef* ref) {
    // Comes before the evaluation, so the destructor has an initialised value to free when the
    // reference is null.
    SetRValueUndefined(&v);
    ok = ref != nullptr && DbgRef_Evaluate(ref, &v);
  }
  ~Evaluated() { FreeRValue(&v); }
  Evaluated(const Evaluated&) = delete;
  Evaluated& operator=(const Evaluated&) = delete;
};

// The engine's text form of a value, kept while it lives.
struct ValueText {
  const char* text;
  bool owned = false;
  explicit ValueText(const RValue* v) : text(ValueToNewText(v, &owned)) {}
  ~ValueText() {
    // ValueToNewText reports whether it allocated the text; otherwise the text isn't this object's
    // to free. In the Draw methods it is declared after the Evaluated it reads from, and so is
    // destroyed first.
    if (owned) QVFree(const_cast<char*>(text));
  }
  ValueText(const ValueText&) = delete;
  ValueText& operator=(const ValueText&) = delete;
  const char* c_str() const { return text != nullptr ? text : ""; }
};

// ImGui doesn't show what follows "##" but uses it for the id, and the control's address keeps
// widgets apart without a visible label.
struct WidgetId {
  char text[64];
  explicit WidgetId(const void* control) { std::snprintf(text, sizeof text, "##%p", control); }
};

// Leaves the cursor in the second column; the caller has to move on once more when its row is
// done.
void Label(const DbgControl* c) {
  ImGui::TextUnformatted(c->name.c_str());
  ImGui::NextColumn();
}

// ImGui's integer sliders take half the 32-bit range at most (it stops the
// process beyond), and its float sliders need finite ends.
int WidgetInt(int32_t v) { return std::clamp(v, INT32_MIN / 2, INT32_MAX / 2); }
// NaN becomes 0, and an infinite end becomes half of FLT_MAX with its sign.
float WidgetFloat(double v) {
  return std::isnan(v) ? 0.0f : static_cast<float>(std::clamp(v, -double(FLT_MAX) / 2, double(FLT_MAX) / 2));
}

void AssignReal(const DbgRef* ref, double d) {
  RValue v;
  SetRValueReal(&v, d);
  DbgRef_Assign(ref, &v);
}

// Draws the widget over the value, disabled when it did not evaluate.
template <class Widget>
void TwoColumns(const DbgControl* c, Widget widget) {
  Label(c);
  if (c->ref != nullptr) {
    Evaluated value(c->ref);
    const WidgetId id(c);
    ImGui::BeginDisabled(!value.ok);
    widget(value, id.text);
    ImGui::EndDisabled();
  }
  // Runs without a reference too, or the controls after this one would land in the wrong column.
  ImGui::NextColumn();
}

}  // namespace

void DbgSameLine::Draw() { ImGui::SameLine(0, -1); }

// Doesn't use TwoColumns, as a failed evaluation shows a message here and not a disabled widget.
void DbgWatch::Draw() {
  Label(this);
  if (ref != nullptr) {
    Evaluated value(ref);
    if (value.ok) {
      const ValueText text(&value.v);
      ImGui::TextUnformatted(text.c_str());
    } else {
      ImGui::TextUnformatted("Unable to evaluate");
    }
  }
  ImGui::NextColumn();
}

namespace {
// Fixed text, or the value's text through the reference.
template <class Show>
void ShowText(const DbgControl* c, Show show) {
  if (c->ref == nullptr) {
    show(c->name.c_str());
    return;
  }
  Evaluated value(c->ref);
  if (!value.ok) {
    show("Unable to evaluate");
    return;
  }
  const ValueText text(&value.v);
  show(text.c_str());
}
}  // namespace

void DbgText::Draw() {
  ShowText(this, [](const char* text) { ImGui::TextUnformatted(text); });
}

void DbgTextSeparator::Draw() {
  // Text up to any "##" with a line to either side, placed by the alignment.
  ShowText(this, [&](const char* text) {
    // The part from "##" on is left out of both measuring and drawing: "Stats##2" shows Stats.
    const char* end = std::strstr(text, "##");
    if (end == nullptr) end = text + std::strlen(text);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float avail = ImGui::GetContentRegionAvail().x;
    const ImVec2 size = ImGui::CalcTextSize(text, end);
    const float pad = ImGui::GetStyle().ItemSpacing.x;
    // With 300 free, text 100 wide and alignment 0.5, the text starts 100 in. Text wider than the
    // space starts at the left edge.
    const float textX = at.x + std::max(0.0f, avail - size.x) * alignment;
    const float lineY = at.y + size.y * 0.5f;
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImU32 lineColour = ImGui::GetColorU32(ImGuiCol_Separator);
    // A line is drawn only where there is room beside the text and its gap; left-aligned text has
    // none before it.
    if (textX - pad > at.x) draw->AddLine(ImVec2(at.x, lineY), ImVec2(textX - pad, lineY), lineColour);
    draw->AddText(ImVec2(textX, at.y), ImGui::GetColorU32(ImGuiCol_Text), text, end);
    if (textX + size.x + pad < at.x + avail)
      draw->AddLine(ImVec2(textX + size.x + pad, lineY), ImVec2(at.x + avail, lineY), lineColour);
    // Drawing through the draw list doesn't move ImGui's layout, so the space is reserved here;
    // without it the next item would overlap.
    ImGui::Dummy(ImVec2(avail, size.y));
  });
}

void DbgSlider::Draw() {
  TwoColumns(this, [&](const Evaluated& value, const char* id) {
    float v = value.ok ? static_cast<float>(RValueToReal(&value.v)) : 0.0f;
    if (DbgSlider_IsStepped(step)) {
      const DbgSliderSteps steps = DbgSlider_Steps(v, minimum, maximum, step);
      int position = steps.position;
      // The slider itself runs over whole step numbers from 0 to the count. The prepared text is
      // passed as its format, so the user sees the value and not the position. A value that lies
      // between two steps stays as it is until the slider is moved.
      if (ImGui::SliderInt(id, &position, 0, WidgetInt(steps.count), steps.text.c_str()))
        AssignReal(ref, DbgSlider_StepValue(position, minimum, step));
    } else if (ImGui::SliderFloat(id, &v, WidgetFloat(minimum), WidgetFloat(maximum), "%.3f")) {
      AssignReal(ref, v);
    }
  });
}

void DbgSliderInt::Draw() {
  TwoColumns(this, [&](const Evaluated& value, const char* id) {
    // Read as an integer, but the change goes back through AssignReal, so the variable then holds
    // a real.
    int v = value.ok ? RValueToInt32(&value.v) : 0;
    if (DbgSlider_IsStepped(step)) {
      const DbgSliderSteps steps = DbgSliderInt_Steps(v, minimum, maximum, step);
      int position = steps.position;
      if (ImGui::SliderInt(id, &position, 0, WidgetInt(steps.count), steps.text.c_str()))
        AssignReal(ref, DbgSliderInt_StepValue(position, minimum, step));
    } else if (ImGui::SliderInt(id, &v, WidgetInt(DoubleToInt32Sat(minimum)), WidgetInt(DoubleToInt32Sat(maximum)),
                                "%d")) {
      AssignReal(ref, v);
    }
  });
}

void DbgDropDown::Draw() {
  // ImGui's combo wants an array of C strings, so pointers into names are kept. They are rebuilt
  // only when the number of names differs; names must therefore not be edited in place after the
  // first draw.
  if (labels.size() != names.size()) {
    labels.clear();
    for (const auto& n : names) labels.push_back(n.has_value() ? n->c_str() : "");
  }
  TwoColumns(this, [&](const Evaluated& value, const char* id) {
    int current = value.ok ? DbgDropDown_CurrentItem(*this, &value.v) : 0;
    // The index is checked against count before it is used on the lists below.
    if (!ImGui::Combo(id, &current, labels.data(), count, 4) || current < 0 || current >= count) return;
    if (!intValues.empty()) {
      AssignReal(ref, static_cast<double>(intValues[size_t(current)]));
    } else {
      RValue chosen;
      SetRValueUndefined(&chosen);
      // A temporary copy is assigned and freed, and the list's own value stays for later choices.
      DuplicateRValue(&chosen, &values[size_t(current)]);
      DbgRef_Assign(ref, &chosen);
      FreeRValue(&chosen);
    }
  });
}

void DbgTextInput::Draw() {
  TwoColumns(this, [&](const Evaluated& value, const char* id) {
    size_t room;
    // An unset value gets its word here and doesn't go through the engine's text conversion.
    if (value.ok && GetRValueKind(&value.v) == VALUE_UNSET) {
      room = DbgTextInput_Fill(&buffer, "unset");
    } else if (value.ok) {
      const ValueText text(&value.v);
      room = DbgTextInput_Fill(&buffer, text.c_str());
    } else {
      room = DbgTextInput_Fill(&buffer, "");
    }
    // The buffer is refilled from the variable at each draw. InputText returns true on an edit, so
    // the variable follows the typing and doesn't wait for Enter.
    if (!ImGui::InputText(id, buffer.data(), room)) return;
    RValue typed;
    // DbgTextInput_ValueOf frees its target first, so it can't be given an uninitialised one.
    SetRValueUndefined(&typed);
    DbgTextInput_ValueOf(type, buffer.c_str(), &typed);
    DbgRef_Assign(ref, &typed);
    FreeRValue(&typed);
  });
}

void DbgCheckbox::Draw() {
  TwoColumns(this, [&](const Evaluated& value, const char* id) {
    bool on = value.ok && RValueToBool(&value.v);
    // state follows what the box shows: the evaluated value first, then the user's click. A value
    // that can't be evaluated shows as off.
    state = on ? 1 : 0;
    if (!ImGui::Checkbox(id, &on)) return;
    state = on ? 1 : 0;
    RValue v;
    SetRValueBool(&v, on);
    DbgRef_Assign(ref, &v);
  });
}

void DbgColour::Draw() {
  TwoColumns(this, [&](const Evaluated& value, const char* id) {
    float channels[4];
    // Opaque white stands in when the reference does not evaluate.
    DbgColour_ToChannels(value.ok ? static_cast<uint32_t>(RValueToInt64(&value.v)) : 0xFFFFFFFFu, channels);
    // The alpha can't be edited, but its channel is still unpacked above and packed again below
    // with the other three.
    if (!ImGui::ColorEdit4(id, channels, ImGuiColorEditFlags_NoAlpha)) return;
    RValue v;
    SetRValueInt64(&v, DbgColour_FromChannels(channels));
    DbgRef_Assign(ref, &v);
  });
}

void DbgButton::Draw() {
  if (ref == nullptr) return;
  Evaluated value(ref);
  // A reference that evaluates to something other than a function leaves the button visible but
  // disabled.
  const bool callable = value.ok && IsCallableValue(&value.v);
  ImGui::BeginDisabled(!callable);
  // The function is queued, not run in the middle of drawing. The value is freed when Draw
  // returns, so its address can't be used after that.
  if (ImGui::Button(name.c_str(), ImVec2(static_cast<float>(width), static_cast<float>(height))) && callable)
    DbgViews_QueueCall(&value.v);
  ImGui::EndDisabled();
}

namespace {

// A sprite frame ready to draw: the sprite, the frame and its page entry, the
// page texture and its texel size. ImGui's texture ids are device textures.
struct SpriteFrame {
  const CSprite* sprite = nullptr;
  int32_t frame = -1;
  const TexturePageEntry* entry = nullptr;
  ImTextureID texture = nullptr;
  float texelWidth = 0.0f, texelHeight = 0.0f;
};

bool FindSpriteFrame(const RValue* spriteValue, const RValue* imageValue, SpriteFrame* out) {
  const CSprite* sprite = Sprite_GetByIndex(RValueToInt32(spriteValue));
  // A sprite without a first page entry counts as having nothing to draw.
  if (sprite == nullptr || sprite->m_entries == nullptr || sprite->m_entryCount <= 0 || sprite->m_entries[0] == nullptr)
    return false;
  out->sprite = sprite;
  out->frame = DbgSprite_FrameOf(RValueToInt32(imageValue), sprite->m_frameCount);
  // The frame was wrapped by the frame count, which can differ from the entry count: frame 5 of 6
  // with only 4 entries is refused.
  if (out->frame < 0 || out->frame >= sprite->m_entryCount) return false;
  out->entry = sprite->m_entries[out->frame];
  return out->entry != nullptr;
}

// The page texture, made ready for drawing; false when there is none.
bool FindTexture(SpriteFrame* f) {
  // Needs f->entry, so FindSpriteFrame has to succeed first.
  CTexture* t = GR_Texture_GetForDraw(f->entry->texturePage, false, false, false, true);
  if (t == nullptr || t->gpuObject == nullptr) return false;
  f->texture = static_cast<ImTextureID>(t->gpuObject);
  f->texelWidth = t->reciprocalWidth;
  f->texelHeight = t->reciprocalHeight;
  return true;
}

ImVec4 Channels(uint32_t colour) {
  float c[4];
  DbgColour_ToChannels(colour, c);
  return ImVec4(c[0], c[1], c[2], c[3]);
}

}  // namespace

void DbgSprite::Draw() {
  Label(this);
  if (ref != nullptr && imageRef != nullptr) {
    Evaluated sprite(ref), image(imageRef);
    SpriteFrame f;
    ImGui::BeginDisabled(!sprite.ok || !image.ok);
    if (sprite.ok && image.ok && FindSpriteFrame(&sprite.v, &image.v, &f)) {
      // The caption needs only the sprite and frame; it appears even when the page texture can't
      // be had.
      ImGui::Text("%s - frame %d/%d", f.sprite->m_name != nullptr ? f.sprite->m_name : "", f.frame,
                  f.sprite->m_frameCount);
      if (FindTexture(&f)) {
        const DbgSpriteQuad q = DbgSprite_Quad(*f.entry, f.texelWidth, f.texelHeight, width, height);
        const ImVec2 at = ImGui::GetCursorPos();
        ImGui::SetCursorPos(ImVec2(at.x + q.offsetX, at.y + q.offsetY));
        ImGui::Image(f.texture, ImVec2(q.width, q.height), ImVec2(q.u0, q.v0), ImVec2(q.u1, q.v1));
        // Set from the starting point and the size, without the offset, so a frame's position
        // inside its sprite doesn't shift what comes after it.
        ImGui::SetCursorPos(ImVec2(at.x + q.width, at.y + q.height));
      }
    }
    ImGui::EndDisabled();
  }
  ImGui::NextColumn();
}

void DbgSpriteButton::Draw() {
  // All three references are needed; otherwise nothing is drawn, not even a disabled button.
  if (functionRef == nullptr || ref == nullptr || imageRef == nullptr) return;
  Evaluated function(functionRef), sprite(ref), image(imageRef);
  const bool enabled = function.ok && IsCallableValue(&function.v) && sprite.ok && image.ok;
  ImGui::BeginDisabled(!enabled);
  SpriteFrame f;
  // When any reference fails to evaluate, the sprite isn't looked up and the button doesn't appear
  // at all.
  if (enabled && FindSpriteFrame(&sprite.v, &image.v, &f) && FindTexture(&f)) {
    const DbgSpriteQuad q = DbgSpriteButton_Quad(*f.entry, f.texelWidth, f.texelHeight, *this);
    const ImVec2 at = ImGui::GetCursorPos();
    ImGui::SetCursorPos(ImVec2(at.x + q.offsetX, at.y + q.offsetY));
    // This form of ImageButton takes its id from the texture, so buttons whose sprites share a
    // page would clash without the pushed name.
    ImGui::PushID(name.c_str());
    if (ImGui::ImageButton(f.texture, ImVec2(q.width, q.height), ImVec2(q.u0, q.v0), ImVec2(q.u1, q.v1), 0,
                           Channels(background), Channels(tint)))
      DbgViews_QueueCall(&function.v);
    ImGui::PopID();
    ImGui::SetCursorPos(ImVec2(at.x + q.width, at.y + q.height));
  }
  ImGui::EndDisabled();
}

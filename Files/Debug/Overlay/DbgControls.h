#pragma once
// The kinds of debug control, their constructors and the pure parts of their
// widgets. Constructors take reference table indices, add the control to the
// current section and show the views window; null when an index is bad.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Files/Code/RValue.h"
#include "Files/Debug/Overlay/DbgViews.h"

class DbgSameLine : public DbgControl {
 public:
  DbgSameLine() : DbgControl(nullptr, nullptr, 1) {}
  void Draw() override;
};

// Controls whose copy and paste carry their one reference.
class DbgValueControl : public DbgControl {
 public:
  using DbgControl::DbgControl;
  void WriteJson(json_object* object) override;
  void ReadJson(const char* key, json_object* value) override;
};

class DbgWatch : public DbgControl {
 public:
  using DbgControl::DbgControl;
  void Draw() override;
};

class DbgText : public DbgControl {
 public:
  DbgText(const char* text, DbgRef* ref) : DbgControl(text, ref, 1) {}
  void Draw() override;
};

class DbgTextSeparator : public DbgControl {
 public:
  DbgTextSeparator(const char* text, DbgRef* ref, float alignment)
      : DbgControl(text, ref, 1), alignment(alignment) {}
  void Draw() override;
  float alignment;
};

class DbgSlider : public DbgValueControl {
 public:
  DbgSlider(const char* label, DbgRef* ref, double minimum, double maximum, double step)
      : DbgValueControl(label, ref), minimum(minimum), maximum(maximum), step(step) {}
  void Draw() override;
  double minimum, maximum, step;  // step below 0: continuous
};

class DbgSliderInt : public DbgSlider {
 public:
  using DbgSlider::DbgSlider;
  void Draw() override;
};

class DbgDropDown : public DbgValueControl {
 public:
  using DbgValueControl::DbgValueControl;
  ~DbgDropDown() override;
  void Draw() override;
  int32_t count = 0;
  std::vector<std::optional<std::string>> names;  // an item may have no name
  std::vector<RValue> values;                     // array form
  std::vector<int64_t> intValues;                 // text form
  std::vector<const char*> labels;                // the names as the combo takes them
};

class DbgButton : public DbgControl {
 public:
  DbgButton(const char* label, DbgRef* ref, int32_t width, int32_t height)
      : DbgControl(label, ref, 1), width(width), height(height) {}
  void Draw() override;
  int32_t width, height;
};

constexpr uint32_t DBG_INPUT_TEXT = 1;
constexpr uint32_t DBG_INPUT_INTEGER = 2;
constexpr uint32_t DBG_INPUT_REAL = 3;

class DbgTextInput : public DbgValueControl {
 public:
  DbgTextInput(const char* label, DbgRef* ref, uint32_t type)
      : DbgValueControl(label, ref), buffer(1024, '\0'), type(type) {}
  void Draw() override;
  std::string buffer;  // grows with the value's text
  uint32_t type;
};

class DbgCheckbox : public DbgValueControl {
 public:
  using DbgValueControl::DbgValueControl;
  void Draw() override;
  uint8_t state = 0;
};

class DbgColour : public DbgValueControl {
 public:
  using DbgValueControl::DbgValueControl;
  void Draw() override;
};

class DbgSprite : public DbgControl {
 public:
  DbgSprite(const char* label, DbgRef* sprite, DbgRef* image, int32_t width, int32_t height)
      : DbgControl(label, sprite), imageRef(image), width(width), height(height) {}
  void WriteJson(json_object* object) override;
  void ReadJson(const char* key, json_object* value) override;
  void Draw() override;
  DbgRef* imageRef;
  int32_t width, height;  // 0 or less: from the frame
};

class DbgSpriteButton : public DbgSprite {
 public:
  using DbgSprite::DbgSprite;
  void Draw() override;
  DbgRef* functionRef = nullptr;
  int32_t cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  uint32_t background = 0xFF000000u, tint = 0xFFFFFFFFu;
};

DbgControl* DbgSameLine_Create();
DbgControl* DbgWatch_Create(const char* label, int32_t ref);
// An index outside the table means fixed text.
DbgControl* DbgText_Create(const char* text, int32_t ref);
DbgControl* DbgTextSeparator_Create(const char* text, int32_t ref, int32_t alignCode);
DbgControl* DbgSlider_Create(const char* label, int32_t ref, double minimum, double maximum, double step);
DbgControl* DbgSliderInt_Create(const char* label, int32_t ref, int32_t minimum, int32_t maximum, int32_t step);
DbgControl* DbgDropDown_CreateFromSpec(const char* label, int32_t ref, const char* items);
// names may be shorter than values: the rest have no name.
DbgControl* DbgDropDown_CreateFromArrays(const char* label, int32_t ref, const std::vector<std::string>& names,
                                         const RValue* values, int32_t count);
DbgControl* DbgButton_Create(const char* label, int32_t ref, int32_t width, int32_t height);
DbgControl* DbgTextInput_Create(const char* label, int32_t ref, const char* typeText);
DbgControl* DbgCheckbox_Create(const char* label, int32_t ref);
DbgControl* DbgColour_Create(const char* label, int32_t ref);
DbgControl* DbgSprite_Create(const char* label, int32_t sprite, int32_t image, int32_t width, int32_t height);
struct DbgSpriteButtonDesc {
  int32_t width = 0, height = 0, cropX = 0, cropY = 0, cropWidth = 0, cropHeight = 0;
  uint32_t background = 0xFF000000u, tint = 0xFFFFFFFFu;
};
DbgControl* DbgSpriteButton_Create(int32_t function, int32_t sprite, int32_t image, const DbgSpriteButtonDesc& desc);

// Pure parts of the widgets.

// The stepped slider: the value's position and the step count, both
// truncated, and the text it shows. Only for a step above 0.
struct DbgSliderSteps {
  int32_t position;
  int32_t count;
  std::string text;
};
DbgSliderSteps DbgSlider_Steps(double value, double minimum, double maximum, double step);
float DbgSlider_StepValue(int32_t position, double minimum, double step);
DbgSliderSteps DbgSliderInt_Steps(int32_t value, double minimum, double maximum, double step);
int32_t DbgSliderInt_StepValue(int32_t position, double minimum, double step);
// Whether a slider moves over whole steps (a step of 0 slides freely).
inline bool DbgSlider_IsStepped(double step) { return step > 0.0; }

// "a,b:5,c": names and values (a number after ':' sets it, else previous + 1).
void DbgDropDown_ParseItems(const char* items, std::vector<std::optional<std::string>>* names,
                            std::vector<int64_t>* values);
// The item matching the value, else 0.
int32_t DbgDropDown_CurrentItem(const DbgDropDown& control, const RValue* value);

// Red in the low byte to alpha in the high byte, each channel over 255.
void DbgColour_ToChannels(uint32_t colour, float channels[4]);
int64_t DbgColour_FromChannels(const float channels[4]);

// By the first letter: "d"/"i" integer, "f"/"g"/"r" real, else text.
uint32_t DbgTextInput_TypeFromText(const char* typeText);
// The value an edit assigns: text, int64 or real (0 when no digits were read).
void DbgTextInput_ValueOf(uint32_t type, const char* text, RValue* out);

// 1 centre, 2 right, anything else left.
float DbgTextSeparator_Alignment(int32_t code);

// The text input's buffer: the value's text plus room to type (the buffer
// grows rather than cutting long values). Returns the size ImGui may use.
size_t DbgTextInput_Fill(std::string* buffer, const char* text);

// The frame a sprite control shows: the image index wrapped into
// 0..count-1 (negative indices count back from the end); -1 for no frames.
int32_t DbgSprite_FrameOf(int32_t image, int32_t frameCount);

struct TexturePageEntry;
// Where and how large a frame is drawn and the part of its page it takes.
struct DbgSpriteQuad {
  float width, height;    // drawn size
  float offsetX, offsetY;  // cursor move before the image, in page pixels
  float u0, v0, u1, v1;
};
// Width and height 0 or less follow the frame (the height scaled with the width).
DbgSpriteQuad DbgSprite_Quad(const TexturePageEntry& entry, float texelWidth, float texelHeight, int32_t width,
                             int32_t height);
// As DbgSprite_Quad, over the crop rectangle of the frame.
DbgSpriteQuad DbgSpriteButton_Quad(const TexturePageEntry& entry, float texelWidth, float texelHeight,
                                   const DbgSpriteButton& button);

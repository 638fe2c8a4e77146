#pragma once
// The layer elements of flex-panel nodes: an instance, a sequence, a sprite
// or a text shown in the rectangle the layout gives its node. Each is read
// from a chunk entry or from a "layerElements" struct, and makes a room-side
// layer element when attached to its UI layer's room layer. Main thread only.
#include <cstdint>

#include "Files/FlexPanel/FlexPanel_Values.h"
#include "Platform/Flex/Flex.h"

struct CLayer;
struct PackageView;
struct RValue;
struct QVObjectBase;

// Rectangles are inclusive {left, top, right, bottom}.
class CFlexElement {
 public:
  virtual ~CFlexElement() = default;
  virtual void Attach(CLayer* layer, bool runEvents) = 0;
  // Writes the element's width and height into size.
  virtual void Measure(float* size, flex::Node* node, float maxWidth, float maxHeight) = 0;
  virtual void Place(const float* nodeRect, const float* clipRect, bool clip) = 0;
  // The out value holds a new struct.
  virtual void ToStruct(RValue* out) = 0;

  int32_t m_order = 0;  // the ordering key on the room layer; insertion may shift it
  int32_t m_elementId = -1;  // the room-side element; -1 while not attached
  int32_t m_elementOrder = 0;  // as authored
  FlexPlacement m_placement;
};

class CFlexInstanceElement : public CFlexElement {
 public:
  ~CFlexInstanceElement() override;
  void Attach(CLayer* layer, bool runEvents) override;
  void Measure(float* size, flex::Node* node, float maxWidth, float maxHeight) override;
  void Place(const float* nodeRect, const float* clipRect, bool clip) override;
  void ToStruct(RValue* out) override;
  // Holds the struct as a collector root (null: none).
  void SetVariables(QVObjectBase* variables);

  int32_t m_objectIndex = -1;
  int32_t m_instanceId = -1;  // -1: the next free id
  QVObjectBase* m_variables = nullptr;
  int32_t m_preCreateCode = -1;
  int32_t m_creationCode = -1;
  float m_offsetX = 0, m_offsetY = 0;
  float m_scaleX = 1, m_scaleY = 1;
  float m_imageSpeed = 1, m_imageIndex = 0;
  uint32_t m_colour = 0;
  float m_angle = 0;
  int32_t m_madeInstanceId = -1;
};

class CFlexSequenceElement : public CFlexElement {
 public:
  ~CFlexSequenceElement() override;
  void Attach(CLayer* layer, bool runEvents) override;
  void Measure(float* size, flex::Node* node, float maxWidth, float maxHeight) override;
  void Place(const float* nodeRect, const float* clipRect, bool clip) override;
  void ToStruct(RValue* out) override;

  const char* m_name = nullptr;  // in the package image, or null
  int32_t m_sequenceIndex = -1;
  float m_offsetX = 0, m_offsetY = 0;
  float m_scaleX = 1, m_scaleY = 1;
  uint32_t m_colour = 0;
  float m_imageSpeed = 1;
  int32_t m_speedType = 0;
  float m_headPosition = 0;
  float m_angle = 0;
};

class CFlexSpriteElement : public CFlexElement {
 public:
  ~CFlexSpriteElement() override;
  void Attach(CLayer* layer, bool runEvents) override;
  void Measure(float* size, flex::Node* node, float maxWidth, float maxHeight) override;
  void Place(const float* nodeRect, const float* clipRect, bool clip) override;
  void ToStruct(RValue* out) override;

  const char* m_name = nullptr;
  int32_t m_spriteIndex = -1;
  float m_offsetX = 0, m_offsetY = 0;
  float m_scaleX = 1, m_scaleY = 1;
  uint32_t m_colour = 0;
  float m_imageSpeed = 1;
  int32_t m_speedType = 0;
  float m_imageIndex = 0;
  float m_angle = 0;
};

class CFlexTextElement : public CFlexElement {
 public:
  ~CFlexTextElement() override;
  void Attach(CLayer* layer, bool runEvents) override;
  void Measure(float* size, flex::Node* node, float maxWidth, float maxHeight) override;
  void Place(const float* nodeRect, const float* clipRect, bool clip) override;
  void ToStruct(RValue* out) override;

  const char* m_name = nullptr;
  float m_offsetX = 0, m_offsetY = 0;
  int32_t m_fontIndex = -1;
  float m_scaleX = 1, m_scaleY = 1;
  float m_angle = 0;
  uint32_t m_colour = 0;
  float m_originX = 0, m_originY = 0;
  int32_t m_origin = 0;
  char* m_text = nullptr;  // owned
  int32_t m_alignment = 0;
  float m_characterSpacing = 0, m_lineSpacing = 0, m_paragraphSpacing = 0;
  float m_frameWidth = 0, m_frameHeight = 0;
  bool m_wrap = false;
  bool m_wrapMode = false;
};

// Chunk entry types of the four kinds.
constexpr uint32_t kUILREntryInstance = 3;
constexpr uint32_t kUILREntrySequence = 4;
constexpr uint32_t kUILREntrySprite = 5;
constexpr uint32_t kUILREntryText = 6;

// The element of a chunk entry of type 3 to 6 with the order given; null
// when the entry (or a text it names) does not lie inside the image.
CFlexElement* FlexElement_FromUILR(const PackageView& image, uint32_t entry, int32_t order);

class FlexNodeObject;
// Reads a "layerElements" array into the node object's element list. Every
// report goes through the error reporter; while reporting is suppressed an
// element whose required key is missing (or whose anchor is invalid) is not
// made and the walk goes on.
void FlexElements_ReadArray(RValue* array, FlexNodeObject* node);

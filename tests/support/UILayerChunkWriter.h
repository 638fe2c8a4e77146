#pragma once
// Writes the package's "UILR" chunk from readable descriptions: UI layers,
// their node trees with styles, and the four kinds of element entries;
// raw entries of any type word for malformed data.
#include <cstdint>
#include <string>
#include <vector>

#include "support/PackageWriter.h"

namespace test {

struct UILengthDesc {
  float value = 0.0f;
  uint32_t unit = 0;  // 0 undefined, 1 point, 2 percent, 3 auto
};

struct UIElementDesc {
  uint32_t type = 5;  // 3 instance, 4 sequence, 5 sprite, 6 text; any other word: a bare entry
  std::string name;  // "" writes 0
  int32_t index = 0;  // object, sequence, sprite or font
  int32_t instanceId = -1;
  int32_t creationCode = -1;  // instance entries: a package code index
  int32_t offsetX = 0, offsetY = 0;
  float scaleX = 1.0f, scaleY = 1.0f;
  uint32_t colour = 0xFFFFFFFFu;
  float imageSpeed = 1.0f, angle = 0.0f;
  std::string text;  // text entries
  bool wrap = false;
  float frameWidth = 0.0f, frameHeight = 0.0f;
  bool visible = true;
  int32_t anchor = 0;
  bool stretchWidth = false, stretchHeight = false, tileHorizontal = false, tileVertical = false, keepAspect = false;
};

struct UINodeDesc {
  std::string name;
  UILengthDesc width, height;
  bool clip = false;
  std::vector<UINodeDesc> nodes;  // written before the elements unless order says otherwise
  std::vector<UIElementDesc> elements;
  // The child order: 'n' the next node, 'e' the next element. Empty: nodes, then elements.
  std::string order;
  uint8_t flexDirection = 0;
};

struct UILayerDesc {
  std::string name = "UILayer";
  uint32_t space = 1;
  bool visible = true;
  UINodeDesc root;  // its name, sizes and clip flag are not written
};

// Appends a "UILR" chunk holding the layers in order; `extraTop` adds raw
// top-level offsets (a label name, or "" for 0) after them.
void AddUILayerChunk(PackageWriter& writer, const std::vector<UILayerDesc>& layers,
                     const std::vector<std::string>& extraTop = {});

}  // namespace test

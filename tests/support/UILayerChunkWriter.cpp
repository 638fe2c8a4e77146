/*
 * Lays out the UI layer chunk as a count and a table of references, followed by each layer's tree.
 * Each tree is written depth first: a node's children go out before its own style block and entry,
 * and each call returns the label of the entry it wrote, for the parent to list. Labels stand in
 * for offsets throughout, so the table can name top entries that are not yet written. One Writer
 * serves all layers, because its counter is what keeps labels distinct.
 */
#include "support/UILayerChunkWriter.h"

#include <cstring>

namespace test {

namespace {

struct Writer {
  ChunkBody& b;
  int next = 0;

  // One counter serves every kind of label, so names stay unique even across kinds: uilr_element0,
  // then uilr_name1.
  std::string Label(const char* what) { return std::string("uilr_") + what + std::to_string(next++); }

  // The container block: direction, flexDirection, then zero words.
  void Container(uint8_t flexDirection) {
    b.u32(0).u32(flexDirection);
    // Starts at 2 because two words are already out, making sixteen in all.
    for (int k = 2; k < 16; ++k) b.u32(k == 4 ? 4u : 0u);  // alignItems stretch
  }

  // Returns the entry's label for the parent's child list. A type without a case below gets just
  // the three header words.
  std::string Element(const UIElementDesc& e) {
    const std::string at = Label("element");
    b.align4().label(at).u32(e.type).u32(0).u32(0);
    const std::string name = Label("name");
    auto placement = [&] {
      b.u32(e.visible).i32(e.anchor).u32(e.stretchWidth).u32(e.stretchHeight).u32(e.tileHorizontal);
      b.u32(e.tileVertical).u32(e.keepAspect);
    };
    switch (e.type) {
      case 3:
        b.i32(e.offsetX).i32(e.offsetY).i32(e.index).i32(e.instanceId).i32(e.creationCode).f32(e.scaleX).f32(e.scaleY);
        b.f32(e.imageSpeed).i32(0).u32(e.colour).f32(e.angle).i32(-1);
        placement();
        break;
      case 4:
      case 5:
        b.ref(e.name.empty() ? "" : name).i32(e.index).i32(e.offsetX).i32(e.offsetY).f32(e.scaleX).f32(e.scaleY);
        b.u32(e.colour).f32(e.imageSpeed).i32(0).f32(0).f32(e.angle);
        placement();
        break;
      case 6: {
        const std::string text = Label("text");
        b.ref(e.name.empty() ? "" : name).i32(e.offsetX).i32(e.offsetY).i32(e.index).f32(e.scaleX).f32(e.scaleY);
        b.f32(e.angle).u32(e.colour).f32(0).f32(0).ref(text).i32(0).f32(0).f32(0).f32(0);
        b.f32(e.frameWidth).f32(e.frameHeight).u32(e.wrap).u32(0).i32(0);
        placement();
        // The text follows the whole entry, since bytes placed earlier would split its fixed
        // fields.
        b.label(text).cstring(e.text).align4();
        break;
      }
      default: break;
    }
    if (!e.name.empty()) b.label(name).cstring(e.name).align4();
    return at;
  }

  // Children first (their labels are referenced by the table).
  std::string Node(const UINodeDesc& n, bool layer, const UILayerDesc* owner, std::string at = "") {
    std::vector<std::string> children;
    std::string order = n.order;
    // Two nodes and one element give "nne".
    if (order.empty()) order = std::string(n.nodes.size(), 'n') + std::string(n.elements.size(), 'e');
    size_t ni = 0, ei = 0;
    for (char c : order) {
      // Any letter but 'n' takes an element. The indexes are not checked, so order must not name
      // more children than the lists hold.
      if (c == 'n') children.push_back(Node(n.nodes[ni++], false, nullptr));
      else children.push_back(Element(n.elements[ei++]));
    }
    const std::string block = Label("block");
    const std::string name = Label("nodename");
    b.align4().label(block);
    // A layer takes its name, space and visibility from owner, which must therefore not be null
    // here.
    if (layer) {
      b.ref(name).u32(owner->space).u32(owner->visible);
      Container(n.flexDirection);
    } else {
      b.ref(n.name.empty() ? "" : name);
      b.f32(n.width.value).u32(n.width.unit).f32(n.height.value).u32(n.height.unit);
      for (int k = 0; k < 8; ++k) b.f32(0).u32(0);  // min/max sizes, positions
      b.u32(n.clip).u32(1).u32(0);  // positionType relative, alignSelf auto
      for (int k = 0; k < 4; ++k) b.f32(0).u32(0);  // margins
      b.f32(0).f32(1);  // grow, shrink
      Container(n.flexDirection);
    }
    const std::string text = layer ? owner->name : n.name;
    if (!text.empty()) b.label(name).cstring(text).align4();
    // A layer arrives with the label the table already refers to; an inner node makes its own.
    if (at.empty()) at = Label("entry");
    b.align4().label(at).u32(layer ? 0u : 1u).ref(block).u32(static_cast<uint32_t>(children.size()));
    for (const std::string& c : children) b.ref(c);
    return at;
  }
};

}  // namespace

void AddUILayerChunk(PackageWriter& writer, const std::vector<UILayerDesc>& layers,
                     const std::vector<std::string>& extraTop) {
  ChunkBody& b = writer.chunk("UILR");
  // The table first, patched once the entries follow.
  b.u32(static_cast<uint32_t>(layers.size() + extraTop.size()));
  std::vector<std::string> tops;
  for (size_t k = 0; k < layers.size(); ++k) {
    tops.push_back("uilr_top" + std::to_string(k));
    b.ref(tops.back());
  }
  for (const std::string& t : extraTop) b.ref(t);
  Writer w{b};
  for (size_t k = 0; k < layers.size(); ++k) w.Node(layers[k].root, true, &layers[k], tops[k]);
}

}  // namespace test

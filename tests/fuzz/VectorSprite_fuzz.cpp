// Vector sprite blocks and their run-length masks. The first byte picks
// the reader: 0 the SWF-derived block, 1 the SVG-derived block (the second
// byte is its version), 2 the mask decoder (the second and third bytes are
// the box's width and height, the rest one run string). A block the reader
// takes is one the package check takes, and whatever the renderer indexes
// lies inside its arrays; a refused block leaves no vector data.
#include <cstring>
#include <vector>

#include "FuzzTarget.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/Sprite/Sprite_Main.h"
#include "Files/Sprite/Sprite_Vector.h"

namespace {

void CheckShape(const VectorShape& shape) {
  for (const VectorStyleGroup& g : shape.groups) {
    FUZZ_CHECK(g.fillStyles.size() == g.fillStyleCount && g.subshapes.size() == g.subshapeCount);
    for (const VectorSubshape& s : g.subshapes) {
      FUZZ_CHECK(s.fillStyleIndex < 0 || static_cast<uint32_t>(s.fillStyleIndex) < g.fillStyleCount);
      FUZZ_CHECK(s.lineStyleIndex < 0 || static_cast<uint32_t>(s.lineStyleIndex) < g.lineStyleCount);
      FUZZ_CHECK(s.vertices.size() == 2ull * s.fillVertexCount);
      FUZZ_CHECK(s.fillTriangles.size() == 3ull * s.fillTriangleCount);
      for (uint16_t i : s.fillTriangles) FUZZ_CHECK(i < s.fillVertexCount);
      for (uint16_t i : s.lineTriangles) FUZZ_CHECK(i < s.lineVertexCount);
      for (uint16_t i : s.fillAAEdges) FUZZ_CHECK(i < s.fillVertexCount && i < s.fillAAVectorCount);
      for (uint16_t i : s.lineAAEdges) FUZZ_CHECK(i < s.lineVertexCount && i < s.lineAAVectorCount);
    }
  }
}

}  // namespace

KOVRA_FUZZ_TARGET(vectorsprite) {
  if (size < 1 || size > (1u << 20)) return;
  const uint8_t mode = data[0] % 3;
  std::vector<uint8_t> block(data + 1, data + size);
  fuzz::Guarded([&] {
    CSprite s;
    if (mode == 2) {
      if (block.size() < 2) return;
      s.m_collisionKind = 1;
      s.m_bbox[2] = static_cast<float>(block[0]) - 1;
      s.m_bbox[3] = static_cast<float>(block[1]) - 1;
      const uint8_t* runs[2] = {block.data() + 2, block.data() + 2};
      const int32_t lengths[2] = {static_cast<int32_t>(block.size() - 2), static_cast<int32_t>(block.size() - 2)};
      s.DecodeRLEMasks(runs, lengths, 2);
      FUZZ_CHECK(s.m_maskCount == 2);
      FUZZ_CHECK(memcmp(s.m_masks[0], s.m_masks[1], s.m_maskSize) == 0);
      return;
    }
    // As a package sprite: the reader then expands masks over the same box
    // the check is given.
    const float box[4] = {0, 0, 7, 3};
    s.m_fromPackage = true;
    s.m_collisionKind = 1;
    memcpy(s.m_bbox, box, sizeof box);
    if (mode == 0) {
      const bool checked = VectorBlock_CheckSWF(block.data(), block.size(), box, 1);
      const bool read = s.ReadSWFData(block.data(), block.size(), 0, 0);
      FUZZ_CHECK(checked == read);
      FUZZ_CHECK(read == (s.m_swfTimeline != nullptr));
      if (!read) return;
      for (int32_t i = 0; i < s.m_swfItemCount; ++i)
        if (s.m_swfItems[i]->type == 1) CheckShape(static_cast<SWFShapeItem*>(s.m_swfItems[i])->shape);
      for (const SWFFrame& f : s.m_swfTimeline->frames)
        for (const SWFFrameObject& o : f.objects)
          FUZZ_CHECK(o.word0 == 0 || (o.itemIndex >= 0 && o.itemIndex < s.m_swfItemCount));
    } else {
      if (block.empty()) return;
      const int32_t version = block[0] % 10;
      const bool checked = VectorBlock_CheckSVG(block.data() + 1, block.size() - 1, version, box, 1);
      const bool read = s.ReadVectorData(block.data() + 1, block.size() - 1, 0, 0, version);
      FUZZ_CHECK(checked == read);
      if (!read) {
        FUZZ_CHECK(s.m_vectorShapes == nullptr && s.m_vectorFrameShapes == nullptr);
        return;
      }
      for (int32_t i = 0; i < s.m_frameCount; ++i)
        FUZZ_CHECK(static_cast<int32_t>(s.m_vectorFrameShapes[i]) < s.m_vectorShapeCount);
      for (int32_t i = 0; i < s.m_vectorShapeCount; ++i) CheckShape(*s.m_vectorShapes[i]);
    }
  });
  GR_Texture_FreeAll();
}

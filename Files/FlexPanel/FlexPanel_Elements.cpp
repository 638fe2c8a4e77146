/*
 * Turns a chunk entry into a flex-panel element in memory, without touching a room. The entry is
 * treated as an array of 32-bit words: its type word gives the length, the whole length and the
 * texts are range-checked, and then the fields are copied by word position. All checks come before
 * the first allocation, so a refused entry leaves nothing to clean up.
 */
#include "Files/FlexPanel/FlexPanel_Elements.h"

#include "Files/Base/PackageView.h"
#include "Files/Code/Code_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Words of an entry; the reader checked that they lie in the image.
struct EntryWords {
  const PackageView& image;
  uint32_t entry;
  // The argument counts words, not bytes: word 5 lies 20 bytes after the start of the entry.
  uint32_t U(uint32_t word) const { return image.U32(entry + 4 * word); }
  int32_t I(uint32_t word) const { return static_cast<int32_t>(U(word)); }
  float F(uint32_t word) const { return ReadLEF32(image.base + entry + 4 * word); }
  // Converts the integer's value, whereas F reads the same four bytes as a float. A stored integer
  // 100 becomes 100.0f here.
  float IntToFloat(uint32_t word) const { return static_cast<float>(I(word)); }
  bool B(uint32_t word) const { return U(word) != 0; }
  const char* Text(uint32_t word) const { return image.TextAt(U(word)); }
};

// Each count is the first placement word plus the seven words ReadPlacement takes: 15 + 7 = 22, 14
// + 7 = 21 and 23 + 7 = 30. A layout change must keep them in step, as the range check rests on
// this number. 0 marks a type that is refused.
uint32_t EntryWordCount(uint32_t type) {
  switch (type) {
    case kUILREntryInstance: return 22;
    case kUILREntrySequence:
    case kUILREntrySprite: return 21;
    case kUILREntryText: return 30;
    default: return 0;
  }
}

void ReadPlacement(const EntryWords& w, uint32_t first, FlexPlacement* p) {
  p->visible = w.B(first);
  p->anchor = w.I(first + 1);
  p->stretchWidth = w.B(first + 2);
  p->stretchHeight = w.B(first + 3);
  p->tileHorizontal = w.B(first + 4);
  p->tileVertical = w.B(first + 5);
  p->keepAspect = w.B(first + 6);
}

}  // namespace

CFlexElement* FlexElement_FromUILR(const PackageView& image, uint32_t entry, int32_t order) {
  // The type word needs its own range check before the length is known; outside the image it
  // counts as type 0, which has no words and is refused.
  const uint32_t words = EntryWordCount(image.Range(entry, 4) ? image.U32(entry) : 0);
  if (words == 0 || !image.Range(entry, 4ull * words)) return nullptr;
  const EntryWords w{image, entry};
  const uint32_t type = w.U(0);
  // The texts too: a name or text outside the image refuses the entry.
  if (type != kUILREntryInstance && !image.Text(w.U(3))) return nullptr;
  if (type == kUILREntryText && !image.Text(w.U(13))) return nullptr;
  CFlexElement* made = nullptr;
  switch (type) {
    case kUILREntryInstance: {
      auto* e = new CFlexInstanceElement();
      e->m_offsetX = w.IntToFloat(3);
      e->m_offsetY = w.IntToFloat(4);
      e->m_objectIndex = w.I(5);
      e->m_instanceId = w.I(6);
      // Code is added only after the checks have passed, so a refused entry adds none.
      e->m_creationCode = Code_Add(w.I(7));
      e->m_scaleX = w.F(8);
      e->m_scaleY = w.F(9);
      e->m_imageSpeed = w.F(10);
      // Stored as an integer here, while the sprite entry stores its image index as a float.
      e->m_imageIndex = w.IntToFloat(11);
      e->m_colour = w.U(12);
      e->m_angle = w.F(13);
      e->m_preCreateCode = Code_Add(w.I(14));
      ReadPlacement(w, 15, &e->m_placement);
      made = e;
      break;
    }
    case kUILREntrySequence: {
      auto* e = new CFlexSequenceElement();
      e->m_name = w.Text(3);
      e->m_sequenceIndex = w.I(4);
      e->m_offsetX = w.IntToFloat(5);
      e->m_offsetY = w.IntToFloat(6);
      e->m_scaleX = w.F(7);
      e->m_scaleY = w.F(8);
      e->m_colour = w.U(9);
      e->m_imageSpeed = w.F(10);
      e->m_speedType = w.I(11);
      e->m_headPosition = w.F(12);
      e->m_angle = w.F(13);
      ReadPlacement(w, 14, &e->m_placement);
      made = e;
      break;
    }
    case kUILREntrySprite: {
      auto* e = new CFlexSpriteElement();
      e->m_name = w.Text(3);
      e->m_spriteIndex = w.I(4);
      e->m_offsetX = w.IntToFloat(5);
      e->m_offsetY = w.IntToFloat(6);
      e->m_scaleX = w.F(7);
      e->m_scaleY = w.F(8);
      e->m_colour = w.U(9);
      e->m_imageSpeed = w.F(10);
      e->m_speedType = w.I(11);
      e->m_imageIndex = w.F(12);
      e->m_angle = w.F(13);
      ReadPlacement(w, 14, &e->m_placement);
      made = e;
      break;
    }
    // Only text entries get here, since other types had a word count of 0.
    default: {
      auto* e = new CFlexTextElement();
      e->m_name = w.Text(3);
      e->m_offsetX = w.IntToFloat(4);
      e->m_offsetY = w.IntToFloat(5);
      e->m_fontIndex = w.I(6);
      e->m_scaleX = w.F(7);
      e->m_scaleY = w.F(8);
      e->m_angle = w.F(9);
      e->m_colour = w.U(10);
      e->m_originX = w.F(11);
      e->m_originY = w.F(12);
      // A text entry without text shows the empty text.
      const char* text = w.Text(13);
      // The element owns this copy, unlike m_name, which points into the image.
      e->m_text = MemoryManager::StrDup(text != nullptr ? text : "");
      e->m_alignment = w.I(14);
      e->m_characterSpacing = w.F(15);
      e->m_lineSpacing = w.F(16);
      e->m_paragraphSpacing = w.F(17);
      e->m_frameWidth = w.F(18);
      e->m_frameHeight = w.F(19);
      e->m_wrap = w.B(20);
      e->m_wrapMode = w.B(21);
      e->m_origin = w.I(22);
      ReadPlacement(w, 23, &e->m_placement);
      made = e;
      break;
    }
  }
  made->m_order = order;
  made->m_elementOrder = order;
  return made;
}

/*
 * Turns the package's extension chunk into the global extension table in two passes. EXTN_Load
 * first walks each record through ChunkCheck without allocating anything, then builds and fills
 * the objects through FillExtension, FillFile and FillFunction. The fillers do no range checks of
 * their own, so any field they read must also be covered by the check pass. Extension_ReadChunk
 * goes on to the preparation step only when the load succeeded.
 */
#include "Files/Extension/Extension_Chunk.h"

#include "Files/Base/Console.h"
#include "Files/Base/PackageView.h"
#include "Files/Code/RefString.h"
#include "Files/Extension/Extension_Lifecycle.h"
#include "Files/Extension/Extension_Main.h"

namespace {

// Records point anywhere in the image, so each is checked before the table
// is touched: a refused chunk leaves no half-built extensions.
struct ChunkCheck {
  const PackageView& image;

  bool Texts(uint32_t record, int n) const {
    for (int k = 0; k < n; ++k)
      if (!image.Text(image.U32(record + 4 * k))) return false;
    return true;
  }
  // A count and that many record offsets, each record at least size bytes.
  bool List(uint32_t at, uint32_t size, bool (ChunkCheck::*record)(uint32_t) const) const {
    // Offset 0 stands for an absent list and passes, just as FillExtension skips it.
    if (at == 0) return true;
    if (!image.Range(at, 4)) return false;
    const uint64_t count = image.U32(at);
    // The count is held in 64 bits so that the product can't wrap: 0x40000001 entries times 4
    // would be 4 in 32 bits and would pass.
    if (!image.Range(at + 4ull, count * 4)) return false;
    for (uint64_t k = 0; k < count; ++k) {
      const uint32_t r = image.U32(at + 4 + static_cast<uint32_t>(k) * 4);
      // A zero record offset is an allowed gap. The fillers test for it again and leave that entry
      // as the resize made it.
      if (r != 0 && (!image.Range(r, size) || !(this->*record)(r))) return false;
    }
    return true;
  }
  // List has already checked the fixed 24 bytes, so only the texts and the argument types behind
  // them remain to be checked.
  bool Function(uint32_t r) const {
    if (!image.Text(image.U32(r)) || !image.Text(image.U32(r + 16))) return false;
    // The count is signed: zero or less means no types follow, and the loop in FillFunction
    // doesn't run either.
    const int32_t count = image.I32(r + 20);
    return count <= 0 || image.Range(r + 24ull, static_cast<uint64_t>(count) * 4);
  }
  // The names lie at 0, 4 and 8, the kind at 12, the function count at 16 and the function offsets
  // from 20 on.
  bool File(uint32_t r) const {
    if (!Texts(r, 3)) return false;
    // The function offsets follow the count inline.
    return List(r + 16, 24, &ChunkCheck::Function);
  }
  bool Option(uint32_t r) const { return Texts(r, 2); }
  bool Extension(uint32_t r) const {
    return Texts(r, 4) && List(image.U32(r + 16), 20, &ChunkCheck::File) &&
           List(image.U32(r + 20), 12, &ChunkCheck::Option);
  }
};

// The field owns its text. The old one is freed first, so the field must hold null or a pointer
// that QVFree accepts.
void Replace(char*& field, const PackageView& image, uint32_t offset) {
  QVFree(field);
  field = DuplicateString(image.TextAt(offset));
}

void FillFunction(CExtensionFunction* fn, const PackageView& image, uint32_t r) {
  Replace(fn->name, image, image.U32(r));
  fn->id = image.I32(r + 4);
  fn->kind = image.U32(r + 8);
  fn->resultType = image.U32(r + 12);
  Replace(fn->externalName, image, image.U32(r + 16));
  fn->argumentCount = image.I32(r + 20);
  // The array keeps at most EXTENSION_ARGUMENT_TYPES entries while argumentCount keeps the full
  // number, so readers of argumentTypes need the same double bound.
  for (int32_t k = 0; k < fn->argumentCount && k < EXTENSION_ARGUMENT_TYPES; ++k)
    fn->argumentTypes[k] = image.U32(r + 24 + 4 * static_cast<uint32_t>(k));
}

void FillFile(CExtensionFile* file, const PackageView& image, uint32_t r) {
  Replace(file->fileName, image, image.U32(r));
  Replace(file->finalName, image, image.U32(r + 4));
  Replace(file->initName, image, image.U32(r + 8));
  file->kind = image.U32(r + 12);
  const int32_t count = image.I32(r + 16);
  file->ResizeFunctions(count);
  // The bound is the size the file object has after the resize, not the raw count from the image.
  for (int32_t k = 0; k < file->functionCount; ++k) {
    const uint32_t f = image.U32(r + 20 + 4 * static_cast<uint32_t>(k));
    if (f != 0) FillFunction(file->functions[k], image, f);
  }
}

void FillExtension(CExtension* e, const PackageView& image, uint32_t r) {
  Replace(e->internalName, image, image.U32(r));
  Replace(e->name, image, image.U32(r + 4));
  Replace(e->version, image, image.U32(r + 8));
  Replace(e->extra, image, image.U32(r + 12));
  if (const uint32_t files = image.U32(r + 16); files != 0) {
    e->ResizeFiles(image.I32(files));
    for (int32_t k = 0; k < e->fileCount; ++k) {
      const uint32_t f = image.U32(files + 4 + 4 * static_cast<uint32_t>(k));
      if (f != 0) FillFile(e->files[k], image, f);
    }
  }
  if (const uint32_t options = image.U32(r + 20); options != 0) {
    e->ResizeOptions(image.I32(options));
    for (int32_t k = 0; k < e->optionCount; ++k) {
      const uint32_t o = image.U32(options + 4 + 4 * static_cast<uint32_t>(k));
      if (o == 0) continue;
      CExtensionOption* option = e->options[k];
      Replace(option->name, image, image.U32(o));
      Replace(option->value, image, image.U32(o + 4));
      option->kind = image.U32(o + 8);
    }
  }
}

}  // namespace

bool EXTN_Load(const PackageView& image, uint32_t body, uint32_t length) {
  // The old table goes before the check, so a refused chunk leaves an empty table and not the
  // previous one.
  Extension_FreeTable();
  const ChunkCheck check{image};
  const int64_t count = image.OffsetTableCount(body, length);
  bool ok = count >= 0;
  for (int64_t k = 0; ok && k < count; ++k) {
    const uint32_t r = image.U32(body + 4 + static_cast<uint32_t>(k) * 4);
    ok = r == 0 || (image.Range(r, 24) && check.Extension(r));
  }
  if (!ok) {
    ErrorConsole->Output("Error loading game data: the EXTN chunk is malformed\n");
    return false;
  }
  if (count == 0) return true;
  // The trailing parentheses null the slots, so a record offset of 0 leaves a null item that users
  // of the table must expect.
  g_Extensions.items = new CExtension*[static_cast<size_t>(count)]();
  g_Extensions.count = static_cast<int32_t>(count);
  for (int32_t k = 0; k < g_Extensions.count; ++k) {
    const uint32_t r = image.U32(body + 4 + static_cast<uint32_t>(k) * 4);
    if (r == 0) continue;
    g_Extensions.items[k] = new CExtension();
    FillExtension(g_Extensions.items[k], image, r);
  }
  return true;
}

void Extension_ReadChunk(const PackageView& image, uint32_t body, uint32_t length) {
  // A refused chunk leaves the game without extensions; it still starts.
  if (EXTN_Load(image, body, length)) Extension_Prepare();
}

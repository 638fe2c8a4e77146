/*
 * Turns skeleton JSON text into an spSkeletonData, with json-c doing the parsing.
 * spSkeletonJson_readSkeletonData parses the text into a tree and runs the sections of Reader in a
 * fixed order, because later ones look up by name what earlier ones stored. A method that fails
 * leaves a message in json->error and returns false or null, which stops the chain. Records are
 * attached to the data before most of their fields are read, so one spSkeletonData_dispose cleans
 * up after a failure midway. Positions and lengths are multiplied by json->scale on the way in,
 * while angles, scale factors and mixes are kept as written.
 */
#include "skel/SkeletonJson.h"

#include <json-c/json.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "skel/Animation.h"
#include "skel/Skeleton.h"
#include "skel/SkelMemory.h"

// The attachment loader is made here and freed by spSkeletonJson_dispose. A scale of 1 keeps the
// sizes in the text unchanged.
spSkeletonJson* spSkeletonJson_create(const spAtlas* atlas) {
  auto* json = SkelNew<spSkeletonJson>();
  json->scale = 1;
  json->attachmentLoader = spAtlasAttachmentLoader_create(atlas);
  return json;
}

// Frees the last error text too, so copy it first if it must outlive the reader. Skeleton data
// already returned is not touched.
void spSkeletonJson_dispose(spSkeletonJson* json) {
  if (!json) return;
  spAttachmentLoader_dispose(json->attachmentLoader);
  MemoryManager::Free(json->error);
  MemoryManager::Free(json);
}

namespace {

// A linked mesh waiting for its parent. The parent may stand in a skin that is read later, so Mesh
// notes the link here and LinkMeshes resolves it after the last skin.
struct LinkedMesh {
  spMeshAttachment* mesh;
  const char* skin;  // null: the default skin
  const char* parent;
  int slotIndex;
  bool deform;  // takes the parent's deform keys
};

// The state of one read. The methods share the data being built, the links still to resolve, the
// current deform target and the deform budget, so a Reader serves a single text.
struct Reader {
  spSkeletonJson* json;
  spSkeletonData* data;
  std::vector<LinkedMesh> linkedMeshes;  // the texts live in the parsed tree
  const spVertexAttachment* deformTarget = nullptr;  // the attachment of the deform keys being read
  // Deform keys hold a value per deformed coordinate whatever the text
  // gives, so a short text could ask for any amount: the whole read keeps
  // within this many (64 MB of floats).
  size_t deformValuesLeft = kMaxDeformValues;
  // 1 << 24 is 16,777,216 floats of 4 bytes each. The member initializer above may use the
  // constant before its declaration, since the class counts as complete there.
  static constexpr size_t kMaxDeformValues = size_t(1) << 24;

  // Returns false in every case, so a caller can report and leave with `return Fail(...)`. The
  // message replaces an earlier one and is cut at 511 characters.
  bool Fail(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    MemoryManager::Free(json->error);
    json->error = SkelCopy(text);
    return false;
  }

  // A member of the wanted JSON type, or null when absent; a present member
  // of another type fails the read.
  bool Member(json_object* object, const char* key, json_type type, const char* typeName, const char* owner,
              json_object*& out) {
    // Three outcomes: true with `out` set, true with `out` null when the key is absent, and false
    // after a failure. Callers must therefore test `out` even after success.
    out = nullptr;
    json_object* value;
    // json-c gives a JSON null as a null pointer, so `"x": null` counts as absent and takes the
    // default.
    if (!json_object_object_get_ex(object, key, &value) || !value) return true;
    // A whole number such as 5 passes where a number is wanted. The reverse does not hold: 5.0 is
    // refused where an integer is wanted.
    bool ok = json_object_get_type(value) == type ||
              (type == json_type_double && json_object_get_type(value) == json_type_int);
    // `owner` is null for members of the root, which have no name to report.
    if (!ok) return owner ? Fail("Expected %s for %s of %s", typeName, key, owner) : Fail("Expected %s for %s", typeName, key);
    out = value;
    return true;
  }

  // A JSON number that is finite as a float; NaN, Infinity and values past
  // the float range are no numbers here.
  static bool Finite(json_object* v, float& out) {
    // The range is tested as a double before the conversion: 1e39 is finite as a double but lies
    // past the float range, about 3.4e38, and is refused.
    double d = json_object_get_double(v);
    if (!std::isfinite(d) || std::fabs(d) > double(FLT_MAX)) return false;
    out = float(d);
    return true;
  }

  // `fallback` stands in for an absent member only. A present value that is not a usable number
  // fails the read instead of falling back.
  bool Float(json_object* object, const char* key, const char* owner, float fallback, float& out) {
    json_object* v;
    if (!Member(object, key, json_type_double, "number", owner, v)) return false;
    out = fallback;
    if (v && !Finite(v, out))
      return owner ? Fail("Expected number for %s of %s", key, owner) : Fail("Expected number for %s", key);
    return true;
  }

  bool Int(json_object* object, const char* key, const char* owner, int fallback, int& out) {
    json_object* v;
    if (!Member(object, key, json_type_int, "integer", owner, v)) return false;
    out = v ? json_object_get_int(v) : fallback;
    return true;
  }

  // An absent member reads as false; BoolOr is the variant with a default of the caller's choice.
  bool Bool(json_object* object, const char* key, const char* owner, bool& out) {
    json_object* v;
    if (!Member(object, key, json_type_boolean, "boolean", owner, v)) return false;
    out = v && json_object_get_boolean(v);
    return true;
  }

  // Null when absent.
  bool String(json_object* object, const char* key, const char* owner, const char*& out) {
    json_object* v;
    if (!Member(object, key, json_type_string, "string", owner, v)) return false;
    // The text belongs to the parsed tree, which is released at the end of the read, so whatever
    // is kept must be copied with SkelCopy.
    out = v ? json_object_get_string(v) : nullptr;
    return true;
  }

  // An empty string passes, since only an absent member leaves `out` null.
  bool RequiredString(json_object* object, const char* key, const char* owner, const char*& out) {
    if (!String(object, key, owner, out)) return false;
    return out ? true : Fail("Expected string for %s of %s", key, owner);
  }

  // "rrggbbaa", or "rrggbb" with an alpha of 1 where `alphaOptional`.
  bool Colour(json_object* object, const char* key, const char* owner, bool alphaOptional, spColor& out, bool* present = nullptr) {
    const char* text;
    if (!String(object, key, owner, text)) return false;
    // Lets a caller tell an absent colour from one that was given, which `out` alone cannot show.
    // Slots uses it to decide whether a dark colour exists.
    if (present) *present = text != nullptr;
    // `out` is left as it was, so callers store their default colour in it before the call.
    if (!text) return true;
    size_t n = strlen(text);
    if (n != 8 && !(alphaOptional && n == 6)) return Fail("Expected colour for %s of %s", key, owner);
    // Alpha begins at 1 and keeps that value when six digits are given, as the loop then fills
    // three channels.
    float channel[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < n; i += 2) {
      int v = 0;
      for (size_t j = i; j < i + 2; j++) {
        char c = text[j];
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (digit < 0) return Fail("Expected colour for %s of %s", key, owner);
        // Two hex digits make a channel: "80" gives 8 * 16 + 0 = 128, stored as 128 / 255, about
        // 0.5.
        v = v * 16 + digit;
      }
      channel[i / 2] = float(v) / 255.0f;
    }
    out = {channel[0], channel[1], channel[2], channel[3]};
    return true;
  }

  bool BoolOr(json_object* object, const char* key, const char* owner, bool fallback, bool& out) {
    json_object* v;
    if (!Member(object, key, json_type_boolean, "boolean", owner, v)) return false;
    out = v ? json_object_get_boolean(v) != 0 : fallback;
    return true;
  }

  // One of `names`, or `fallback` when absent.
  template <typename E>
  bool Mode(json_object* object, const char* key, const char* owner, const char* const* names, int count, E fallback,
            E& out) {
    const char* text;
    if (!String(object, key, owner, text)) return false;
    out = fallback;
    if (!text) return true;
    for (int i = 0; i < count; i++)
      if (strcmp(text, names[i]) == 0) {
        // The position in `names` becomes the enum value, so a list must follow its enum's order:
        // "percent" at index 1 of the position modes is spPositionMode::Percent.
        out = E(i);
        return true;
      }
    return Fail("Expected mode for %s of %s", key, owner);
  }

  // The header every constraint has: name, order, skin and the bones it poses.
  template <typename T>
  T* ConstraintHeader(json_object* c, spConstraintType type, const char*& name) {
    if (json_object_get_type(c) != json_type_object) {
      Fail("Expected object for constraints");
      return nullptr;
    }
    if (!RequiredString(c, "name", "constraint", name)) return nullptr;
    // T must have an spConstraintData named `super` as its first member, because the data stores
    // and frees the constraint through the header's address.
    auto* made = SkelNew<T>();
    spConstraintData* header = &made->super;
    // Listed before the rest is read, so after a failure below the constraint is freed with the
    // data. The caller gets null and must not free it.
    data->constraints[data->constraintCount++] = header;
    header->name = SkelCopy(name);
    header->type = type;
    json_object* bones;
    if (!Int(c, "order", name, 0, header->order) || !Bool(c, "skin", name, header->skinRequired) ||
        !Member(c, "bones", json_type_array, "array", name, bones))
      return nullptr;
    // A missing list and an empty one are both refused: past this point a constraint poses at
    // least one bone.
    size_t n = bones ? json_object_array_length(bones) : 0;
    if (n == 0) {
      Fail("Expected bones for bones of %s", name);
      return nullptr;
    }
    header->bones = SkelNew<spBoneData*>(n);
    for (size_t i = 0; i < n; i++) {
      json_object* b = json_object_array_get_idx(bones, i);
      if (json_object_get_type(b) != json_type_string) {
        Fail("Expected string for bones of %s", name);
        return nullptr;
      }
      spBoneData* bone = spSkeletonData_findBone(data, json_object_get_string(b));
      if (!bone) {
        Fail("Bone not found: %s", json_object_get_string(b));
        return nullptr;
      }
      // boneCount rises as bones are found, so it covers just the pointers filled in, even when a
      // later name fails.
      header->bones[header->boneCount++] = bone;
    }
    return made;
  }

  // The bones must have been read by now, as the target is looked up among them.
  bool TargetBone(json_object* c, const char* name, spBoneData*& out) {
    const char* target;
    if (!RequiredString(c, "target", name, target)) return false;
    out = spSkeletonData_findBone(data, target);
    return out ? true : Fail("Target bone not found: %s", target);
  }

  bool Ik(json_object* c) {
    const char* name;
    auto* ik = ConstraintHeader<spIkConstraintData>(c, spConstraintType::Ik, name);
    if (!ik) return false;
    bool bendPositive;
    if (!TargetBone(c, name, ik->target) || !Float(c, "mix", name, 1, ik->mix) ||
        !BoolOr(c, "bendPositive", name, true, bendPositive))
      return false;
    ik->bendDirection = bendPositive ? 1 : -1;
    // The order of the names matters: with `lower` a child of `upper`, the list upper, lower
    // passes, while lower, upper fails.
    const spConstraintData& h = ik->super;
    // One bone, or a parent and its child.
    if (h.boneCount > 2 || (h.boneCount == 2 && h.bones[1]->parent != h.bones[0]))
      return Fail("Expected one bone or a bone and its child for bones of %s", name);
    return true;
  }

  bool Transform(json_object* c) {
    const char* name;
    auto* t = ConstraintHeader<spTransformConstraintData>(c, spConstraintType::Transform, name);
    if (!t) return false;
    // The chain runs from left to right, and mixY and mixScaleY take the values just read for mixX
    // and mixScaleX as their defaults. With mixX 0.5 and no mixY, both are 0.5, so the X reads
    // must stay ahead of the Y reads.
    if (!TargetBone(c, name, t->target) || !Float(c, "rotation", name, 0, t->offsetRotation) ||
        !Float(c, "x", name, 0, t->offsetX) || !Float(c, "y", name, 0, t->offsetY) ||
        !Float(c, "scaleX", name, 0, t->offsetScaleX) || !Float(c, "scaleY", name, 0, t->offsetScaleY) ||
        !Float(c, "shearY", name, 0, t->offsetShearY) || !Float(c, "mixRotate", name, 1, t->mixRotate) ||
        !Float(c, "mixX", name, 1, t->mixX) || !Float(c, "mixY", name, t->mixX, t->mixY) ||
        !Float(c, "mixScaleX", name, 1, t->mixScaleX) || !Float(c, "mixScaleY", name, t->mixScaleX, t->mixScaleY) ||
        !Float(c, "mixShearY", name, 1, t->mixShearY))
      return false;
    // Of the offsets only these two are distances; rotation, scale and shear do not depend on the
    // unit of length.
    t->offsetX *= json->scale;
    t->offsetY *= json->scale;
    return true;
  }

  bool Path(json_object* c) {
    const char* name;
    auto* p = ConstraintHeader<spPathConstraintData>(c, spConstraintType::Path, name);
    if (!p) return false;
    const char* target;
    if (!RequiredString(c, "target", name, target)) return false;
    // A path constraint aims at a slot rather than a bone, so TargetBone does not serve here.
    if (!(p->target = spSkeletonData_findSlot(data, target))) return Fail("Target slot not found: %s", target);
    // These three lists follow the order of spPositionMode, spSpacingMode and spRotateMode, as
    // Mode turns an index into the enum value.
    static const char* const kPositions[] = {"fixed", "percent"};
    static const char* const kSpacings[] = {"length", "fixed", "percent"};
    static const char* const kRotates[] = {"tangent", "chain", "chainScale"};
    if (!Mode(c, "positionMode", name, kPositions, 2, spPositionMode::Percent, p->positionMode) ||
        !Mode(c, "spacingMode", name, kSpacings, 3, spSpacingMode::Length, p->spacingMode) ||
        !Mode(c, "rotateMode", name, kRotates, 3, spRotateMode::Tangent, p->rotateMode) ||
        !Float(c, "rotation", name, 0, p->offsetRotation) || !Float(c, "position", name, 0, p->position) ||
        !Float(c, "spacing", name, 0, p->spacing) || !Float(c, "mixRotate", name, 1, p->mixRotate) ||
        !Float(c, "mixX", name, 1, p->mixX) || !Float(c, "mixY", name, p->mixX, p->mixY))
      return false;
    // The modes must be known before scaling. With a scale of 0.5 a fixed position of 100 becomes
    // 50, while a percent position of 0.25 is a fraction and stays.
    if (p->positionMode == spPositionMode::Fixed) p->position *= json->scale;
    if (p->spacingMode != spSpacingMode::Percent) p->spacing *= json->scale;
    return true;
  }

  bool Constraints(json_object* root) {
    json_object *ik, *transform, *path;
    if (!Member(root, "ik", json_type_array, "array", nullptr, ik) ||
        !Member(root, "transform", json_type_array, "array", nullptr, transform) ||
        !Member(root, "path", json_type_array, "array", nullptr, path))
      return false;
    // The three kinds share one array, so it is sized for their sum before the first is read.
    // ConstraintHeader appends to it without checking room.
    size_t n = (ik ? json_object_array_length(ik) : 0) + (transform ? json_object_array_length(transform) : 0) +
               (path ? json_object_array_length(path) : 0);
    if (n == 0) return true;
    data->constraints = SkelNew<spConstraintData*>(n);
    // The array holds the kinds one after another, ik, transform, path. The `order` field that
    // ranks them is stored but not used for sorting here.
    for (size_t i = 0; ik && i < json_object_array_length(ik); i++)
      if (!Ik(json_object_array_get_idx(ik, i))) return false;
    for (size_t i = 0; transform && i < json_object_array_length(transform); i++)
      if (!Transform(json_object_array_get_idx(transform, i))) return false;
    for (size_t i = 0; path && i < json_object_array_length(path); i++)
      if (!Path(json_object_array_get_idx(path, i))) return false;
    return true;
  }

  // A skin's lists of the skin-only constraints it applies, by kind.
  bool SkinConstraints(json_object* s, const char* skinName, spSkin* skin) {
    static const char* const kKinds[] = {"ik", "transform", "path"};
    // `kind` serves as index into kKinds and as spConstraintType, so both must keep the order ik,
    // transform, path.
    for (int kind = 0; kind < 3; kind++) {
      json_object* names;
      if (!Member(s, kKinds[kind], json_type_array, "array", skinName, names)) return false;
      for (size_t i = 0; names && i < json_object_array_length(names); i++) {
        json_object* v = json_object_array_get_idx(names, i);
        if (json_object_get_type(v) != json_type_string) return Fail("Expected string for %s of %s", kKinds[kind], skinName);
        spConstraintData* c = spSkeletonData_findConstraint(data, json_object_get_string(v));
        // The type is compared as well as the name, so a path constraint listed under "ik" is
        // reported as not found.
        if (!c || c->type != spConstraintType(kind)) return Fail("Constraint not found: %s", json_object_get_string(v));
        spSkin_addConstraint(skin, c);
      }
    }
    return true;
  }

  bool Skeleton(json_object* root) {
    json_object* s;
    if (!Member(root, "skeleton", json_type_object, "object", nullptr, s)) return false;
    // The section is optional; without it the hash, version and bounds are left as SkelNew made
    // them.
    if (!s) return true;
    const char *hash, *version;
    if (!String(s, "hash", "skeleton", hash) || !String(s, "spine", "skeleton", version)) return false;
    data->hash = SkelCopy(hash);
    data->version = SkelCopy(version);
    return Float(s, "x", "skeleton", 0, data->x) && Float(s, "y", "skeleton", 0, data->y) &&
           Float(s, "width", "skeleton", 0, data->width) && Float(s, "height", "skeleton", 0, data->height);
  }

  bool Bones(json_object* root) {
    json_object* bones;
    if (!Member(root, "bones", json_type_array, "array", nullptr, bones)) return false;
    if (!bones) return true;
    size_t n = json_object_array_length(bones);
    data->bones = SkelNew<spBoneData*>(n);
    static const char* const kModes[] = {"normal", "onlyTranslation", "noRotationOrReflection", "noScale",
                                         "noScaleOrReflection"};
    for (size_t i = 0; i < n; i++) {
      json_object* b = json_object_array_get_idx(bones, i);
      if (json_object_get_type(b) != json_type_object) return Fail("Expected object for bones");
      const char* name;
      if (!RequiredString(b, "name", "bone", name)) return false;
      auto* bone = SkelNew<spBoneData>();
      // Counted at once so that a failure below still frees the bone. This also puts it within
      // reach of its own parent lookup, hence the test against itself further down.
      data->bones[data->boneCount++] = bone;
      bone->index = int(i);
      bone->name = SkelCopy(name);
      const char* parent;
      if (!String(b, "parent", name, parent)) return false;
      if (parent) {
        bone->parent = spSkeletonData_findBone(data, parent);
        // Parents come before their children, so a later one is not found either.
        if (!bone->parent || bone->parent == bone) return Fail("Parent bone not found: %s", parent);
      }
      float scale = json->scale;
      if (!Float(b, "length", name, 0, bone->length) || !Float(b, "x", name, 0, bone->x) ||
          !Float(b, "y", name, 0, bone->y) || !Float(b, "rotation", name, 0, bone->rotation) ||
          !Float(b, "scaleX", name, 1, bone->scaleX) || !Float(b, "scaleY", name, 1, bone->scaleY) ||
          !Float(b, "shearX", name, 0, bone->shearX) || !Float(b, "shearY", name, 0, bone->shearY) ||
          !Bool(b, "skin", name, bone->skinRequired))
        return false;
      // Only the length and the position carry units: at a scale of 0.01 a length of 200 becomes
      // 2. Rotation, scale and shear stay as written.
      bone->length *= scale;
      bone->x *= scale;
      bone->y *= scale;
      // The default grey must be in place before Colour runs, as an absent "color" leaves the
      // value alone.
      bone->color = {0.61f, 0.61f, 0.61f, 1};
      if (!Colour(b, "color", name, false, bone->color)) return false;
      const char* mode;
      if (!String(b, "transform", name, mode)) return false;
      if (mode) {
        int found = -1;
        for (int m = 0; m < 5; m++)
          if (strcmp(mode, kModes[m]) == 0) found = m;
        if (found < 0) return Fail("Expected transform mode for transform of %s", name);
        // kModes lists the names in the order of spBoneInherit, so the index is the enum value. An
        // unknown name is an error rather than a fallback to normal.
        bone->inherit = spBoneInherit(found);
      }
    }
    return true;
  }

  bool Slots(json_object* root) {
    json_object* slots;
    if (!Member(root, "slots", json_type_array, "array", nullptr, slots)) return false;
    if (!slots) return true;
    size_t n = json_object_array_length(slots);
    data->slots = SkelNew<spSlotData*>(n);
    static const char* const kBlends[] = {"normal", "additive", "multiply", "screen"};
    for (size_t i = 0; i < n; i++) {
      json_object* s = json_object_array_get_idx(slots, i);
      if (json_object_get_type(s) != json_type_object) return Fail("Expected object for slots");
      const char *name, *boneName;
      if (!RequiredString(s, "name", "slot", name) || !RequiredString(s, "bone", name, boneName)) return false;
      auto* slot = SkelNew<spSlotData>();
      data->slots[data->slotCount++] = slot;
      slot->index = int(i);
      slot->name = SkelCopy(name);
      // Slots refer to bones by name, so Bones has to run first.
      slot->boneData = spSkeletonData_findBone(data, boneName);
      if (!slot->boneData) return Fail("Slot bone not found: %s", boneName);
      slot->color = {1, 1, 1, 1};
      spColor dark{};
      // The dark colour lives in its own block, made only when the text gives one, so a null
      // darkColor tells a slot without it from one whose dark colour is black.
      bool hasDark = false;
      const char* attachment;
      const char* blend;
      if (!Colour(s, "color", name, false, slot->color) || !Colour(s, "dark", name, true, dark, &hasDark) ||
          !String(s, "attachment", name, attachment) || !String(s, "blend", name, blend))
        return false;
      if (hasDark) {
        // Eight digits are accepted for the dark colour, but the alpha is set to 1 whatever they
        // say.
        dark.a = 1;
        slot->darkColor = SkelNew<spColor>();
        *slot->darkColor = dark;
      }
      // Kept as a name and not looked up: the skins that hold the attachments are read after the
      // slots.
      slot->attachmentName = SkelCopy(attachment);
      if (blend) {
        int found = -1;
        for (int m = 0; m < 4; m++)
          if (strcmp(blend, kBlends[m]) == 0) found = m;
        if (found < 0) return Fail("Expected blend mode for blend of %s", name);
        slot->blendMode = spSlotBlend(found);
      }
    }
    return true;
  }

  bool Attachment(spSkin* skin, int slotIndex, const char* entryName, json_object* a) {
    if (json_object_get_type(a) != json_type_object) return Fail("Expected object for attachment %s", entryName);
    const char *name, *path, *typeName;
    if (!String(a, "name", entryName, name) || !String(a, "path", entryName, path) ||
        !String(a, "type", entryName, typeName))
      return false;
    // Each default builds on the one before. For an entry "head" with the name "head2" and no
    // path, the path is "head2" too, while the skin still files the attachment under "head".
    if (!name) name = entryName;
    if (!path) path = name;
    static const char* const kTypes[] = {"region", "boundingbox", "mesh", "linkedmesh", "path", "point", "clipping"};
    // No type means region, index 0. A type that is given but unknown stays at -1 and is refused
    // below.
    int type = typeName ? -1 : 0;
    for (int t = 0; typeName && t < 7; t++)
      if (strcmp(typeName, kTypes[t]) == 0) type = t;
    if (type < 0) return Fail("Expected attachment type for type of %s", entryName);
    spAttachmentLoader* loader = json->attachmentLoader;
    spAttachment* made = spAttachmentLoader_createAttachment(loader, skin, spAttachmentType(type), name, path);
    // A null from the loader with no error text means it made nothing for this entry, so the entry
    // is left out and the read goes on.
    if (!made) return loader->error ? Fail("%s", loader->error) : true;
    // Once in the skin it is freed with the data, whatever fails below.
    spSkin_setAttachment(skin, slotIndex, entryName, made);
    // The cast in each case relies on the loader having made the struct of the type it was asked
    // for.
    switch (spAttachmentType(type)) {
      case spAttachmentType::Region:
        return Region(reinterpret_cast<spRegionAttachment*>(made), path, entryName, a);
      case spAttachmentType::Mesh:
      case spAttachmentType::LinkedMesh:
        return Mesh(reinterpret_cast<spMeshAttachment*>(made), path, slotIndex, entryName, a);
      case spAttachmentType::BoundingBox: {
        auto* box = reinterpret_cast<spBoundingBoxAttachment*>(made);
        box->color = {0, 0, 0, 1};
        return CountedVertices(a, entryName, &box->super) && Colour(a, "color", entryName, false, box->color);
      }
      case spAttachmentType::Clipping: {
        auto* clip = reinterpret_cast<spClippingAttachment*>(made);
        clip->color = {0, 0, 0, 1};
        const char* end;
        if (!String(a, "end", entryName, end)) return false;
        // The end slot is resolved here, so the slots must already be read.
        // spSkeletonClipping_clipEnd later compares this pointer with a slot's data.
        if (end && !(clip->endSlot = spSkeletonData_findSlot(data, end))) return Fail("Slot not found: %s", end);
        return CountedVertices(a, entryName, &clip->super) && Colour(a, "color", entryName, false, clip->color);
      }
      case spAttachmentType::Point: {
        auto* point = reinterpret_cast<spPointAttachment*>(made);
        point->color = {1, 1, 1, 1};
        if (!Float(a, "x", entryName, 0, point->x) || !Float(a, "y", entryName, 0, point->y) ||
            !Float(a, "rotation", entryName, 0, point->rotation) ||
            !Colour(a, "color", entryName, false, point->color))
          return false;
        point->x *= json->scale;
        point->y *= json->scale;
        return true;
      }
      case spAttachmentType::Path: {
        auto* path = reinterpret_cast<spPathAttachment*>(made);
        path->color = {1, 1, 1, 1};
        if (!Bool(a, "closed", entryName, path->closed) || !Bool(a, "constantSpeed", entryName, path->constantSpeed) ||
            !CountedVertices(a, entryName, &path->super) || !Colour(a, "color", entryName, false, path->color))
          return false;
        std::vector<float> lengths;
        if (!Numbers(a, "lengths", entryName, lengths)) return false;
        // One length per curve: a curve takes three vertices.
        if (int(lengths.size()) != path->super.worldCoordinateCount / 6)
          return Fail("Expected %d lengths for lengths of %s", path->super.worldCoordinateCount / 6, entryName);
        path->lengthCount = int(lengths.size());
        path->lengths = SkelNew<float>(lengths.size());
        // Lengths are distances along the curve, so they scale with the vertices.
        for (size_t i = 0; i < lengths.size(); i++) path->lengths[i] = lengths[i] * json->scale;
        return true;
      }
    }
    return true;
  }

  bool Region(spRegionAttachment* region, const char* path, const char* entryName, json_object* a) {
    region->path = SkelCopy(path);
    float scale = json->scale;
    if (!Float(a, "x", entryName, 0, region->x) || !Float(a, "y", entryName, 0, region->y) ||
        !Float(a, "scaleX", entryName, 1, region->scaleX) || !Float(a, "scaleY", entryName, 1, region->scaleY) ||
        !Float(a, "rotation", entryName, 0, region->rotation) || !Float(a, "width", entryName, 32, region->width) ||
        !Float(a, "height", entryName, 32, region->height) || !Colour(a, "color", entryName, false, region->color))
      return false;
    // The default size of 32 is scaled as well: without a width and at a scale of 0.5 the region
    // is 16 wide.
    region->x *= scale;
    region->y *= scale;
    region->width *= scale;
    region->height *= scale;
    // Comes after the scaling, so that the offsets are worked out from the final position and
    // size.
    spRegionAttachment_updateOffset(region);
    return true;
  }

  // An array of numbers; absent gives none.
  bool Numbers(json_object* object, const char* key, const char* owner, std::vector<float>& out) {
    json_object* array;
    if (!Member(object, key, json_type_array, "array", owner, array)) return false;
    size_t n = array ? json_object_array_length(array) : 0;
    out.resize(n);
    for (size_t i = 0; i < n; i++) {
      json_object* v = json_object_array_get_idx(array, i);
      json_type t = json_object_get_type(v);
      // One bad element, a null included, fails the whole array; nothing is skipped, as that would
      // shift the numbers after it.
      if ((t != json_type_double && t != json_type_int) || !Finite(v, out[i]))
        return Fail("Expected number for %s of %s", key, owner);
    }
    return true;
  }

  // `count` vertices: x, y each, or for weighted vertices per vertex the
  // bone count, then bone index, x, y and weight per bone.
  bool Vertices(json_object* a, const char* owner, int count, spVertexAttachment* out) {
    std::vector<float> v;
    if (!Numbers(a, "vertices", owner, v)) return false;
    float scale = json->scale;
    out->worldCoordinateCount = count * 2;
    // The length alone tells the layouts apart. For 4 vertices exactly 8 numbers are plain x, y
    // pairs, and any other length is read as weighted.
    if (int(v.size()) == count * 2) {
      // Counts floats, not vertices, in both layouts. `bones` is not set here, and DeformKey tells
      // an unweighted attachment by that.
      out->vertexCount = count * 2;
      out->vertices = SkelNew<float>(v.size());
      for (size_t i = 0; i < v.size(); i++) out->vertices[i] = v[i] * scale;
      return true;
    }
    std::vector<int> bones;
    std::vector<float> weights;
    // A whole number in [0, limit), tested before it is made an int.
    auto whole = [](float f, double limit) { return f >= 0 && double(f) < limit && std::floor(f) == f; };
    size_t i = 0;
    for (int vertex = 0; vertex < count; vertex++) {
      if (i >= v.size() || !whole(v[i], double(INT32_MAX))) return Fail("Expected vertices for vertices of %s", owner);
      int n = int(v[i]);
      // Makes sure the four numbers per bone are there before the loop reads them. The product is
      // taken as size_t, so a huge count cannot wrap around.
      if (v.size() - i - 1 < size_t(n) * 4) return Fail("Expected vertices for vertices of %s", owner);
      bones.push_back(n);
      i++;
      for (int k = 0; k < n; k++, i += 4) {
        if (!whole(v[i], double(data->boneCount))) return Fail("Expected vertices for vertices of %s", owner);
        int bone = int(v[i]);
        bones.push_back(bone);
        // Bones and weights go to separate arrays. At a scale of 1, the vertex 2, 0,10,0,0.5,
        // 3,-5,2,0.5 adds 2, 0, 3 to `bones` and 10, 0, 0.5, -5, 2, 0.5 to `weights`. The weight
        // itself is not scaled.
        weights.insert(weights.end(), {v[i + 1] * scale, v[i + 2] * scale, v[i + 3]});
      }
    }
    // Numbers left over mean that the vertex count and the list disagree, so the read fails rather
    // than dropping them.
    if (i != v.size()) return Fail("Expected vertices for vertices of %s", owner);
    out->boneCount = int(bones.size());
    out->bones = SkelNew<int>(bones.size());
    memcpy(out->bones, bones.data(), sizeof(int) * bones.size());
    out->vertexCount = int(weights.size());
    out->vertices = SkelNew<float>(weights.size());
    if (!weights.empty()) memcpy(out->vertices, weights.data(), sizeof(float) * weights.size());
    return true;
  }

  // For boxes, clips and paths, which state their vertex count in the text. A mesh takes its count
  // from the uvs instead.
  bool CountedVertices(json_object* a, const char* owner, spVertexAttachment* out) {
    int count;
    if (!Int(a, "vertexCount", owner, 0, count)) return false;
    // Two values a vertex at the least, so a count past half the int range cannot be met.
    if (count < 0 || count > INT32_MAX / 2) return Fail("Expected vertices for vertexCount of %s", owner);
    return Vertices(a, owner, count, out);
  }

  bool Mesh(spMeshAttachment* mesh, const char* path, int slotIndex, const char* entryName, json_object* a) {
    mesh->path = SkelCopy(path);
    if (!Colour(a, "color", entryName, false, mesh->color) || !Float(a, "width", entryName, 32, mesh->width) ||
        !Float(a, "height", entryName, 32, mesh->height))
      return false;
    mesh->width *= json->scale;
    mesh->height *= json->scale;
    // A linked mesh takes its geometry from its parent, so it is queued and the read of uvs,
    // triangles and vertices is left out. `deform` is true unless the text says otherwise.
    if (mesh->super.super.type == spAttachmentType::LinkedMesh) {
      const char *parent, *skin;
      bool deform;
      if (!RequiredString(a, "parent", entryName, parent) || !String(a, "skin", entryName, skin) ||
          !BoolOr(a, "deform", entryName, true, deform))
        return false;
      linkedMeshes.push_back({mesh, skin, parent, slotIndex, deform});
      return true;
    }
    std::vector<float> uvs, triangles, edges;
    if (!Numbers(a, "uvs", entryName, uvs) || !Numbers(a, "triangles", entryName, triangles) ||
        !Numbers(a, "edges", entryName, edges) || !Int(a, "hull", entryName, 0, mesh->hullCount))
      return false;
    if (uvs.size() % 2) return Fail("Expected pairs for uvs of %s", entryName);
    // Two uv values per vertex fix the vertex count, which Vertices needs to tell plain vertices
    // from weighted ones.
    int count = int(uvs.size() / 2);
    if (!Vertices(a, entryName, count, &mesh->super)) return false;
    mesh->meshUVs = SkelNew<float>(uvs.size());
    if (count) memcpy(mesh->meshUVs, uvs.data(), sizeof(float) * uvs.size());
    // Whole triangles only: a stray index would shift every later one.
    if (triangles.size() % 3) return Fail("Expected triangles for triangles of %s", entryName);
    // Counts indices, not triangles: two triangles give 6.
    mesh->triangleCount = int(triangles.size());
    mesh->triangles = SkelNew<unsigned short>(triangles.size());
    for (size_t i = 0; i < triangles.size(); i++) {
      float t = triangles[i];
      // The range is tested first so that the conversion to int is defined. With 4 vertices, 3
      // passes, while 4, -1 and 1.5 are refused.
      if (t < 0 || t >= float(count) || float(int(t)) != t) return Fail("Expected vertex index for triangles of %s", entryName);
      mesh->triangles[i] = (unsigned short)t;
    }
    mesh->edgeCount = int(edges.size());
    mesh->edges = SkelNew<int>(edges.size());
    for (size_t i = 0; i < edges.size(); i++) {
      float e = edges[i];
      // Read by nothing; only kept an int.
      if (std::floor(e) != e || std::fabs(double(e)) >= 2147483648.0)
        return Fail("Expected vertex index for edges of %s", entryName);
      mesh->edges[i] = int(e);
    }
    spMeshAttachment_placeOnRegion(mesh);
    return true;
  }

  // Runs after Skins, when every skin is complete, and before the parsed tree is released, because
  // the skin and parent names still point into it.
  bool LinkMeshes() {
    for (const LinkedMesh& link : linkedMeshes) {
      spSkin* skin = link.skin ? spSkeletonData_findSkin(data, link.skin) : data->defaultSkin;
      if (!skin) return Fail("Skin not found: %s", link.skin ? link.skin : "default");
      spAttachment* parent = spSkin_getAttachment(skin, link.slotIndex, link.parent);
      // The parent must be a plain mesh. A linked mesh as parent is refused, so there are no
      // chains and the order of the list does not matter.
      if (!parent || parent->type != spAttachmentType::Mesh) return Fail("Parent mesh not found: %s", link.parent);
      auto* parentMesh = reinterpret_cast<spMeshAttachment*>(parent);
      spMeshAttachment_linkTo(link.mesh, parentMesh);
      // Sharing the parent's deform key lets deform keys made for the parent apply to this mesh
      // too. Without the flag the key stays as it was.
      if (link.deform) link.mesh->super.deformAttachment = spVertexAttachment_deformKey(&parentMesh->super);
    }
    return true;
  }

  bool Skins(json_object* root) {
    json_object* skins;
    if (!Member(root, "skins", json_type_array, "array", nullptr, skins)) return false;
    if (!skins) return true;
    size_t n = json_object_array_length(skins);
    data->skins = SkelNew<spSkin*>(n);
    for (size_t i = 0; i < n; i++) {
      json_object* s = json_object_array_get_idx(skins, i);
      if (json_object_get_type(s) != json_type_object) return Fail("Expected object for skins");
      const char* name;
      if (!RequiredString(s, "name", "skin", name)) return false;
      spSkin* skin = spSkin_create(name);
      data->skins[data->skinCount++] = skin;
      // The skin named "default" is where LinkMeshes looks when a linked mesh names no skin.
      if (strcmp(name, "default") == 0) data->defaultSkin = skin;
      json_object* bones;
      if (!Member(s, "bones", json_type_array, "array", name, bones)) return false;
      for (size_t b = 0; bones && b < json_object_array_length(bones); b++) {
        json_object* bone = json_object_array_get_idx(bones, b);
        if (json_object_get_type(bone) != json_type_string) return Fail("Expected string for bones of %s", name);
        spBoneData* boneData = spSkeletonData_findBone(data, json_object_get_string(bone));
        if (!boneData) return Fail("Bone not found: %s", json_object_get_string(bone));
        spSkin_addBone(skin, boneData);
      }
      // Looks the names up among the constraints, which is why Constraints runs before Skins.
      if (!SkinConstraints(s, name, skin)) return false;
      json_object* attachments;
      if (!Member(s, "attachments", json_type_object, "object", name, attachments)) return false;
      if (!attachments) continue;
      json_object_object_foreach(attachments, slotName, entries) {
        spSlotData* slot = spSkeletonData_findSlot(data, slotName);
        if (!slot) return Fail("Slot not found: %s", slotName);
        if (json_object_get_type(entries) != json_type_object) return Fail("Expected object for %s of %s", slotName, name);
        json_object_object_foreach(entries, entryName, a) {
          if (!Attachment(skin, slot->index, entryName, a)) return false;
        }
      }
    }
    return true;
  }

  // A timeline of `values` per key from an array of key objects; `keys`
  // names the values read from each key object (with their defaults).
  bool Keys(json_object* array, const char* what, spTimelineType type, int target, const char* const* keys,
            const float* defaults, int valueCount, spAnimation* animation) {
    if (json_object_get_type(array) != json_type_array) return Fail("Expected array for %s", what);
    int n = int(json_object_array_length(array));
    // Deform keys are the one type whose value count comes from the attachment and not from this
    // code's fixed lists. The budget is checked before memory is taken: 100 keys on 2,000
    // coordinates use up 200,000 values.
    if (type == SP_TIMELINE_DEFORM) {
      const size_t values = size_t(n) * size_t(valueCount);
      if (values > deformValuesLeft)
        return Fail("Expected at most %zu deform values for %s", size_t(kMaxDeformValues), what);
      deformValuesLeft -= values;
    }
    auto* timeline = SkelNew<spTimeline>();
    // Appended without a check for room: AnimationBody has counted the timelines and sized the
    // array. The timeline is attached at once so that it is freed with the animation if a key
    // fails.
    animation->timelines[animation->timelineCount++] = timeline;
    timeline->type = type;
    timeline->target = target;
    timeline->keyCount = n;
    timeline->valueCount = valueCount;
    timeline->times = SkelNew<float>(size_t(n));
    // Timelines with a value count of 0 still get room for one float per key.
    timeline->values = SkelNew<float>(size_t(n) * size_t(valueCount > 0 ? valueCount : 1));
    timeline->curves = SkelNew<spCurve>(size_t(n));
    // The channel count is asked of the timeline itself, so its type and counts must be set before
    // this line.
    const size_t channels = size_t(spTimeline_curveChannels(timeline));
    timeline->bezier = SkelNew<float>(size_t(n) * 4 * channels);
    // These arrays exist only for the type that uses them.
    if (type == SP_TIMELINE_SLOT_ATTACHMENT) timeline->names = SkelNew<char*>(size_t(n));
    if (type == SP_TIMELINE_EVENT) timeline->events = SkelNew<spEvent*>(size_t(n));
    if (type == SP_TIMELINE_DRAW_ORDER) timeline->drawOrders = SkelNew<int*>(size_t(n));
    for (int k = 0; k < n; k++) {
      json_object* key = json_object_array_get_idx(array, size_t(k));
      if (json_object_get_type(key) != json_type_object) return Fail("Expected object for %s", what);
      float& time = timeline->times[k];
      if (!Float(key, "time", what, 0, time)) return false;
      // Equal times are allowed; only a step backwards is refused.
      if (k > 0 && time < timeline->times[k - 1]) return Fail("Expected keys in time order for %s", what);
      // The duration ends up as the latest key time over the timelines of the animation.
      if (time > animation->duration) animation->duration = time;
      // `keys` is null for types whose values are no plain numbers; the branches below read those.
      for (int i = 0; keys && i < valueCount; i++)
        if (!Float(key, keys[i], what, defaults[i], timeline->values[k * valueCount + i])) return false;
      if (type == SP_TIMELINE_BONE_POSITION)
        for (int i = 0; i < 2; i++) timeline->values[k * 2 + i] *= json->scale;
      if (type == SP_TIMELINE_SLOT_COLOUR) {
        spColor c{1, 1, 1, 1};
        if (!Colour(key, "color", what, false, c)) return false;
        float* out = timeline->values + k * 4;
        out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
      }
      if (type == SP_TIMELINE_SLOT_TWO_COLOUR) {
        // Seven values per key: four for the light colour and three for the dark. The dark alpha
        // is read but not stored.
        spColor light{1, 1, 1, 1}, dark{0, 0, 0, 1};
        if (!Colour(key, "light", what, false, light) || !Colour(key, "dark", what, true, dark)) return false;
        float* out = timeline->values + k * 7;
        out[0] = light.r, out[1] = light.g, out[2] = light.b, out[3] = light.a;
        out[4] = dark.r, out[5] = dark.g, out[6] = dark.b;
      }
      if (type == SP_TIMELINE_SLOT_ATTACHMENT) {
        const char* name;
        if (!String(key, "name", what, name)) return false;
        timeline->names[k] = SkelCopy(name);
      }
      if (type == SP_TIMELINE_EVENT) {
        const char* name;
        if (!RequiredString(key, "name", what, name)) return false;
        // This local `data` hides the member, hence `this->data`. The int and float defaults come
        // from the event's definition: with 5 defined there, a key without "int" fires 5.
        spEventData* data = spSkeletonData_findEvent(this->data, name);
        if (!data) return Fail("Event not found: %s", name);
        auto* event = SkelNew<spEvent>();
        timeline->events[k] = event;
        event->data = data;
        event->time = time;
        const char* text;
        if (!Int(key, "int", what, data->intValue, event->intValue) ||
            !Float(key, "float", what, data->floatValue, event->floatValue) || !String(key, "string", what, text))
          return false;
        event->stringValue = SkelCopy(text);
      }
      // For a key without offsets the entry is left null, which stands for the setup order.
      if (type == SP_TIMELINE_DRAW_ORDER && !DrawOrder(key, timeline->drawOrders[k])) return false;
      if (type == SP_TIMELINE_DEFORM && !DeformKey(key, what, valueCount, timeline->values + size_t(k) * size_t(valueCount)))
        return false;
      json_object* curve;
      // Without a curve the key keeps the curve value SkelNew gave it.
      if (!json_object_object_get_ex(key, "curve", &curve) || !curve) continue;
      if (json_object_get_type(curve) == json_type_string && strcmp(json_object_get_string(curve), "stepped") == 0) {
        timeline->curves[k] = spCurve::Stepped;
        continue;
      }
      // One curve for every value, or one for each value in value order.
      std::vector<float> c;
      // With two channels, 4 or 8 numbers are accepted and 6 are refused.
      if (json_object_get_type(curve) != json_type_array || !Numbers(key, "curve", what, c) ||
          (c.size() != 4 && c.size() != 4 * channels))
        return Fail("Expected curve for curve of %s", what);
      timeline->curves[k] = spCurve::Bezier;
      float* out = timeline->bezier + size_t(k) * 4 * channels;
      for (size_t i = 0; i < 4 * channels; i++) {
        // Four numbers are repeated for each channel: i = 5 reads c[1]. Even positions are times,
        // so 1.2 becomes 1; odd positions are values and may go past the span.
        float value = c[c.size() == 4 ? i % 4 : i];
        // Time controls stay inside the span, so time runs forward along the curve.
        out[i] = i % 2 == 1 ? value : value < 0 ? 0 : value > 1 ? 1 : value;
      }
    }
    return true;
  }

  // `vertices` from `offset` on, the rest 0: offsets to the setup vertices of
  // an unweighted attachment (kept as the vertices they give), else to each
  // weight's x, y.
  bool DeformKey(json_object* key, const char* what, int length, float* out) {
    int offset;
    std::vector<float> v;
    if (!Int(key, "offset", what, 0, offset) || !Numbers(key, "vertices", what, v)) return false;
    // `offset` counts floats, not vertices: with a length of 8 and an offset of 2, at most 6
    // values fit. The sum is taken as size_t, so it cannot overflow an int.
    if (offset < 0 || size_t(offset) + v.size() > size_t(length)) return Fail("Expected %d vertices for vertices of %s", length, what);
    // Places that are not listed count on `out` being zero to start with.
    for (size_t i = 0; i < v.size(); i++) out[size_t(offset) + i] = v[i] * json->scale;
    // The setup vertices are already scaled, so they are added after the offsets have been. A
    // setup x of 10 with an offset of 2 at scale 1 is stored as 12, and a coordinate not listed as
    // 10.
    if (!deformTarget->bones)
      for (int i = 0; i < length; i++) out[i] += deformTarget->vertices[i];
    return true;
  }

  // skin name to slot name to attachment name to keys.
  bool Deforms(json_object* deform, spAnimation* animation) {
    json_object_object_foreach(deform, skinName, slots) {
      spSkin* skin = spSkeletonData_findSkin(data, skinName);
      if (!skin) return Fail("Skin not found: %s", skinName);
      if (json_object_get_type(slots) != json_type_object) return Fail("Expected object for %s", skinName);
      json_object_object_foreach(slots, slotName, attachments) {
        spSlotData* slot = spSkeletonData_findSlot(data, slotName);
        if (!slot) return Fail("Slot not found: %s", slotName);
        if (json_object_get_type(attachments) != json_type_object) return Fail("Expected object for %s", slotName);
        json_object_object_foreach(attachments, attachmentName, keys) {
          spAttachment* a = spSkin_getAttachment(skin, slot->index, attachmentName);
          if (!a) return Fail("Attachment not found: %s", attachmentName);
          // Regions and points do not begin with an spVertexAttachment, so the cast below would
          // not hold for them.
          if (a->type == spAttachmentType::Region || a->type == spAttachmentType::Point)
            return Fail("Expected vertex attachment for %s", attachmentName);
          // Set before Keys, because DeformKey reads it to choose between plain and weighted
          // vertices.
          deformTarget = reinterpret_cast<const spVertexAttachment*>(a);
          int length = spVertexAttachment_deformLength(deformTarget);
          // Keys without values would leave nothing to interpolate.
          if (length == 0) return Fail("Expected vertices for %s", attachmentName);
          if (!Keys(keys, attachmentName, SP_TIMELINE_DEFORM, slot->index, nullptr, nullptr, length, animation))
            return false;
          // Keys has just appended the timeline, so it is the last one.
          animation->timelines[animation->timelineCount - 1]->attachment = deformTarget;
        }
      }
    }
    return true;
  }

  // `offsets` lists slots, in slot order, each moved `offset` places from
  // its own; the other slots keep their order in the places left. No
  // offsets: the setup order (null).
  bool DrawOrder(json_object* key, int*& out) {
    json_object* offsets;
    if (!Member(key, "offsets", json_type_array, "array", "drawOrder", offsets)) return false;
    if (!offsets) return true;
    int slotCount = data->slotCount;
    int n = int(json_object_array_length(offsets));
    // `out` refers to the entry in the timeline, so the array is already attached to it if a check
    // below fails.
    out = SkelNew<int>(size_t(slotCount));
    std::vector<int> unchanged;
    for (int i = 0; i < slotCount; i++) out[i] = -1;
    // The first slot not yet dealt with. It only moves forward, which is why the offsets must come
    // in slot order and a slot cannot be listed twice.
    int original = 0;
    for (int i = 0; i < n; i++) {
      json_object* o = json_object_array_get_idx(offsets, size_t(i));
      if (json_object_get_type(o) != json_type_object) return Fail("Expected object for offsets of drawOrder");
      const char* slotName;
      int offset;
      if (!RequiredString(o, "slot", "drawOrder", slotName) || !Int(o, "offset", "drawOrder", 0, offset)) return false;
      spSlotData* slot = spSkeletonData_findSlot(data, slotName);
      if (!slot) return Fail("Slot not found: %s", slotName);
      if (slot->index < original) return Fail("Expected slots in slot order for offsets of drawOrder");
      while (original != slot->index) unchanged.push_back(original++);
      // With four slots and slot 0 moved by 2, the place is 2. Slots 1, 2 and 3 go to `unchanged`,
      // and the result is 1, 2, 0, 3.
      int place = original + offset;
      if (place < 0 || place >= slotCount || out[place] != -1)
        return Fail("Expected a free place for offset of %s", slotName);
      out[place] = original++;
    }
    while (original < slotCount) unchanged.push_back(original++);
    // Filled from the back, taking from the end of `unchanged`, so those slots keep their order.
    // Each slot is either placed or in `unchanged`, so there are exactly as many left as free
    // places.
    for (int i = slotCount - 1; i >= 0; i--) {
      if (out[i] != -1) continue;
      out[i] = unchanged.back();
      unchanged.pop_back();
    }
    return true;
  }

  bool AnimationBody(json_object* a, spAnimation* animation) {
    json_object *bones, *slots, *events;
    if (!Member(a, "bones", json_type_object, "object", nullptr, bones) ||
        !Member(a, "slots", json_type_object, "object", nullptr, slots) ||
        !Member(a, "events", json_type_array, "array", nullptr, events))
      return false;
    json_object *drawOrder, *deform;
    if (!Member(a, "drawOrder", json_type_array, "array", nullptr, drawOrder) ||
        !Member(a, "deform", json_type_object, "object", nullptr, deform))
      return false;
    // The first pass counts timelines so the array can be made in one piece, with one each for
    // events and draw order. Entries of the wrong type are passed over here and refused by the
    // second pass.
    int count = (events ? 1 : 0) + (drawOrder ? 1 : 0);
    if (deform) {
      json_object_object_foreach(deform, skinName, slots) {
        (void)skinName;
        if (json_object_get_type(slots) != json_type_object) continue;
        json_object_object_foreach(slots, slotName, attachments) {
          (void)slotName;
          if (json_object_get_type(attachments) == json_type_object) count += json_object_object_length(attachments);
        }
      }
    }
    if (bones) {
      json_object_object_foreach(bones, name, timelines) {
        (void)name;
        // Kinds that the second pass ignores are counted as well, so the count is an upper bound
        // and timelineCount may end lower.
        if (json_object_get_type(timelines) == json_type_object) count += json_object_object_length(timelines);
      }
    }
    if (slots) {
      json_object_object_foreach(slots, name, timelines) {
        (void)name;
        if (json_object_get_type(timelines) == json_type_object) count += json_object_object_length(timelines);
      }
    }
    animation->timelines = SkelNew<spTimeline*>(size_t(count));
    static const char* const kAngle[] = {"value"};
    static const char* const kXY[] = {"x", "y"};
    // An absent scale value means 1, no change, where the other bone values default to 0.
    static const float kZero[] = {0, 0}, kOne[] = {1, 1};
    if (bones) {
      json_object_object_foreach(bones, boneName, timelines) {
        spBoneData* bone = spSkeletonData_findBone(data, boneName);
        if (!bone) return Fail("Bone not found: %s", boneName);
        if (json_object_get_type(timelines) != json_type_object) return Fail("Expected object for %s", boneName);
        json_object_object_foreach(timelines, kind, keys) {
          // Unknown kinds are skipped without an error, unlike unknown bones, which fail the read.
          bool ok = strcmp(kind, "rotate") == 0      ? Keys(keys, kind, SP_TIMELINE_BONE_ROTATION, bone->index, kAngle, kZero, 1, animation)
                    : strcmp(kind, "translate") == 0 ? Keys(keys, kind, SP_TIMELINE_BONE_POSITION, bone->index, kXY, kZero, 2, animation)
                    : strcmp(kind, "scale") == 0     ? Keys(keys, kind, SP_TIMELINE_BONE_SCALE, bone->index, kXY, kOne, 2, animation)
                    : strcmp(kind, "shear") == 0     ? Keys(keys, kind, SP_TIMELINE_BONE_SHEAR, bone->index, kXY, kZero, 2, animation)
                                                     : true;
          if (!ok) return false;
        }
      }
    }
    if (slots) {
      json_object_object_foreach(slots, slotName, timelines) {
        spSlotData* slot = spSkeletonData_findSlot(data, slotName);
        if (!slot) return Fail("Slot not found: %s", slotName);
        if (json_object_get_type(timelines) != json_type_object) return Fail("Expected object for %s", slotName);
        json_object_object_foreach(timelines, kind, keys) {
          bool ok = strcmp(kind, "attachment") == 0 ? Keys(keys, kind, SP_TIMELINE_SLOT_ATTACHMENT, slot->index, nullptr, nullptr, 0, animation)
                    : strcmp(kind, "rgba") == 0 || strcmp(kind, "color") == 0
                        ? Keys(keys, kind, SP_TIMELINE_SLOT_COLOUR, slot->index, nullptr, nullptr, 4, animation)
                    : strcmp(kind, "rgba2") == 0
                        ? Keys(keys, kind, SP_TIMELINE_SLOT_TWO_COLOUR, slot->index, nullptr, nullptr, 7, animation)
                        : true;
          if (!ok) return false;
        }
      }
    }
    if (drawOrder && !Keys(drawOrder, "drawOrder", SP_TIMELINE_DRAW_ORDER, 0, nullptr, nullptr, 0, animation))
      return false;
    // Deform keys look up attachments in the skins, so those must have been read.
    if (deform && !Deforms(deform, animation)) return false;
    return !events || Keys(events, "events", SP_TIMELINE_EVENT, 0, nullptr, nullptr, 0, animation);
  }

  bool Animations(json_object* root) {
    json_object* animations;
    if (!Member(root, "animations", json_type_object, "object", nullptr, animations)) return false;
    if (!animations) return true;
    data->animations = SkelNew<spAnimation*>(size_t(json_object_object_length(animations)));
    json_object_object_foreach(animations, name, a) {
      auto* animation = SkelNew<spAnimation>();
      data->animations[data->animationCount++] = animation;
      animation->name = SkelCopy(name);
      bool ok = json_object_get_type(a) == json_type_object ? AnimationBody(a, animation)
                                                            : Fail("Expected object for %s", name);
      if (!ok) {
        // The inner message is detached first, because Fail frees json->error and this text is one
        // of its arguments. The result reads like "Animation walk: Bone not found: hip".
        char* inner = json->error;
        json->error = nullptr;
        Fail("Animation %s: %s", name, inner);
        MemoryManager::Free(inner);
        return false;
      }
    }
    return true;
  }

  // Constraints that move bones other constraints placed have those bones
  // placed again; past the cache budget (with no skin or with any one skin)
  // the data would cost far more a frame than its size.
  bool CacheFits() {
    // Builds a real skeleton on the finished data to see whether its update cache had to be
    // reduced, which is why this check comes last in the chain.
    spSkeleton* skeleton = spSkeleton_create(data);
    bool fits = !skeleton->updateCacheReduced;
    // A skin listing no bones or constraints poses as no skin does.
    for (int i = 0; fits && i < data->skinCount; i++) {
      if (data->skins[i]->boneCount == 0 && data->skins[i]->constraintCount == 0) continue;
      // Skins are tried one at a time on the same skeleton, and the first that does not fit ends
      // the loop.
      spSkeleton_setSkin(skeleton, data->skins[i]);
      fits = !skeleton->updateCacheReduced;
    }
    spSkeleton_dispose(skeleton);
    return fits || Fail("Expected at most %zu update steps for constraints", spSkeleton_cacheBudget(data));
  }

  // Runs before Animations, whose event keys look up these definitions and take defaults from
  // them.
  bool Events(json_object* root) {
    json_object* events;
    if (!Member(root, "events", json_type_object, "object", nullptr, events)) return false;
    if (!events) return true;
    data->events = SkelNew<spEventData*>(size_t(json_object_object_length(events)));
    json_object_object_foreach(events, name, e) {
      if (json_object_get_type(e) != json_type_object) return Fail("Expected object for event %s", name);
      auto* event = SkelNew<spEventData>();
      data->events[data->eventCount++] = event;
      event->name = SkelCopy(name);
      const char *text, *audio;
      if (!Int(e, "int", name, 0, event->intValue) || !Float(e, "float", name, 0, event->floatValue) ||
          !String(e, "string", name, text) || !String(e, "audio", name, audio) ||
          !Float(e, "volume", name, 1, event->volume) || !Float(e, "balance", name, 0, event->balance))
        return false;
      event->stringValue = SkelCopy(text);
      event->audioPath = SkelCopy(audio);
    }
    return true;
  }
};

}  // namespace

spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text, int length) {
  // Clears the message of an earlier read, so after a success json->error is null.
  MemoryManager::Free(json->error);
  json->error = nullptr;
  // A null text is treated as empty, and a negative length means the text ends at its terminating
  // zero.
  if (!text) length = 0;
  else if (length < 0) length = int(strlen(text));
  if (length == 0) {
    // This Reader has no data; it serves only to store the message.
    Reader{json, nullptr, {}}.Fail("Invalid skeleton JSON: %s at byte 0", json_tokener_error_desc(json_tokener_error_parse_eof));
    return nullptr;
  }
  json_tokener* tokener = json_tokener_new();
  json_object* root = json_tokener_parse_ex(tokener, text, length);
  Reader reader{json, nullptr, {}};
  if (!root) {
    json_tokener_error error = json_tokener_get_error(tokener);
    // A text that ends inside its value only ever waits for more.
    if (error == json_tokener_continue || error == json_tokener_success)
      reader.Fail("Invalid skeleton JSON: %s at byte %d", json_tokener_error_desc(json_tokener_error_parse_eof), length);
    else
      reader.Fail("Invalid skeleton JSON: %s at byte %d", json_tokener_error_desc(error),
                  int(json_tokener_get_parse_end(tokener)));
    json_tokener_free(tokener);
    return nullptr;
  }
  json_tokener_free(tokener);
  reader.data = SkelNew<spSkeletonData>();
  // The order matters: slots need bones, constraints need both, skins need slots and constraints,
  // and animations need skins and events. The && chain stops at the first failure, so its message
  // is the one kept.
  bool ok = json_object_get_type(root) == json_type_object ? reader.Skeleton(root) && reader.Bones(root) &&
                                                                 reader.Slots(root) && reader.Constraints(root) && reader.Skins(root) && reader.LinkMeshes() &&
                                                                 reader.Events(root) && reader.Animations(root) &&
                                                                 reader.CacheFits()
                                                           : reader.Fail("Expected object for skeleton JSON");
  // Released only after the chain, since the names in linkedMeshes point into this tree. What the
  // data keeps of the texts has been copied by then.
  json_object_put(root);
  if (!ok) {
    // Frees whatever was attached before the failure. On success the caller receives the data and
    // disposes of it.
    spSkeletonData_dispose(reader.data);
    return nullptr;
  }
  return reader.data;
}

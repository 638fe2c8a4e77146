// Skins shown by name or as script objects made from several skins.
#include "Files/Animation/SkeletonSkin.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Base/Console.h"
#include "Files/ScriptObject/GCRootSet.h"
#include "skel/Attachment.h"
#include "skel/Skeleton.h"
#include "skel/SkeletonData.h"

namespace {

// Every object still holding its skin (main thread only).
std::vector<SkeletonSkin*> g_Objects;

}  // namespace

SkeletonSkin::SkeletonSkin(spSkin* runtimeSkin, const spSkeletonData* data)
    : SelfDeletingObject(0, DEFAULT_KIND_UNSET, OBJECT_KIND_SKELETON_SKIN), skin(runtimeSkin), skeletonData(data) {
  // Listed so that SkeletonSkin_ForgetData can reach the object when its data is freed.
  g_Objects.push_back(this);
}

SkeletonSkin::~SkeletonSkin() { DisposeSkin(); }

// Reached from both the collector's release and the destructor; the null skin marks the work as
// done, so the second call does nothing.
void SkeletonSkin::DisposeSkin() {
  if (skin == nullptr) return;
  // With owned at 0 the skin belongs to someone else and is only let go.
  if (owned != 0) spSkin_dispose(skin);
  skin = nullptr;
  skeletonData = nullptr;
  // The object must leave the list before it dies, or SkeletonSkin_ForgetData would write through
  // a dangling pointer.
  g_Objects.erase(std::remove(g_Objects.begin(), g_Objects.end(), this), g_Objects.end());
}

// Clears only the link to the data; the object keeps its skin, but SkeletonInstance_SetSkinObject
// refuses it from now on.
void SkeletonSkin_ForgetData(const spSkeletonData* data) {
  if (data == nullptr) return;
  for (SkeletonSkin* object : g_Objects)
    if (object->skeletonData == data) object->skeletonData = nullptr;
}

void SkeletonSkin::ReleaseWeakRefs() {
  QVObjectBase::ReleaseWeakRefs();
  DisposeSkin();
}

void SkeletonSkin::AddRef() {
  // Only the first use adds the root, so several skeletons showing the same skin share one.
  if (useCount == 0) GC_AddRoot(this);
  ++useCount;
}

void SkeletonSkin::Release() {
  // The check on the count keeps a surplus release from taking it below zero.
  if (useCount > 0 && --useCount == 0) GC_RemoveRoot(this);
}

void SkeletonInstance_DropSkinObject(SkeletonInstance* instance) {
  if (instance == nullptr || instance->customSkin == nullptr) return;
  // The skeleton lets go of the skin before the use is given back, since the last release unroots
  // the object and the collector may then dispose the skin.
  if (instance->skeleton != nullptr && instance->skeleton->skin != nullptr) spSkeleton_setSkin(instance->skeleton, nullptr);
  instance->customSkin->Release();
  instance->customSkin = nullptr;
}

void SkeletonInstance_SetSkin(SkeletonInstance* instance, const char* name) {
  if (instance == nullptr || instance->skeleton == nullptr) return;
  // Leaves the skeleton without a skin if an object was shown, so the name check below cannot
  // mistake that object's skin for the data's skin of the same name.
  SkeletonInstance_DropSkinObject(instance);
  spSkeleton* skeleton = instance->skeleton;
  if (name == nullptr) {
    const spSkin* fallback = instance->skeletonData->defaultSkin;
    if (fallback == nullptr || fallback->name == nullptr) return;
    name = fallback->name;
  }
  // Asking again for the skin already shown skips the reset, so attachments changed on the slots
  // since then survive.
  if (skeleton->skin != nullptr && skeleton->skin->name != nullptr && std::strcmp(skeleton->skin->name, name) == 0)
    return;
  if (spSkin* skin = spSkeletonData_findSkin(instance->skeletonData, name)) spSkeleton_setSkin(skeleton, skin);
  spSkeleton_setSlotsToSetupPose(skeleton);
}

void SkeletonInstance_SetSkinObject(SkeletonInstance* instance, SkeletonSkin* object) {
  if (instance == nullptr || instance->skeleton == nullptr || object == nullptr) return;
  spSkeleton* skeleton = instance->skeleton;
  // Showing the same object again must not count a second use, as only one would be given back.
  if (skeleton->skin == object->skin) return;
  // Its bones and slots are another skeleton's (or gone): they index past this one's.
  if (object->skin == nullptr || object->skeletonData == nullptr || object->skeletonData != instance->skeletonData) {
    ErrorConsole->Output("skeleton_skin_set: the skin object was made for another skeleton\n");
    return;
  }
  SkeletonInstance_DropSkinObject(instance);
  instance->customSkin = object;
  // Rooted before the skeleton takes the skin, so the object cannot be collected while it is
  // shown.
  object->AddRef();
  spSkeleton_setSkin(skeleton, object->skin);
  spSkeleton_setSlotsToSetupPose(skeleton);
}

namespace {

// The attachment types that begin with a spVertexAttachment; the cast in OwnCopy is valid only for
// these.
bool IsVertexAttachment(spAttachmentType type) {
  return type == spAttachmentType::Mesh || type == spAttachmentType::LinkedMesh ||
         type == spAttachmentType::BoundingBox || type == spAttachmentType::Clipping || type == spAttachmentType::Path;
}

// An attachment of the made skin's own: a mesh as a linked mesh of it, any
// other as a copy that still takes the original's deform keys.
spAttachment* OwnCopy(spAttachment* attachment) {
  if (attachment->type == spAttachmentType::Mesh || attachment->type == spAttachmentType::LinkedMesh)
    return &spMeshAttachment_newLinkedMesh(reinterpret_cast<spMeshAttachment*>(attachment))->super.super;
  spAttachment* copy = spAttachment_copy(attachment);
  if (copy != nullptr && IsVertexAttachment(attachment->type))
    reinterpret_cast<spVertexAttachment*>(copy)->deformAttachment =
        spVertexAttachment_deformKey(reinterpret_cast<const spVertexAttachment*>(attachment));
  return copy;
}

// The named skin's bones and constraints (each once, in order) and copies of its
// entries; a later entry of the same slot and name replaces an earlier one.
void CopyInto(spSkin* skin, const spSkin* named) {
  for (int i = 0; i < named->boneCount; ++i) spSkin_addBone(skin, named->bones[i]);
  for (int i = 0; i < named->constraintCount; ++i) spSkin_addConstraint(skin, named->constraints[i]);
  for (int i = 0; i < named->entryCount; ++i) {
    const spSkinSlotEntry& e = named->entries[i];
    if (e.attachment == nullptr) continue;
    // Stored under the entry's name, which need not be the attachment's own. If two skins both
    // fill slot 3 under "torso", the one copied last is kept.
    if (spAttachment* copy = OwnCopy(e.attachment)) spSkin_setAttachment(skin, e.slotIndex, e.name, copy);
  }
}

}  // namespace

// Unknown names are reported and skipped, so a list with no valid name still gives an object, with
// an empty skin. Nothing roots the result, so the caller must make it reachable before the
// collector runs.
SkeletonSkin* SkeletonInstance_CreateSkin(SkeletonInstance* instance, const char* name, const char* const* names,
                                          int32_t count) {
  if (instance == nullptr || instance->skeletonData == nullptr) return nullptr;
  spSkin* skin = spSkin_create(name != nullptr ? name : "");
  for (int32_t i = 0; i < count; ++i) {
    const spSkin* named = names[i] != nullptr ? spSkeletonData_findSkin(instance->skeletonData, names[i]) : nullptr;
    if (named == nullptr) {
      ErrorConsole->Output("Skin %s not found in skeleton\n", names[i] != nullptr ? names[i] : "");
      continue;
    }
    CopyInto(skin, named);
  }
  auto* object = new SkeletonSkin(skin, instance->skeletonData);
  // Without an object nothing owns the skin, so it is disposed here.
  if (object == nullptr) spSkin_dispose(skin);
  return object;
}

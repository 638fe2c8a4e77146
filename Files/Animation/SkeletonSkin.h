#pragma once
// A skin made at run time from named skins and handed to scripts as a
// collected object (kind 23). While a skeleton shows it, it stays rooted.
#include <cstdint>

#include "Files/ScriptObject/QVObjectBase.h"

struct spSkin;
struct SkeletonInstance;

class SkeletonSkin : public SelfDeletingObject {
 public:
  // Owns the skin; unrooted, no uses.
  explicit SkeletonSkin(spSkin* skin);
  ~SkeletonSkin() override;
  // The collector is done with it: the owned skin goes.
  void ReleaseWeakRefs() override;
  // One more skeleton shows it; the first roots it.
  void AddRef();
  // One fewer; the last unroots it.
  void Release();

  spSkin* skin;
  uint8_t owned = 1;
  int32_t useCount = 0;

 private:
  void DisposeSkin();
};

// Shows the data's skin of that name (none: the default skin). A missing
// name keeps the shown skin; the slots go back to the setup pose either way.
void SkeletonInstance_SetSkin(SkeletonInstance* instance, const char* name);
void SkeletonInstance_SetSkinObject(SkeletonInstance* instance, SkeletonSkin* object);
// A new unrooted object holding the named skins' attachments, in order.
SkeletonSkin* SkeletonInstance_CreateSkin(SkeletonInstance* instance, const char* name, const char* const* names,
                                          int32_t count);
// Clears the shown skin object, if any: the skeleton shows no skin and the use is given back.
void SkeletonInstance_DropSkinObject(SkeletonInstance* instance);

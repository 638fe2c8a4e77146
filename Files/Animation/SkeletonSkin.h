#pragma once
// A skin made at run time from named skins and handed to scripts as a
// collected object (kind 23). While a skeleton shows it, it stays rooted.
#include <cstdint>

#include "Files/ScriptObject/QVObjectBase.h"

struct spSkin;
struct spSkeletonData;
struct SkeletonInstance;

class SkeletonSkin : public SelfDeletingObject {
 public:
  // Owns the skin, made from `data`'s skins; unrooted, no uses.
  SkeletonSkin(spSkin* skin, const spSkeletonData* data);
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
  // The skeleton data its bones and attachments belong to; none once freed.
  const spSkeletonData* skeletonData;

 private:
  void DisposeSkin();
};

// Shows the data's skin of that name (none: the default skin). A missing
// name keeps the shown skin; the slots go back to the setup pose either way.
void SkeletonInstance_SetSkin(SkeletonInstance* instance, const char* name);
// An object made from other skeleton data, or from data since freed, changes
// nothing and is reported on the error console.
void SkeletonInstance_SetSkinObject(SkeletonInstance* instance, SkeletonSkin* object);
// A new unrooted object holding the named skins' attachments, in order.
SkeletonSkin* SkeletonInstance_CreateSkin(SkeletonInstance* instance, const char* name, const char* const* names,
                                          int32_t count);
// Clears the shown skin object, if any: the skeleton shows no skin and the use is given back.
void SkeletonInstance_DropSkinObject(SkeletonInstance* instance);
// The data is being freed: the skin objects made from it fit no skeleton now.
void SkeletonSkin_ForgetData(const spSkeletonData* data);

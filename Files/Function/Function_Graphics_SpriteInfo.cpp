// Builtins that describe a sprite: everything known of it as a struct, and
// its convex outline.
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation_Class.h"
#include "Files/Animation/SkeletonAnimation_Lists.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/RefString.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Graphics/Graphics_Texture.h"
#include "Files/ScriptObject/PropertyAccessor.h"
#include "Files/ScriptObject/QVObjectBase.h"
#include "Files/Sequence/Sequence_Class.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Keyframes.h"
#include "Files/Sprite/Sprite_ConvexHull.h"
#include "Files/Sprite/Sprite_Main.h"
#include "skel/Animation.h"
#include "skel/Atlas.h"
#include "skel/SkeletonData.h"

namespace {
// Callers test the kind for VALUE_OBJECT before they use pObj, so a struct that could not be made
// is skipped and not written through.
RValue NewStruct() {
  RValue v;
  JS_NewEmptyStruct(&v);
  return v;
}

RValue Undefined() {
  RValue v;
  SetRValueUndefined(&v);
  return v;
}

// Adds the key with the value undefined: what the sprite does not have.
void AddUndefined(QVObjectBase* obj, const char* name) {
  RValue none = Undefined();
  QVObjectBase::AddRValue(obj, name, &none, ERV_Default);
}

// Adds the list under the name: an array of the structs, or the number 0
// when there are none (unless `always`). The elements are placed from the
// last, so the array is sized once.
void AddList(QVObjectBase* obj, const char* name, std::vector<RValue>& items, bool always = false) {
  if (items.empty() && !always) {
    QVObjectBase::AddReal(obj, name, 0.0);
    return;
  }
  RValue array = Undefined();
  // If the array can't be allocated the key is not added at all, but the items are still released
  // below.
  if (ScriptArray* a = AllocScriptArray()) {
    array.pArray = a;
    array.kind = VALUE_ARRAY;
    // The test comes before the decrement, so the unsigned index never counts below zero inside
    // the body: three items are placed at 2, 1 and 0.
    for (size_t i = items.size(); i-- > 0;) SetArrayElement(&array, &items[i], nullptr, static_cast<int32_t>(i));
    QVObjectBase::AddRValue(obj, name, &array, ERV_Default);
  }
  // Must come after the array has been added to the object. It gives up this function's hold on
  // the array, and the loop does the same for each item.
  FreeRValue(&array);
  for (RValue& item : items) FreeRValue(&item);
  items.clear();
}

// The count is the sub-image number already corrected by FillInfo, so the array has as many frames
// as num_subimages says.
void AddFrames(QVObjectBase* info, const CSprite& s, int32_t count) {
  std::vector<RValue> frames;
  for (int32_t i = 0; i < count; ++i) {
    RValue frame = NewStruct();
    // The index is checked against the entry count as well as for a null entry. With a count of 4
    // and 3 entries, the fourth frame is reported with zeros.
    const TexturePageEntry* e = s.m_entries != nullptr && i < s.m_entryCount ? s.m_entries[i] : nullptr;
    // A frame without an entry reports zeros; nothing is read through it.
    const TexturePageEntry zero{};
    const TexturePageEntry& t = e != nullptr ? *e : zero;
    if (QVObjectBase* f = frame.kind == VALUE_OBJECT ? frame.pObj : nullptr) {
      QVObjectBase::AddReal(f, "x", t.sourceX);
      QVObjectBase::AddReal(f, "y", t.sourceY);
      QVObjectBase::AddReal(f, "w", t.sourceWidth);
      QVObjectBase::AddReal(f, "h", t.sourceHeight);
      QVObjectBase::AddReal(f, "x_offset", t.targetX);
      QVObjectBase::AddReal(f, "y_offset", t.targetY);
      QVObjectBase::AddReal(f, "crop_width", t.targetWidth);
      QVObjectBase::AddReal(f, "crop_height", t.targetHeight);
      QVObjectBase::AddReal(f, "original_width", t.frameWidth);
      QVObjectBase::AddReal(f, "original_height", t.frameHeight);
      QVObjectBase::AddReal(f, "texture", t.texturePage);
    }
    // Pushed even if the struct could not be made, so that a frame's place in the array stays its
    // sub-image number.
    frames.push_back(frame);
  }
  AddList(info, "frames", frames);
}

// A null text becomes an empty string, so the skeleton names passed through here always end up as
// strings.
RValue Text(const char* text) {
  RValue v = Undefined();
  SetRValueString(&v, text != nullptr ? text : "");
  return v;
}

template <typename T>
void AddNames(QVObjectBase* info, const char* key, T* const* items, int count) {
  // The count is tested before the cast, because a negative int turned into size_t would ask for
  // an enormous vector. A null item array gives an empty list.
  std::vector<RValue> names(static_cast<size_t>(count > 0 && items != nullptr ? count : 0));
  // A null item keeps its place as an empty name, so positions in the list match those in the
  // skeleton data.
  for (size_t i = names.size(); i-- > 0;) names[i] = Text(items[i] != nullptr ? items[i]->name : "");
  AddList(info, key, names);
}

RValue BoneInfo(const spBoneData& b) {
  RValue entry = NewStruct();
  QVObjectBase* o = entry.kind == VALUE_OBJECT ? entry.pObj : nullptr;
  if (o == nullptr) return entry;
  // A root bone has no parent and gets undefined, which differs from a parent whose name is
  // missing; that one gives an empty string.
  if (b.parent != nullptr) {
    QVObjectBase::AddString(o, "parent", b.parent->name != nullptr ? b.parent->name : "");
  } else {
    AddUndefined(o, "parent");
  }
  QVObjectBase::AddString(o, "name", b.name != nullptr ? b.name : "");
  // A table keeps keys and values side by side for one loop. The integer and enum members need
  // their casts, since braces don't allow a narrowing conversion to double; the float members
  // widen by themselves.
  const struct {
    const char* key;
    double value;
  } numbers[] = {{"index", static_cast<double>(b.index)},
                 {"length", b.length},
                 {"x", b.x},
                 {"y", b.y},
                 {"rotation", b.rotation},
                 {"scale_x", b.scaleX},
                 {"scale_y", b.scaleY},
                 {"shear_x", b.shearX},
                 {"shear_y", b.shearY},
                 {"transform_mode", static_cast<double>(b.inherit)}};
  for (const auto& n : numbers) QVObjectBase::AddReal(o, n.key, n.value);
  return entry;
}

RValue SlotInfo(const SkeletonSpriteData* data, const spSlotData& slot) {
  RValue entry = NewStruct();
  QVObjectBase* o = entry.kind == VALUE_OBJECT ? entry.pObj : nullptr;
  if (o == nullptr) return entry;
  QVObjectBase::AddString(o, "name", slot.name != nullptr ? slot.name : "");
  QVObjectBase::AddReal(o, "index", slot.index);
  // A slot without a named bone reports "(none)", while a missing attachment below reports an
  // empty string.
  const char* bone = slot.boneData != nullptr && slot.boneData->name != nullptr ? slot.boneData->name : "(none)";
  QVObjectBase::AddString(o, "bone", bone);
  QVObjectBase::AddString(o, "attachment", slot.attachmentName != nullptr ? slot.attachmentName : "");
  QVObjectBase::AddReal(o, "red", slot.color.r);
  QVObjectBase::AddReal(o, "green", slot.color.g);
  QVObjectBase::AddReal(o, "blue", slot.color.b);
  QVObjectBase::AddReal(o, "alpha", slot.color.a);
  QVObjectBase::AddReal(o, "blend_mode", static_cast<double>(slot.blendMode));
  // The dark keys are added only for a slot that has a dark colour. A script must check that they
  // exist, because no undefined value stands in for them.
  if (slot.darkColor != nullptr) {
    QVObjectBase::AddReal(o, "dark_red", slot.darkColor->r);
    QVObjectBase::AddReal(o, "dark_green", slot.darkColor->g);
    QVObjectBase::AddReal(o, "dark_blue", slot.darkColor->b);
    QVObjectBase::AddReal(o, "dark_alpha", slot.darkColor->a);
  }
  // The attachments are looked up by the slot's name and gathered from the sprite data, not just
  // from the attachment the slot starts with.
  const std::vector<std::string> names = SkeletonSprite_GetSlotAttachmentNames(data, slot.name);
  std::vector<RValue> attachments(names.size());
  for (size_t i = names.size(); i-- > 0;) attachments[i] = Text(names[i].c_str());
  // The last argument asks for an array even if it is empty, so this key, unlike the other lists,
  // can be treated as an array without a check.
  AddList(o, "attachments", attachments, true);
  return entry;
}

// The names, bones and slots the skeleton data defines, in its order.
void AddSkeletonData(QVObjectBase* info, const SkeletonSpriteData* data) {
  // Dereferenced without a test, so callers must make sure skeletonData is set, as AddSkeleton
  // does.
  const spSkeletonData* d = data->skeletonData;
  AddNames(info, "animation_names", d->animations, d->animationCount);
  AddNames(info, "skin_names", d->skins, d->skinCount);
  std::vector<RValue> bones;
  // Null bones are left out. With a null at position 1 of three, the third bone lands at array
  // place 1, so the "index" key and not the place identifies a bone. Slots are treated the same
  // way.
  for (int i = 0; d->bones != nullptr && i < d->boneCount; ++i)
    if (d->bones[i] != nullptr) bones.push_back(BoneInfo(*d->bones[i]));
  AddList(info, "bones", bones);
  std::vector<RValue> slots;
  for (int i = 0; d->slots != nullptr && i < d->slotCount; ++i)
    if (d->slots[i] != nullptr) slots.push_back(SlotInfo(data, *d->slots[i]));
  AddList(info, "slots", slots);
}

// The atlas keys: its pages' texture ids and whether the page images carry
// premultiplied alpha (the first page's word for all).
void AddSkeleton(QVObjectBase* info, const CSprite& s) {
  // A skeleton sprite without skeleton data gets no atlas keys, nor any of the names, bones and
  // slots.
  if (s.m_skeleton == nullptr) return;
  const int32_t pages = SkeletonSprite_GetAtlasPageCount(s.m_skeleton);
  QVObjectBase::AddReal(info, "num_atlas", pages);
  std::vector<RValue> textures(static_cast<size_t>(pages));
  // The counter is signed so that the loop can end by going below zero; an unsigned one would wrap
  // and never stop.
  for (int32_t p = pages - 1; p >= 0; --p)
    SetRValueReal(&textures[static_cast<size_t>(p)], SkeletonSprite_GetAtlasPageTexture(s.m_skeleton, p));
  AddList(info, "atlas_textures", textures);
  const spAtlas* atlas = s.m_skeleton->atlas;
  // Each pointer is tested before the next is followed, so a missing atlas or an atlas without
  // pages reports false.
  QVObjectBase::AddBool(info, "premultiplied", atlas != nullptr && atlas->pages != nullptr && atlas->pages->pma);
  // The atlas keys above do not depend on the skeleton data, so they are present even when this
  // part is skipped.
  if (s.m_skeleton->skeletonData != nullptr) AddSkeletonData(info, s.m_skeleton);
}

// The frames keys of the sprite's sequence: time, length and image index of
// each key that has a channel.
void AddFrameInfo(QVObjectBase* info, const CSequence* sequence) {
  const SequenceKeyframeStoreBase* store = sequence->m_spriteFramesStore;
  // No store at all gives undefined, while a store in which no key has a channel gives the number
  // 0 through AddList. Scripts see these as two different answers; the messages list makes the
  // same distinction.
  if (store == nullptr) {
    AddUndefined(info, "frame_info");
    return;
  }
  std::vector<RValue> keys;
  for (int32_t k = 0; k < store->count; ++k) {
    const SequenceKeyframeBase* key = store->keys[k];
    const KeyframeChannelMap::Slot* slot = key != nullptr ? Keyframe_GetFirstChannel(key) : nullptr;
    // A key without channel data is skipped, so the list can be shorter than the store, and places
    // in it are not key numbers.
    if (slot == nullptr || slot->value == nullptr) continue;
    RValue entry = NewStruct();
    if (entry.kind == VALUE_OBJECT) {
      QVObjectBase::AddReal(entry.pObj, "frame", key->frame);
      QVObjectBase::AddReal(entry.pObj, "duration", key->length);
      // The static_cast does no check of its own: channels in this store must hold sprite frame
      // data. A store of mixed types would need the dynamic_cast used in AddMessages.
      QVObjectBase::AddReal(entry.pObj, "image_index",
                            static_cast<const SequenceSpriteFramesKeyframeData*>(slot->value)->imageIndex);
    }
    keys.push_back(entry);
  }
  AddList(info, "frame_info", keys);
}

// The broadcast messages of the sequence's message-event keys: one struct a
// text, in key order and within a key in event order.
void AddMessages(QVObjectBase* info, const CSequence* sequence) {
  const SequenceKeyframeStoreBase* store = sequence->m_messageEventKeyframes;
  if (store == nullptr) {
    AddUndefined(info, "messages");
    return;
  }
  std::vector<RValue> messages;
  for (int32_t k = 0; k < store->count; ++k) {
    const SequenceKeyframeBase* key = store->keys[k];
    const KeyframeChannelMap::Slot* slot = key != nullptr ? Keyframe_GetFirstChannel(key) : nullptr;
    // The cast gives null for data of another type and also for a null value, so the one test
    // below covers a missing key, a missing channel and foreign data.
    const auto* data = slot != nullptr ? dynamic_cast<const SequenceMessageEventKeyframeData*>(slot->value) : nullptr;
    if (data == nullptr) continue;
    // One key can carry several messages. A key at frame 10 with two events yields two structs
    // that both say frame 10.
    for (int32_t e = 0; e < data->eventCount; ++e) {
      RValue entry = NewStruct();
      if (entry.kind == VALUE_OBJECT) {
        QVObjectBase::AddReal(entry.pObj, "frame", key->frame);
        // A null event text is kept as an empty message, so it still takes up an entry in the
        // list.
        QVObjectBase::AddString(entry.pObj, "message", data->events[e] != nullptr ? data->events[e] : "");
      }
      messages.push_back(entry);
    }
  }
  AddList(info, "messages", messages);
}

void FillInfo(QVObjectBase* info, const CSprite& s) {
  const bool bitmap = s.m_type == kSpriteBitmap;
  int32_t subimages = s.m_frameCount;
  // A bitmap sprite whose first entry is missing counts as having no sub-images: with m_frameCount
  // 5 and no entries, num_subimages is 0 and "frames" is the number 0. Gaps after the first entry
  // don't change the count; AddFrames fills them with zeros.
  if (bitmap && subimages > 0 && (s.m_entries == nullptr || s.m_entryCount < 1 || s.m_entries[0] == nullptr))
    subimages = 0;
  QVObjectBase::AddReal(info, "width", s.m_width);
  QVObjectBase::AddReal(info, "height", s.m_height);
  QVObjectBase::AddReal(info, "xoffset", s.m_xorigin);
  QVObjectBase::AddReal(info, "yoffset", s.m_yorigin);
  QVObjectBase::AddBool(info, "transparent", s.m_transparent);
  QVObjectBase::AddBool(info, "smooth", s.m_smooth);
  QVObjectBase::AddBool(info, "preload", s.m_preload);
  QVObjectBase::AddReal(info, "type", s.m_type);
  QVObjectBase::AddReal(info, "bbox_left", s.m_bbox[0]);
  QVObjectBase::AddReal(info, "bbox_top", s.m_bbox[1]);
  QVObjectBase::AddReal(info, "bbox_right", s.m_bbox[2]);
  QVObjectBase::AddReal(info, "bbox_bottom", s.m_bbox[3]);
  QVObjectBase::AddString(info, "name", s.m_name != nullptr ? s.m_name : "");
  QVObjectBase::AddReal(info, "num_subimages", subimages);
  const CSequence* seq = s.m_sequence;
  // A sequence, when there is one, takes precedence over the sprite's own speed and speed type.
  // Both are chosen by the same test, so the number and its unit come from the same source.
  QVObjectBase::AddReal(info, "frame_speed", seq != nullptr ? seq->m_playbackSpeed : s.m_playbackSpeed);
  QVObjectBase::AddReal(info, "frame_type", seq != nullptr ? seq->m_playbackSpeedType : s.m_playbackSpeedType);
  // Both flags come from one field, so at most one of them is true, and any other collision kind
  // leaves both false.
  QVObjectBase::AddBool(info, "use_mask", s.m_collisionKind == 1);
  QVObjectBase::AddBool(info, "rotated_bounds", s.m_collisionKind == 2);
  // The mask count applies while masks are present; without them the count recorded at load is
  // reported instead.
  QVObjectBase::AddReal(info, "num_masks", s.m_masks != nullptr ? s.m_maskCount : s.m_loadedMaskCount);
  // "frames" exists for bitmap sprites alone and the atlas and skeleton keys for skeleton sprites
  // alone, so scripts should look at "type" first.
  if (bitmap) AddFrames(info, s, subimages);
  if (s.m_type == kSpriteSkeleton) AddSkeleton(info, s);
  if (s.m_nineSlice != nullptr) {
    QVObjectBase::AddObject(info, "nineslice", s.m_nineSlice, ERV_Default);
  } else {
    AddUndefined(info, "nineslice");
  }
  // Both sequence keys are still added for a sprite without a sequence, so they exist on every
  // info struct. The return also keeps the two calls below from following a null pointer.
  if (seq == nullptr) {
    AddUndefined(info, "frame_info");
    AddUndefined(info, "messages");
    return;
  }
  AddMessages(info, seq);
  AddFrameInfo(info, seq);
}

// The count is tested before the value is touched. An explicit undefined counts as not given, so a
// script can skip the point limit and still pass a sub-image: (spr, undefined, 2) uses -1 and 2.
bool Given(int32_t argc, RValue* args, int32_t index) {
  return argc > index && GetRValueKind(&args[index]) != VALUE_UNDEFINED;
}
}  // namespace

void F_SpriteGetConvexHull(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A wrong count is reported but doesn't by itself stop the call: with four or more arguments the
  // first three are used and the rest ignored.
  if (argc < 1 || argc > 3) ErrorConsole->Output("sprite_get_convex_hull takes 1,2 or 3 parameters, called with %d\n", argc);
  // With no arguments there is no sprite value to read, so the result is an empty array.
  if (argc < 1) {
    MakeRealArrayResult(result, {});
    return;
  }
  const int32_t sprite = QVGRef(args, 0, RefKind::Sprite);
  const int32_t maxPoints = Given(argc, args, 1) ? QVGI32(args, 1) : -1;
  const int32_t subimage = Given(argc, args, 2) ? QVGI32(args, 2) : 0;
  const std::vector<HullPoint> hull = Sprite_GetConvexHull(sprite, maxPoints, subimage);
  std::vector<float> values;
  values.reserve(hull.size() * 2);
  // The points are flattened into x, y, x, y order, so a hull of 4 points gives an array of 8
  // numbers, and point n starts at place 2n.
  for (const HullPoint& p : hull) {
    values.push_back(p.x);
    values.push_back(p.y);
  }
  MakeRealArrayResult(result, values.data(), static_cast<int32_t>(values.size()));
}

void F_SpriteGetInfo(RValue* result, CInstance*, CInstance*, int32_t, RValue* args) {
  const int32_t index = QVGRefChecked(args, 0, RefKind::Sprite, g_SpriteTable.count,
                                      reinterpret_cast<void* const*>(g_SpriteTable.sprites));
  const CSprite* sprite = Sprite_Get(index);
  // For an unknown sprite the result is left as the caller set it up, and no struct is made.
  if (sprite == nullptr) return;
  // Whatever the result holds is released first, since the assignment below would overwrite it
  // without freeing it.
  FreeRValue(result);
  *result = NewStruct();
  if (result->kind == VALUE_OBJECT) FillInfo(result->pObj, *sprite);
}

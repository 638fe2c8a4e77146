#pragma once
// The script interface of keyframe stores, keyframes and keyframe data:
// the keys' "frame", "length", "stretch", "disabled" and "channels", a
// store's "keyframes" member, and each data class's values, including the
// colours, the curve references and the message names. Main thread only.

class SequenceKeyframeBase;
class SequenceKeyframeStoreBase;

// Attaches the prototype shared by every keyframe class ("SequenceKeyframe").
void SequenceKeyframe_AttachPrototype(SequenceKeyframeBase* key);
// Gives a new store its "keyframes" accessor member.
void SequenceKeyframeStore_AddKeyframesMember(SequenceKeyframeStoreBase* store);

/*
 * Passes sync group calls to the library through the shared guard helpers. A group is created
 * first, and its id then serves to add sounds and to control or query playback until the group is
 * freed. The lambdas capture their arguments by reference, so the helpers have to run them before
 * the wrapper returns.
 */
#include "Files/Sound/Audio_Guarded.h"
#include "Files/Sound/Audio_Wrappers.h"
#include "QVAL/src/SyncGroup.h"

int32_t Audio_SyncGroupCreate(bool looping) {
  return Audio_GuardedGet<int32_t>("Audio_SyncGroupCreate", -1,
                                   [&](int32_t* out) { return QVAL_SyncGroupCreate(looping ? 1 : 0, out); });
}
void Audio_SyncGroupFree(int32_t group) {
  Audio_GuardedCall("Audio_SyncGroupFree", [&] { return QVAL_SyncGroupFree(group); });
}
int32_t Audio_SyncGroupAddSound(int32_t group, int32_t sound) {
  return Audio_GuardedGet<int32_t>("Audio_SyncGroupAddSound", -1,
                                   [&](int32_t* out) { return QVAL_SyncGroupAddSound(group, sound, out); });
}
void Audio_SyncGroupPlay(int32_t group) {
  Audio_GuardedCall("Audio_SyncGroupPlay", [&] { return QVAL_SyncGroupPlay(group); });
}
void Audio_SyncGroupStop(int32_t group) {
  Audio_GuardedCall("Audio_SyncGroupStop", [&] { return QVAL_SyncGroupStop(group); });
}
void Audio_SyncGroupPause(int32_t group) {
  Audio_GuardedCall("Audio_SyncGroupPause", [&] { return QVAL_SyncGroupPause(group); });
}
void Audio_SyncGroupResume(int32_t group) {
  Audio_GuardedCall("Audio_SyncGroupResume", [&] { return QVAL_SyncGroupResume(group); });
}
// A refused call answers 0 as well, so 0 does not prove that the group is at its start.
float Audio_SyncGroupGetPlaybackPosition(int32_t group) {
  return Audio_GuardedGet<float>("Audio_SyncGroupGetPlaybackPosition", 0.0f,
                                 [&](float* out) { return QVAL_SyncGroupGetPlaybackPosition(group, out); });
}
bool Audio_SyncGroupIsPlaying(int32_t group) {
  return Audio_GuardedGet<bool>("Audio_SyncGroupIsPlaying", false,
                                [&](bool* out) { return QVAL_SyncGroupIsPlaying(group, out); });
}
// False from both this and Audio_SyncGroupIsPlaying does not prove a stopped group, since refused
// calls answer the same.
bool Audio_SyncGroupIsPaused(int32_t group) {
  return Audio_GuardedGet<bool>("Audio_SyncGroupIsPaused", false,
                                [&](bool* out) { return QVAL_SyncGroupIsPaused(group, out); });
}

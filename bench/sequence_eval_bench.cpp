// Track evaluation per 60 Hz frame: 100 sequence instances of 10 tracks
// each (graphic and group tracks, each with a linear position and a rotation
// track), evaluated with a moving head (every parameter pass runs) and with
// a head standing still (only the per-kind passes).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "Files/ScriptObject/GCRootSet.h"
#include "Files/Sequence/Sequence_EvalNode.h"
#include "Files/Sequence/Sequence_Instance.h"
#include "Files/Sequence/Sequence_KeyframeData.h"
#include "Files/Sequence/Sequence_Manager.h"
#include "Files/Sequence/Sequence_Properties.h"
#include "Files/Sequence/Sequence_Sampled.h"

namespace {

constexpr int kElements = 100;
constexpr int kTracks = 10;
constexpr int kFrames = 600;

// Adds one keyframe whose map holds a value per channel, each one higher than the last: value 10
// with two channels gives 10 and 11. The map is handed to the track's store and not deleted here.
void Key(SequenceTrack* track, float start, float value, int channels) {
  auto* map = new KeyframeChannelMap(1);
  map->Init();
  for (int c = 0; c < channels; ++c) {
    // The cast is unchecked, so the number passed has to be one that makes real keyframe data.
    auto* d = static_cast<SequenceRealKeyframeData*>(SequenceKeyframeData_New(3));
    d->channel = c;
    d->value = value + static_cast<float>(c);
    map->Insert(c, d);
  }
  track->GetKeyframeStore()->AddKeyframe(false, map, start, 1);
}

SequenceTrack* Parameter(SequenceTrack* parent, const char* name, int channels) {
  auto* t = static_cast<SequenceRealTrack*>(SequenceTrack_New(3));
  t->SetName(name);
  // This call gets only the track, so the name has to be set first.
  SequenceTrack_SubTypeFromName(t);
  t->m_interpolation = SampledTrack::kLinear;
  // Keys stand at 0, 15, ... 105 with values 0, 10, ... 70, within the sequence length of 120.
  for (int k = 0; k < 8; ++k) Key(t, static_cast<float>(k * 15), static_cast<float>(k * 10), channels);
  parent->AddChild(t);
  return t;
}

CSequence* MakeSequence() {
  CSequence* s = Sequence_New(&g_Sequences);
  s->m_length = 120;
  s->m_loopmode = 1;
  for (int k = 0; k < kTracks; ++k) {
    SequenceTrack* t = SequenceTrack_New(k % 2 == 0 ? 1 : 11);
    Parameter(t, "position", 2);
    Parameter(t, "rotation", 1);
    s->AddTrack(t);
  }
  return s;
}

double Run(const std::vector<SequenceInstance*>& instances, bool moving) {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const auto start = std::chrono::steady_clock::now();
  for (int f = 0; f < kFrames; ++f) {
    for (SequenceInstance* i : instances) {
      // Copied before the head moves, so a standing head has equal last and current positions from
      // its first frame on.
      i->m_lastHeadPosition = i->m_headPosition;
      // For f = 20 and index 3 this is 143 % 120 + 0.5 = 23.5. The half keeps heads off the keys,
      // which sit on whole numbers.
      if (moving) i->m_headPosition = static_cast<float>((f * 7 + i->m_index) % 120) + 0.5f;
      CSequence* s = g_Sequences.Get(i->m_sequenceIndex);
      // Named so that it lives until the end of the loop body and covers the evaluation below.
      SequenceEvalPathScope onPath(s);
      Sequence_EvaluateTracks(i, nullptr, kIdentity);
    }
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kFrames;
}

}  // namespace

int main() {
  GC_CreateRootSet();
  std::vector<SequenceInstance*> instances;
  for (int e = 0; e < kElements; ++e) {
    SequenceInstance* i = SequenceInstance_New();
    i->m_sequenceIndex = MakeSequence()->m_index;
    instances.push_back(i);
  }
  Run(instances, true);  // warm-up: nodes made, sample tables built
  const double moving = Run(instances, true);
  // Runs last: the heads stay where the moving run left them, with nodes and tables already made.
  const double still = Run(instances, false);
  std::printf("%d elements x %d tracks (2 parameter tracks each), per frame:\n", kElements, kTracks);
  std::printf("  head moving:   %8.1f us\n", moving * 1e6);
  std::printf("  head standing: %8.1f us\n", still * 1e6);
  return 0;
}

#pragma once
// Timelines: moments (whole step counts, ascending) with the code each runs,
// the "TMLN" chunk and the timeline store (TimelineTable, Room_Main.h).
//
// A moment entry is a pointer to a code holder (CEvent, null code for an
// empty moment), a script reference (script index << 1) | 1 that owns
// nothing, or 0.
#include <cstdint>

#include "Files/Platform/cARRAY_STRUCTURE.h"

struct PackageView;

class MomentEntries : public PtrArray {
 public:
  ~MomentEntries() override;
  // Frees the holder of entry i (a script reference must be zeroed first).
  bool DeleteItem(uint64_t index) override;
};

class CTimeLine {
 public:
  CTimeLine();
  virtual ~CTimeLine();
  CTimeLine(const CTimeLine&) = delete;
  CTimeLine& operator=(const CTimeLine&) = delete;

  void Clear();
  // `record` is the package offset of the timeline record (checked).
  void LoadFromPackage(const PackageView& image, uint32_t record);
  // An empty moment at that time unless one is there.
  void AddMoment(int32_t time);
  // A moment running the script, unless that time has a moment.
  void AddScript(int32_t time, int32_t script);
  void DeleteMoment(int32_t time);
  uint64_t Entry(int32_t moment) const { return reinterpret_cast<uint64_t>(entries.Get(static_cast<uint64_t>(moment))); }

  CTimeLine* self;
  MomentEntries entries;
  int32_t momentCount = 0;
  int32_t* times = nullptr;

 private:
  void InsertAt(int32_t position, int32_t time, void* entry);
};

// Checks the chunk before anything is read: every record, name and moment
// list inside the image. False (after an error-console line) when broken.
bool TimeLine_CheckChunk(const PackageView& image, uint32_t body, uint32_t length);
bool TimeLine_LoadChunk(const PackageView& image, uint32_t body);

void TimeLine_Init();
void TimeLine_Free();
int32_t TimeLine_Count();
bool TimeLine_Exists(int32_t index);
CTimeLine* TimeLine_Get(int32_t index);
// "<undefined>" when there is no such timeline.
const char* TimeLine_GetName(int32_t index);
int32_t TimeLine_Find(const char* name);
// Appends the index of every timeline, ascending; the vector is the caller's.
template <typename Vector>
void TimeLine_GetIds(Vector& ids) {
  for (int32_t i = 0; i < TimeLine_Count(); ++i)
    if (TimeLine_Exists(i)) ids.push_back(i);
}
// A new empty timeline named "__newtimeline<index>" at the end; its index.
int32_t TimeLine_Add();
bool TimeLine_Delete(int32_t index);

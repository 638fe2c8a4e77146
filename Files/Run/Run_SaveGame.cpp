#include "Files/Run/Run_SaveGame.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Buffer/Buffer_Record.h"
#include "Files/Buffer/Buffer_Table.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Global.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RefString.h"
#include "Files/Collision/Collision_Pass.h"
#include "Files/Debug/Debug_EventLog.h"
#include "Files/Extension/Extension_VirtualKeys.h"
#include "Files/IO/IO_Main.h"
#include "Files/Game/Game_Load.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Object/Object_Lists.h"
#include "Files/Object/Object_State.h"
#include "Files/Object/Object_Type.h"
#include "Files/Room/Room_Instances.h"
#include "Files/Room/Room_Main.h"
#include "Files/Room/Room_Save.h"
#include "Files/Support/Support_Various.h"
#include "Files/Run/Run_Draw.h"
#include "Files/Run/Run_Main.h"
#include "Files/Run/Run_Room.h"

namespace {

// The queue holds the buffer's index and serial: a script may delete its
// buffer before the step, and another buffer take the index; the load then
// finds no buffer instead of a freed one or the other.
int32_t s_QueuedIndex = -1;
uint64_t s_QueuedSerial = 0;
int32_t s_ReleaseIndex = -1;
// The serial of the buffer game_load made: the script may delete it before
// the load and another buffer take its index.
uint64_t s_ReleaseSerial = 0;
int32_t s_LastLoadedVersion = 0;

void S32(IBuffer* b, int32_t v) { Record_PutS32(b, v); }
void Text(IBuffer* b, const RefCountedString* s) { b->WriteString(s != nullptr ? s->Text() : ""); }

void ReportLoad(const char* why) {
  if (ErrorConsole != nullptr) ErrorConsole->Output("WARNING: Game load failed, %s\n", why);
}

bool AnyRoomUsesPhysics() {
  for (uint64_t i = 0; i < RunningRooms.count; ++i) {
    const CRoom* room = RunningRooms.Room(static_cast<int64_t>(i));
    if (room != nullptr && room->physicsWorld != nullptr) return true;
  }
  return false;
}

// --- header -------------------------------------------------------------

void WriteHeader(IBuffer* b) {
  const LegacyGameValuesRecord& g = LegacyGameValues;
  S32(b, kSaveGameVersion);
  S32(b, GeneralInfo.gameId);
  S32(b, CurrentEvent.room);
  S32(b, PendingRoomChange);
  S32(b, g_TransitionKind);
  S32(b, g.score);
  S32(b, g.showScore);
  S32(b, g.showScoreSet);
  Text(b, g.captionScore);
  S32(b, g.lives);
  S32(b, g.showLives);
  Text(b, g.captionLives);
  Record_Put(b, BUFFER_F64, g.health);
  S32(b, g.showHealth);
  Text(b, g.captionHealth);
  S32(b, FrameStats.cursor_sprite);
  S32(b, g_CursorImageIndex);
  S32(b, g_RunState.drawEventEnabled ? 1 : 0);
}

struct SavedHeader {
  int32_t version = 0, gameId = 0, room = -1, pending = 0, transition = 0;
  int32_t score = 0, showScore = 0, showScoreSet = 0, lives = 0, showLives = 0, showHealth = 0;
  double health = 0;
  std::string captions[3];
  int32_t cursorSprite = -1, cursorFrame = 0, drawEnabled = 1;
};

bool ReadText(IBuffer* b, RecordReader& in, std::string* out) {
  if (!in.ok) return false;
  char* t = b->ReadString();
  if (t == nullptr) return in.ok = false;
  *out = t;
  MemoryManager::Free(t);
  return true;
}

// The version is read alone first so that a mismatch says which it was.
bool ReadHeader(IBuffer* b, SavedHeader* h) {
  RecordReader in{b};
  h->version = in.S32();
  if (!in.ok) {
    ReportLoad("the saved record is empty");
    return false;
  }
  s_LastLoadedVersion = h->version;
  if (h->version != kSaveGameVersion) {
    char why[96];
    std::snprintf(why, sizeof why, "save version %d, expected %d", h->version, kSaveGameVersion);
    ReportLoad(why);
    return false;
  }
  h->gameId = in.S32();
  h->room = in.S32();
  h->pending = in.S32();
  h->transition = in.S32();
  h->score = in.S32();
  h->showScore = in.S32();
  h->showScoreSet = in.S32();
  ReadText(b, in, &h->captions[0]);
  h->lives = in.S32();
  h->showLives = in.S32();
  ReadText(b, in, &h->captions[1]);
  h->health = in.Next(BUFFER_F64);
  h->showHealth = in.S32();
  ReadText(b, in, &h->captions[2]);
  h->cursorSprite = in.S32();
  h->cursorFrame = in.S32();
  h->drawEnabled = in.S32();
  if (!in.ok) ReportLoad("the saved record is damaged or cut short");
  return in.ok;
}

RefCountedString* NewCaption(const std::string& text) {
  return new RefCountedString(DuplicateString(text.c_str()), static_cast<int32_t>(text.size()));
}

void ApplyHeader(const SavedHeader& h) {
  LegacyGameValuesRecord& g = LegacyGameValues;
  CurrentEvent.room = h.room;
  PendingRoomChange = h.pending;
  g_TransitionKind = h.transition;
  g.score = h.score;
  g.showScore = h.showScore != 0;
  g.showScoreSet = h.showScoreSet != 0;
  g.lives = h.lives;
  g.showLives = h.showLives != 0;
  g.health = h.health;
  g.showHealth = h.showHealth != 0;
  RefCountedString** captions[3] = {&g.captionScore, &g.captionLives, &g.captionHealth};
  for (int k = 0; k < 3; ++k) {
    ReleaseRefStringSafe(*captions[k]);
    *captions[k] = NewCaption(h.captions[k]);
  }
  FrameStats.cursor_sprite = h.cursorSprite;
  g_CursorImageIndex = h.cursorFrame;
  g_RunState.drawEventEnabled = h.drawEnabled != 0;
}

// --- rooms --------------------------------------------------------------

void WriteRooms(IBuffer* b) {
  const int32_t count = static_cast<int32_t>(RunningRooms.count);
  S32(b, count);
  S32(b, static_cast<int32_t>(GeneralInfo.lastInstanceId));
  S32(b, static_cast<int32_t>(GeneralInfo.secondIdCounter));
  for (int32_t i = 0; i < count; ++i) {
    CRoom* room = RunningRooms.Room(i);
    S32(b, room != nullptr ? 1 : 0);
    if (room != nullptr) Room_Serialise(room, b);
  }
}

// *held tells whether the entry of the current room holds a room.
bool SkipRooms(IBuffer* b, int32_t currentRoom, bool* held) {
  *held = false;
  RecordReader in{b};
  const int32_t count = in.S32();
  in.S32();
  in.S32();
  if (!in.ok || count < 0 || count > in.BytesLeft() / 4) return false;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t present = in.S32();
    if (!in.ok) return false;
    if (present == 0) continue;
    if (!Room_SkipSaved(b)) return false;
    if (i == currentRoom) *held = true;
  }
  return true;
}

void ReadRooms(IBuffer* b, int32_t currentRoom) {
  // Every room is freed whole, so the instances that leave with it get their
  // Clean Up while the world they may look at is still there.
  for (uint64_t i = 0; i < RunningRooms.count; ++i) {
    CRoom* room = RunningRooms.Room(static_cast<int64_t>(i));
    if (room == nullptr) continue;
    for (RoomView* v : room->views)
      if (v != nullptr) v->cameraId = -1;
    RunningRooms.DeleteItem(i);
    if (room == g_CurrentRoom) g_CurrentRoom = nullptr;
  }
  g_CurrentRoom = nullptr;
  Object_ClearInstanceLists();
  // Entries left in the id map belong to no room any more; the collector
  // owns the instances themselves.
  std::vector<CInstance*> stale;
  InstanceIdMap.ForEach([&](int32_t, CInstance* i) { stale.push_back(i); });
  for (CInstance* i : stale) InstanceIdMap_RemoveInstance(i);

  RecordReader in{b};
  const int32_t count = in.S32();
  GeneralInfo.lastInstanceId = static_cast<uint32_t>(in.S32());
  GeneralInfo.secondIdCounter = static_cast<uint32_t>(in.S32());
  RoomList_SetLength(&RunningRooms, static_cast<uint64_t>(count));
  for (int32_t i = 0; i < count; ++i) {
    if (in.S32() == 0) continue;
    auto* room = new CRoom();
    room->Clear();
    RunningRooms.items[i] = room;
    Room_Deserialise(room, b, i == currentRoom);
  }
  g_CurrentRoom = RunningRooms.Room(currentRoom);
  Room_ResizeWindowForViews();
  if (g_CurrentRoom != nullptr)
    for (CInstance* i = g_CurrentRoom->activeInstances; i != nullptr; i = i->i_nextInRoom) {
      i->Compute_BoundingBox(true);
      MarkForCollisionEvents(i);
    }
  RebuildCollisionTrees(true);
}

// The dry run over the whole record: nothing is applied unless every part
// holds, so a broken save cannot leave half a game behind. A current room
// that is not one of this game's rooms, or one the record does not hold,
// would leave the game with no room to run.
bool CheckRecord(IBuffer* b) {
  SavedHeader header;
  if (!ReadHeader(b, &header)) return false;
  char why[96];
  if (!Room_Exists(header.room)) {
    std::snprintf(why, sizeof why, "the saved room %d is not one of this game's rooms", header.room);
    ReportLoad(why);
    return false;
  }
  if (!Variable_Global_Check(b)) {
    ReportLoad("the global variables do not match this game");
    return false;
  }
  bool held = false;
  if (!Camera_LoadAll(b, false) || !SkipRooms(b, header.room, &held)) {
    ReportLoad("the saved record is damaged or cut short");
    return false;
  }
  if (!held) {
    std::snprintf(why, sizeof why, "the saved room %d is not in the record", header.room);
    ReportLoad(why);
    return false;
  }
  return true;
}

// The loader's own copy of the queued buffer, bytes, type and alignment as
// they are: the rooms' Clean Up events run while the record is read, and
// may delete, refill or save into the script's buffer. Null when no copy
// could be made.
std::unique_ptr<IBuffer> CopyForLoad(const IBuffer* from) {
  const int32_t size = from->size > 0 ? from->size : 0;
  std::unique_ptr<IBuffer> copy(from->type == BUFFER_FAST
                                    ? static_cast<IBuffer*>(new CFastBuffer(size, from->alignment))
                                    : new CBuffer(size, from->type, from->alignment));
  if (copy == nullptr || (size > 0 && copy->data == nullptr)) return nullptr;
  if (size > 0) std::memcpy(copy->data, from->data, static_cast<size_t>(size));
  copy->usedSize = from->usedSize;
  copy->alignPhase = from->alignPhase;
  copy->position = 0;
  return copy;
}

void ReleaseQueued() {
  if (s_ReleaseIndex != -1) Buffer_FreeIfSame(s_ReleaseIndex, s_ReleaseSerial);
  s_ReleaseIndex = -1;
}

// A new growable buffer of size bytes at a reserved index; null when none.
IBuffer* NewBuffer(int32_t size, int32_t* index) {
  *index = Buffer_Create(size, BUFFER_GROW, 1);
  return *index >= 0 ? Buffer_GetByIndex(*index) : nullptr;
}

// Buffer_FreeIndex takes the buffer table's lock itself.
void FreeBuffer(int32_t index) { Buffer_FreeIndex(index); }

// The used bytes into a temporary file beside the save, then renamed over
// it: a failed write leaves the old save whole.
bool WriteSaveFile(const char* name, const uint8_t* data, int32_t size) {
  char path[kLoadSavePathSize];
  LoadSave_ResolveSavePath(path, name);
  if (path[0] == '\0') return false;
  const std::string temp = std::string(path) + ".tmp";
  CreateDirectoriesForPath(path);
  std::FILE* f = FOpenUTF8(temp.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = size <= 0 || std::fwrite(data, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size);
  const bool closed = std::fclose(f) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool SaveGameState(int32_t bufferIndex) {
  IBuffer* b = Buffer_GetByIndex(bufferIndex);
  if (b == nullptr) return false;
  // Physics state cannot be saved: refused before anything is written.
  if (AnyRoomUsesPhysics()) {
    QVError("ERROR: game_save unavailable for rooms using physics");
    return false;
  }
  WriteHeader(b);
  Variable_Global_Save(b);
  Camera_SaveAll(b);
  WriteRooms(b);
  IO_SaveVirtualKeys(b);
  if (!GeneralInfo.debugDisabled) Debug_LogEvent(2, "Save game");
  return true;
}

bool GameSave(const char* name) {
  if (name == nullptr) return false;
  int32_t index = -1;
  IBuffer* b = NewBuffer(0x20000, &index);
  if (b == nullptr) return false;
  bool ok = false;
  if (SaveGameState(index)) {
    ok = WriteSaveFile(name, b->data, b->position);
    if (!ok && ErrorConsole != nullptr) ErrorConsole->Output("ERROR: game_save could not write %s\n", name);
  }
  FreeBuffer(index);
  return ok;
}

bool GameLoad(const char* name) {
  if (name == nullptr) {
    if (ErrorConsole != nullptr) ErrorConsole->Output("WARNING: Game load failed, null filename passed\n");
    return false;
  }
  char path[kLoadSavePathSize];
  LoadSave_ResolveSavePath(path, name);
  if (path[0] == '\0' || !LoadSave_FileExists(path)) LoadSave_ResolveReadPath(path, name);
  int32_t size = 0;
  uint8_t* bytes = path[0] != '\0' ? LoadSave_ReadFile(path, &size) : nullptr;
  if (bytes == nullptr) {
    if (ErrorConsole != nullptr) ErrorConsole->Output("WARNING: Game load failed, %s not found\n", name);
    return false;
  }
  int32_t index = -1;
  IBuffer* b = NewBuffer(size > 0 ? size : 1, &index);
  if (b != nullptr && size > 0) std::memcpy(b->data, bytes, static_cast<size_t>(size));
  if (b != nullptr) b->usedSize = size;
  MemoryManager::Free(bytes);
  if (b == nullptr) return false;
  if (!QueueGameLoad(index)) {
    FreeBuffer(index);
    return false;
  }
  s_ReleaseIndex = index;
  s_ReleaseSerial = b->serial;
  return true;
}

bool QueueGameLoad(int32_t bufferIndex) {
  if (s_ReleaseIndex != -1) {
    if (ErrorConsole != nullptr)
      ErrorConsole->Output("WARNING: Load game being ignored due to load game already queued\n");
    return false;
  }
  const uint64_t serial = Buffer_SerialAt(bufferIndex);
  if (serial == 0) {
    if (ErrorConsole != nullptr) ErrorConsole->Output("WARNING: No buffer available for %d\n", bufferIndex);
    return false;
  }
  s_QueuedIndex = bufferIndex;
  s_QueuedSerial = serial;
  if (!GeneralInfo.debugDisabled) Debug_LogEvent(2, "Load game");
  return true;
}

bool PerformQueuedGameLoad() {
  if (s_QueuedIndex == -1) return false;
  const int32_t index = s_QueuedIndex;
  s_QueuedIndex = -1;
  // The queue is empty from here on: a load that script code queues while
  // this one runs (a Clean Up's game_load) waits for the next step, and its
  // buffer is not the one released here.
  const int32_t releaseIndex = s_ReleaseIndex;
  const uint64_t releaseSerial = s_ReleaseSerial;
  s_ReleaseIndex = -1;
  IBuffer* queued = Buffer_GetIfSame(index, s_QueuedSerial);
  bool ok = false;
  std::unique_ptr<IBuffer> own;
  if (queued == nullptr) {
    ReportLoad("its buffer was deleted before the load");
  } else {
    if (queued->position != 0) queued->Seek(BUFFER_SEEK_START, 0);
    // Read from here on is only the copy, whatever script code does with
    // the queued buffer meanwhile.
    own = CopyForLoad(queued);
    if (own == nullptr) ReportLoad("no memory to hold the saved record");
  }
  if (own != nullptr) {
    IBuffer* b = own.get();
    if (CheckRecord(b)) {
      b->Seek(BUFFER_SEEK_START, 0);
      SavedHeader header;
      ReadHeader(b, &header);
      ApplyHeader(header);
      Variable_Global_Load(b);
      Camera_LoadAll(b, true);
      ReadRooms(b, header.room);
      // A refused virtual-key block leaves the table as it was.
      IO_LoadVirtualKeys(b);
      // Keys held when the game was saved are not held in the loaded one.
      IO_Clear();
      // A save taken while the room made its instances holds some whose
      // Create had not run yet.
      Room_CreateLoadedInstances();
      ok = true;
    }
  }
  own.reset();
  if (releaseIndex != -1) Buffer_FreeIfSame(releaseIndex, releaseSerial);
  return ok;
}

int32_t SaveGame_LastLoadedVersion() { return s_LastLoadedVersion; }

void SaveGame_Reset() {
  s_QueuedIndex = -1;
  ReleaseQueued();
}

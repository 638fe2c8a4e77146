#include "Files/Room/Room_Load.h"

#include <cmath>
#include <cstring>

#include "Files/Base/Console.h"
#include "Files/Base/PackageState.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Main.h"
#include "Files/Code/RefString.h"
#include "Files/Graphics/Graphics_Camera.h"
#include "Files/Physics/PhysicsWorld_Class.h"
#include "Files/Room/Room_Cameras.h"
#include "Files/Room/Room_Main.h"
#include "Platform/MemoryManager.h"

namespace {

// Room record fields.
constexpr uint32_t kName = 0x00, kCaption = 0x04, kWidth = 0x08, kHeight = 0x0C, kSpeed = 0x10, kPersistent = 0x14;
constexpr uint32_t kCreationCode = 0x20, kFlags = 0x24, kDataVersion = 0x26;
constexpr uint32_t kBackgrounds = 0x28, kViews = 0x2C, kInstances = 0x30, kTiles = 0x34, kCreationOrder = 0x38;
constexpr uint32_t kPhysics = 0x3C, kGravityX = 0x50, kGravityY = 0x54, kPixelsToMetres = 0x58, kLayers = 0x5C;
constexpr uint32_t kViewWords = 14;

int16_t DataVersion(const PackageView& image, uint32_t record) {
  int16_t v;
  std::memcpy(&v, image.base + record + kDataVersion, sizeof v);
  return v;
}

// The bytes of a record that its versions make the loader read. Version 3's
// word at 0x60, the offset of the room's own sequence data, is counted but
// its data is not read: no layout for it is known.
uint32_t RecordBytes(int32_t dataVersion, int32_t generalVersion) {
  if (dataVersion >= 3) return 0x64;
  if (dataVersion >= 2) return 0x60;
  if (generalVersion >= 6) return 0x5C;
  if (dataVersion >= 4) return 0x3C;
  return 0x38;
}

bool Reject(const char* what, uint32_t room) {
  ErrorConsole->Output("Error loading game data: room %u: %s\n", room, what);
  return false;
}

// A counted list {u32 count; count x u32} at an offset; 0 is an empty list.
bool CountedList(const PackageView& image, uint32_t at, uint32_t* count) {
  *count = 0;
  if (at == 0) return true;
  if (!image.Range(at, 4) || (reinterpret_cast<uintptr_t>(image.base) + at) % 4 != 0) return false;
  *count = image.U32(at);
  return image.Range(static_cast<uint64_t>(at) + 4, static_cast<uint64_t>(*count) * 4);
}

// Without code the indices name nothing and are never followed.
// Toward zero; a NaN or a value past the 32-bit range (a broken package)
// gives 0 or the nearest end.
int32_t TruncateGravity(float value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(static_cast<double>(value));
  if (t >= 2147483647.0) return INT32_MAX;
  if (t <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(t);
}

bool CodeIndexOk(int32_t index, int32_t codeCount) {
  return codeCount < 0 || index == -1 || (index >= 0 && index < codeCount);
}

bool CheckRecord(const PackageView& image, uint32_t record, uint32_t i, int32_t generalVersion, int32_t codeCount) {
  if (!image.Range(record, 0x28) || (reinterpret_cast<uintptr_t>(image.base) + record) % 4 != 0)
    return Reject("the record lies outside the package", i);
  const int32_t version = DataVersion(image, record);
  if (!image.Range(record, RecordBytes(version, generalVersion))) return Reject("the record is cut short", i);
  if (!image.Text(image.U32(record + kName)) || !image.Text(image.U32(record + kCaption)))
    return Reject("a name or caption lies outside the package", i);
  const int32_t creation = image.I32(record + kCreationCode);
  if (!CodeIndexOk(creation, codeCount)) return Reject("the creation code names no code entry", i);
  uint32_t n = 0;
  if (!CountedList(image, image.U32(record + kBackgrounds), &n) || !CountedList(image, image.U32(record + kTiles), &n))
    return Reject("a background or tile list lies outside the package", i);
  const uint32_t viewList = image.U32(record + kViews);
  if (!CountedList(image, viewList, &n)) return Reject("the view list lies outside the package", i);
  for (uint32_t k = 0; k < n && k < kRoomViewCount; ++k) {
    const uint32_t view = image.U32(viewList + 4 + 4 * k);
    if (!image.Range(view, kViewWords * 4)) return Reject("a view lies outside the package", i);
  }
  const uint32_t instances = image.U32(record + kInstances);
  if (!CountedList(image, instances, &n)) return Reject("the instance list lies outside the package", i);
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t at = image.U32(instances + 4 + 4 * k);
    if (!image.Range(at, sizeof(InstanceCreationRecord)) || (reinterpret_cast<uintptr_t>(image.base) + at) % 4 != 0)
      return Reject("a placed instance lies outside the package", i);
    if (!CodeIndexOk(image.I32(at + 16), codeCount) || !CodeIndexOk(image.I32(at + 44), codeCount))
      return Reject("a placed instance names no code entry", i);
  }
  if (version >= 4 && !CountedList(image, image.U32(record + kCreationOrder), &n))
    return Reject("the creation order lies outside the package", i);
  if (version >= 2 && !Room_CheckLayerList(image, image.U32(record + kLayers), i)) return false;
  return true;
}

void LoadViews(CRoom* room, const PackageView& image, uint32_t record) {
  const uint32_t list = image.U32(record + kViews);
  const uint32_t n = list != 0 ? image.U32(list) : 0;
  // A room has exactly eight views; further entries are not read.
  for (uint32_t k = 0; k < n && k < kRoomViewCount; ++k) {
    const uint32_t at = image.U32(list + 4 + 4 * k);
    auto word = [&](uint32_t w) { return image.I32(at + 4 * w); };
    RoomView* v = room->views[k];
    if (v == nullptr) continue;
    v->visible = word(0) != 0;
    v->viewX = static_cast<float>(word(1));
    v->viewY = static_cast<float>(word(2));
    v->viewWidth = static_cast<float>(word(3));
    v->viewHeight = static_cast<float>(word(4));
    v->portX = word(5);
    v->portY = word(6);
    v->portWidth = word(7);
    v->portHeight = word(8);
    v->angle = 0.0f;
    v->hborder = word(9);
    v->vborder = word(10);
    v->hspeed = word(11);
    v->vspeed = word(12);
    v->followObject = word(13);
    const CCamera* camera = Camera_CreateFromRoomView(v);
    if (camera == nullptr) continue;
    v->cameraId = camera->id;
    CameraStore.lastRoomCameraId = camera->id;
  }
}

// The records are copied out of the image before their code indices become
// code-table slots: the image stays as the chunk check saw it, so records of
// a crafted package that overlap other rooms' lists are read unchanged.
void LoadInstances(CRoom* room, const PackageView& image, uint32_t record) {
  const uint32_t list = image.U32(record + kInstances);
  const uint32_t n = list != 0 ? image.U32(list) : 0;
  if (n == 0) return;
  InstanceCreationList* creation = CreationList_New(n);
  if (creation == nullptr) return;
  // Owned before it is filled: a report that unwinds out of the load leaves
  // the block to the room (pointers not yet set are null and skipped).
  room->creationList = creation;
  room->ownsCreationList = true;
  auto* records = reinterpret_cast<InstanceCreationRecord*>(creation->Records() + n);
  for (uint32_t k = 0; k < n; ++k) {
    InstanceCreationRecord& r = records[k];
    std::memcpy(&r, image.base + image.U32(list + 4 + 4 * k), sizeof r);
    r.creationCode = Code_Add(r.creationCode);
    r.preCreateCode = Code_Add(r.preCreateCode);
    creation->Records()[k] = &r;
  }
}

}  // namespace

bool CRoom::LoadFromPackage(uint8_t* r, uint8_t* imageBase) {
  Reset();
  // The chunk check has followed every offset read here.
  const PackageView image{imageBase, 0};
  const auto record = static_cast<uint32_t>(r - imageBase);
  creationData = r;
  creationDataBase = imageBase;
  SetName(image.TextAt(image.U32(record + kName)));
  MemoryManager::Free(caption);
  const char* text = image.TextAt(image.U32(record + kCaption));
  caption = text != nullptr ? DuplicateString(text) : nullptr;
  width = image.I32(record + kWidth);
  height = image.I32(record + kHeight);
  speed = image.I32(record + kSpeed);
  persistent = image.U32(record + kPersistent) != 0;
  if (g_CodeChunkPresent) {
    creationCodeText = DuplicateString("");
    const int32_t index = image.I32(record + kCreationCode);
    // The code table owns the record, so it is freed with the other code.
    if (index != -1) {
      const int32_t slot = Code_Add(index);
      creationCode = g_ppCodeTable != nullptr ? g_ppCodeTable[slot] : nullptr;
    }
  }
  const uint32_t flags = image.U32(record + kFlags);
  viewsEnabled = (flags & 1) != 0;
  clearViewBackgrounds = (flags & 2) != 0;
  clearDisplayBuffer = (flags & 4) == 0;
  const int32_t version = DataVersion(image, record);
  if (GeneralInfo.bytecodeVersion >= 6) {
    physicsWorldEnabled = image.U32(record + kPhysics) != 0;
    gravityX = TruncateGravity(ReadLEF32(image.base + record + kGravityX));
    gravityY = TruncateGravity(ReadLEF32(image.base + record + kGravityY));
    pixelsToMetres = ReadLEF32(image.base + record + kPixelsToMetres);
  }
  const uint32_t backgrounds = image.U32(record + kBackgrounds);
  if (backgrounds != 0 && image.U32(backgrounds) != 0) QVError("Background found");
  LoadViews(this, image, record);
  LoadInstances(this, image, record);
  const uint32_t tiles = image.U32(record + kTiles);
  if (tiles != 0 && image.U32(tiles) != 0) QVError("Room tiles found\n");
  if (version >= 4) {
    const uint32_t order = image.U32(record + kCreationOrder);
    const int32_t n = order != 0 ? image.I32(order) : 0;
    for (int32_t k = 0; k < n; ++k) AddPendingCreateId(image.I32(order + 4 + 4 * static_cast<uint32_t>(k)), n);
  }
  if (version >= 2) Room_LoadLayers(this, image, image.U32(record + kLayers));
  return true;
}

bool Room_CheckChunk(const PackageView& image, uint32_t body, uint32_t length, int32_t generalVersion,
                     int32_t codeCount) {
  if ((reinterpret_cast<uintptr_t>(image.base) + body) % 4 != 0) return false;
  const int64_t count = image.OffsetTableCount(body, length);
  if (count < 0) return false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    if (record != 0 && !CheckRecord(image, record, i, generalVersion, codeCount)) return false;
  }
  return true;
}

bool Room_LoadChunk(const PackageView& image, uint32_t body) {
  const uint32_t n = image.U32(body);
  RoomList_SetLength(&RoomTable.rooms, n);
  StringArray_SetLength(&RoomTable.names, static_cast<int32_t>(n));
  // Out of memory: the allocator has reported it and the tables stay as they are.
  if (RoomTable.rooms.count != n || RoomTable.names.count != static_cast<int32_t>(n)) return true;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t record = image.U32(body + 4 + 4 * i);
    StringArray_FreeItem(&RoomTable.names, static_cast<int32_t>(i));
    RoomTable.rooms.DeleteItem(i);
    if (record == 0) continue;
    auto* room = new CRoom();
    if (room == nullptr) continue;
    room->Clear();
    // Listed before it is filled: a report that unwinds out of the load
    // leaves the room to the list.
    RoomTable.rooms.items[i] = room;
    room->LoadFromPackage(image.base + record, image.base);
    if (room->physicsWorldEnabled != 0) {
      const double speed = GeneralInfo.gameSpeed > 0.0 ? GeneralInfo.gameSpeed : 30.0;
      auto* world = new CPhysicsWorld(DoubleToInt32Sat(speed), room->pixelsToMetres);
      world->SetGravity(room->gravityX, room->gravityY);
      room->physicsWorld = world;
    }
    const char* text = image.TextAt(image.U32(record + kName));
    RoomTable.names.items[i] = text != nullptr ? DuplicateString(text) : nullptr;
  }
  return true;
}

uint32_t RoomOrder_CountOffset(int32_t versionByte) {
  const int32_t v = (versionByte << 8) & 0xFF00;
  if (v < 0x0800) return 0x2C;
  switch (v) {
    case 0x0A00: return 0x68;
    case 0x0B00: return 0x70;
    case 0x0C00: return 0x78;
    case 0x0D00: return 0x7C;
    default: break;
  }
  return v >= 0x0E00 ? 0x80 : 0x64;
}

namespace {

bool OrderFits(const uint8_t* general, uint32_t length) {
  if (length < 2) return false;
  const uint32_t at = RoomOrder_CountOffset(general[1]);
  if (static_cast<uint64_t>(at) + 4 > length) return false;
  const uint64_t count = ReadLE32(general + at);
  return count <= INT32_MAX && count * 4 <= length - at - 4;
}

}  // namespace

bool RoomOrder_Check(const PackageView& image, uint32_t body, uint32_t length) {
  // An order that runs past the chunk is read as empty; the rest of the
  // header is still good.
  if (!OrderFits(image.base + body, length))
    ErrorConsole->Output("Error loading game data: the room order runs past the general chunk\n");
  return true;
}

bool RoomOrder_Load(const uint8_t* general, uint32_t length) {
  const uint32_t at = RoomOrder_CountOffset(general[1]);
  const int32_t count = OrderFits(general, length) ? ReadLEI32(general + at) : 0;
  RoomOrderRecord& order = RoomOrder;
  if (count == 0) {
    MemoryManager::Free(order.rooms);
    order = RoomOrderRecord{};
    return true;
  }
  void* rooms =
      MemoryManager::Realloc(order.rooms, sizeof(int32_t) * static_cast<uint64_t>(count), __FILE__, __LINE__, false);
  if (rooms == nullptr) return true;
  order.rooms = static_cast<int32_t*>(rooms);
  for (int32_t k = 0; k < count; ++k) order.rooms[k] = ReadLEI32(general + at + 4 + 4 * static_cast<uint32_t>(k));
  order.count = count;
  return true;
}

/*
 * Lists the joysticks that host::pad reports and copies their readings into the pool's gamepad
 * slots. DInput_Init builds the device list, DInput_CreateSlotPool and then DInput_AssignSlots
 * pair devices with slots, and DInput_Update samples each paired device while the game has the
 * focus. DInput_Refresh compares the list with what is attached now, matching by device id. The
 * device records only borrow their slots; the pool owns them until DInput_Shutdown.
 */
#include "Files/IO/Gamepad_DInput.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Runner.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/IO/Gamepad_Mapping.h"
#include "Host/Pad/Pad.h"

namespace {

constexpr int32_t kMaxButtons = 128;  // the joystick state's button bytes
constexpr int32_t kMaxAxes = 8;  // X, Y, Z, the three rotations and two sliders
constexpr int32_t kMaxHats = 4;
constexpr uint32_t kDeviceLost = 0x8007048Fu;  // "the device is not connected"

// slot is null when no pool slot was free; the device then stays in the list but is not sampled.
// The three counts are as reported until SetupDevice limits them.
struct DInputDevice {
  DInputDevice* next = nullptr;
  int32_t id = -1;
  uint8_t productGuid[16] = {};
  std::string name;
  CGamepad* slot = nullptr;
  int32_t buttons = 0, axes = 0, hats = 0;
};

// Plain lists and arrays: whatever exit a run takes, its records stay
// reachable.
DInputDevice* s_Devices = nullptr;  // the head is the newest
CGamepad* s_Pool[kGamepadPoolSlots] = {};
CGamepad* s_Free[kGamepadPoolSlots] = {};  // a stack: the top is taken next
int32_t s_FreeCount = 0;
bool s_Available = false;

// Moving a whole list over with this reverses its order, which DInput_Init and DInput_Refresh rely
// on.
void PushFront(DInputDevice** head, DInputDevice* d) {
  d->next = *head;
  *head = d;
}

// Controllers of the system pads' class, which never take a joystick slot.
struct PadClassEntry {
  uint32_t id;  // vendor << 16 | product
  uint32_t type;
};
constexpr uint32_t kXbox360Class = 31, kXboxOneClass = 32;
constexpr PadClassEntry kPadClass[] = {
    {0x045E028Eu, kXbox360Class}, {0x045E028Fu, kXbox360Class},
    {0x045E0291u, kXbox360Class}, {0x045E0719u, kXbox360Class},
    {0x045E02D1u, kXboxOneClass}, {0x045E02DDu, kXboxOneClass},
    {0x045E02E3u, kXboxOneClass}, {0x045E02EAu, kXboxOneClass},
    {0x045E0B12u, kXboxOneClass}, {0x054C05C4u, 34},
};
constexpr uint16_t kRefusedVendor = 0x0531;
constexpr uint8_t kRefusedGuid[16] = {3, 0, 0, 0, 0x7e, 0x05, 0, 0, 0x0e, 0x20, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kSwitchProGuid[16] = {3, 0, 0, 0, 0x7e, 0x05, 0, 0, 0x09, 0x20, 0, 0, 0, 0, 0, 0};
constexpr int32_t kSwitchProMostButtons = 21;

// Being listed is not enough, as the type must also be 31 or 32. The last entry has type 34, so
// that device may take a joystick slot like any unlisted one. The key puts the vendor in the high
// half: 0x045E and 0x028E make 0x045E028E.
bool InPadClass(uint16_t vendor, uint16_t product) {
  const uint32_t id = static_cast<uint32_t>(vendor) << 16 | product;
  for (const PadClassEntry& e : kPadClass)
    if (e.id == id) return e.type == kXbox360Class || e.type == kXboxOneClass;
  return false;
}

int32_t Clamp(int32_t v, int32_t most) { return v < 0 ? 0 : v > most ? most : v; }

// The attached devices that may take a slot, newest first; false when the
// service is not running.
bool Enumerate(DInputDevice** out) {
  std::vector<host::pad::JoystickInfo> found;
  // On failure the caller's list is left untouched.
  if (!host::pad::ListJoysticks(&found)) return false;
  for (const host::pad::JoystickInfo& info : found) {
    if (info.vendor == kRefusedVendor || InPadClass(info.vendor, info.product)) continue;
    auto* d = new DInputDevice;
    d->id = info.id;
    DInput_ProductGuid(info.vendor, info.product, d->productGuid);
    if (std::memcmp(d->productGuid, kRefusedGuid, 16) == 0) {
      delete d;
      continue;
    }
    d->name = info.name;
    d->buttons = info.buttons;
    d->axes = info.axes;
    d->hats = info.hats;
    PushFront(out, d);
  }
  return true;
}

// False refuses the device.
bool SetupDevice(DInputDevice* d) {
  // Tested on the reported count, before the limits below can change it.
  if (std::memcmp(d->productGuid, kSwitchProGuid, 16) == 0 && d->buttons > kSwitchProMostButtons) return false;
  d->buttons = Clamp(d->buttons, kMaxButtons);
  d->axes = Clamp(d->axes, kMaxAxes);
  d->hats = Clamp(d->hats, kMaxHats);
  return true;
}

// The mapping is looked up before the description is set, because the mapping's name is preferred
// to the device's own.
void TakeSlot(DInputDevice* d) {
  if (s_FreeCount == 0) return;
  d->slot = s_Free[--s_FreeCount];
  d->slot->SetMappingForGUID(d->productGuid);
  d->slot->SetDescription(d->slot->mapping != nullptr ? d->slot->mapping->name.c_str() : d->name.c_str());
}

// Puts the mapped controls first, at fixed indices, and appends the raw buttons and axes that the
// mapping does not use. With 14 raw buttons of which 11 are used, the slot gets kMappedButtonCount
// + 3 buttons, so the spare ones can still be read.
void ApplyMapping(DInputDevice* d, const float* axes, const float* buttons, const uint32_t* hats) {
  // Static so that the storage is reused from step to step; the contents are rebuilt at each call.
  static std::vector<float> outButtons, outAxes;
  static std::vector<uint8_t> usedButtons, usedAxes;
  const GamepadMapping& m = *d->slot->mapping;
  outButtons.assign(kMappedButtonCount, 0.0f);
  outAxes.assign(kMappedAxisCount, 0.0f);
  for (int32_t k = 0; k < kMappedButtonCount; ++k)
    outButtons[static_cast<size_t>(k)] =
        GetMappedPadValue(m, kMappedButtonElements[k], axes, d->axes, buttons, d->buttons, hats, d->hats);
  for (int32_t k = 0; k < kMappedAxisCount; ++k)
    outAxes[static_cast<size_t>(k)] =
        GetMappedPadValue(m, kMappedAxisElements[k], axes, d->axes, buttons, d->buttons, hats, d->hats);
  usedButtons.assign(static_cast<size_t>(d->buttons), 0);
  usedAxes.assign(static_cast<size_t>(d->axes), 0);
  MarkMappedButtons(m, usedButtons.data(), d->buttons);
  MarkMappedAxes(m, usedAxes.data(), d->axes);
  for (int32_t i = 0; i < d->buttons; ++i)
    if (usedButtons[static_cast<size_t>(i)] == 0) outButtons.push_back(buttons[i]);
  for (int32_t i = 0; i < d->axes; ++i)
    if (usedAxes[static_cast<size_t>(i)] == 0) outAxes.push_back(axes[i]);
  CGamepad* slot = d->slot;
  // The sizes must be set before Sample, which copies as many values as the slot's counts say.
  slot->SetSizes(static_cast<int32_t>(outButtons.size()), static_cast<int32_t>(outAxes.size()), slot->hatCount);
  slot->Sample(outButtons.data(), outAxes.data());
}

void FreeDevice(DInputDevice* d) {
  if (d->slot != nullptr) {
    CGamepad* slot = d->slot;
    // Posts the lost event only if the slot was still connected; a failed read may have posted it
    // already.
    if (slot->connected) slot->SetConnected(false);
    slot->ClearState();
    slot->SetDescription("");
    // The slot keeps its mapping and GUID until another device takes it.
    if (s_FreeCount < kGamepadPoolSlots) s_Free[s_FreeCount++] = slot;
  }
  delete d;
}

}  // namespace

void DInput_CreateSlotPool() {
  // An existing pool is kept, since devices and the slot table may point into it.
  if (s_Pool[0] != nullptr) return;
  for (int32_t k = 0; k < kGamepadPoolSlots; ++k) {
    s_Pool[k] = new CGamepad(kGamepadPoolButtons, kGamepadPoolAxes);
    // Pool slot 0 is device 4 to scripts, right after the system slots.
    s_Pool[k]->index = kGamepadSystemSlots + k;
  }
  // Pool slot 0 is taken first.
  s_FreeCount = 0;
  for (int32_t k = kGamepadPoolSlots - 1; k >= 0; --k) s_Free[s_FreeCount++] = s_Pool[k];
}

CGamepad* DInput_PoolSlot(int32_t k) { return k >= 0 && k < kGamepadPoolSlots ? s_Pool[k] : nullptr; }

bool DInput_Init() {
  s_Available = host::pad::Init();
  if (!s_Available) return false;
  DInputDevice* found = nullptr;
  if (!Enumerate(&found)) {
    s_Available = false;
    return false;
  }
  // Set up in the system's order, each put at the head.
  DInputDevice* systemOrder = nullptr;
  // The two moves restore the newest-first order. If A, B and C are reported, Enumerate gives C,
  // B, A, this loop A, B, C, and the next one leaves C at the head of s_Devices.
  // DInput_AssignSlots therefore serves C first.
  while (found != nullptr) {
    DInputDevice* d = found;
    found = d->next;
    PushFront(&systemOrder, d);
  }
  while (systemOrder != nullptr) {
    DInputDevice* d = systemOrder;
    systemOrder = d->next;
    if (SetupDevice(d)) PushFront(&s_Devices, d);
    else delete d;
  }
  return true;
}

// n limits the devices visited, counting those that already have a slot.
void DInput_AssignSlots(int32_t n) {
  int32_t given = 0;
  for (DInputDevice* d = s_Devices; d != nullptr; d = d->next) {
    if (given >= n) break;
    if (d->slot == nullptr) TakeSlot(d);
    ++given;
  }
}

void DInput_Update() {
  if (!s_Available) return;
  // While another window has the focus the devices are left alone, not lost.
  if (!Gamepad_HasFocus()) return;
  // The buffers are static so that their storage is reused for every device and step.
  static host::pad::JoystickState state;
  static std::vector<float> buttons, axes;
  static std::vector<uint32_t> hats;
  for (DInputDevice* d = s_Devices; d != nullptr; d = d->next) {
    if (!host::pad::ReadJoystick(d->id, &state)) {
      // The device keeps its record and slot, so a later successful read connects it again under
      // the same number.
      if (d->slot != nullptr) d->slot->SetConnected(false);
      ReleaseConsole->Output("Lost device -> %s - %08x\n", d->name.c_str(), kDeviceLost);
      continue;
    }
    if (d->slot == nullptr) continue;
    buttons.assign(static_cast<size_t>(d->buttons), 0.0f);
    axes.assign(static_cast<size_t>(d->axes), 0.0f);
    hats.assign(static_cast<size_t>(d->hats), 0u);
    // If the state holds fewer entries than the device announced, the rest stay at zero.
    for (size_t i = 0; i < buttons.size() && i < state.buttons.size(); ++i)
      buttons[i] = state.buttons[i] != 0 ? 1.0f : 0.0f;
    // The device's range is set to -1000 to 1000 before it is divided.
    for (size_t i = 0; i < axes.size() && i < state.axes.size(); ++i) {
      // Maps -32768 to -1000 and 32767 to 1000. A raw 0 comes out at about 0.015 and rounds to 0,
      // so a centred stick reads exactly 0.
      const long scaled = std::lround(-1000.0 + (state.axes[i] + 32768.0) * 2000.0 / 65535.0);
      axes[i] = static_cast<float>(static_cast<int16_t>(scaled)) / 1000.0f;
    }
    for (size_t i = 0; i < hats.size() && i < state.hats.size(); ++i) hats[i] = DInput_HatMask(state.hats[i]);
    if (d->slot->mapping != nullptr) {
      ApplyMapping(d, axes.data(), buttons.data(), hats.data());
    } else {
      d->slot->SetSizes(d->buttons, d->axes, d->hats);
      d->slot->Sample(buttons.data(), axes.data(), hats.data());
    }
    // Done after sampling, so the slot already holds this step's values when the discovery event
    // is posted.
    d->slot->SetConnected(true);
  }
}

void DInput_Refresh() {
  if (g_NoDirectInput || !s_Available) return;
  DInputDevice* fresh = nullptr;
  // Keeps the present list when listing fails; carrying on would treat every device as gone.
  if (!Enumerate(&fresh)) return;
  // Walked in the system's order, each record going to the head.
  DInputDevice* systemOrder = nullptr;
  while (fresh != nullptr) {
    DInputDevice* f = fresh;
    fresh = f->next;
    PushFront(&systemOrder, f);
  }
  DInputDevice* old = s_Devices;
  s_Devices = nullptr;
  while (systemOrder != nullptr) {
    DInputDevice* f = systemOrder;
    systemOrder = f->next;
    DInputDevice** link = &old;
    while (*link != nullptr && (*link)->id != f->id) link = &(*link)->next;
    // A device that is still attached keeps its old record, and with it its slot and script
    // number; the fresh copy is dropped. Taking it out of old means that what remains there at the
    // end was no longer reported.
    if (DInputDevice* kept = *link) {
      *link = kept->next;
      delete f;
      PushFront(&s_Devices, kept);
      continue;
    }
    if (!SetupDevice(f)) {
      delete f;
      continue;
    }
    PushFront(&s_Devices, f);
    TakeSlot(f);
  }
  while (old != nullptr) {
    DInputDevice* gone = old;
    // The next pointer is saved first, because FreeDevice deletes the record.
    old = gone->next;
    FreeDevice(gone);
  }
}

// Deletes the records directly instead of through FreeDevice, so no lost events are posted. The
// slot table must have dropped its pool pointers by then, as Gamepad_Shutdown arranges.
void DInput_Shutdown() {
  while (s_Devices != nullptr) {
    DInputDevice* d = s_Devices;
    s_Devices = d->next;
    delete d;
  }
  s_FreeCount = 0;
  for (CGamepad*& slot : s_Pool) {
    delete slot;
    // A null first entry is what lets DInput_CreateSlotPool build a new pool later.
    slot = nullptr;
  }
  s_Available = false;
}

uint32_t DInput_HatMask(uint32_t direction) {
  // Low 16 bits all set means the hat is centred, so no direction bit is given.
  if ((direction & 0xFFFFu) == 0xFFFFu) return 0;
  static constexpr uint32_t kMasks[9] = {1, 3, 2, 6, 4, 12, 8, 9, 0};
  // A full turn is 36000, cut into eight sectors of 4500; adding half a sector centres each on its
  // direction. 9000 gives 11250 / 4500 = 2 and mask 2, while 35000 wraps round to 1250, sector 0
  // and mask 1. Diagonals set two bits: 4500 gives mask 3.
  uint32_t sector = ((direction + 2250u) % 36000u) / 4500u;
  if (sector > 8) sector = 8;
  return kMasks[sector];
}

// Both ids are stored low byte first: vendor 0x045E puts 0x5E in byte 4 and 0x04 in byte 5. The
// layout has to stay as it is, because the result is compared with the GUIDs above and used to
// find mappings.
void DInput_ProductGuid(uint16_t vendor, uint16_t product, uint8_t out[16]) {
  std::memset(out, 0, 16);
  out[0] = 3;
  out[4] = static_cast<uint8_t>(vendor & 0xFF);
  out[5] = static_cast<uint8_t>(vendor >> 8);
  out[8] = static_cast<uint8_t>(product & 0xFF);
  out[9] = static_cast<uint8_t>(product >> 8);
  // Without a vendor or product id the first byte is 5, so the result cannot equal a GUID that
  // starts with 3.
  if (vendor == 0 || product == 0) out[0] = 5;
}

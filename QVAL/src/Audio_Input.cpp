/*
 * Records from the system's capture endpoints: the host picks an endpoint by its index in an
 * enumerated name list and from then on works with the id it gets back. Starting finds or opens
 * the input of that name and sets it capturing; stopping closes it and frees the id. Pausing
 * closes the running captures but keeps their entries, so resuming can open fresh devices under
 * the same ids. The reading calls accept an id only while its input is capturing. The tables are
 * file-wide and have no lock.
 */
#include "QVAL/src/Audio_Input.h"

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "QVAL/src/Audio_Frame.h"
#include "QVAL/src/Audio_HostTables.h"
#include "QVAL/src/QVOpenAL/ALdevice.h"

namespace {

constexpr const char* kNotActive = "Handle did not map to an active audio input\n";

std::vector<std::string> s_Names;
std::map<uint32_t, std::unique_ptr<AudioInputDevice>> s_Inputs;
std::deque<uint32_t> s_FreedIds;
uint32_t s_NextId = 0;
std::vector<uint32_t> s_Paused;

// Freed ids go out before new ones. With 0, 1 and 2 handed out and then 1 and 0 stopped, the next
// starts get 1, 0 and 3.
uint32_t TakeId() {
  if (s_FreedIds.empty()) return s_NextId++;
  const uint32_t id = s_FreedIds.front();
  s_FreedIds.pop_front();
  return id;
}

// The id has to be noted first, since the erase destroys the entry it is read from.
void Erase(std::map<uint32_t, std::unique_ptr<AudioInputDevice>>::iterator it) {
  s_FreedIds.push_back(it->first);
  s_Inputs.erase(it);
}

// The capturing input of an id, or null.
AudioInputDevice* Active(int32_t id) {
  if (id < 0) return nullptr;
  auto it = s_Inputs.find(static_cast<uint32_t>(id));
  return it != s_Inputs.end() && it->second->capturing ? it->second.get() : nullptr;
}

}  // namespace

AudioInputDevice::AudioInputDevice(const std::string& n) : name(n) {
  device = qvalcCaptureOpenDevice(name.c_str());
  if (device == nullptr) QVAL_Log(2, "Error: Unable to open audio input device '%s'\n", name.c_str());
}

AudioInputDevice::~AudioInputDevice() {
  if (capturing) StopCapture();
  delete device;
}

bool AudioInputDevice::StartCapture() {
  if (capturing) QVAL_Log(2, "Error: Audio input device '%s' is already capturing\n", name.c_str());
  if (device == nullptr) {
    QVAL_Log(2, "Error: Unable to capture from audio input device '%s'\n", name.c_str());
    return false;
  }
  qvalcCaptureStart(device);
  capturing = 1;
  return true;
}

// device keeps its pointer after the close, so the input still owns the object; the destructor or
// QVAL_InputResume deletes it.
bool AudioInputDevice::StopCapture() {
  if (!capturing) {
    QVAL_Log(2, "Error: Audio input device '%s' is not currently capturing\n", name.c_str());
    return false;
  }
  qvalcCaptureCloseDevice(device);
  capturing = 0;
  return true;
}

uint32_t Audio_RefreshInputDeviceList() {
  const char* list = qvalcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
  if (list == nullptr) {
    s_Names.clear();
    return 0;
  }
  std::vector<std::string> names;
  // Names lie end to end, each with its own terminator, and an empty one ends the list: for "Mic"
  // and "Line" the walk steps 4 and then 5 bytes and stops at the zero that follows.
  for (const char* entry = list; *entry != '\0'; entry += strlen(entry) + 1) names.emplace_back(entry);
  // An unchanged list is left in place, so name pointers given out by QVAL_InputGetInfo outlive an
  // enumeration that finds nothing new.
  if (names != s_Names) s_Names = std::move(names);
  return static_cast<uint32_t>(s_Names.size());
}

void Audio_FreeInputs() {
  s_Inputs.clear();  // each stops its capture as it goes
  s_Paused.clear();
  // With no input left the ids start again from 0, which is where the
  // host's walk over the active inputs begins.
  s_FreedIds.clear();
  s_NextId = 0;
}

int32_t QVAL_InputGetCount(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = Audio_RefreshInputDeviceList();
  return QVAL_OK;
}

int32_t QVAL_InputGetInfo(int32_t index, const char** out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  if (index < 0 || static_cast<uint32_t>(index) >= Audio_RefreshInputDeviceList())
    return Audio_ErrorBadIndex("Index did not map to an existing audio input device\n");
  *out = s_Names[static_cast<size_t>(index)].c_str();
  return QVAL_OK;
}

int32_t QVAL_InputStart(int32_t index, int32_t* outId) {
  if (outId == nullptr) return Audio_ErrorNullParameter();
  if (index < 0 || static_cast<uint32_t>(index) >= Audio_RefreshInputDeviceList())
    return Audio_ErrorBadIndex("Index does not map to an existing audio input device\n");
  const std::string& name = s_Names[static_cast<size_t>(index)];
  auto it = s_Inputs.begin();
  while (it != s_Inputs.end() && it->second->name != name) ++it;
  if (it == s_Inputs.end()) {
    const uint32_t id = TakeId();
    it = s_Inputs.emplace(id, std::make_unique<AudioInputDevice>(name)).first;
    if (it->second->device == nullptr) {
      // The id goes to the back of the freed queue: if 1 and 0 were waiting, 1 was tried and 0 is
      // next now.
      Erase(it);
      return QVAL_SetError(QVAL_ERROR_FAILED, "Failed to open audio input device\n");
    }
  }
  AudioInputDevice* input = it->second.get();
  if (input->capturing) return QVAL_SetError(QVAL_ERROR_REFUSED, "Audio input device is already active\n");
  if (!input->StartCapture()) return QVAL_SetError(QVAL_ERROR_FAILED, "Failed to start audio input device\n");
  *outId = static_cast<int32_t>(it->first);
  return QVAL_OK;
}

int32_t QVAL_InputStop(int32_t id) {
  if (Active(id) == nullptr) return Audio_ErrorBadIndex(kNotActive);
  auto it = s_Inputs.find(static_cast<uint32_t>(id));
  if (!it->second->StopCapture()) return QVAL_SetError(QVAL_ERROR_FAILED, "Failed to close audio input device\n");
  Erase(it);
  return QVAL_OK;
}

int32_t QVAL_InputPause() {
  for (auto& [id, input] : s_Inputs) {
    // Inputs already paused are passed over, so a second pause in a row does not list an id twice.
    if (!input->capturing) continue;
    input->StopCapture();
    s_Paused.push_back(id);
  }
  return QVAL_OK;
}

int32_t QVAL_InputResume() {
  // The pause closed the streams: each input opens its endpoint again and
  // goes on under its id.
  for (uint32_t id : s_Paused) {
    auto it = s_Inputs.find(id);
    if (it == s_Inputs.end() || it->second->capturing) continue;
    AudioInputDevice* input = it->second.get();
    // The closed device object is still owned here and has to be freed before its pointer is
    // overwritten.
    delete input->device;
    input->device = qvalcCaptureOpenDevice(input->name.c_str());
    if (input->device == nullptr) QVAL_Log(2, "Error: Unable to open audio input device '%s'\n", input->name.c_str());
    input->StartCapture();
  }
  s_Paused.clear();
  return QVAL_OK;
}

// Paused inputs are counted too, since a pause leaves their entries in the map.
int32_t QVAL_InputGetNumActive(uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  *out = static_cast<uint32_t>(s_Inputs.size());
  return QVAL_OK;
}

int32_t QVAL_InputGetAvailableBytes(int32_t id, uint32_t* out) {
  if (out == nullptr) return Audio_ErrorNullParameter();
  AudioInputDevice* input = Active(id);
  if (input == nullptr) return Audio_ErrorBadIndex(kNotActive);
  int samples = 0;
  // Each 16-bit mono sample takes two bytes, so 480 waiting samples are reported as 960.
  qvalcGetIntegerv(input->device, ALC_CAPTURE_SAMPLES, 1, &samples);
  *out = static_cast<uint32_t>(samples) * 2;
  return QVAL_OK;
}

int32_t QVAL_InputGetData(int32_t id, void* destination, int32_t bytes) {
  if (destination == nullptr) return Audio_ErrorNullParameter();
  if (bytes < 0) return QVAL_SetError(QVAL_ERROR_BAD_VALUE, "Requested audio input data size cannot be less than 0\n");
  if (bytes % 2 != 0)
    return QVAL_SetError(QVAL_ERROR_BAD_VALUE, "Requested audio input data size must be a multiple of 2\n");
  AudioInputDevice* input = Active(id);
  if (input == nullptr) return Audio_ErrorBadIndex(kNotActive);
  // The loss is asked about before reading, so a lost endpoint ends in an error with destination
  // untouched.
  if (qvalcCaptureLost(input->device)) return QVAL_SetError(QVAL_ERROR_FAILED, "Audio input device was lost\n");
  qvalcCaptureSamples(input->device, destination, static_cast<uint32_t>(bytes) / 2);
  return QVAL_OK;
}

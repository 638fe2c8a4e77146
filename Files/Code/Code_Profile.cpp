#include "Files/Code/Code_Profile.h"

namespace {

const uint8_t kOff = 0;
void NoBegin(uint32_t, uint32_t) {}
void NoEnd() {}

}  // namespace

// Constant-initialised, so a marker run during another file's start-up finds it.
constinit ProfileHooks g_ProfileHooks{&kOff, &NoBegin, &NoEnd, &NoEnd};

void Profile_SetHooks(const ProfileHooks& hooks) { g_ProfileHooks = hooks; }

#pragma once
// The instance built-in variables: per-instance properties that scripts read
// and write as plain variables (x, speed, alarm, path_scale, phy_rotation ...).
// They register first, so they hold the lowest ids of the built-in table.
#include <cstdint>

class CInstance;

// Number of instance variables, the first global id.
constexpr int32_t INSTANCE_VARIABLE_COUNT = 93;

// True when the instance has a physics object. With flags bit 0 the room's
// physics world is checked first (a missing room counts as a room without
// one); each failed check reports its message.
bool Physics_CheckSettable(CInstance* instance, int32_t unused, int32_t flags);

#pragma once
// The camera and view builtins: cameras created, configured, applied and
// queried by scripts, and the eight views of the current room bound to
// them. The runner's early initialisation registers them, apart from the
// master registrar's groups.

// Registers the forty-eight builtins in their fixed order.
void Camera_InitFunctions();

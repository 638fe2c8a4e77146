#pragma once
// The read-only globals that describe the platform the runner is on.

// Registers os_type, os_device, os_version, os_browser, browser_width and
// browser_height through the built-in variable table.
void Platform_RegisterVariables();

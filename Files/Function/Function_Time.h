#pragma once
// The time-source builtins: creating, configuring, controlling, querying and
// destroying time sources, call_later and call_cancel, and the seconds to
// beats-per-minute conversions.

// Registers the twenty-one builtins in their fixed order.
void TimeSource_InitFunctions();

#pragma once
// Which thread is the main thread. Script-facing code checks it before it
// touches values and objects that only the main thread may change.

namespace host {

// True on the thread marked as the main thread; before any mark, on the
// process's first thread (the one that runs static initialisation and main).
bool IsMainThread();

// Makes the calling thread the main thread (and no other).
void MarkMainThread();

}  // namespace host

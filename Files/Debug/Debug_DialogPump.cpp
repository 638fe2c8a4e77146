/*
 * Keeps the debugger answered by a worker thread while a modal dialog blocks the main thread. The
 * worker polls, then waits for the period to end or for the stop flag, which its own mutex guards.
 * Nothing guards s_Pump itself, so starting and stopping belong on one thread.
 */
#include "Files/Debug/Debug_DialogPump.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Files/Debug/Debug_Control.h"
#include "Files/Debug/Debug_State.h"
#include "Files/Networking/Networking_Debugger.h"
#include "Files/Networking/Networking_Sockets.h"

qvServer* DebugServer = nullptr;

namespace {

struct DialogPumpThread {
  std::mutex lock;
  std::condition_variable wake;
  bool stopRequested = false;
  std::thread worker;
};
DialogPumpThread* s_Pump = nullptr;

void PollDebugServer() {
  std::lock_guard<std::recursive_mutex> hold(NetworkLock());
  Debugger_ServiceServer(DebugServer);
}

void PumpBody(DialogPumpThread* pump) {
  PollDebugServer();
  std::unique_lock<std::mutex> held(pump->lock);
  // The stop request wakes the wait, so closing a dialog never waits out a period.
  while (!pump->wake.wait_for(held, std::chrono::milliseconds(16), [pump] { return pump->stopRequested; })) {
    // Released during the poll so that a stop can be posted meanwhile; wait_for tests the flag
    // before it sleeps.
    held.unlock();
    PollDebugServer();
    held.lock();
  }
}

}  // namespace

void Debug_StartDialogPumpThread() {
  DebuggerState.halted = true;
  // The blocked frames would count as the dialog's time.
  Debug_StopCallTreeProfiling();
  if (s_Pump != nullptr || DebugServer == nullptr) return;
  DebuggerState.pauseRequest = false;
  s_Pump = new DialogPumpThread();
  s_Pump->worker = std::thread(PumpBody, s_Pump);
}

void Debug_StopDialogPumpThread() {
  DebuggerState.halted = false;
  if (s_Pump == nullptr) return;
  {
    std::lock_guard<std::mutex> held(s_Pump->lock);
    // Set under the lock, so the worker cannot miss it between testing the flag and falling
    // asleep.
    s_Pump->stopRequested = true;
  }
  s_Pump->wake.notify_all();
  // The caller must not hold the network lock here, or a worker waiting for it would never finish.
  s_Pump->worker.join();
  delete s_Pump;
  s_Pump = nullptr;
}

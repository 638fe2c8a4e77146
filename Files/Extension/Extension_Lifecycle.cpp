#include "Files/Extension/Extension_Lifecycle.h"

namespace {
const ExtensionLifecycle* s_Lifecycle = nullptr;
}

bool Extension_Initialize() {
  return s_Lifecycle == nullptr || s_Lifecycle->initialize == nullptr || s_Lifecycle->initialize();
}

bool Extension_Finalize() {
  return s_Lifecycle == nullptr || s_Lifecycle->finalize == nullptr || s_Lifecycle->finalize();
}

void Extension_SetLifecycle(const ExtensionLifecycle* lifecycle) { s_Lifecycle = lifecycle; }

#pragma once
// Weak references: objects that point at a target without keeping it alive.
// The target keeps a list of the weak references aimed at it and clears
// their target field when it dies.
#include "Files/ScriptObject/QVObjectBase.h"

class WeakRef : public QVObjectBase {
 public:
  QVObjectBase* m_target;  // null once cleared
};

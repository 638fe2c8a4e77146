#pragma once
// One game step and the switches around it.

// Replaces the whole step while set (the rollback game's own step); called
// with a pointer the only hook ignores.
using StepHook = void (*)(void* argument);
extern StepHook g_StepHook;

// The collector's per-step slice, only while no room change is pending.
void GarbageCollectStep();
// The main window has the focus; the pause-when-inactive option reads it.
// Tests replace it (null restores the window's answer).
using WindowActiveQuery = bool (*)();
void GameStep_SetWindowActiveQuery(WindowActiveQuery query);

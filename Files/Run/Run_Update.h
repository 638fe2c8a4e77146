#pragma once
// The update phase of a step: the game state advanced by one step in a fixed
// order of phases, with the queued list changes applied after each and an
// end as soon as a room change is asked for. Main thread, room running.
void UpdateFrame();

// Rooms hold no tile-map layer elements yet, so no reference names one and
// every test misses.
#include "Files/Function/Function_Game_Tilemap.h"

bool Tilemap_PointPlace(const RValue*, CDsList*, float, float) { return false; }
bool Tilemap_CollisionRect(const RValue*, CDsList*, bool, float, float, float, float) { return false; }
bool Tilemap_CollisionEllipse(const RValue*, CDsList*, bool, float, float, float, float) { return false; }
bool Tilemap_CollisionLine(const RValue*, CDsList*, bool, float, float, float, float) { return false; }
bool Tilemap_InstancePlace(CInstance*, const RValue*, CDsList*, float, float) { return false; }

#pragma once
// The local planners: the linear one walks the straight line to a goal and
// stops at the first blocked step; the potential-field one turns away from
// obstacles within a bounded turn, looking ahead before each step. The path
// forms simulate the whole walk into a path and put the instance back.
// Target -3 means solid instances (or any, with checkAll) of self's
// collision space; any other target names an object or instance.
#include <cstdint>

class CInstance;
class CPath;
struct QVObjectBase;

struct PotentialSettings {
  float maxTurn = 30.0f;    // degrees per step, also the turn made on the spot
  float angleStep = 10.0f;  // degrees between the directions tried
  float lookAhead = 3.0f;   // in steps
  bool turnOnSpot = true;
};
extern PotentialSettings g_PotentialSettings;

bool Motion_PlaceFree(QVObjectBase* self, int32_t target, bool checkAll, float x, float y);
// Degrees in [0, 360), counter-clockwise with y down.
float Motion_PointDirection(float x1, float y1, float x2, float y2);
bool Motion_LinearStep(CInstance* self, int32_t target, bool checkAll, float xg, float yg, float step);
bool Motion_LinearPath(CInstance* self, CPath* path, int32_t target, bool checkAll, float xg, float yg, float step);
bool Motion_PotentialTryDirection(CInstance* self, int32_t target, bool checkAll, float direction, float step);
bool Motion_PotentialStep(CInstance* self, int32_t target, bool checkAll, float xg, float yg, float step);
bool Motion_PotentialPath(CInstance* self, CPath* path, int32_t target, bool checkAll, float xg, float yg, float step,
                          float factor);
// Each number raised to at least 1.
void Motion_PotentialSettings(bool turnOnSpot, float maxTurn, float angleStep, float lookAhead);

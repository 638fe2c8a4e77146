// Builtins that describe a sprite: its convex outline.
#include <vector>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Convert.h"
#include "Files/Code/RValue.h"
#include "Files/Code/ScriptArray.h"
#include "Files/Function/Function_Graphics.h"
#include "Files/Sprite/Sprite_ConvexHull.h"

namespace {
bool Given(int32_t argc, RValue* args, int32_t index) {
  return argc > index && GetRValueKind(&args[index]) != VALUE_UNDEFINED;
}
}  // namespace

void F_SpriteGetConvexHull(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc < 1 || argc > 3) ErrorConsole->Output("sprite_get_convex_hull takes 1,2 or 3 parameters, called with %d\n", argc);
  if (argc < 1) {
    MakeRealArrayResult(result, {});
    return;
  }
  const int32_t sprite = QVGRef(args, 0, REFID_SPRITE);
  const int32_t maxPoints = Given(argc, args, 1) ? QVGI32(args, 1) : -1;
  const int32_t subimage = Given(argc, args, 2) ? QVGI32(args, 2) : 0;
  const std::vector<HullPoint> hull = Sprite_GetConvexHull(sprite, maxPoints, subimage);
  std::vector<float> values;
  values.reserve(hull.size() * 2);
  for (const HullPoint& p : hull) {
    values.push_back(p.x);
    values.push_back(p.y);
  }
  MakeRealArrayResult(result, values.data(), static_cast<int32_t>(values.size()));
}

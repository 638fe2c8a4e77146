// draw_tilemap and draw_tile: tiles drawn from a script's draw event
// rather than from a layer.
#include "Files/Background/Background_Class.h"
#include "Files/Background/Background_Main.h"
#include "Files/Base/Console.h"
#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/RValue.h"
#include "Files/Function/Function_LayerArgs.h"
#include "Files/Function/Function_Layer_Handlers.h"
#include "Files/Graphics/Graphics_Matrix.h"
#include "Files/Graphics/Graphics_Quad.h"
#include "Files/Graphics/Graphics_RenderState.h"
#include "Files/Object/Object_Instance.h"
#include "Files/Room/Room_LayerList.h"
#include "Files/Room/Room_Layers.h"
#include "Files/Room/Room_TilemapCells.h"
#include "Files/Room/Room_TilemapDraw.h"

namespace {

// The forced depth, else the calling instance's (draw_tile only), else the current one.
float BuiltinDrawDepth(const CInstance* self) {
  // The kind test keeps i_depth from being read off a caller that is not an object instance.
  // Whichever source wins, the value still goes through Layer_LimitDepth.
  float depth = GR_Depth;
  if (g_LayerDepthForced) depth = g_LayerForcedDepth;
  else if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) depth = self->i_depth;
  return Layer_LimitDepth(depth);
}

}  // namespace

void F_DrawTilemap(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // The result stays -1 on every path, also after the map is drawn.
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("draw_tilemap", argc, 3)) return;
  CLayerTilemapElement* map = LayerArgs_Tilemap(Layer_GetTargetRoom(), args, 0, false);
  if (map == nullptr) {
    ErrorConsole->Output("draw_tilemap() - couldn't find specified tilemap\n");
    return;
  }
  if (map->m_pTiles == nullptr) {
    QVError("draw_tilemap() - tilemap element corrupted");
    return;
  }
  // The cells must be unpacked before Tilemap_Draw gets the map; a failure here ends the call
  // without a message.
  if (!Tilemap_EnsureUnpacked(map)) return;
  const float x = QVGF(args, 1), y = QVGF(args, 2);
  // Passing null leaves the calling instance's depth out: only the forced or the current depth can
  // apply.
  Tilemap_Draw(&g_ViewBounds.left, nullptr, map, x, y, BuiltinDrawDepth(nullptr));
}

void F_DrawTile(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  LayerResult_Number(result, -1);
  if (!LayerArgs_Count("draw_tile", argc, 5)) return;
  const CBackground* set = Background_GetByIndex(QVGI32(args, 0));
  if (set == nullptr) {
    ErrorConsole->Output("draw_tile() - couldn't find specified tilemap\n");
    return;
  }
  const auto given = static_cast<uint32_t>(QVGI32(args, 1));
  // Only the index bits are compared, since the word may also carry mirror, flip and rotate bits.
  // A set with tileCount 16 accepts indices 0 to 15.
  if (static_cast<int64_t>(given & TILE_INDEX_MASK) >= set->tileCount) {
    ErrorConsole->Output("draw_tile() - tile index outside tile set count\n");
    return;
  }
  const int32_t frame = QVGI32(args, 2);
  const float x = QVGF(args, 3), y = QVGF(args, 4);
  // The whole word is passed on, not just its index, so the orientation bits reach the drawing
  // code.
  Tile_Draw(set, given, frame, x, y, BuiltinDrawDepth(self));
}

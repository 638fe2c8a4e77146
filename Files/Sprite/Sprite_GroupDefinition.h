#pragma once
// The sprites of a texture group made at run time, from a definition struct
// (or the script value of its JSON text): per sprite its size, origin, box,
// speed, frames as rectangles on the group's textures, a nine-slice and its
// frame keys. The walk is lenient: what it cannot use is reported on the
// error console and skipped; every sprite given as a struct is made.
#include <string>
#include <vector>

struct RValue;

struct GroupDefinitionResult {
  std::vector<int32_t> sprites;  // the indices made, in order
  bool knownTopLevel = true;  // false after an unknown top-level key
  std::string lastMessage;  // the most recent report
};

// Walks the definition; textures are the group's texture ids, frames name
// them by position ("tp") or by id ("texture").
GroupDefinitionResult TextureGroupDef_ParseStyle(const RValue* definition, const std::vector<int32_t>& textures);

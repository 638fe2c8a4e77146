#pragma once
// The surface builtins of the "Graphic" group: making, sizing and freeing
// surfaces, the target stack, and drawing a surface.

void Function_Surface_Register();

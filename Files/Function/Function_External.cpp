#include "Files/Function/Function_External.h"

#include "Files/Code/Code_Args.h"
#include "Files/Code/Code_Error.h"
#include "Files/Code/Code_Runner.h"
#include "Files/Code/RValue.h"
#include "Files/Extension/Extension_External.h"
#include "Files/Extension/Extension_Main.h"

namespace {

void NoteWallpaper(const char* name) {
  if (LiveWallpaperMode) QVError("Error :: %s invalid in a Live Wallpaper\n", name);
}

}  // namespace

void F_ExternalDefine(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  SetRValueReal(result, -1.0);
  NoteWallpaper("external_define");
  if (argc < 5) {
    QVError("Wrong number of arguments to external_define()");
    return;
  }
  const char* library = QVGS(args, 0);
  const char* function = QVGS(args, 1);
  // The call type is decided by the export that is found.
  const int32_t resultKind = QVGI32(args, 3);
  const int32_t n = QVGI32(args, 4);
  if (n < 0 || argc != n + 5) {
    QVError("Wrong number of arguments to external_define()");
    return;
  }
  if (n > EXTERNAL_MAX_ARGS) {
    QVError("DLL functions can have at most 16 arguments");
    return;
  }
  uint32_t kinds[EXTERNAL_MAX_ARGS] = {};
  for (int32_t k = 0; k < n; ++k) {
    const int32_t kind = QVGI32(args, 5 + k);
    if (n > 4 && kind != 0) {
      QVError("DLL functions with more than 4 arguments cannot have string arguments");
      return;
    }
    kinds[k] = kind == 1 ? EXTERNAL_KIND_STRING : EXTERNAL_KIND_REAL;
  }
  char path[EXTERNAL_PATH_SIZE] = {};
  void* handle = External_LoadLibrary(library, path);
  // Defined under the name as the script gave it, not the resolved path.
  const int32_t index = External_Define(handle, library, function, n, kinds,
                                        resultKind == 1 ? EXTERNAL_KIND_STRING : EXTERNAL_KIND_REAL);
  if (index == -1) QVError("Error defining an external function.");
  SetRValueReal(result, index);
}

void F_ExternalCall(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
  NoteWallpaper("external_call");
  const int32_t index = argc > 0 ? QVGI32(args, 0) : -1;
  if (index < 0) {
    SetRValueReal(result, -1.0);
    return;
  }
  Extension_Call(self, other, index, argc - 1, args + 1, result);
}

void F_ExternalFree(RValue*, CInstance*, CInstance*, int32_t, RValue* args) {
  NoteWallpaper("external_free");
  const char* name = QVGS(args, 0);
  if (name != nullptr) External_Free(name);
}

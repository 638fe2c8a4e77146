/*
 * Keeps the table of fuzz targets by name, runs target bodies under a guard, and sets up one
 * scratch folder tree per process. A refusal travels as an exception raised inside the body, which
 * RunGuarded catches and reports as false. A failed check matches neither of its catches, so it is
 * not mistaken for a refusal.
 */
#include "FuzzTarget.h"

#include <ftw.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

#include "Files/Base/Console.h"
#include "Files/Code/Code_Error.h"
#include "Files/Run/Run_Folders.h"
#include "support/ExitTrap.h"

namespace fuzz {
namespace {

struct Refused {};

void ThrowRefusal(RuntimeErrorThrowInfo&) { throw Refused{}; }

// Built on first use, because registrations run during static initialisation, whose order across
// source files is not fixed.
std::map<std::string, TargetFn>& Targets() {
  static std::map<std::string, TargetFn> targets;
  return targets;
}

NullConsole g_quiet;

}  // namespace

#ifdef KOVRA_FUZZ_REPLAY
void CheckFailed(const char* condition, const char* file, int line) {
  throw std::runtime_error(std::string(file) + ":" + std::to_string(line) + ": check failed: " + condition);
}
#else
void CheckFailed(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}
#endif

Registration::Registration(const char* name, TargetFn fn) { Targets()[name] = fn; }

TargetFn FindTarget(const std::string& name) {
  auto it = Targets().find(name);
  return it != Targets().end() ? it->second : nullptr;
}

bool RunGuarded(void (*body)(void* state), void* state) {
  // Nested runs share the outer run's set-up.
  static int depth = 0;
  // A nested run saves the quiet console here and puts it back, so output stays dropped until the
  // outer run ends.
  IConsole* consoles[3] = {DebugConsole, ReleaseConsole, ErrorConsole};
  DebugConsole = ReleaseConsole = ErrorConsole = &g_quiet;
  test::ExitTrap trap;
  Error_SetThrower(&ThrowRefusal);
  ++depth;
  bool finished = true;
  try {
    body(state);
  } catch (const Refused&) {
    finished = false;
  } catch (const test::ExitCalled&) {
    finished = false;
  }
  // Only the outermost run removes the thrower; at depth 2 the count falls to 1 and the outer body
  // keeps it.
  if (--depth == 0) Error_SetThrower(nullptr);
  DebugConsole = consoles[0];
  ReleaseConsole = consoles[1];
  ErrorConsole = consoles[2];
  return finished;
}

void EmptyFolder(const std::string& path) {
  // Depth-first, so folders are emptied before their own removal. Multiplying by 0 hides a failed
  // remove, since a nonzero result would stop the walk.
  nftw(
      path.c_str(), [](const char* p, const struct stat*, int, FTW* f) { return f->level > 0 ? remove(p) * 0 : 0; }, 16,
      FTW_DEPTH | FTW_PHYS);
}

const Folders& ScratchFolders() {
  static Folders folders = [] {
    Folders f;
    const char* tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/kovra-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    f.root = pattern;
    f.game = f.root + "/game/";
    f.save = f.root + "/save/";
    mkdir(f.game.c_str(), 0700);
    mkdir(f.save.c_str(), 0700);
    SetGameDirectory(f.game.c_str());
    SetSavePrePend(f.save.c_str());
    std::atexit([] {
      EmptyFolder(ScratchFolders().root);
      rmdir(ScratchFolders().root.c_str());
    });
    return f;
  }();
  return folders;
}

}  // namespace fuzz

#pragma once
// The package reader: the checked image and the two walks over its chunks.
// The first pass (Code_Load) takes the strings, the general header, the code
// table and the variables; the full pass (LoadGameData) resets the stores an
// earlier game filled and hands every chunk to its reader. Records are read
// in place: the image must outlive the loaded game. What the reader keeps
// (the general header, its process-wide state) is in Files/Base/PackageState.h,
// where the world reads it. Main thread only.
#include <cstdint>

#include "Files/Base/PackageState.h"
#include "Files/Base/PackageView.h"
#include "Files/Game/Game_Code.h"

// Checks the whole image (every chunk, count, offset and reference chain)
// without changing it. A package that fails is refused: the reason on the
// error console as "Error loading game data: <reason>\n" and false. The
// container size check is reported through the error reporter.
// The argument words of the reference chains go to references when given.
bool Package_Check(const PackageView& image, ReferenceLists* references = nullptr);

// The first pass over PackageReader.image (set by RunnerLoadGame or the
// caller). Checks the image first; false when it was refused.
bool Code_Load();
// The full pass: true when every chunk was known; false without an image,
// after a refused check or when a tag was unknown.
bool LoadGameData();
// The one entry point over an image the caller owns (tests, tools): sets
// the image, runs both passes and returns the full pass's answer.
bool LoadGameData(uint8_t* image, uint32_t size);

// Forgets everything the reader holds (the image is the caller's, or
// Game_ReleaseData's): the one reset of the reader's state.
void Game_ForgetPackage();

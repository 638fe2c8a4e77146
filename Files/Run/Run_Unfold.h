#pragma once
// Files whose names carry '@' are moved into sub-folders of their folder,
// '@' reading as the path separator: "a@b@c.txt" becomes "a/b/c.txt".
// Hidden (leading '.'), read-only and non-regular entries stay where they
// are; a failed move or folder creation is skipped silently.

// Returns how many files were moved.
int UnfoldFileNames(const char* folder);

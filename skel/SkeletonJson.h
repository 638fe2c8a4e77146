#pragma once
// Reads skeleton data from the JSON layout of skel/FORMAT.md.
#include "skel/SkeletonData.h"

struct spSkeletonJson {
  float scale;
  spAttachmentLoader* attachmentLoader;  // owned
  char* error;  // the last failure's text, or null
};
spSkeletonJson* spSkeletonJson_create(const spAtlas* atlas);
void spSkeletonJson_dispose(spSkeletonJson* json);
// Parses `length` bytes of `text` (a negative length: up to its NUL), up to
// the end of its first complete value. Null on failure, with `json->error`
// set and everything built so far freed.
spSkeletonData* spSkeletonJson_readSkeletonData(spSkeletonJson* json, const char* text, int length = -1);

#pragma once
// The HTTP request builtins of the File group, registered in the group's
// order (http_post_string, http_get, http_get_file, http_request, the
// cross-origin and connect time-out settings); their results come back as
// HTTP events (subtype 62).
void Http_InitFunctions();

#pragma once
// The HTTP request builtins of the File group (http_get, http_get_file,
// http_post_string, http_request and the connect time-out and cross-origin
// settings); their results come back as HTTP events (subtype 62).
void Http_InitFunctions();

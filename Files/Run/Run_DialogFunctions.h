#pragma once
// The dialog builtins: asynchronous (an id now, the answer as event 63) and
// modal (the answer returned).

void Dialog_RegisterFunctions();

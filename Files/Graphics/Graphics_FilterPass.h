#pragma once
// The filter pass: a filter host's "layer_begin" and "layer_end" run the
// layer (or everything drawn so far) through the filter's shader by way of a
// pooled temporary surface. Main thread only, inside the draw pass.

class FilterHost;

void FilterPass_LayerBegin(FilterHost* host);
void FilterPass_LayerEnd(FilterHost* host);
// Installs the pass into the hosts' hooks and the device's surfaces into the
// temporary pool; the scissor hook is left to the draw pass. Uninstall clears both.
void FilterPass_Install();
void FilterPass_Uninstall();

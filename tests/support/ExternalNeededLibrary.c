/* The dependency of ExternalNeedsLibrary.c. */
double ext_needed(void) { return 1.0; }

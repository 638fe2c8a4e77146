/* A library that needs another one, which the tests leave behind. */
double ext_needed(void);
double ext_needs(void) { return ext_needed(); }

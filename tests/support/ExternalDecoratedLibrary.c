/* A library whose one export is named "_f@16", the decorated name of f with
 * two numbers. No linker writes such a name, so the export is built as
 * _eP16, a name of the same SysV hash, with only the SysV hash table, and the
 * name is rewritten in the built file. */
double _eP16(double a, double b) { return a * b; }

/* The native library the external-call tests load. */
#include <string.h>

double ext_add(double a, double b) { return a + b; }

double ext_sum16(double a0, double a1, double a2, double a3, double a4, double a5, double a6, double a7, double a8,
                 double a9, double a10, double a11, double a12, double a13, double a14, double a15) {
  return a0 + a1 + a2 + a3 + a4 + a5 + a6 + a7 + a8 + a9 + a10 + a11 + a12 + a13 + a14 + a15;
}

/* Text and number mixed: the text's length plus the number. */
double ext_length_plus(const char* text, double n) { return (text != 0 ? (double)strlen(text) : -100.0) + n; }

static char greeting[64];
const char* ext_greet(const char* name) {
  strcpy(greeting, "hello ");
  strncat(greeting, name != 0 ? name : "(null)", sizeof(greeting) - 7);
  return greeting;
}

/* The builtin shape: result, self, other, count, arguments (16-byte values, a double first). */
void ext_builtin(double* result, void* self, void* other, int count, double* args) {
  (void)self;
  (void)other;
  result[0] = count > 0 ? args[0] * 2.0 : -1.0;
  ((unsigned int*)result)[3] = 0; /* kind 0: a number */
  ((unsigned int*)result)[2] = 0;
}

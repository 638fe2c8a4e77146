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


/* The callbacks a library may keep: it posts one event with a map at once. */
typedef void (*PostFn)(int map, int subtype);
typedef int (*CreateMapFn)(int count, ...);
static void* callbacks[4];
double ext_RegisterCallbacks_now(void* post, void* create, void* addDouble, void* addString) {
  callbacks[0] = post;
  callbacks[1] = create;
  callbacks[2] = addDouble;
  callbacks[3] = addString;
  ((PostFn)post)(((CreateMapFn)create)(1, "from", 7.0, (const char*)0), 70);
  return 0.0;
}
void* ext_callback(int i) { return callbacks[i]; }

/* The interface table of the last initialiser call, copied. */
static void* table[100];
static unsigned long tableSize;
static int initCalls;
void QVExtensionInitialise(void* const* given, unsigned long size) {
  memcpy(table, given, sizeof table);
  tableSize = size;
  ++initCalls;
  /* Entry 1 prints to the release console: the whole-runner test reads it. */
  ((void (*)(const char*, ...))given[1])("test library initialised with %lu bytes\n", size);
}
void* ext_table_entry(int n) { return table[n]; }
unsigned long ext_table_size(void) { return tableSize; }
int ext_init_calls(void) { return initCalls; }

/* Start-up and end functions of an extension: counted. */
static int started, ended;
double ext_start(void) { return ++started; }
double ext_end(void) { return ++ended; }
int ext_started(void) { return started; }
int ext_ended(void) { return ended; }

/* Run before graphics start: keeps its argument. */
static char preGraphics[64];
void PreGraphicsInitialisation(const char* argument) { strncpy(preGraphics, argument, sizeof preGraphics - 1); }
const char* ext_pregraphics_argument(void) { return preGraphics; }

/* A text result that is no text. */
const char* ext_null_text(void) { return 0; }

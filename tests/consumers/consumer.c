/* A host of the installed library, in C89: it includes norvatelix.h, holds
 * each export in a pointer of the exact type that a host declares (int results
 * and parameters: int32_t is int on every target; stdcall on 32-bit Windows),
 * and calls two exports that answer without a scale. Exit status 0 when both
 * return NVX_RESULT_NOT_SUPPORTED.
 *
 * Built by tests/consumers/run through find_package and through pkg-config,
 * and compiled on its own as C89, C++98 and as Visual C++ 6 to 2010 see it
 * (with CONSUMER_TYPES_ONLY: the types without the calls, which need a C
 * library that those checks lack). */
#include "norvatelix.h"

#if defined(_WIN32) && !defined(_WIN64)
#define CONSUMER_CALL __stdcall
#else
#define CONSUMER_CALL
#endif

typedef int(CONSUMER_CALL* DateTimeFn)(int, int, const char*, int, int);
typedef int(CONSUMER_CALL* Command6Fn)(int, int, const char*, int, int, int);
typedef int(CONSUMER_CALL* Command7Fn)(int, int, const char*, int, int, int, int);
typedef int(CONSUMER_CALL* Download7Fn)(int, int, const char*, const char*, int, int, int);
typedef int(CONSUMER_CALL* Download8Fn)(int, int, const char*, const char*, int, int, int, int);

struct Exports {
  Command6Fn clear_records;
  Download8Fn all_plu;
  Download8Fn add_plu;
  DateTimeFn date_time;
  Command7Fn clear_records_password;
  Download8Fn groups;
  Download8Fn departments;
  Download8Fn operators;
  Download8Fn texts;
  Download8Fn ingredients;
  Download7Fn info1;
  Download7Fn info2;
  Download8Fn shortcut_keys;
  Download8Fn strings;
  Download8Fn adverts;
  Download8Fn units;
  Command6Fn upload;
};

static const struct Exports kExports = {
    Downclearrecord, DownAllPLU, DownAddPLU, DownDateTime, Downclearrecordpass, DownSPZ,   Downbm,
    DownOperator,    Downsmxx,   Downcf,     Downkzxx1,    Downkzxx2,           DownShort, Downhzc,
    Downguanggao,    Downjldw,   UPRecord};

#ifdef CONSUMER_TYPES_ONLY
const struct Exports* ConsumerExports(void);
const struct Exports* ConsumerExports(void) { return &kExports; }
#else
#include <stdio.h>

int main(void) {
  /* QueryVersion 0: both give up before they open a link. */
  const int password = kExports.clear_records_password(0, 1, "127.0.0.1", 0, 0, 0, 1234);
  const int upload = kExports.upload(0, 1, "127.0.0.1", 0, 0, 0);
  printf("Downclearrecordpass %d\nUPRecord %d\n", password, upload);
  return password == NVX_RESULT_NOT_SUPPORTED && upload == NVX_RESULT_NOT_SUPPORTED ? 0 : 1;
}
#endif

/* c-host: a Windows host in C89 that includes norvatelix.h, links against an
 * import library of Norvatelix.dll (no LoadLibrary, no GetProcAddress) and
 * calls one export with the arguments of its command line:
 *
 *   c-host [--cpu] EXPORT ARG...
 *
 * The arguments follow the export's parameters (nvx-host --help lists them):
 * numbers in decimal (a leading '-' allowed) or hexadecimal after 0x; a
 * Separator may also be one character that is not a digit, which passes its
 * byte value; IP and FileName pass as texts. It prints the result code on the
 * first line, then "fpu 0xNNNN", the x87 control word after the call; with
 * --cpu also "cpu-ms C wall-ms W", the CPU time (user and kernel) that the
 * process spent in the call and the call's wall time. Exit status 0 after a
 * call, 2 on a usage error.
 *
 * It needs neither Windows headers nor a C runtime, so that the one file
 * builds with MinGW (whose runtime calls main) and for the Microsoft ABI with
 * clang, linked by lld-link without any runtime (entry NvxHostEntry).
 */
#include "norvatelix.h"

#define HOST_API __stdcall

typedef struct {
  unsigned long low;
  unsigned long high;
} HostFileTime;

char* HOST_API GetCommandLineA(void);
void* HOST_API GetStdHandle(unsigned long which);
int HOST_API WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                       void* overlapped);
void* HOST_API GetCurrentProcess(void);
int HOST_API GetProcessTimes(void* process, HostFileTime* creation, HostFileTime* exit,
                             HostFileTime* kernel, HostFileTime* user);
unsigned long HOST_API GetTickCount(void);
void HOST_API ExitProcess(unsigned int code);

#define HOST_STD_OUTPUT ((unsigned long)-11)
#define HOST_STD_ERROR ((unsigned long)-12)
#define HOST_MAX_ARGS 16

typedef nvx_int32_t I;
typedef const char* S;

/* The parameter lists of the exports. */
typedef I(NVX_CALL* DateTimeFn)(I, I, S, I, I);
typedef I(NVX_CALL* Command6Fn)(I, I, S, I, I, I);
typedef I(NVX_CALL* Command7Fn)(I, I, S, I, I, I, I);
typedef I(NVX_CALL* Download7Fn)(I, I, S, S, I, I, I);
typedef I(NVX_CALL* Download8Fn)(I, I, S, S, I, I, I, I);

/* One export: its name and the one pointer that matches its parameters. */
typedef struct {
  const char* name;
  DateTimeFn date_time;
  Command6Fn command6;
  Command7Fn command7;
  Download7Fn download7;
  Download8Fn download8;
} Export;

static const Export kExports[] = {
    {"Downclearrecord", 0, Downclearrecord, 0, 0, 0},
    {"DownAllPLU", 0, 0, 0, 0, DownAllPLU},
    {"DownAddPLU", 0, 0, 0, 0, DownAddPLU},
    {"DownDateTime", DownDateTime, 0, 0, 0, 0},
    {"Downclearrecordpass", 0, 0, Downclearrecordpass, 0, 0},
    {"DownSPZ", 0, 0, 0, 0, DownSPZ},
    {"Downbm", 0, 0, 0, 0, Downbm},
    {"DownOperator", 0, 0, 0, 0, DownOperator},
    {"Downsmxx", 0, 0, 0, 0, Downsmxx},
    {"Downcf", 0, 0, 0, 0, Downcf},
    {"Downkzxx1", 0, 0, 0, Downkzxx1, 0},
    {"Downkzxx2", 0, 0, 0, Downkzxx2, 0},
    {"DownShort", 0, 0, 0, 0, DownShort},
    {"Downhzc", 0, 0, 0, 0, Downhzc},
    {"Downguanggao", 0, 0, 0, 0, Downguanggao},
    {"Downjldw", 0, 0, 0, 0, Downjldw},
    {"UPRecord", 0, UPRecord, 0, 0, 0},
};

static void Write(unsigned long which, const char* text) {
  unsigned long size = 0;
  unsigned long written = 0;
  while (text[size] != '\0') ++size;
  WriteFile(GetStdHandle(which), text, size, &written, 0);
}

/* Writes a number in decimal, or in hexadecimal with four digits after 0x. */
static void WriteNumber(long value, int hex) {
  char digits[16];
  int n = sizeof digits - 1;
  unsigned long magnitude = value < 0 ? 0UL - (unsigned long)value : (unsigned long)value;
  digits[n] = '\0';
  do {
    digits[--n] = "0123456789abcdef"[magnitude % (hex ? 16 : 10)];
    magnitude /= hex ? 16 : 10;
  } while (magnitude != 0 || (hex && n > (int)sizeof digits - 5));
  if (hex) {
    digits[--n] = 'x';
    digits[--n] = '0';
  } else if (value < 0) {
    digits[--n] = '-';
  }
  Write(HOST_STD_OUTPUT, digits + n);
}

static int SameText(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return *a == *b;
}

/* Splits the command line into words; a double-quoted stretch may hold spaces. */
static int SplitCommandLine(char** words) {
  static char buffer[4096];
  const char* p = GetCommandLineA();
  int count = 0;
  unsigned int used = 0;
  while (count < HOST_MAX_ARGS) {
    int quoted = 0;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0') break;
    words[count++] = buffer + used;
    while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '"') {
        quoted = !quoted;
      } else if (used < sizeof buffer - 1) {
        buffer[used++] = *p;
      }
      ++p;
    }
    if (used < sizeof buffer - 1) buffer[used++] = '\0';
  }
  return count;
}

static int ParseNumber(const char* text, I* out) {
  unsigned long value = 0;
  int negative = 0;
  int base = 10;
  const char* p = text;
  if (*p == '-') {
    negative = 1;
    ++p;
  } else if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  if (*p == '\0') return 0;
  for (; *p != '\0'; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (base == 16 && *p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (base == 16 && *p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      return 0;
    }
    value = value * (unsigned long)base + (unsigned long)digit;
  }
  *out = (I)(negative ? 0UL - value : value);
  return 1;
}

static int ParseSeparator(const char* text, I* out) {
  if (text[0] != '\0' && text[1] == '\0' && !(text[0] >= '0' && text[0] <= '9')) {
    *out = (unsigned char)text[0];
    return 1;
  }
  return ParseNumber(text, out);
}

/* The user and kernel time of the process, in units of 100 ns, modulo 2^32:
 * a difference of two readings is right for calls shorter than 429 s. */
static unsigned long CpuTime(void) {
  HostFileTime creation, exit, kernel, user;
  if (!GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user)) return 0;
  return kernel.low + user.low;
}

static unsigned int FpuControlWord(void) {
  unsigned short word = 0;
  __asm__ __volatile__("fnstcw %0" : "=m"(word));
  return word;
}

static int Usage(void) {
  Write(HOST_STD_ERROR, "usage: c-host [--cpu] EXPORT ARG...\n");
  return 2;
}

static int Run(void) {
  char* words[HOST_MAX_ARGS];
  const int count = SplitCommandLine(words);
  const Export* chosen = 0;
  I n[8];
  const char* text[8];
  int measure = 0;
  int first = 1;
  int given;
  int i;
  unsigned long cpu_before, wall_before, cpu, wall;
  unsigned int fpu;
  I result = 0;

  if (first < count && SameText(words[first], "--cpu")) {
    measure = 1;
    ++first;
  }
  if (first >= count) return Usage();
  for (i = 0; i < (int)(sizeof kExports / sizeof kExports[0]); ++i) {
    if (SameText(words[first], kExports[i].name)) chosen = &kExports[i];
  }
  if (chosen == 0) return Usage();
  given = count - first - 1;
  if (given > 8) return Usage();
  for (i = 0; i < given; ++i) {
    const char* word = words[first + 1 + i];
    text[i] = word;
    n[i] = 0;
    /* IP and FileName stay texts; a download's sixth argument is its Separator. */
    if (i == 2 || (i == 3 && (chosen->download7 || chosen->download8))) continue;
    if (i == 5 && (chosen->download7 || chosen->download8)) {
      if (!ParseSeparator(word, &n[i])) return Usage();
    } else if (!ParseNumber(word, &n[i])) {
      return Usage();
    }
  }

  cpu_before = CpuTime();
  wall_before = GetTickCount();
  if (chosen->date_time && given == 5) {
    result = chosen->date_time(n[0], n[1], text[2], n[3], n[4]);
  } else if (chosen->command6 && given == 6) {
    result = chosen->command6(n[0], n[1], text[2], n[3], n[4], n[5]);
  } else if (chosen->command7 && given == 7) {
    result = chosen->command7(n[0], n[1], text[2], n[3], n[4], n[5], n[6]);
  } else if (chosen->download7 && given == 7) {
    result = chosen->download7(n[0], n[1], text[2], text[3], n[4], n[5], n[6]);
  } else if (chosen->download8 && given == 8) {
    result = chosen->download8(n[0], n[1], text[2], text[3], n[4], n[5], n[6], n[7]);
  } else {
    return Usage();
  }
  /* Before any other call, which might set the control word itself. */
  fpu = FpuControlWord();
  wall = GetTickCount() - wall_before;
  cpu = CpuTime() - cpu_before;

  WriteNumber(result, 0);
  Write(HOST_STD_OUTPUT, "\nfpu ");
  WriteNumber((long)fpu, 1);
  Write(HOST_STD_OUTPUT, "\n");
  if (measure) {
    Write(HOST_STD_OUTPUT, "cpu-ms ");
    WriteNumber((long)(cpu / 10000UL), 0);
    Write(HOST_STD_OUTPUT, " wall-ms ");
    WriteNumber((long)wall, 0);
    Write(HOST_STD_OUTPUT, "\n");
  }
  return 0;
}

/* The C runtime's entry calls main; without a runtime the linker enters here. */
int main(void) { return Run(); }

void NvxHostEntry(void) { ExitProcess((unsigned int)Run()); }

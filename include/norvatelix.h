/* Norvatelix: master data to price-computing scales and sale records back,
 * over TCP/IP (port 1688) or a serial line (19200 baud).
 *
 * Every function addresses one scale, runs to its end on the calling thread
 * and returns the number of records sent or received (0 for the single
 * commands), or one of the negative result codes below. Call one function at
 * a time: a call made while another runs returns NVX_RESULT_BUSY at once.
 */
#ifndef NORVATELIX_H
#define NORVATELIX_H

/* nvx_int32_t, the type of every parameter and result, is int32_t; Visual C++
 * before 2010 lacks <stdint.h>, so there it is the compiler's own __int32. */
#if defined(_MSC_VER) && _MSC_VER < 1600
typedef __int32 nvx_int32_t;
#else
#include <stdint.h>
typedef int32_t nvx_int32_t;
#endif

#if defined(_WIN32) && !defined(_WIN64)
#define NVX_CALL __stdcall
#else
#define NVX_CALL
#endif

#if defined(_WIN32)
#define NVX_API /* exported through the module-definition file */
#else
#define NVX_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
  NVX_RESULT_OK = 0,
  NVX_RESULT_NO_NETWORK = -1,     /* TCP/IP: no ICMP echo was answered */
  NVX_RESULT_LINK_FAILED = -2,    /* the socket or serial port did not open */
  NVX_RESULT_SEND_FAILED = -3,    /* a frame was not accepted, or the link broke */
  NVX_RESULT_NO_INPUT = -5,       /* the input file is missing or gave no records */
  NVX_RESULT_NOT_SUPPORTED = -6,  /* the scale lacks the function */
  NVX_RESULT_INTERNAL_ERROR = -7, /* any other failure */
  NVX_RESULT_BUSY = -8            /* another call is running */
};

/* PortNo 0 selects TCP/IP to IP (dotted IPv4), port 1688; any other n the
 * serial port "COM" n. ShowMsg 1 shows message boxes and the progress window. */

/* Commands the scale to clear its stored records. QueryVersion is not read. */
NVX_API nvx_int32_t NVX_CALL Downclearrecord(nvx_int32_t Reserved, nvx_int32_t ScaleNo,
                                             const char* IP, nvx_int32_t PortNo,
                                             nvx_int32_t ShowMsg, nvx_int32_t QueryVersion);

/* Downloads the PLU records of FileName (one per line, fields split by the low
 * byte of Separator; prices take the point as decimal separator, whatever the
 * locale). QueryVersion > 0 asks the scale first, which picks the record
 * format; Reserved is not read. Returns the number of records sent. */
NVX_API nvx_int32_t NVX_CALL DownAllPLU(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                        const char* FileName, nvx_int32_t PortNo,
                                        nvx_int32_t Separator, nvx_int32_t ShowMsg,
                                        nvx_int32_t QueryVersion);
/* As DownAllPLU, with the add-PLU command (0x1B) in place of 0x11. */
NVX_API nvx_int32_t NVX_CALL DownAddPLU(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                        const char* FileName, nvx_int32_t PortNo,
                                        nvx_int32_t Separator, nvx_int32_t ShowMsg,
                                        nvx_int32_t QueryVersion);

/* Sets the scale's clock to the computer's local date and time. Returns 0. */
NVX_API nvx_int32_t NVX_CALL DownDateTime(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                          nvx_int32_t PortNo, nvx_int32_t ShowMsg);
/* Sends the password that guards the clearing of the scale's records; asks the
 * scale's version first. QueryVersion <= 0 returns -6 at once. Returns 0. */
NVX_API nvx_int32_t NVX_CALL Downclearrecordpass(nvx_int32_t Reserved, nvx_int32_t ScaleNo,
                                                 const char* IP, nvx_int32_t PortNo,
                                                 nvx_int32_t ShowMsg, nvx_int32_t QueryVersion,
                                                 nvx_int32_t Password);

/* The numbered tables and texts below read FileName like DownAllPLU (one record
 * per line, fields split by the low byte of Separator; Reserved is not read)
 * and return the number of records sent. */

/* Sends the commodity groups. QueryVersion 0 returns -6; the scale is never asked. */
NVX_API nvx_int32_t NVX_CALL DownSPZ(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                     const char* FileName, nvx_int32_t PortNo,
                                     nvx_int32_t Separator, nvx_int32_t ShowMsg,
                                     nvx_int32_t QueryVersion);
/* Sends the departments; QueryVersion > 0 asks the scale first. Kinds "x" and "a" get -6. */
NVX_API nvx_int32_t NVX_CALL Downbm(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                    const char* FileName, nvx_int32_t PortNo, nvx_int32_t Separator,
                                    nvx_int32_t ShowMsg, nvx_int32_t QueryVersion);
/* Sends the operators to a scale of kind "d"; always asks the scale, QueryVersion is not read. */
NVX_API nvx_int32_t NVX_CALL DownOperator(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                          const char* FileName, nvx_int32_t PortNo,
                                          nvx_int32_t Separator, nvx_int32_t ShowMsg,
                                          nvx_int32_t QueryVersion);
/* Sends the description texts, 60 characters to kind "d", 48 to any other kind;
 * QueryVersion > 0 asks the scale first. */
NVX_API nvx_int32_t NVX_CALL Downsmxx(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                      const char* FileName, nvx_int32_t PortNo,
                                      nvx_int32_t Separator, nvx_int32_t ShowMsg,
                                      nvx_int32_t QueryVersion);
/* Sends the ingredients to a scale of kind "d"; QueryVersion > 0 asks the scale first. */
NVX_API nvx_int32_t NVX_CALL Downcf(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                    const char* FileName, nvx_int32_t PortNo, nvx_int32_t Separator,
                                    nvx_int32_t ShowMsg, nvx_int32_t QueryVersion);
/* Sends extended information 1 (four texts per record); always asks the scale,
 * which must be above version 200. */
NVX_API nvx_int32_t NVX_CALL Downkzxx1(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                       const char* FileName, nvx_int32_t PortNo,
                                       nvx_int32_t Separator, nvx_int32_t ShowMsg);
/* Sends extended information 2 (one text per record); as Downkzxx1. */
NVX_API nvx_int32_t NVX_CALL Downkzxx2(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                       const char* FileName, nvx_int32_t PortNo,
                                       nvx_int32_t Separator, nvx_int32_t ShowMsg);

/* The fixed-size tables below are sent whole: the host's lines in file order
 * fill the first entries and the rest go out empty. Each returns the table's
 * size; QueryVersion > 0 asks the scale first, else the kind that the process
 * last learned counts ("x" before any). Reserved is not read. */

/* Sends the shortcut keys (field 2 of each line): 176 to kind "x", 196 to any other. */
NVX_API nvx_int32_t NVX_CALL DownShort(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                       const char* FileName, nvx_int32_t PortNo,
                                       nvx_int32_t Separator, nvx_int32_t ShowMsg,
                                       nvx_int32_t QueryVersion);
/* Sends the 10 character strings, each whole line one text (Separator has no
 * effect): 20 characters to kind "d", 12 to any other. */
NVX_API nvx_int32_t NVX_CALL Downhzc(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                     const char* FileName, nvx_int32_t PortNo,
                                     nvx_int32_t Separator, nvx_int32_t ShowMsg,
                                     nvx_int32_t QueryVersion);
/* Sends the 8 advertisements (text, 16-bit and 8-bit number) to a scale of kind "d", else -6. */
NVX_API nvx_int32_t NVX_CALL Downguanggao(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                          const char* FileName, nvx_int32_t PortNo,
                                          nvx_int32_t Separator, nvx_int32_t ShowMsg,
                                          nvx_int32_t QueryVersion);
/* Sends the 50 units of measure (3 characters) to a scale of kind "d", else -6. */
NVX_API nvx_int32_t NVX_CALL Downjldw(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                      const char* FileName, nvx_int32_t PortNo,
                                      nvx_int32_t Separator, nvx_int32_t ShowMsg,
                                      nvx_int32_t QueryVersion);

/* Fetches the scale's stored records into a file in the host executable's
 * folder, replacing an earlier one: sale records of a kind "d" scale into
 * Record.txt, statistics of any other kind into Recordtj.txt. Always asks the
 * scale's version; QueryVersion <= 0 returns -6 at once. Returns the number of
 * lines written. */
NVX_API nvx_int32_t NVX_CALL UPRecord(nvx_int32_t Reserved, nvx_int32_t ScaleNo, const char* IP,
                                      nvx_int32_t PortNo, nvx_int32_t ShowMsg,
                                      nvx_int32_t QueryVersion);

#ifdef __cplusplus
}
#endif

#endif /* NORVATELIX_H */

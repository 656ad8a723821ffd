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

#include <stdint.h>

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
NVX_API int32_t NVX_CALL Downclearrecord(int32_t Reserved, int32_t ScaleNo, const char* IP,
                                         int32_t PortNo, int32_t ShowMsg, int32_t QueryVersion);

#ifdef __cplusplus
}
#endif

#endif /* NORVATELIX_H */

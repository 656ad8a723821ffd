// Where a call reaches its scale, as the host's PortNo chose it, and the one
// way its link is opened: by the version query and by the exported call alike.
#pragma once

#include <cstdint>
#include <string>

#include "link/frame_codec.h"

namespace nvx::link {

struct Route {
  bool tcp = true;
  std::string ip{};      // TCP/IP: the scale's address text
  int32_t port_no = 0;   // serial: the port COM<port_no>
  int32_t scale_no = 0;  // serial: its low byte is the station byte of every frame

  // Header byte 0; station byte 1 over TCP/IP, the scale number over a serial link.
  FrameHead Head(uint8_t command) const;
};

// Opens the route's socket (port 1688) or serial port (19200 baud) as the
// running call's link. NVX_RESULT_OK, or NVX_RESULT_LINK_FAILED after the
// message that says what failed.
int32_t OpenLink(const Route& route);

}  // namespace nvx::link

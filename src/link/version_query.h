#pragma once

#include <cstdint>

#include "link/route.h"

namespace nvx::link {

// Asks the scale for its kind and version over a link of its own, which it
// closes again. NVX_RESULT_OK when the scale answered (ScaleKind and
// ScaleVersion hold the answer), NVX_RESULT_LINK_FAILED when the link did not
// open, NVX_RESULT_SEND_FAILED when no attempt was accepted.
int32_t RequestVersion(const Route& route);

}  // namespace nvx::link

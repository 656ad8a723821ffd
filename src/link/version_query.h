#pragma once

#include <cstdint>

namespace nvx::link {

// Asks the scale for its kind and version over a link of its own, which it
// closes again. 0 when the scale answered (ScaleKind and ScaleVersion hold the
// answer), -2 when the link did not open, -3 when no attempt was accepted.
int32_t RequestVersion();

}  // namespace nvx::link

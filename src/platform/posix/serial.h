// How a port name of the host's world finds its device on Linux.
#pragma once

#include <string>

namespace nvx::platform::posix {

// "COM<n>" (n in plain decimal, possibly negative) names the device in
// $NORVATELIX_COM<n> when that is set, else /dev/ttyS<n-1> for n >= 1.
// Empty when the name has no device.
std::string SerialDevicePath(const std::string& name);

}  // namespace nvx::platform::posix

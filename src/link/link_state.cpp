/*
 * Holds the single LinkState, created on first use, and the operations on its links and frame
 * buffer.
 */
#include "link/link_state.h"

namespace nvx::link {

LinkState& Link() {
  static LinkState state;
  return state;
}

// The pointer stays owned by the state and dangles after ReleaseLinks.
platform::Transport* LinkState::ActiveLink() const {
  return LinkIsTcp == 1 ? ClientSocket.get() : SerialPort.get();
}

void LinkState::FreshFrameBuffer(std::size_t size) { FrameBuffer.assign(size, 0); }

void LinkState::ReleaseLinks() {
  ClientSocket.reset();
  SerialPort.reset();
}

void ShowMessageIfAsked(const std::string& text) {
  if (Link().ShowMsgFlag == 1) platform::ShowMessage(text);
}

}  // namespace nvx::link

#include "link/link_state.h"

#include <algorithm>

#include "link/frame_codec.h"

namespace nvx::link {

LinkState& Link() {
  static LinkState state;
  return state;
}

platform::Transport* LinkState::ActiveLink() const {
  return LinkIsTcp == 1 ? ClientSocket.get() : SerialPort.get();
}

void LinkState::TakeFrameText() {
  const auto n = std::clamp<std::size_t>(static_cast<std::size_t>(std::max(FrameLength, 0)), 0,
                                         FrameBuffer.size());
  FrameText.assign(reinterpret_cast<const char*>(FrameBuffer.data()), n);
}

void LinkState::FreshFrameBuffer(std::size_t size) { FrameBuffer.assign(size, 0); }

void LinkState::BuildCallShortFrame() {
  BuildShortFrame(static_cast<uint8_t>(HeaderByte), static_cast<uint8_t>(ScaleNoByte),
                  static_cast<uint8_t>(CommandCode), RecordsPerFrame, RecordIndex, FrameBuffer,
                  FrameLength);
}

void LinkState::ReleaseLinks() {
  ClientSocket.reset();
  SerialPort.reset();
}

void ShowMessageIfAsked(const std::string& text) {
  if (Link().ShowMsgFlag == 1) platform::ShowMessage(text);
}

}  // namespace nvx::link

// What every exported function shares: the control word, the show flag, the
// choice of link and the probe, the frame fields, opening the link, sending a
// frame with its attempts, the progress window, and the release of all of it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "link/exchange.h"
#include "link/link_state.h"
#include "link/route.h"
#include "norvatelix.h"
#include "platform/platform.h"

namespace nvx::records {
class RecordList;
}

namespace nvx::api {

// A text that may differ between the TCP/IP and the serial link.
struct LinkText {
  constexpr LinkText(const char* both) : tcp(both), serial(both) {}  // NOLINT: one for both links
  constexpr LinkText(const char* tcp_text, const char* serial_text)
      : tcp(tcp_text), serial(serial_text) {}
  const char* For(bool over_tcp) const { return over_tcp ? tcp : serial; }
  const char* tcp;
  const char* serial;
};

// One exported call from the control word to the release. The destructor
// releases, in this order: the link, the record list, the progress window.
class ExportCall {
 public:
  explicit ExportCall(int32_t show_msg);
  ~ExportCall();
  ExportCall(const ExportCall&) = delete;
  ExportCall& operator=(const ExportCall&) = delete;

  // Where the call reaches its scale, once ChooseLink has chosen.
  const link::Route& route() const { return route_; }
  bool tcp() const { return route_.tcp; }

  // PortNo 0: TCP/IP to IP after the ICMP probe; else the serial port COM<PortNo>.
  // NVX_RESULT_NO_NETWORK when no echo was answered.
  int32_t ChooseLink(int32_t port_no, int32_t scale_no, const char* ip);
  // The version query over the call's route; its failure code after "要秤的版本号失败!".
  int32_t AskVersion();
  // Gives the frame buffer `buffer_size` fresh bytes; returns the head of the
  // call's frames with this command.
  link::FrameHead StartFrames(uint8_t command, std::size_t buffer_size = link::kFrameBufferSize);
  // The buffer the call's frames are built in.
  std::vector<uint8_t>& frame_buffer() { return link::Link().FrameBuffer; }
  // NVX_RESULT_LINK_FAILED after its message when the link does not open.
  int32_t OpenLink();
  // Sends the first `length` characters of the frame buffer with the attempts
  // of the link in use; `on_accepted` sees every accepted reply.
  bool Send(int32_t length, int tcp_attempts, int serial_attempts,
            const link::ReplyHandler& on_accepted = {});

  // The record list of a download, released after the link.
  records::RecordList& CreateRecordList();

  // True when progress texts are shown (ShowMsg 1): a text shown per frame is
  // built only then.
  bool ShowsProgress() const { return link::Link().ShowMsgFlag == 1; }
  void Progress(const std::string& text);
  void HideProgress();
  // Hides the progress window, then shows the final message of the call.
  void Finish(const std::string& message);

 private:
  link::Route route_;
  std::unique_ptr<records::RecordList> records_;
};

// Runs one exported function: NVX_RESULT_BUSY at once while another call runs, and
// NVX_RESULT_INTERNAL_ERROR for any failure that no step turned into a result.
template <typename Body>
int32_t RunExport(Body&& body) noexcept;

int32_t RunExportImpl(int32_t (*thunk)(void*), void* body) noexcept;

template <typename Body>
int32_t RunExport(Body&& body) noexcept {
  auto thunk = [](void* b) -> int32_t { return (*static_cast<Body*>(b))(); };
  return RunExportImpl(thunk, &body);
}

}  // namespace nvx::api

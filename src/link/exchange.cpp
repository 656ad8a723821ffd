#include "link/exchange.h"

#include "link/int_text.h"
#include "link/link_state.h"
#include "platform/platform.h"

namespace nvx::link {

namespace {

const char* StatusMessage(uint8_t status) {
  switch (status) {
    case ReplyChecksumError:
      return "校验和错";
    case ReplyLengthError:
      return "长度错";
    case ReplyRecordChecksumError:
      return "单条PLU校验和错";
    case ReplyFormatError:
      return "格式错";
    default:
      return nullptr;
  }
}

void ApplyVersionRule(const ReplyBuffer& reply) {
  LinkState& s = Link();
  const std::string v = GetVersionText(reply);
  s.ScaleKind = SubStrOrEmpty(v, 1, 1);
  if (s.ScaleKind == "d") {
    // A version that does not convert still names a "d" scale: take version 0.
    s.ScaleVersion = ParseInt32(SubStrOrEmpty(v, 3, 3)).value_or(0);
  } else {
    s.ScaleVersion = 0;
  }
  if (s.ScaleKind.empty()) s.ScaleKind = "x";
}

// Collects received bytes until a whole frame is there or the time is up.
std::string AwaitReply(platform::Transport& link) {
  std::string reply;
  uint32_t start = platform::TickCount();
  uint32_t elapsed = 0;
  while (elapsed < kReplyTimeoutMs) {
    platform::DispatchMessages();
    const uint32_t now = platform::TickCount();
    if (now < start) start = 0;  // the counter wrapped
    elapsed = now - start;
    // Every byte counts: a frame's ETX may arrive alone in its own piece.
    const bool alive = link.Receive(reply);
    if (ExtractFrame(reply)) break;
    if (!alive) throw LinkLost("the link closed while a reply was awaited");
    if (elapsed < kReplyTimeoutMs) link.WaitReadable(kReplyTimeoutMs - elapsed);
  }
  return reply;
}

}  // namespace

bool SendFrame(const std::string& frame_text, const ReplyHandler& on_accepted) {
  LinkState& s = Link();
  platform::Transport* link = s.ActiveLink();
  if (link == nullptr) throw LinkLost("no link is open");

  // A late reply to an earlier attempt must not pass for the reply to this one.
  link->DiscardPending();
  // A frame longer than the send buffer goes out cut to it; the usual one is
  // sent as it stands, without a copy.
  const bool sent = frame_text.size() <= kReplyBufferSize
                        ? link->Send(frame_text)
                        : link->Send(frame_text.substr(0, kReplyBufferSize));
  if (!sent) {
    if (s.LinkIsTcp == 1) throw LinkLost("the frame could not be sent");
    return false;  // a failed serial write is a failed attempt
  }

  ReplyBuffer reply{};
  const int32_t length = ReplyToBuffer(AwaitReply(*link), reply);
  if (length == 0 || !CheckFrameSum(reply, length)) return false;

  const uint8_t status = GetReplyStatus(reply);
  if (const char* message = StatusMessage(status)) ShowMessageIfAsked(message);
  if (status == ReplyRefused && s.CommandCode == CmdVersion) {
    s.ScaleKind = "x";
    return true;
  }
  if (status != ReplyOk) return false;
  if (s.CommandCode == CmdVersion) ApplyVersionRule(reply);
  return on_accepted ? on_accepted(reply) : true;
}

bool SendWithAttempts(const std::string& frame_text, int attempts,
                      const ReplyHandler& on_accepted) {
  try {
    for (int i = 0; i < attempts; ++i) {
      if (SendFrame(frame_text, on_accepted)) return true;
    }
  } catch (const LinkLost&) {
    // No further attempt can reach the scale over a broken link.
  }
  return false;
}

bool PingScale(const std::string& ip) { return platform::Ping(ip); }

bool OpenSerialPort(int32_t port_number) {
  LinkState& s = Link();
  s.SerialPort = platform::OpenSerial("COM" + std::to_string(port_number));
  return s.SerialPort != nullptr;
}

bool CloseSerialPort() {
  Link().SerialPort.reset();
  return true;
}

SocketOpen OpenClientSocket() {
  LinkState& s = Link();
  platform::TcpOpenResult opened = platform::ConnectTcp(s.IPText, platform::kScalePort);
  s.ClientSocket = std::move(opened.link);
  switch (opened.error) {
    case platform::TcpOpenError::kNone:
      return s.ClientSocket ? SocketOpen::kOpen : SocketOpen::kNotActive;
    case platform::TcpOpenError::kRaised:
      s.ClientSocket.reset();
      return SocketOpen::kRaised;
    case platform::TcpOpenError::kNotActive:
      s.ClientSocket.reset();
      return SocketOpen::kNotActive;
  }
  return SocketOpen::kRaised;
}

}  // namespace nvx::link

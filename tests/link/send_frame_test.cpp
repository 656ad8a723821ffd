// SendFrame over a scripted link: each send releases the pieces the script
// gives for it, so every way a reply can arrive is replayed exactly.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "frame_text.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "link/version_query.h"
#include "platform/seam.h"

namespace nvx::link {
namespace {

using test::FrameOf;

std::string Reply(int status, std::vector<int> payload = {}) {
  std::vector<int> bytes = {0, 0, 1, 1, status, 0, 1, 1};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return FrameOf(bytes);
}

std::vector<int> Text8(const std::string& text) {
  std::vector<int> bytes(8, ' ');
  for (std::size_t i = 0; i < text.size() && i < 8; ++i) bytes[i] = static_cast<uint8_t>(text[i]);
  return bytes;
}

struct Script {
  std::vector<std::string> pieces;  // delivered one per receive after the send
  bool lost_after = false;          // the link fails once the pieces are out
};

class ScriptedLink final : public platform::Transport {
 public:
  ScriptedLink(std::deque<Script> scripts, std::string pending, std::vector<std::string>* sent)
      : scripts_(std::move(scripts)), pending_(std::move(pending)), sent_(sent) {}

  bool Send(const std::string& bytes) override {
    sent_->push_back(bytes);
    if (fail_send) return false;
    // Whatever was pending and not discarded stays ahead of the reply.
    current_ = {};
    if (!pending_.empty()) current_.pieces.push_back(pending_);
    pending_.clear();
    if (!scripts_.empty()) {
      for (auto& p : scripts_.front().pieces) current_.pieces.push_back(p);
      current_.lost_after = scripts_.front().lost_after;
      scripts_.pop_front();
    }
    return true;
  }
  bool Receive(std::string& out) override {
    if (!current_.pieces.empty()) {
      out += current_.pieces.front();
      current_.pieces.erase(current_.pieces.begin());
      return true;
    }
    return !current_.lost_after;
  }
  void WaitReadable(uint32_t) override {}  // replies are there at once or never
  void DiscardPending() override { pending_.clear(); }

  bool fail_send = false;

 private:
  std::deque<Script> scripts_;
  std::string pending_;
  Script current_;
  std::vector<std::string>* sent_;
};

class SendFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Link() = LinkState{};
    Link().LinkIsTcp = 1;
    Link().ShowMsgFlag = 1;
    Link().CommandCode = CmdClearRecords;
    platform::TestSeam() = {};
    platform::TestSeam().on_ui = [this](platform::UiEvent e, const std::string& text) {
      if (e == platform::UiEvent::kMessage) messages.push_back(text);
    };
  }
  void TearDown() override { platform::TestSeam() = {}; }

  ScriptedLink& Use(std::deque<Script> scripts, std::string pending = {}) {
    auto link = std::make_unique<ScriptedLink>(std::move(scripts), std::move(pending), &sent);
    ScriptedLink& ref = *link;
    if (Link().LinkIsTcp == 1) {
      Link().ClientSocket = std::move(link);
    } else {
      Link().SerialPort = std::move(link);
    }
    return ref;
  }

  const std::string frame = FrameOf({0, 0, 1, 1, 0x30, 0, 1, 1});
  std::vector<std::string> sent;
  std::vector<std::string> messages;
};

TEST_F(SendFrameTest, JoinsPiecesAndDropsWhatIsAroundTheFrame) {
  const std::string ok = Reply(0);
  const struct {
    const char* what;
    std::vector<std::string> pieces;
  } cases[] = {
      {"whole", {ok}},
      {"three pieces", {ok.substr(0, 3), ok.substr(3, 9), ok.substr(12)}},
      {"one byte a piece",
       [&] {
         std::vector<std::string> v;
         for (char c : ok) v.emplace_back(1, c);
         return v;
       }()},
      {"ETX alone", {ok.substr(0, ok.size() - 1), "\x03"}},
      {"STX alone", {"\x02", ok.substr(1)}},
      {"stray bytes around", {"\x01 junk", ok + "trailing"}},
  };
  for (const auto& c : cases) {
    Use({Script{c.pieces}});
    EXPECT_TRUE(SendFrame(frame)) << c.what;
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(SendFrameTest, StatusesDecideWithTheirMessages) {
  const struct {
    int status;
    bool accepted;
    const char* message;
  } cases[] = {
      {0, true, nullptr},  {1, false, "校验和错"},        {2, false, "长度错"},
      {3, false, nullptr}, {4, false, "单条PLU校验和错"}, {5, false, "格式错"},
      {6, false, nullptr}, {7, false, nullptr},           {255, false, nullptr},
  };
  for (int show : {1, 0, 2}) {
    for (const auto& c : cases) {
      messages.clear();
      Link().ShowMsgFlag = show;
      Use({Script{{Reply(c.status)}}});
      EXPECT_EQ(SendFrame(frame), c.accepted) << c.status;
      if (c.message != nullptr && show == 1) {
        EXPECT_EQ(messages, std::vector<std::string>{c.message}) << c.status;
      } else {
        EXPECT_TRUE(messages.empty()) << c.status << " show " << show;
      }
    }
  }
}

TEST_F(SendFrameTest, DamagedRepliesFailWithoutMessage) {
  std::string bad_sum = Reply(0);
  bad_sum[bad_sum.size() - 2] = static_cast<char>(bad_sum[bad_sum.size() - 2] ^ 1);
  Use({Script{{bad_sum}}});
  EXPECT_FALSE(SendFrame(frame));
  EXPECT_TRUE(messages.empty());
}

TEST_F(SendFrameTest, ALateReplyIsNotTakenForTheNextOne) {
  // A reply to an earlier attempt is still pending when the frame goes out
  // again; the scale then refuses the new attempt.
  Use({Script{{Reply(3)}}}, Reply(0));
  EXPECT_FALSE(SendFrame(frame));
}

TEST_F(SendFrameTest, SilenceAndDeadLinks) {
  Use({Script{{}}});
  EXPECT_FALSE(SendFrame(frame));  // waits the whole 3000 ms

  Use({Script{{Reply(0).substr(0, 6)}, true}});
  EXPECT_THROW(SendFrame(frame), LinkLost);

  // A reply that came in whole before the link closed still counts.
  Use({Script{{Reply(0)}, true}});
  EXPECT_TRUE(SendFrame(frame));

  sent.clear();
  Use({Script{{}, true}, Script{{Reply(0)}}});
  EXPECT_FALSE(SendWithAttempts(frame, 3));
  EXPECT_EQ(sent.size(), 1u) << "no attempt after the link is lost";

  ScriptedLink& failing = Use({Script{{Reply(0)}}});
  failing.fail_send = true;
  EXPECT_THROW(SendFrame(frame), LinkLost);

  Link().LinkIsTcp = 0;
  ScriptedLink& serial = Use({Script{{Reply(0)}}});
  serial.fail_send = true;
  EXPECT_FALSE(SendFrame(frame)) << "a failed serial write is a failed attempt";
}

TEST_F(SendFrameTest, RepeatsTheSameTextUntilAccepted) {
  Use({Script{{Reply(3)}}, Script{{Reply(3)}}, Script{{Reply(0)}}});
  EXPECT_TRUE(SendWithAttempts(frame, 3));
  EXPECT_EQ(sent, std::vector<std::string>(3, frame));
}

TEST_F(SendFrameTest, VersionRule) {
  Link().CommandCode = CmdVersion;
  const struct {
    const char* what;
    std::string reply;
    bool accepted;
    const char* kind;
    int32_t version;
  } cases[] = {
      {"d 201", Reply(0, Text8("d 201")), true, "d", 201},
      {"second character plays no part", Reply(0, Text8("dX150")), true, "d", 150},
      {"another letter", Reply(0, Text8("a 201")), true, "a", 0},
      {"empty text", Reply(0, Text8("")), true, "x", 0},
      {"d with a version that does not convert", Reply(0, Text8("d 2z1")), true, "d", 0},
      {"d alone", Reply(0, Text8("d")), true, "d", 0},
      {"refused: kind x, version kept", Reply(3), true, "x", 77},
      {"checksum error: nothing changes", Reply(1), false, "q", 77},
  };
  for (const auto& c : cases) {
    Link().ScaleKind = "q";
    Link().ScaleVersion = 77;
    Use({Script{{c.reply}}});
    EXPECT_EQ(SendFrame(frame), c.accepted) << c.what;
    EXPECT_EQ(Link().ScaleKind, c.kind) << c.what;
    EXPECT_EQ(Link().ScaleVersion, c.version) << c.what;
  }
}

TEST_F(SendFrameTest, AcceptedRepliesGoToTheHandler) {
  int seen = 0;
  Use({Script{{Reply(0)}}});
  EXPECT_FALSE(SendFrame(frame, [&](const ReplyBuffer& r) {
    ++seen;
    return GetReplyStatus(r) == 1;
  }));
  Use({Script{{Reply(2)}}});
  EXPECT_FALSE(SendFrame(frame, [&](const ReplyBuffer&) { return ++seen, true; }));
  EXPECT_EQ(seen, 1) << "refused replies never reach the handler";
}

}  // namespace
}  // namespace nvx::link

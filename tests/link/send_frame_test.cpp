// SendFrame over a scripted link: each send releases the pieces the script
// gives for it, so every way a reply can arrive is replayed exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "call_fixture.h"
#include "frame_text.h"
#include "link/exchange.h"
#include "link/link_state.h"
#include "link/version_query.h"
#include "platform/platform.h"
#include "platform/seam.h"

namespace nvx::link {
namespace {

using test::FrameOf;

// Builds a well-formed reply whose status sits at byte 4, the place where a request carries its
// command. The payload follows the eight head bytes, so an empty payload gives the shortest reply
// that SendFrame accepts.
std::string Reply(int status, std::vector<int> payload = {}) {
  std::vector<int> bytes = {0, 0, 1, 1, status, 0, 1, 1};
  bytes.insert(bytes.end(), payload.begin(), payload.end());
  return FrameOf(bytes);
}

// Pads with spaces to eight bytes and drops what is longer: "d 201" becomes its five characters
// and three spaces. The cast to uint8_t keeps characters above 0x7F from turning into negative
// numbers.
std::vector<int> Text8(const std::string& text) {
  std::vector<int> bytes(8, ' ');
  for (std::size_t i = 0; i < text.size() && i < 8; ++i) bytes[i] = static_cast<uint8_t>(text[i]);
  return bytes;
}

// What the link does in answer to one send. Each successful Send uses up the front script, so the
// order in the deque is the order of the attempts.
struct Script {
  std::vector<std::string> pieces;   // delivered one per receive after the send
  bool lost_after = false;           // the link fails once the pieces are out
  // May be shorter than pieces. With {0, 20} the first piece is due at once, the second 20 ms
  // after the send, and a third would be due at once too.
  std::vector<uint32_t> at_ms = {};  // when piece i arrives, counted from the send (0 if absent)
};

class ScriptedLink final : public platform::Transport {
 public:
  // The link does not own `sent`; the vector has to outlive it. `pending` stands for bytes that
  // were already waiting before the first send.
  ScriptedLink(std::deque<Script> scripts, std::string pending, std::vector<std::string>* sent)
      : scripts_(std::move(scripts)), pending_(std::move(pending)), sent_(sent) {}

  bool Send(const std::string& bytes) override {
    sent_->push_back(bytes);
    // The text is recorded before this check, so a failed send shows up in `sent` too, while the
    // script and the pending bytes stay untouched.
    if (fail_send) return false;
    // Whatever was pending and not discarded stays ahead of the reply, and so
    // does what is still on its way from an earlier send.
    const uint32_t now = platform::TickCount();
    // Bytes that the caller did not discard become a piece due now, at the front, so they are read
    // before the answer to this send. That is how a forgotten DiscardPending shows in a test.
    if (!pending_.empty()) in_flight_.push_front({now, pending_});
    pending_.clear();
    // Cleared on each send, so a send for which no script is left meets silence and not a lost
    // link.
    lost_after_ = false;
    if (!scripts_.empty()) {
      const Script& script = scripts_.front();
      for (std::size_t i = 0; i < script.pieces.size(); ++i) {
        const uint32_t at = i < script.at_ms.size() ? script.at_ms[i] : 0;
        in_flight_.push_back({now + at, script.pieces[i]});
      }
      // Pieces of an earlier send may be due after those of this one, so the queue is put in order
      // of arrival. The sort must be stable: the pieces of one reply often share a due time and
      // would otherwise be joined in the wrong order.
      std::stable_sort(in_flight_.begin(), in_flight_.end(),
                       [](const Piece& a, const Piece& b) { return a.due < b.due; });
      lost_after_ = script.lost_after;
      scripts_.pop_front();
    }
    return true;
  }
  // Hands over one piece per call and appends it to `out`. True with nothing appended means that
  // nothing has come yet; false means the link is lost, which is reported only once the queue is
  // empty, so a reply that came before the loss can still be read.
  bool Receive(std::string& out) override {
    if (Arrived()) {
      out += in_flight_.front().bytes;
      in_flight_.pop_front();
      return true;
    }
    return !(lost_after_ && in_flight_.empty());
  }
  // A lost link counts as readable, so that the caller goes on to Receive and learns of the loss
  // there instead of waiting out its time. Otherwise it sleeps until the front piece is due, but
  // no longer than the timeout: a piece due in 20 ms ends a 100 ms wait after about 20 ms.
  bool WaitReadable(uint32_t timeout_ms) override {
    if (Arrived() || (lost_after_ && in_flight_.empty())) return true;
    uint32_t wait = timeout_ms;
    if (!in_flight_.empty()) {
      const uint32_t until = in_flight_.front().due - platform::TickCount();
      if (until < wait) wait = until;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    return Arrived();
  }
  // Drops what has arrived by now. Pieces due later stay in flight and can still turn up after the
  // next send, as late replies do.
  void DiscardPending() override {
    pending_.clear();
    while (Arrived()) in_flight_.pop_front();
  }

  std::size_t in_flight() const { return in_flight_.size(); }

  bool fail_send = false;

 private:
  struct Piece {
    uint32_t due;
    std::string bytes;
  };
  // The signed difference keeps the test right when the tick count wraps: due 0xFFFFFFF0 and now
  // 0x10 give 32, which is arrived. Looking at the front is enough because Send keeps the queue
  // sorted by due time.
  bool Arrived() const {
    return !in_flight_.empty() &&
           static_cast<int32_t>(platform::TickCount() - in_flight_.front().due) >= 0;
  }

  std::deque<Script> scripts_;
  std::string pending_;
  std::deque<Piece> in_flight_;
  bool lost_after_ = false;
  std::vector<std::string>* sent_;
};

class SendFrameTest : public test::SeamTest {
 protected:
  // Link() is state shared by all calls, so it is replaced before each test; a kind, version or
  // transport from an earlier test would change the results. TCP with messages on is the starting
  // point.
  void SetUp() override {
    SeamTest::SetUp();
    Link() = LinkState{};
    Link().LinkIsTcp = 1;
    Link().ShowMsgFlag = 1;
  }

  // Installs a new scripted link in the slot that LinkIsTcp selects, so the flag has to be set
  // before the call. The returned reference stays good only while that link is installed; the next
  // Use for the same slot replaces it.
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

  // The command a frame carries decides whether its reply is a version answer.
  const std::string frame = FrameOf({0, 0, 1, 1, CmdClearRecords, 0, 1, 1});
  const std::string version_frame = FrameOf({0, 0, 1, 1, CmdVersion, 0, 1, 1});
  // Belongs to the fixture and not to a link, so it keeps growing over several Use calls; a test
  // that counts attempts clears it first.
  std::vector<std::string> sent;
};

TEST_F(SendFrameTest, JoinsPiecesAndDropsWhatIsAroundTheFrame) {
  // The reply has 20 characters: STX, nine bytes of two characters each with the checksum, and
  // ETX. The three pieces below therefore hold 3, 9 and 8 characters.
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
  EXPECT_TRUE(ui.Messages().empty());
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
  // ShowMsgFlag may change only the messages, never the result. Only 1 shows them; 2 is as silent
  // as 0.
  for (int show : {1, 0, 2}) {
    for (const auto& c : cases) {
      ui.clear();
      Link().ShowMsgFlag = show;
      Use({Script{{Reply(c.status)}}});
      EXPECT_EQ(SendFrame(frame), c.accepted) << c.status;
      // Statuses 3, 6, 7 and 255 fail without a text even when messages are on.
      if (c.message != nullptr && show == 1) {
        EXPECT_EQ(ui.Messages(), std::vector<std::string>{c.message}) << c.status;
      } else {
        EXPECT_TRUE(ui.Messages().empty()) << c.status << " show " << show;
      }
    }
  }
}

TEST_F(SendFrameTest, DamagedRepliesFailWithoutMessage) {
  std::string bad_sum = Reply(0);
  // The last character is the ETX, so size - 2 is the second character of the checksum. Flipping
  // one bit there leaves the framing whole, so only the checksum test can reject the reply.
  bad_sum[bad_sum.size() - 2] = static_cast<char>(bad_sum[bad_sum.size() - 2] ^ 1);
  Use({Script{{bad_sum}}});
  EXPECT_FALSE(SendFrame(frame));
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SendFrameTest, ALateReplyIsNotTakenForTheNextOne) {
  // A reply to an earlier attempt is still pending when the frame goes out
  // again; the scale then refuses the new attempt.
  Use({Script{{Reply(3)}}}, Reply(0));
  EXPECT_FALSE(SendFrame(frame));
}

TEST_F(SendFrameTest, SilenceAndDeadLinks) {
  // No pieces and a link that stays up: nothing but the timeout can end this wait.
  Use({Script{{}}});
  EXPECT_FALSE(SendFrame(frame));  // waits the whole 3000 ms

  // Six characters of a reply and then a lost link. The loss is thrown, not returned as false, so
  // that it can be told from a failed attempt.
  Use({Script{{Reply(0).substr(0, 6)}, true}});
  EXPECT_THROW(SendFrame(frame), LinkLost);

  // A reply that came in whole before the link closed still counts.
  Use({Script{{Reply(0)}, true}});
  EXPECT_TRUE(SendFrame(frame));

  sent.clear();
  // The second script would be accepted, so a further attempt would turn the result into true.
  Use({Script{{}, true}, Script{{Reply(0)}}});
  EXPECT_FALSE(SendWithAttempts(frame, 3));
  EXPECT_EQ(sent.size(), 1u) << "no attempt after the link is lost";

  ScriptedLink& failing = Use({Script{{Reply(0)}}});
  failing.fail_send = true;
  EXPECT_THROW(SendFrame(frame), LinkLost);

  // From here Use fills SerialPort, where a failed write returns false instead of throwing
  // LinkLost.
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

// "q" and 77 are set before each case, so a value that was left alone can be told from one that
// was written. For "d 201" the kind is the first character and the number starts at the third. A
// version query answered with status 3 still counts as accepted: it sets kind "x" and keeps 77,
// whereas status 1 fails and changes nothing.
TEST_F(SendFrameTest, VersionRule) {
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
      {"no text at all", Reply(0), true, "x", 0},
      {"a text cut short", Reply(0, {'d', ' ', '2'}), true, "d", 0},
      {"refused: kind x, version kept", Reply(3), true, "x", 77},
      {"checksum error: nothing changes", Reply(1), false, "q", 77},
  };
  for (const auto& c : cases) {
    Link().ScaleKind = "q";
    Link().ScaleVersion = 77;
    Use({Script{{c.reply}}});
    EXPECT_EQ(SendFrame(version_frame), c.accepted) << c.what;
    EXPECT_EQ(Link().ScaleKind, c.kind) << c.what;
    EXPECT_EQ(Link().ScaleVersion, c.version) << c.what;
  }
}

// A reply needs eight bytes ahead of its checksum. Seven are refused even when the status byte is
// there and says 0, and then neither the handler nor ScaleKind may be touched.
TEST_F(SendFrameTest, RepliesTooShortToHoldAStatusAreNotTaken) {
  int handled = 0;
  const ReplyHandler count = [&](const ReplyBuffer&) { return ++handled, true; };
  const struct {
    const char* what;
    std::string reply;
    bool accepted;
  } cases[] = {
      {"checksum alone", FrameOf({}), false},  // STX ?? ETX
      {"no count", FrameOf({0, 0, 1, 1, 0, 0, 1}), false},
      {"status only", FrameOf({0, 0, 1, 1, 0}), false},
      {"status, index and count", FrameOf({0, 0, 1, 1, 0, 0, 1, 1}), true},
  };
  for (int command : {CmdClearRecords, CmdVersion}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Link().ScaleKind = "q";
      Use({Script{{c.reply}}});
      EXPECT_EQ(SendFrame(command == CmdVersion ? version_frame : frame, count), c.accepted);
      EXPECT_EQ(Link().ScaleKind, c.accepted && command == CmdVersion ? "x" : "q");
    }
  }
  // One accepted case for each of the two commands: the handler runs for version answers as well.
  EXPECT_EQ(handled, 2);
  // Too short for a status, so no status message either.
  Use({Script{{FrameOf({0, 0, 1, 1, 1, 0, 1})}}});
  EXPECT_FALSE(SendFrame(frame));
  EXPECT_TRUE(ui.Messages().empty());
}

TEST_F(SendFrameTest, AFloodingScaleIsReadWithoutKeepingWhatItSends) {
  const std::string junk(64 * 1024, '@');  // no STX, no ETX
  // 64 pieces of 64 KiB put 4 MiB of junk ahead of the reply.
  std::vector<std::string> flood(64, junk);
  flood.push_back(Reply(0));
  Use({Script{flood}});
  EXPECT_TRUE(SendFrame(frame)) << "the reply after the junk still counts";

  // A frame that runs past what is examined fails, and fails when its ETX comes.
  std::vector<std::string> endless = {"\x02"};
  // 8 times 65536 makes 524,288 characters between STX and ETX. The good reply queued behind must
  // stay unread, which the in_flight count of 1 shows.
  for (int i = 0; i < 8; ++i) endless.push_back(std::string(64 * 1024, '0'));
  endless.push_back("\x03");
  endless.push_back(Reply(0));
  ScriptedLink& link = Use({Script{endless}});
  EXPECT_FALSE(SendFrame(frame));
  EXPECT_EQ(link.in_flight(), 1u) << "the wait ended at the long frame's ETX";
}

// Replies owed to earlier attempts of a frame must not pass for the next frame's.
TEST_F(SendFrameTest, AFrameAcceptedAfterARetryLetsTheLinkSettle) {
  std::string garbled = Reply(0);
  garbled[garbled.size() - 2] = static_cast<char>(garbled[garbled.size() - 2] ^ 1);
  // The next frame is refused on all three attempts, so if it is accepted, the acceptance can only
  // come from a reply owed to the first frame.
  const Script refused_thrice[] = {Script{{Reply(3)}}, Script{{Reply(3)}}, Script{{Reply(3)}}};
  const struct {
    const char* what;
    // One script per attempt. In the first case the reply is due at 3300 ms, after the 3000 ms
    // wait: the retry goes out at about 3000 ms and is accepted at once, and the old reply comes
    // some 300 ms later. In the other two a refused or garbled reply ends the first attempt early,
    // with a good one still on its way.
    std::vector<Script> first_frame;
  } cases[] = {
      {"the first attempt answered after its wait, the retry at once",
       {Script{{Reply(0)}, false, {3300}}, Script{{Reply(0)}}}},
      {"an attempt answered twice: refused, then accepted",
       {Script{{Reply(3), Reply(0)}, false, {0, 20}}, Script{{Reply(0)}}}},
      {"a malformed frame ahead of the reply",
       {Script{{garbled, Reply(0)}, false, {0, 2500}}, Script{{Reply(0)}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::deque<Script> scripts(c.first_frame.begin(), c.first_frame.end());
    scripts.insert(scripts.end(), std::begin(refused_thrice), std::end(refused_thrice));
    ScriptedLink& link = Use(scripts);
    int dispatched = 0;
    platform::TestSeam().on_dispatch = [&] { ++dispatched; };
    EXPECT_TRUE(SendWithAttempts(frame, 3));
    EXPECT_EQ(link.in_flight(), 0u) << "everything owed has arrived and been dropped";
    EXPECT_GT(dispatched, 2) << "messages are dispatched while the link settles";
    // Differs from `frame` in command and index, but a reply names neither, so the link cannot
    // tell whose reply it reads. Only settling beforehand keeps them apart.
    const std::string next = FrameOf({0, 0, 1, 1, 0x30, 0, 2, 1});
    EXPECT_FALSE(SendWithAttempts(next, 3)) << "the scale refused every attempt of the next frame";
  }
}

TEST_F(SendFrameTest, SettlingIsOnlyForRetriedFramesAndIsBounded) {
  // Accepted at once: nothing is waited for, not even a second reply on its way.
  ScriptedLink& once = Use({Script{{Reply(0), Reply(0)}, false, {0, 200}}});
  EXPECT_TRUE(SendWithAttempts(frame, 3));
  EXPECT_EQ(once.in_flight(), 1u);

  // A link that never goes quiet still lets the call go on.
  std::vector<std::string> pieces = {Reply(0)};
  std::vector<uint32_t> at = {0};
  // Two stray characters every 10 ms up to 19,990 ms. The first attempt is refused, so the
  // accepted retry has to settle, and pieces left in flight prove that it stopped before the noise
  // did.
  for (uint32_t ms = 10; ms < 20000; ms += 10) {
    pieces.push_back("@@");
    at.push_back(ms);
  }
  ScriptedLink& noisy = Use({Script{{Reply(3)}}, Script{pieces, false, at}});
  EXPECT_TRUE(SendWithAttempts(frame, 3));
  EXPECT_GT(noisy.in_flight(), 0u);
}

TEST_F(SendFrameTest, AcceptedRepliesGoToTheHandler) {
  int seen = 0;
  Use({Script{{Reply(0)}}});
  // The status is 0, so the handler returns false, and that alone makes an accepted reply a failed
  // send.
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

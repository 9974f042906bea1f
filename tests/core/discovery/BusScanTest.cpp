// The bus scan against the recording fake: requests, line direction, early end of the wait,
// Stop, and that nothing the rest of the tool sees changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "FakeSerial.h"
#include "RecordingMessages.h"
#include "comm/Comm.h"
#include "discovery/BusScan.h"
#include "ScanReplies.h"
#include "protocol/Blocks.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

class Scan : public ::testing::Test {
protected:
  void SetUp() override {
    serial::SetServices(&Fake);
    Comm = std::make_unique<TComm>(nullptr);
    Comm->SetPortOpen(true);
    Comm->SetRTSStatus(true);
    Fake.Calls.clear();
    Hooks.LogRequest = [this](const ByteArray& b) { Logged.push_back(b.ToVector()); };
    Hooks.LogReceived = [this](const ByteArray& b) { Received.push_back(b.ToVector()); };
    // The camera for the ID just asked answers at once, if there is one; the wait notes
    // whether it could end early.
    Hooks.Wait = [this](std::uint32_t ms, const std::function<bool()>& done) {
      Waits.push_back(ms);
      // A camera slower than the wait before answers during this one, whoever was asked.
      for (const Bytes& late : Pending) Fake.Received.insert(Fake.Received.end(), late.begin(), late.end());
      Pending.clear();
      const Bytes& sent = Fake.BytesWritten;
      const int id = sent[sent.size() - 8] + 256 * sent[sent.size() - 7];
      Asked.push_back(id);
      if (auto it = Answers.find(id); it != Answers.end()) {
        if (auto slow = LatencyMs.find(id); slow != LatencyMs.end() && slow->second > ms) {
          Pending.push_back(it->second);
        } else {
          Fake.Received.insert(Fake.Received.end(), it->second.begin(), it->second.end());
        }
      }
      if (DuringWait) DuringWait();
      const bool early = done();
      EndedEarly.push_back(early);
      return early;
    };
  }
  void TearDown() override {
    Comm.reset();
    serial::SetServices(nullptr);
  }
  scan::Result Run(int from, int to, std::vector<TBaudRate> speeds = {9600}, std::uint32_t waitMs = 150) {
    scan::BusScan s(*Comm, Hooks);
    Scanner = &s;
    scan::Options o;
    o.FromId = from;
    o.ToId = to;
    o.Speeds = std::move(speeds);
    o.WaitMs = waitMs;
    auto r = s.Run(o);
    Scanner = nullptr;
    return r;
  }

  FakeSerial Fake;
  RecordingMessages Boxes;
  std::unique_ptr<TComm> Comm;
  scan::Hooks Hooks;
  std::map<int, Bytes> Answers;
  std::map<int, std::uint32_t> LatencyMs;  // cameras that answer this late; the others at once
  std::vector<Bytes> Pending;              // answers still on their way
  std::vector<int> Asked;                  // the ID of each request, in order
  std::vector<Bytes> Logged, Received;
  std::vector<std::uint32_t> Waits;
  std::vector<bool> EndedEarly;
  std::function<void()> DuringWait;
  scan::BusScan* Scanner = nullptr;
};

}  // namespace

TEST(ScanAnswer, Classification) {
  Bytes shortReply = CompleteReply();
  shortReply.resize(20);
  Bytes unterminated = CompleteReply();
  unterminated[30] = 0x00;
  const struct {
    Bytes bytes;
    scan::Answer answer;
  } cases[] = {
      {{}, scan::Answer::None},
      {CompleteReply(), scan::Answer::Complete},
      {shortReply, scan::Answer::Incomplete},
      {unterminated, scan::Answer::Incomplete},
      {{0x00, 0xA1, 0x05}, scan::Answer::NotUnderstood},
  };
  for (const auto& c : cases) EXPECT_EQ(scan::ClassifyAnswer(ByteArray(c.bytes)), c.answer);
  EXPECT_STREQ(scan::AnswerText(scan::Answer::NotUnderstood), "not understood");
}

TEST_F(Scan, RequestsForEachIdAndTheLineDirectionAroundEachWait) {
  const auto result = Run(255, 256);
  EXPECT_EQ(result.End, scan::Outcome::Finished);
  EXPECT_EQ(Logged, (std::vector<Bytes>{{0xA1, 0xFF, 0x00, 0x10, 0, 0, 0, 0, 0x55},
                                        {0xA1, 0x00, 0x01, 0x10, 0, 0, 0, 0, 0x55}}));
  for (const int id : {0, 999}) {
    EXPECT_EQ(scan::Request(id).ToVector(),
              (Bytes{0xA1, static_cast<std::uint8_t>(id % 256), static_cast<std::uint8_t>(id / 256), 0x10, 0, 0, 0, 0,
                     0x55}));
  }
  // Per ID: empty the queue, the request, wait until it has left the line, then listen.
  std::vector<std::string> seen;
  for (const std::string& c : Fake.Calls) {
    if (c == "Purge 0x08" || c == "Drain" || c == "Escape 4" || c == "Escape 3" || c.rfind("Write", 0) == 0) {
      seen.push_back(c.rfind("Write", 0) == 0 ? "Write" : c);
    }
  }
  seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"Purge 0x08", "Write", "Drain", "Escape 4", "Escape 3", "Purge 0x08",
                                            "Write", "Drain", "Escape 4", "Escape 3"}));
  EXPECT_TRUE(Comm->GetRTSStatus());
  EXPECT_TRUE(result.Hits.empty());
}

TEST_F(Scan, FindsWhoAnswersAndEndsTheWaitForACompleteReply) {
  Bytes shortReply = CompleteReply();
  shortReply.resize(12);
  Answers = {{3, CompleteReply()}, {5, shortReply}, {7, {0x12, 0x34}}};
  const auto result = Run(2, 8);
  ASSERT_EQ(result.Hits.size(), 3u);
  EXPECT_EQ(result.Hits[0].Id, 3);
  EXPECT_EQ(result.Hits[0].Reply, scan::Answer::Complete);
  EXPECT_EQ(result.Hits[1].Reply, scan::Answer::Incomplete);
  EXPECT_EQ(result.Hits[2].Reply, scan::Answer::NotUnderstood);
  // Each ID that answers is asked a second time; an absent one once.
  EXPECT_EQ(Asked, (std::vector<int>{2, 3, 3, 4, 5, 5, 6, 7, 7, 8}));
  EXPECT_EQ(Waits, std::vector<std::uint32_t>(10, 150));
  // Only the complete reply ends the wait early.
  EXPECT_EQ(EndedEarly, (std::vector<bool>{false, true, true, false, false, false, false, false, false, false}));
  EXPECT_EQ(Received.size(), 6u);
}

// A camera slower than the wait answers while the next ID is asked. The second ask of that ID
// finds nobody, so the answer was a late one: the IDs before it are asked again with the full
// wait, nearest first, and the camera is found at its own ID.
TEST_F(Scan, ALateAnswerIsFoundAtItsOwnId) {
  Answers = {{5, CompleteReply()}, {7, CompleteReply()}, {9, CompleteReply()}};
  LatencyMs = {{5, 60}, {7, 60}};
  const auto result = Run(3, 10, {9600}, 40);
  std::vector<int> found;
  for (const scan::Hit& hit : result.Hits) found.push_back(hit.Id);
  EXPECT_EQ(found, (std::vector<int>{5, 7, 9}));
  for (const scan::Hit& hit : result.Hits) EXPECT_EQ(hit.Reply, scan::Answer::Complete) << hit.Id;
  EXPECT_EQ(Asked, (std::vector<int>{3, 4, 5, 6, 6, 5, 7, 8, 8, 7, 9, 9, 10}));
  EXPECT_EQ(Waits, (std::vector<std::uint32_t>{40, 40, 40, 40, 40, 800, 40, 40, 40, 800, 40, 40, 40}));
}

TEST_F(Scan, SpeedsAreTriedAndTheOldOneComesBack) {
  Answers = {{1, CompleteReply()}};
  const auto result = Run(1, 1, {4800, 9600});
  ASSERT_EQ(result.Hits.size(), 2u);
  EXPECT_EQ(result.Hits[0].Speed, 4800);
  EXPECT_EQ(result.Hits[1].Speed, 9600);
  EXPECT_EQ(Comm->BaudRate(), 9600);
  Comm->SetBaudRate(4800);
  Run(1, 1, {9600});
  EXPECT_EQ(Comm->BaudRate(), 4800);
  EXPECT_EQ(Fake.LastWritten().BaudRate, 4800);
}

TEST_F(Scan, StopEndsAtOnceKeepingWhatWasFound) {
  Answers = {{0, CompleteReply()}};
  int waits = 0;
  DuringWait = [&] {
    if (++waits == 3) Scanner->Stop();
  };
  const auto result = Run(0, 999);
  EXPECT_EQ(result.End, scan::Outcome::Stopped);
  EXPECT_EQ(Logged.size(), 3u);
  ASSERT_EQ(result.Hits.size(), 1u);
  EXPECT_TRUE(Comm->GetRTSStatus());
}

TEST_F(Scan, FailuresEndTheScanWithOneMessage) {
  Fake.FailWriteFrom = Fake.Writes + 9 * 2 + 1;  // the third request's first byte
  const auto result = Run(0, 999);
  EXPECT_EQ(result.End, scan::Outcome::WriteFailed);
  EXPECT_EQ(Boxes.Shown.size(), 1u);
  EXPECT_EQ(Logged.size(), 2u);

  Boxes.Clear();
  Comm->SetPortOpen(false);
  EXPECT_EQ(Run(0, 999).End, scan::Outcome::PortClosed);
  EXPECT_EQ(Boxes.FirstLines(), std::vector<std::string>{"COM Port is not opened yet!"});
}

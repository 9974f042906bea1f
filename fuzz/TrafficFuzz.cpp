// Any traffic as the Receive & Send window's decoded view sees it: packets the tool sent,
// answers coming back in pieces at any times, quiet spells that flush. Every byte sent and
// every byte received is in exactly one line, in order; an answer's line carries the time of
// its first byte and its gap after the request; the text and CSV lines build (the CSV line
// has its five fields, the meaning among them as it is). The reply classifier judges the same
// bytes: the reply it takes is what came after a dropped echo, a reply taken is whole, and
// where the view says "complete" or "only the echo" the classifier says so too. Nothing throws.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "protocol/BlockFrames.h"
#include "protocol/ReplyClass.h"
#include "protocol/TrafficDecoder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The fields of one RFC 4180 record.
std::vector<std::string> CsvFields(const std::string& line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

void CheckJudgement(const Heard& heard) {
  const Judgement j = Classify(heard);
  const Bytes& got = heard.Received;
  FUZZ_CHECK(j.Reply.size() <= got.size());
  FUZZ_CHECK(std::equal(j.Reply.begin(), j.Reply.end(), got.end() - static_cast<std::ptrdiff_t>(j.Reply.size())));
  FUZZ_CHECK(j.Echoed == (j.Reply.size() != got.size()));
  if (j.Taken()) FUZZ_CHECK(IsWholeAnswer(j.Reply, heard.ReplyLength));
  if (j.Class == ReplyClass::NoReply) FUZZ_CHECK(got.empty());
  if (j.Class == ReplyClass::EchoOnly) FUZZ_CHECK(j.Reply.empty() && j.Echoed);
  if (j.Class == ReplyClass::Late) FUZZ_CHECK(!heard.AfterWait.empty() && !IsWholeAnswer(j.Reply, heard.ReplyLength));
  FUZZ_CHECK(!std::string(ClassName(j.Class)).empty());
  FUZZ_CHECK(!ClassSentence(j, heard).empty());
  LikelyCauses(j.Class);
}

struct Run {
  traffic::Decoder view;
  Bytes sentAll, sentLines;
  Bytes receivedAll, receivedLines;
  std::vector<std::int64_t> receivedTimes;  // of each byte received
  Bytes lastSent;
  std::int64_t sentAt = -1;

  void Take(const std::vector<traffic::Line>& lines) {
    for (const traffic::Line& l : lines) {
      FUZZ_CHECK(!l.Bytes.empty());
      FUZZ_CHECK(!traffic::TextLine(l).empty());
      const std::vector<std::string> fields = CsvFields(traffic::CsvLine(l));
      FUZZ_CHECK(fields.size() == 5 && fields[3] == l.Meaning);
      if (l.Sent) {
        sentLines.insert(sentLines.end(), l.Bytes.begin(), l.Bytes.end());
        continue;
      }
      FUZZ_CHECK(l.AtMs == receivedTimes.at(receivedLines.size()));
      FUZZ_CHECK(l.GapMs == (sentAt >= 0 ? l.AtMs - sentAt : -1));
      receivedLines.insert(receivedLines.end(), l.Bytes.begin(), l.Bytes.end());
      // The view and the classifier on the same bytes.
      const std::string& m = l.Meaning;
      if (m == "only the echo" && lastSent.size() == 9) {
        Heard h;
        h.Request = lastSent;
        h.Received = l.Bytes;
        FUZZ_CHECK(Classify(h).Class == ReplyClass::EchoOnly);
      }
      const std::string complete = " bytes, complete";
      if (m.size() > complete.size() && m.compare(m.size() - complete.size(), complete.size(), complete) == 0) {
        Heard h;
        h.Request = lastSent;
        h.Received = l.Bytes;
        h.ReplyLength = l.Bytes.size();
        FUZZ_CHECK(Classify(h).Class == ReplyClass::Complete);
      }
    }
  }
};

}  // namespace

// Each step is an opcode byte and its operands: send n bytes; receive a piece of n bytes;
// let time pass; flush as the window does after a quiet spell; judge what came since the
// last packet as an exchange would, with a reply length and line errors from the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Run r;
  std::int64_t now = 0;
  std::size_t i = 0;
  const auto next = [&]() -> std::uint8_t { return i < size ? data[i++] : 0; };
  const auto take = [&](std::size_t n) {
    n = std::min(n, size - i);
    Bytes b(data + i, data + i + n);
    i += n;
    return b;
  };
  Bytes sinceSent;
  while (i < size) {
    const std::uint8_t op = next();
    switch (op % 5) {
      case 0: {
        const Bytes packet = take(next() % 40);
        if (packet.empty()) break;
        r.Take(r.view.Sent(packet, now));
        r.sentAll.insert(r.sentAll.end(), packet.begin(), packet.end());
        r.lastSent = packet;
        r.sentAt = now;
        sinceSent.clear();
        break;
      }
      case 1: {
        const Bytes piece = take(next() % 40);
        r.receivedAll.insert(r.receivedAll.end(), piece.begin(), piece.end());
        r.receivedTimes.insert(r.receivedTimes.end(), piece.size(), now);
        sinceSent.insert(sinceSent.end(), piece.begin(), piece.end());
        r.Take(r.view.Received(piece, now));
        break;
      }
      case 2: now += next(); break;
      case 3: r.Take(r.view.Flush()); FUZZ_CHECK(!r.view.Pending()); break;
      default: {
        Heard h;
        h.Request = r.lastSent;
        const std::size_t split = sinceSent.empty() ? 0 : next() % (sinceSent.size() + 1);
        h.Received.assign(sinceSent.begin(), sinceSent.begin() + static_cast<std::ptrdiff_t>(split));
        h.AfterWait.assign(sinceSent.begin() + static_cast<std::ptrdiff_t>(split), sinceSent.end());
        const std::uint8_t how = next();
        const Block kinds[] = {Block::Standard, Block::Title, Block::PrivacyZone};
        h.ReplyLength = LayoutOf(kinds[how % 3]).EndIndex + 1;
        h.Errors.Frame = (how >> 2) & 1;
        h.Errors.Parity = (how >> 3) & 1;
        h.Errors.Overrun = (how >> 4) & 1;
        CheckJudgement(h);
        break;
      }
    }
  }
  r.Take(r.view.Flush());
  FUZZ_CHECK(!r.view.Pending());
  FUZZ_CHECK(r.sentLines == r.sentAll);
  FUZZ_CHECK(r.receivedLines == r.receivedAll);
  return 0;
}

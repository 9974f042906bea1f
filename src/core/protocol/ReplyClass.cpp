/*
 * Judges what came back after one request to a camera and puts the verdict into words. Classify
 * first strips an echo of the request from the front of the received bytes, then tests the rest in
 * a fixed order, where the first matching case decides the class. The resulting Judgement,
 * together with the same Heard record, then feeds the functions that word the finding and suggest
 * causes. Nothing is kept between calls, so the texts rely on being given a judgement and a record
 * that belong together.
 */
#include "protocol/ReplyClass.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::uint8_t kStart = 0xA1;
constexpr std::uint8_t kEnd = 0x55;

std::string Hex(std::uint8_t b) {
  static const char digits[] = "0123456789ABCDEF";
  return {digits[b >> 4], digits[b & 0x0F]};
}

std::vector<std::uint8_t> Joined(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  std::vector<std::uint8_t> all = a;
  all.insert(all.end(), b.begin(), b.end());
  return all;
}

// Where the echo of `request` ends in `received`: at the front, or behind the late echoes of
// packets sent before it (an adapter's echo of an earlier command can arrive only after the
// queue was emptied for this request); npos when the echo is not there.
std::size_t EchoEnd(const std::vector<std::uint8_t>& received, const std::vector<std::uint8_t>& request) {
  // The search moves in whole packets, so an echo is found only at offset 0, 9, 18 and so on. With
  // a 9-byte request and one older packet in front, offset 0 fails to match but holds A1 and 55 at
  // its ends, offset 9 matches, and 18 is returned.
  constexpr std::size_t kPacket = 9;
  if (request.empty()) return std::string::npos;
  for (std::size_t at = 0; at + request.size() <= received.size(); at += kPacket) {
    if (std::equal(request.begin(), request.end(), received.begin() + static_cast<std::ptrdiff_t>(at))) {
      return at + request.size();
    }
    // Only whole command packets may stand in front of it.
    if (at + kPacket > received.size() || received[at] != kStart || received[at + kPacket - 1] != kEnd) break;
  }
  return std::string::npos;
}

}  // namespace

// Looks at the very front only, unlike EchoEnd, which also passes over earlier packets. The size
// test comes first because std::equal would otherwise read past a short `received`.
bool StartsWithEcho(const std::vector<std::uint8_t>& received, const std::vector<std::uint8_t>& request) {
  return !request.empty() && received.size() >= request.size() &&
         std::equal(request.begin(), request.end(), received.begin());
}

// Extra bytes behind the answer do no harm: for a length of 31 only index 0 and index 30 are
// looked at. The test for a zero length keeps `length - 1` from wrapping round.
bool IsWholeAnswer(const std::vector<std::uint8_t>& bytes, std::size_t length) {
  return length > 0 && bytes.size() >= length && bytes[0] == kStart && bytes[length - 1] == kEnd;
}

std::vector<std::uint8_t> WithoutEcho(const std::vector<std::uint8_t>& received,
                                      const std::vector<std::uint8_t>& request, std::size_t length) {
  // A 31-byte answer that begins with the request's 9 bytes would leave 22 bytes, which are not
  // whole, so the received bytes are returned untouched. When both readings are whole, the one
  // without the echo wins.
  const std::size_t end = EchoEnd(received, request);
  if (end == std::string::npos) return received;
  std::vector<std::uint8_t> rest(received.begin() + static_cast<std::ptrdiff_t>(end), received.end());
  // An answer whose own first bytes happen to match the request is still that answer.
  if (IsWholeAnswer(received, length) && !IsWholeAnswer(rest, length)) return received;
  return rest;
}

Judgement Classify(const Heard& e) {
  Judgement j;
  j.Reply = WithoutEcho(e.Received, e.Request, e.ReplyLength);
  // A found echo has at least one byte, so a difference in size is enough to tell that one was
  // removed.
  j.Echoed = j.Reply.size() != e.Received.size();
  const std::size_t L = e.ReplyLength;
  // Tested before floods and line errors, so a whole answer at the front counts even when bytes
  // were dropped or errors were counted.
  if (IsWholeAnswer(j.Reply, L)) {
    j.Class = j.Echoed ? ReplyClass::EchoThenReply : ReplyClass::Complete;
    return j;
  }
  // More than the gather keeps and no answer at its front: whatever else is in there, the
  // line is flooded.
  if (e.Dropped > 0) {
    j.Class = ReplyClass::Flood;
    return j;
  }
  // The rest of the answer, or all of it, after the wait.
  if (!e.AfterWait.empty()) {
    // Joins to the reply without its echo, so that the answer's A1 stands first. With 20 bytes in
    // time and 11 after the wait, the 31 together can make a late answer.
    const std::vector<std::uint8_t> all = Joined(j.Reply, e.AfterWait);
    if (IsWholeAnswer(all, L) ||
        (j.Reply.empty() && IsWholeAnswer(WithoutEcho(e.AfterWait, e.Request, L), L))) {
      j.Class = ReplyClass::Late;
      return j;
    }
  }
  if (j.Reply.empty()) {
    j.Class = j.Echoed ? ReplyClass::EchoOnly : ReplyClass::NoReply;
    return j;
  }
  // The empty reply has returned above, so index 0 exists. Line errors outrank the length: a short
  // reply with a parity error is garbled, not cut short.
  if (e.Errors.Frame > 0 || e.Errors.Parity > 0 || j.Reply[0] != kStart) {
    j.Class = ReplyClass::Garbled;
  } else if (j.Reply.size() > L) {
    j.Class = ReplyClass::Overlapping;
  } else if (j.Reply.size() == L) {
    // The reply starts with A1 and has the full length but was not whole, so its last byte is not
    // the end mark.
    j.Class = ReplyClass::Garbled;
  } else {
    j.Class = ReplyClass::CutShort;
  }
  return j;
}

const char* ClassName(ReplyClass c) {
  switch (c) {
    case ReplyClass::Complete: return "complete";
    case ReplyClass::EchoThenReply: return "echo then reply";
    case ReplyClass::NoReply: return "no reply";
    case ReplyClass::EchoOnly: return "only our own echo";
    case ReplyClass::CutShort: return "cut short";
    case ReplyClass::Garbled: return "garbled";
    case ReplyClass::Overlapping: return "two answers overlapping";
    case ReplyClass::Late: return "late";
    case ReplyClass::Flood: return "flood";
  }
  return "";
}

// `j` must be what Classify made of `e`: the indexing below depends on the reply sizes that each
// class implies.
std::string ClassSentence(const Judgement& j, const Heard& e) {
  const std::size_t L = e.ReplyLength;
  const std::string n = std::to_string(j.Reply.size());
  const std::string whole = std::to_string(L);
  switch (j.Class) {
    case ReplyClass::Complete: return "The answer came back whole.";
    case ReplyClass::EchoThenReply:
      return "The request came back first (the adapter echoes what it sends), then the whole answer.";
    case ReplyClass::NoReply: return "No reply: not a byte came back.";
    case ReplyClass::EchoOnly:
      return "Only the request came back: the adapter echoes what it sends and no camera answered.";
    case ReplyClass::CutShort: return "Cut short: the answer stopped after " + n + " of " + whole + " bytes.";
    case ReplyClass::Garbled:
      if (e.Errors.Frame > 0 || e.Errors.Parity > 0) {
        return "Garbled: " + n + " bytes came back with line errors (" + LineErrorText(e.Errors) + ").";
      }
      if (j.Reply[0] != kStart) return "Garbled: the answer started with " + Hex(j.Reply[0]) + ", not with A1 (hex).";
      // Without line errors and with A1 in front, a garbled reply has exactly L bytes, so index L
      // - 1 is its last.
      return "Garbled: byte " + whole + " is " + Hex(j.Reply[L - 1]) + ", not the end mark 55 (hex).";
    case ReplyClass::Overlapping:
      return "Two answers overlapping: " + n + " bytes came back, more than one " + whole +
             "-byte answer, and byte " + whole + " is " + Hex(j.Reply[L - 1]) + ", not the end mark 55 (hex).";
    case ReplyClass::Late: return "Late: the whole answer came only after the wait for it had ended.";
    case ReplyClass::Flood:
      return "Flood: " + std::to_string(e.Came()) + " bytes came back, more than any answer holds (" + whole +
             " bytes); the first " + std::to_string(e.Received.size() + e.AfterWait.size()) +
             " were looked at, the rest thrown away.";
  }
  return {};
}

std::string LikelyCauses(ReplyClass c) {
  switch (c) {
    case ReplyClass::Complete:
    case ReplyClass::EchoThenReply: return {};
    case ReplyClass::NoReply:
      return "Check the camera ID, the speed, the A/B wiring and the line termination.";
    case ReplyClass::EchoOnly: return "Check the camera's address and speed.";
    case ReplyClass::CutShort:
      return "Likely causes: noise or a weak line (check the termination and the A/B wiring), "
             "or an adapter that takes the line back too soon.";
    case ReplyClass::Garbled:
      return "Likely causes: the camera runs at another speed, the A/B wires are swapped, "
             "or noise on the line (check the termination).";
    case ReplyClass::Overlapping:
      return "Likely cause: two cameras answer to this ID. Give each camera an ID of its own.";
    case ReplyClass::Late:
      return "Likely causes: a slow camera, or a device server or adapter that holds bytes back; "
             "a longer wait for each answer reads it (Tools > Serial Ports; on the command line: --wait).";
    case ReplyClass::Flood:
      return "Likely causes: a device on the line that talks without end, or a port or device server that is "
             "connected to something other than the camera bus (check which device the port stands for).";
  }
  return {};
}

// Recognises an answer that lacks its first bytes but kept its end, such as 28 of 31 bytes ending
// in 55. The emptiness test must stay ahead of front() and back().
bool StartLost(const Judgement& j, std::size_t replyLength) {
  return j.Class == ReplyClass::Garbled && !j.Echoed && !j.Reply.empty() && j.Reply.size() < replyLength &&
         j.Reply.front() != kStart && j.Reply.back() == kEnd;
}

// Asks StartLost first, because the class alone would give only the general advice for garbled
// replies.
std::string LikelyCausesOf(const Judgement& j, const Heard& exchange) {
  if (StartLost(j, exchange.ReplyLength)) {
    return "Likely cause: the start of the answer is lost: the adapter switches direction by itself and takes the "
           "line back too late. Use an adapter whose direction follows RTS, or set the adapter's own turn-round to "
           "the line's speed.";
  }
  return LikelyCauses(j.Class);
}

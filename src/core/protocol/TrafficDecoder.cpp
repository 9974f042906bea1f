/*
 * Turns the bytes sent and received into timed, readable lines. Sent closes whatever is still held
 * for the previous request and then records the new one; Received adds bytes to Held and lets
 * Decide release what is already certain; Flush forces out the rest. Held and HeldTimes grow and
 * shrink together, so a line can carry the time of its first byte. Callers must give all times on
 * one millisecond clock.
 */
#include "protocol/TrafficDecoder.h"

#include <algorithm>
#include <cstdio>

#include "protocol/BlockFrames.h"
#include "protocol/BusDecoder.h"
#include "protocol/ReplyClass.h"
#include "protocol/TransferMessages.h"

namespace traffic {

namespace {

// "ID 5 set Shutter = AES" -> "camera 5: Shutter = AES"; "ID 5 read standard block" ->
// "camera 5: read the standard block".
std::string SentMeaning(const bus::Item& item) {
  std::string text = bus::Describe(item);
  if (item.Id < 0 || text.rfind("ID ", 0) != 0) return text;
  // The search starts at 3, past "ID ", so it finds the blank after the number and the rest begins
  // with the action.
  const std::size_t space = text.find(' ', 3);
  std::string rest = text.substr(space + 1);
  if (rest.rfind("set ", 0) == 0) rest = rest.substr(4);
  if (rest.rfind("read ", 0) == 0 || rest.rfind("write ", 0) == 0) rest.insert(rest.find(' ') + 1, "the ");
  return "camera " + std::to_string(item.Id) + ": " + rest;
}

// Quotes a CSV field only when it holds a comma, quote or newline, and doubles inner quotes, so
// say "AES" becomes "say ""AES""".
std::string Quoted(const std::string& field) {
  if (field.find_first_of(",\"\n") == std::string::npos) return field;
  std::string out = "\"";
  for (const char c : field) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::vector<Line> Decoder::Sent(const std::vector<std::uint8_t>& bytes, std::int64_t atMs) {
  // Must come first: held bytes belong to the previous request, and Decide judges them by
  // LastRequest, Asked and SentAtMs, which are overwritten below.
  std::vector<Line> out = Decide(true);
  bus::Decoder one;
  std::vector<bus::Item> items = one.Feed(bytes.data(), bytes.size(), atMs);
  const std::vector<bus::Item> rest = one.Flush();
  items.insert(items.end(), rest.begin(), rest.end());
  for (const bus::Item& item : items) out.push_back({atMs, true, -1, SentMeaning(item), item.Bytes});
  LastRequest = bytes;
  Asked.reset();
  // A send that decodes to several items, or to something other than a packet, leaves Asked empty,
  // so NoReply stays silent for it.
  if (items.size() == 1 && items[0].What == bus::Kind::Packet) Asked = items[0].Which;
  SentAtMs = atMs;
  EchoSaid = false;
  Answered = false;
  return out;
}

std::vector<Line> Decoder::NoReply(std::int64_t nowMs, std::int64_t limitMs) {
  // The limit itself counts as passed. For a request at 1000 with a limit of 800, a call at 1850
  // gives a line stamped 1800.
  if (!AwaitsAnswer() || SentAtMs < 0 || nowMs - SentAtMs < limitMs) return {};
  // Marks the silence as reported, so later calls add no second line; bytes that still come are
  // decoded as usual.
  Answered = true;
  return {{SentAtMs + limitMs, false, -1, "no reply within " + std::to_string(limitMs) + " ms", {}}};
}

std::vector<Line> Decoder::Received(const std::vector<std::uint8_t>& bytes, std::int64_t atMs) {
  // An empty read must not count as an answer, or it would suppress NoReply.
  if (bytes.empty()) return {};
  Answered = true;
  Held.insert(Held.end(), bytes.begin(), bytes.end());
  HeldTimes.insert(HeldTimes.end(), bytes.size(), atMs);
  return Decide(false);
}

std::vector<Line> Decoder::Flush() { return Decide(true); }

// Without giveUp, bytes that could still grow into something else stay held; with it, Held is
// empty on return.
std::vector<Line> Decoder::Decide(bool giveUp) {
  std::vector<Line> out;
  const auto line = [this](std::size_t count, std::string meaning) {
    // Needs at least one held byte. The time and the bytes are copied out before both vectors are
    // cut by the same count.
    const std::int64_t at = HeldTimes.front();
    const auto n = static_cast<std::ptrdiff_t>(count);
    Line l{at, false, SentAtMs >= 0 ? at - SentAtMs : -1, std::move(meaning),
           std::vector<std::uint8_t>(Held.begin(), Held.begin() + n)};
    Held.erase(Held.begin(), Held.begin() + n);
    HeldTimes.erase(HeldTimes.begin(), HeldTimes.begin() + n);
    return l;
  };
  if (!EchoSaid && StartsWithEcho(Held, LastRequest)) {
    const bool alone = Held.size() == LastRequest.size();
    if (alone && !giveUp) return out;  // an answer may follow it
    out.push_back(line(LastRequest.size(), alone ? "only the echo" : "the echo of the request"));
    EchoSaid = true;
  }
  if (Held.empty()) return out;
  if (Asked) {
    // EndIndex counts from 0, so an end mark at 30 makes an answer of 31 bytes.
    const std::size_t whole = LayoutOf(*Asked).EndIndex + 1;
    const std::string block = BlockNoun(*Asked);
    if (IsWholeAnswer(Held, whole)) {
      // Bytes past the answer are the line's, not the camera's: they get a line of their own.
      out.push_back(line(whole, block + ", " + std::to_string(whole) + " bytes, complete"));
      // Without giveUp the extra bytes stay in Held and are judged again on the next call.
      if (!Held.empty() && giveUp) {
        out.push_back(line(Held.size(), std::to_string(Held.size()) + " more bytes: " + bus::HexText(Held)));
      }
      return out;
    }
    if (!giveUp) return out;
    const std::size_t n = Held.size();
    // An unfinished answer is named as the block only if it begins with the start byte; other
    // bytes fall through to "not understood".
    if (Held[0] == 0xA1) {
      out.push_back(line(n, block + ", " + std::to_string(n) + " bytes, incomplete"));
      return out;
    }
  }
  if (!giveUp) return out;
  const std::size_t n = Held.size();
  // Shortens the text only: of 40 bytes 16 are shown, but the line takes all 40.
  const std::size_t shown = std::min<std::size_t>(n, 16);
  std::string text = std::to_string(n) + (n == 1 ? " byte" : " bytes") + " not understood: " +
                     bus::HexText({Held.begin(), Held.begin() + static_cast<std::ptrdiff_t>(shown)});
  if (shown < n) text += " ...";
  out.push_back(line(n, text));
  return out;
}

std::string TextLine(const Line& l) {
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%9.3f", static_cast<double>(l.AtMs) / 1000.0);
  std::string text = std::string(stamp) + (l.Sent ? "  \u2192  " : "  \u2190  ") + l.Meaning;
  if (l.GapMs >= 0) text += " (" + std::to_string(l.GapMs) + " ms after the request)";
  return text;
}

std::string CsvHeader() { return "time_ms,direction,gap_ms,meaning,bytes"; }

std::string CsvLine(const Line& l) {
  // A gap of -1 becomes an empty column. The meaning is quoted because texts such as "standard
  // block, 31 bytes, complete" contain commas.
  return std::to_string(l.AtMs) + "," + (l.Sent ? "sent" : "received") + "," +
         (l.GapMs >= 0 ? std::to_string(l.GapMs) : std::string()) + "," + Quoted(l.Meaning) + "," + bus::HexText(l.Bytes);
}

}  // namespace traffic

#include "shell/StatusText.h"

#include <algorithm>
#include <vector>

#include "protocol/CmdPacket.h"
#include "protocol/Settings.h"

namespace status {

namespace {

constexpr const char* kDot = " \u00B7 ";
constexpr const char* kNothingTicked = "tick Standard Data or Camera Title Data";

const char* BlockWord(Block which) {
  switch (which) {
    case Block::Standard: return "standard";
    case Block::Title: return "title";
    case Block::PrivacyZone: return "privacy zone";
  }
  return "";
}

// "standard", "standard and title", "standard, title and privacy zone".
std::string Listed(const std::vector<Block>& blocks) {
  std::string text;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    if (i > 0) text += i + 1 == blocks.size() ? " and " : ", ";
    text += BlockWord(blocks[i]);
  }
  return text;
}

// The fixed order here sets the order of the names in the texts; an empty result is how WriteText
// and ReadText notice that no box was ticked.
std::vector<Block> Ticked(BlockSelection ticked) {
  std::vector<Block> blocks;
  if (ticked.Standard) blocks.push_back(Block::Standard);
  if (ticked.Title) blocks.push_back(Block::Title);
  if (ticked.PZone) blocks.push_back(Block::PrivacyZone);
  return blocks;
}

// The ticked blocks that reached `status`, and the others, each in the order of the boxes.
void Split(BlockSelection ticked, const TransferResult& result, BlockStatus status, std::vector<Block>& done,
           std::vector<Block>& rest) {
  for (Block b : Ticked(ticked)) {
    // A ticked block with no entry in the result counts as not reached and lands in `rest`, so no
    // ticked block drops out of the text.
    const bool reached = std::any_of(result.Blocks.begin(), result.Blocks.end(),
                                     [&](const BlockResult& r) { return r.Which == b && r.Status == status; });
    (reached ? done : rest).push_back(b);
  }
}

std::string Camera(int camera) { return "camera " + std::to_string(camera); }

// Why a transfer ended early, if it did.
std::string Stopped(TransferOutcome outcome) {
  // An empty answer means the port gave no reason. Callers test for that: WriteText then leaves
  // the reason off when nothing was written, and ReadText puts its own in place.
  switch (outcome) {
    case TransferOutcome::PortClosed: return "the port is not open";
    case TransferOutcome::WriteFailed:
    case TransferOutcome::ReadFailed: return "the port failed";
    case TransferOutcome::Done:
    case TransferOutcome::Busy: break;
  }
  return "";
}

// Empty for a code that is no key, which sends CommandName on to the settings.
std::string KeyName(std::uint8_t code) {
  switch (code) {
    case cmd::Startup: return "the start-up packet";
    case cmd::Title: return "Title key";
    case cmd::PZone: return "P Zone key";
    case cmd::Menu: return "Menu key";
    case cmd::Centre: return "centre key";
    case cmd::Up: return "up key";
    case cmd::Down: return "down key";
    case cmd::Right: return "right key";
    case cmd::Left: return "left key";
    case cmd::Reset: return "Reset";
    case cmd::Cancel: return "Cancel";
    case cmd::ExitSave: return "Exit / Save";
    default: return "";
  }
}

// The setting's name in our own texts: the byte list's label, spelled right where the byte
// list keeps its own spelling ("IR Filiter").
std::string OwnLabel(const settings::Setting& s) {
  return s.Name == "ir_filter" ? "IR Filter" : std::string(s.Label);
}

std::string Hex(std::uint8_t code) {
  const char* digits = "0123456789ABCDEF";
  // High half first, then the low half: 0x4A gives "4A h".
  return {digits[code >> 4], digits[code & 0x0F], ' ', 'h'};
}

}  // namespace

std::string DeviceText(const std::string& device) {
  // A device server by its host and port: the scheme is the port's kind, not its name.
  for (const char* scheme : {"rfc2217://", "socket://"}) {
    const std::string prefix = scheme;
    if (device.rfind(prefix, 0) == 0) return device.substr(prefix.size());
  }
  // A USB adapter by the name it keeps whichever socket it is in.
  const std::string byId = "/dev/serial/by-id/";
  if (device.rfind(byId, 0) == 0 && device.size() > byId.size()) return device.substr(byId.size());
  return device;
}

std::string PortText(const std::string& name, const std::string& device, std::int32_t baudRate, int dataBits,
                     int parity, int stopBits) {
  static const char kParity[] = "NOEMS";
  static const char* const kStop[] = {"1", "1.5", "2"};
  const char parityLetter = parity >= 0 && parity <= 4 ? kParity[parity] : '?';
  const char* stop = stopBits >= 0 && stopBits <= 2 ? kStop[stopBits] : "?";
  return name + kDot + DeviceText(device) + kDot + std::to_string(baudRate) + " " + std::to_string(dataBits) +
         parityLetter + stop;
}

namespace {

// A text cut to its first `count` letters, or its last (UTF-8: a letter is never split).
std::string Letters(const std::string& text, std::size_t count, bool fromEnd) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) starts.push_back(i);
  }
  if (count >= starts.size()) return text;
  return fromEnd ? text.substr(starts[starts.size() - count]) : text.substr(0, starts[count]);
}

std::size_t LetterCount(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(
      text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

constexpr const char* kEllipsis = "\u2026";

}  // namespace

std::string FitPortText(const std::string& portText, int width, const std::function<int(const std::string&)>& measure) {
  const auto fits = [&](const std::string& text) { return measure(text) <= width; };
  if (fits(portText)) return portText;
  // "NAME · DEVICE · LINE": the device may hold anything but the dot between blanks.
  const std::string dot = kDot;
  const std::size_t first = portText.find(dot);
  const std::size_t last = portText.rfind(dot);
  if (first == std::string::npos || last == first) return portText;
  const std::string name = portText.substr(0, first);
  const std::string device = portText.substr(first + dot.size(), last - first - dot.size());
  const std::string head = name + dot;
  if (fits(head + device)) return head + device;

  // A server "HOST:PORT" keeps its port whole and the host's start; anything else its tail.
  const std::size_t colon = device.rfind(':');
  const bool server = colon != std::string::npos && colon > 0 && colon + 1 < device.size() &&
                      device.find('/') == std::string::npos;
  const std::string kept = server ? device.substr(colon) : std::string();
  const std::string cut = server ? device.substr(0, colon) : device;
  for (std::size_t n = LetterCount(cut); n-- > 1;) {
    const std::string shown = server ? Letters(cut, n, false) + kEllipsis + kept : kEllipsis + Letters(cut, n, true);
    if (fits(head + shown)) return head + shown;
  }
  // Not even that: the server's port alone, then the name alone, cut at its end if need be.
  if (server && fits(head + kEllipsis + kept)) return head + kEllipsis + kept;
  if (fits(head + kEllipsis)) return head + kEllipsis;
  for (std::size_t n = LetterCount(name) + 1; n-- > 0;) {
    const std::string shown = Letters(name, n, false) + kEllipsis;
    if (fits(shown)) return shown;
  }
  return kEllipsis;
}

std::string CameraText(int camera, std::int32_t baudRate) {
  return Camera(camera) + kDot + std::to_string(baudRate) + " bps";
}

std::string PortStateText(const PortState& state) {
  if (state.Lost && !state.NeverOpened) return "lost \u2014 reconnecting";
  if (state.Open) {
    const std::string open = state.Reconnected ? "reconnected" : "open";
    return state.Echoes ? open + kDot + "echoes" : open;
  }
  if (!state.Connecting.empty()) return state.Connecting;
  std::string why = state.OpenFailure;
  const std::string prefix = state.Device + ": ";
  if (!state.Device.empty() && why.rfind(prefix, 0) == 0) why.erase(0, prefix.size());
  if (state.Lost) return why.empty() ? "not open \u2014 retrying" : "not open \u2014 retrying: " + why;
  return why.empty() ? "not open" : "not open: " + why;
}

std::string CommandName(std::uint8_t code, std::uint8_t value, std::uint8_t extension) {
  if (const std::string key = KeyName(code); !key.empty()) return key;
  // Setting codes start at 0x80 and table indexes at 1, hence 0x7F: code 0x85 is index 6. Lower
  // codes that are no key, and indexes without a setting, are shown as a bare hex code.
  const settings::Setting* s = code >= 0x80 ? settings::AtIndex(code - 0x7F) : nullptr;
  if (s == nullptr) return "command " + Hex(code);
  const std::string label = OwnLabel(*s);
  switch (s->Type) {
    case settings::Kind::Action: return label;
    // A phase spans two bytes, with the extension as the high one: value 44 and extension 1 make
    // 44 + 256 = 300. The other kinds ignore the extension.
    case settings::Kind::Phase: return label + " = " + settings::ValueText(*s, value + 256 * extension);
    case settings::Kind::Choice:
    case settings::Kind::Level: break;
  }
  // Two settings write the colour killer's register with items of their own: its number
  // alone cannot say which item was meant.
  const bool shared = std::count_if(settings::All().begin(), settings::All().end(),
                                    [s](const settings::Setting& o) { return o.Index == s->Index; }) > 1;
  // The raw number stands in when several settings have the same index; otherwise the setting's
  // own wording of the value is used.
  return label + " = " + (shared ? std::to_string(value) : settings::ValueText(*s, value));
}

std::string CommandText(std::uint8_t code, std::uint8_t value, std::uint8_t extension, int camera, Sending how) {
  const std::string what = CommandName(code, value, extension);
  switch (how) {
    case Sending::Sent:
      // Only a Reset that was sent has its own wording, because the tool's display changes with
      // it; a failed one takes the common texts below.
      if (code == cmd::Reset) return "Sent Reset to " + Camera(camera) + " \u2014 the tool shows the factory values";
      return "Sent " + what + " to " + Camera(camera);
    case Sending::PortClosed: return what + " not sent to " + Camera(camera) + ": the port is not open";
    case Sending::WriteFailed: return what + " not sent to " + Camera(camera) + ": the port failed";
    case Sending::PortLost: return what + " not sent to " + Camera(camera) + ": the port went away";
    case Sending::PortConnecting: return what + " not sent to " + Camera(camera) + ": the port is not open yet";
  }
  return what;
}

std::string WriteText(BlockSelection ticked, const TransferResult& result, int camera) {
  // Tested before the result is looked at, so an empty selection gets a hint about the boxes and
  // not a report of failure.
  if (Ticked(ticked).empty()) return std::string("Nothing to write: ") + kNothingTicked;
  std::vector<Block> written;
  std::vector<Block> rest;
  Split(ticked, result, BlockStatus::Written, written, rest);
  const std::string stopped = Stopped(result.Outcome);
  if (written.empty()) return "Nothing written to " + Camera(camera) + (stopped.empty() ? "" : ": " + stopped);
  std::string text = "Wrote " + Listed(written) + " data to " + Camera(camera);
  if (!rest.empty()) return text + " \u2014 " + Listed(rest) + " data not written: " + stopped;
  // Reached only when each ticked block was written. Written means sent, not accepted, so the text
  // points to Read Data as the way to check.
  return text + " \u2014 cameras do not confirm writes; Read Data shows what it holds";
}

std::string ReadText(BlockSelection ticked, const TransferResult& result, int camera) {
  if (Ticked(ticked).empty()) return std::string("Nothing to read: ") + kNothingTicked;
  std::vector<Block> taken;
  std::vector<Block> rest;
  Split(ticked, result, BlockStatus::Taken, taken, rest);
  const std::string stopped = Stopped(result.Outcome);
  // A read can fail with the port in order, so a missing port reason becomes "no complete answer".
  const std::string why = stopped.empty() ? "no complete answer" : stopped;
  if (taken.empty()) return "Nothing read from " + Camera(camera) + ": " + why;
  std::string text = "Read " + Listed(taken) + " data from " + Camera(camera);
  // A partial read names both groups. With standard and title ticked, only standard taken and the
  // outcome Done, camera 5 gives "Read standard data from camera 5", then "title data not read: no
  // complete answer" after the dash.
  if (!rest.empty()) text += " \u2014 " + Listed(rest) + " data not read: " + why;
  return text;
}

// Like LoadedText, this names the camera Write Data would reach and does not say that the camera
// has changed.
std::string NewText(int camera) {
  return "New settings: the factory values \u2014 Write Data sends them to " + Camera(camera);
}

std::string LoadedText(const std::string& file, int camera) {
  return "Loaded " + file + " \u2014 Write Data sends it to " + Camera(camera);
}

std::string NotLoadedText(const std::string& file) { return "Nothing loaded: " + file + " could not be read"; }

std::string SavedText(const std::string& file) { return "Saved " + file; }

std::string NotSavedText(const std::string& file) { return "Not saved: " + file + " could not be written"; }

std::string ResetCancelledText(int camera) { return "Reset of " + Camera(camera) + " cancelled: nothing was sent"; }

}  // namespace status

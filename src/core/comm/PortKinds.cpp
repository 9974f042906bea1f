/*
 * A constant table drives everything here: a device name is matched to a row by its scheme, and
 * that row supplies the function that opens the port and the facts told to the user. KindOf always
 * yields a row, while WellFormedKind goes through it and then yields null if the row's own check
 * rejects the name. The texts about network addresses are built by walking the rows that have a
 * scheme, so their wording follows the table's order.
 */
#include "comm/PortKinds.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "comm/net/SerialNet.h"
#include "comm/net/SerialRfc2217.h"
#include "comm/net/SerialSocket.h"

namespace serial {

namespace {

// Only the success of the parse counts; the parsed address is dropped.
bool IsNetAddress(const std::string& device) {
  NetAddress address;
  return ParseNetAddress(device, address);
}

// The row without a scheme must stay first, because KindOf falls back to the front row for names
// that match no scheme.
const PortKind kKinds[] = {
    {.Scheme = "",
     .Listed = true,
     // Maps the name itself, as it always has.
     .Open = [](const std::string& name, const std::string&, std::string& reason) {
       return LocalServices().Open(name, reason);
     }},
    {.Scheme = "rfc2217://",
     .Form = "rfc2217://HOST:PORT",
     .Protocol = "RFC 2217",
     .MayWait = true,
     .WellFormed = IsNetAddress,
     .Open = [](const std::string&, const std::string& device, std::string& reason) {
       return OpenNetworkPort(device, OpenRfc2217Port, reason);
     }},
    {.Scheme = "socket://",
     .Form = "socket://HOST:PORT",
     .Protocol = "raw TCP",
     .MayWait = true,
     .KeepsSpeed = true,
     .Note = "Line settings and RTS have no effect over socket://: the device server's own settings and its "
             "automatic RS-485 direction apply.",
     .WellFormed = IsNetAddress,
     .Open = [](const std::string&, const std::string& device, std::string& reason) {
       return OpenNetworkPort(device, OpenSocketPort, reason);
     }},
};

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  // std::equal reads as many characters of text as prefix has, so a shorter text must be turned
  // away first.
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char p, char t) {
    // The casts matter: tolower is undefined for a negative char, which a non-ASCII byte in a path
    // can be.
    return std::tolower(static_cast<unsigned char>(t)) == std::tolower(static_cast<unsigned char>(p));
  });
}

// The row of a well-formed device name, or null.
const PortKind* WellFormedKind(const std::string& device) {
  const PortKind& kind = KindOf(device);
  return !kind.WellFormed || kind.WellFormed(device) ? &kind : nullptr;
}

// "a", "a or b", "a, b or c".
std::string Join(const std::vector<std::string>& items, std::string_view last) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    // With three items, i = 1 adds ", " and i = 2 adds `last`; with two, i = 1 is already the
    // final item.
    if (i > 0) text += i + 1 == items.size() ? last : std::string_view(", ");
    text += items[i];
  }
  return text;
}

// One text per network kind (those with a scheme) that `part` gives one for.
template <typename Part>
std::vector<std::string> OfNetworkKinds(Part part) {
  std::vector<std::string> texts;
  for (const PortKind& kind : PortKinds()) {
    if (kind.Scheme.empty()) continue;
    std::string text = part(kind);
    if (!text.empty()) texts.push_back(std::move(text));
  }
  return texts;
}

}  // namespace

std::span<const PortKind> PortKinds() { return kKinds; }

const PortKind& KindOf(const std::string& device) {
  for (const PortKind& kind : PortKinds()) {
    // An empty scheme is a prefix of every name, so without the first test the front row would
    // hide the network rows.
    if (!kind.Scheme.empty() && StartsWithNoCase(device, kind.Scheme)) return kind;
  }
  return PortKinds().front();
}

std::string KindNote(const std::string& device) {
  const PortKind* kind = WellFormedKind(device);
  return kind ? std::string(kind->Note) : std::string();
}

std::string NetworkChoiceNote() {
  const std::vector<std::string> forms =
      OfNetworkKinds([](const PortKind& k) { return std::string(k.Form) + " (" + std::string(k.Protocol) + ")"; });
  std::string text = "A serial device server on the network can stand for a port too: " + Join(forms, " or ") + ".";
  for (const std::string& note : OfNetworkKinds([](const PortKind& k) { return std::string(k.Note); })) {
    text += " " + note;
  }
  return text;
}

std::string AddressForms(std::string_view last) {
  return Join(OfNetworkKinds([](const PortKind& k) { return std::string(k.Form); }), last);
}

// False for a malformed address too, even when its scheme's row has KeepsSpeed set.
bool ServerKeepsSpeed(const std::string& device) {
  const PortKind* kind = WellFormedKind(device);
  return kind && kind->KeepsSpeed;
}

std::string OneSpeedOnlyReason() {
  const std::vector<std::string> schemes =
      OfNetworkKinds([](const PortKind& k) { return k.KeepsSpeed ? std::string(k.Scheme) : std::string(); });
  return "Over " + Join(schemes, " or ") +
         " the device server's own speed applies: a scan at several speeds would find every camera at each of "
         "them. Choose one speed.";
}

}  // namespace serial

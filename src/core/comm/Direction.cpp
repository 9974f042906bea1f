#include "comm/Direction.h"

namespace serial {

const char* DirectionWord(DirectionBy by) {
  switch (by) {
    case DirectionBy::Tool: return "tool";
    case DirectionBy::Driver: return "driver";
    case DirectionBy::Adapter: return "adapter";
    case DirectionBy::Auto: return "auto";
  }
  return "tool";
}

std::optional<DirectionBy> DirectionFromWord(const std::string& word) {
  for (const DirectionBy by : {DirectionBy::Tool, DirectionBy::Driver, DirectionBy::Adapter, DirectionBy::Auto}) {
    if (word == DirectionWord(by)) return by;
  }
  return std::nullopt;
}

const char* DirectionCaption(DirectionBy by) {
  switch (by) {
    case DirectionBy::Tool: return "by the tool (RTS)";
    case DirectionBy::Driver: return "by the driver (RS-485 mode)";
    case DirectionBy::Adapter: return "by the adapter (automatic)";
    case DirectionBy::Auto: return "auto";
  }
  return "";
}

Direction DirectionChoice::Over(Direction base) const {
  if (By) base.By = *By;
  if (RtsActiveLow) base.RtsActiveLow = *RtsActiveLow;
  if (BeforeMs) base.BeforeMs = *BeforeMs;
  if (AfterMs) base.AfterMs = *AfterMs;
  return base;
}

std::string DirectionOptions(const Direction& d) {
  std::string out;
  const auto add = [&out](const std::string& option) { out += (out.empty() ? "" : " ") + option; };
  if (d.By != DirectionBy::Tool) add(std::string("--rs485 ") + DirectionWord(d.By));
  if (d.RtsActiveLow) add("--rts-active low");
  if (d.BeforeMs > 0) add("--rts-before " + std::to_string(d.BeforeMs));
  if (d.AfterMs > 0) add("--rts-after " + std::to_string(d.AfterMs));
  return out;
}

}  // namespace serial

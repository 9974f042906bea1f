#pragma once
// Who turns an RS-485 line round between sending and listening, and how RTS is driven when
// the tool does it. Kept per port (COM1, COM2), given on the command line and per bus of a
// site; the defaults are the tool switching RTS, active high, with no delays of its own.

#include <cstdint>
#include <optional>
#include <string>

namespace serial {

enum class DirectionBy : std::uint8_t {
  Tool,     // the tool switches RTS around each request
  Driver,   // the driver's RS-485 mode switches it (Linux TIOCSRS485, Windows' RTS toggle)
  Adapter,  // the adapter switches by itself; RTS is left alone around requests
  Auto,     // the driver's mode where the driver takes it, else the tool
};

struct Direction {
  DirectionBy By = DirectionBy::Tool;
  bool RtsActiveLow = false;   // the converter transmits while RTS is low
  std::uint32_t BeforeMs = 0;  // from RTS going active to the first byte sent
  std::uint32_t AfterMs = 0;   // from the last byte having left the line to RTS going idle
  bool operator==(const Direction&) const = default;
};

// What was given of a direction (on the command line, for a bus of a site); what was not
// given comes from elsewhere.
struct DirectionChoice {
  std::optional<DirectionBy> By;
  std::optional<bool> RtsActiveLow;
  std::optional<std::uint32_t> BeforeMs;
  std::optional<std::uint32_t> AfterMs;
  bool Given() const { return By || RtsActiveLow || BeforeMs || AfterMs; }
  // `base` with what was given put over it.
  Direction Over(Direction base) const;
  bool operator==(const DirectionChoice&) const = default;
};

// The longest delay before or after sending that is taken, ms.
inline constexpr std::uint32_t kMaxTurnaroundMs = 1000;

// "tool", "driver", "adapter", "auto": the words of the command line and the site file.
const char* DirectionWord(DirectionBy by);
std::optional<DirectionBy> DirectionFromWord(const std::string& word);
// "by the tool (RTS)", "by the driver (RS-485 mode)", ...: the words of the window.
const char* DirectionCaption(DirectionBy by);

// The command-line options that give `d` ("--rs485 driver --rts-active low --rts-after 5"),
// only those that differ from the defaults; empty for the defaults.
std::string DirectionOptions(const Direction& d);

}  // namespace serial

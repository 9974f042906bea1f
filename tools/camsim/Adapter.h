#pragma once
// The line in time, and the RS-485 adapter between the tool and the bus.
//
// Pacing: a byte takes 10 bit times on the line (start, 8 data, stop), so at 9600 bps a
// 9-byte request reaches the camera 9.375 ms after its first byte began, and a 31-byte
// answer takes 32.3 ms to arrive.
//
// The adapter's driver is switched by the tool's RTS. While the driver is on, the tool's bytes
// go onto the bus and the tool hears nothing; while it is off, the bus's bytes reach the tool,
// but only once the adapter has turned round: an adapter that needs a turnaround loses what
// arrives within that time after RTS has let go. An adapter whose driver is on with RTS low
// inverts every switch of a tool that drives RTS active high: its requests are lost (RTS on,
// driver off) and so are the answers (RTS off, driver on).
//
// RTS is seen only through camsim's RFC 2217 server (SET-CONTROL): a pseudo-terminal has no
// modem lines, so on a pty camsim can pace the bytes but has no adapter to play.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace camsim {

using Nanos = std::chrono::nanoseconds;

// How long one byte (8N1) takes on the line at `bps`.
inline Nanos ByteTime(int bps) { return Nanos{10'000'000'000LL / (bps > 0 ? bps : 9600)}; }

struct AdapterModel {
  bool FollowsRts = false;  // false: no adapter is played, every byte passes both ways
  bool ActiveLow = false;   // the driver is on while RTS is low (off)
  int TurnaroundMs = 0;     // after the driver lets go, how long until the tool hears the bus

  bool operator==(const AdapterModel&) const = default;
};

// "rts-high", "rts-low", "turnaround=N" and combinations with commas ("rts-low,turnaround=5");
// empty on success, else the problem.
std::string ParseAdapter(const std::string& text, AdapterModel& model);

// The adapter's state as the tool's RTS switches go by. Times on one steady clock.
class Adapter {
public:
  explicit Adapter(AdapterModel model = {}) : model_(model) {}

  // RTS as the tool set it at `at`. Before any switch RTS is taken to be on, as a serial
  // port's open leaves it.
  void SetRts(bool on, Nanos at);
  bool Rts() const { return rts_; }

  // Whether a byte the tool sends at `at` goes onto the bus.
  bool Sends(Nanos at) const;
  // Whether a byte of the bus that arrives at the adapter at `at` reaches the tool.
  bool Hears(Nanos at) const;

  const AdapterModel& Model() const { return model_; }

private:
  bool DriverOn() const { return rts_ != model_.ActiveLow; }

  AdapterModel model_;
  bool rts_ = true;
  std::optional<Nanos> driverOffSince_;  // none: the driver has been off since the start
};

}  // namespace camsim

/*
 * Plays a serial driver in memory: a port keeps only its device name, its last error and whether
 * it is open, while the line settings, waiting bytes, failure switches and call log live in the
 * FakeSerial that opened it. A logged operation takes the owner's lock, records itself and only
 * then looks at the failure switches or touches the state. Since recording runs the AfterCall
 * hook, the hook can still change what that same call goes on to report.
 */
#include "FakeSerial.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

}  // namespace

std::unique_ptr<serial::Port> FakeSerial::Open(const std::string& name, std::string& reason) {
  const std::lock_guard<std::recursive_mutex> held(Guard);
  Record("Open " + name);
  if (FailOpen) {
    reason = OpenFailReason;
    return nullptr;
  }
  return std::make_unique<FakePort>(*this, DevicePath.empty() ? name : DevicePath);
}

FakePort::FakePort(FakeSerial& owner, std::string device)
    : Owner(owner), DeviceName(std::move(device)) {
  // Matched by a single decrement in Close, so PortIsOpen holds until the last port is closed or
  // destroyed.
  ++Owner.OpenPorts;
}

FakePort::~FakePort() {
  if (IsOpen) Close();
}

bool FakePort::SetupQueues(std::uint32_t rxSize, std::uint32_t txSize) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("SetupQueues " + std::to_string(rxSize) + " " + std::to_string(txSize));
  if (Owner.FailSetupQueues) {
    LastError = Owner.SetupQueuesFailReason;
    return false;
  }
  return true;
}

bool FakePort::Purge(std::uint32_t flags) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("Purge 0x" + Hex(flags, 2));
  // The hook has already run by now, so bytes it queued during this purge are dropped too.
  if (flags & serial::kPurgeRxClear) Owner.Received.clear();
  return true;
}

bool FakePort::GetLineState(serial::LineState& state) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("GetLineState");
  state = Owner.Line;
  return true;
}

bool FakePort::SetLineState(const serial::LineState& state) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("SetLineState");
  if (Owner.FailSetLineState) {
    LastError = Owner.SetLineStateFailReason;
    return false;
  }
  // Reached only when the setting is accepted: a refused one leaves Line as it was and adds
  // nothing to Written.
  Owner.Line = state;
  Owner.Written.push_back(state);
  return true;
}

bool FakePort::EscapeFunction(serial::Escape function) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("Escape " + std::to_string(static_cast<int>(function)));
  return true;
}

bool FakePort::ClearError(std::uint32_t& errors, std::uint32_t& waiting) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("ClearError");
  if (Owner.FailClearError) {
    LastError = "Input/output error";
    return false;
  }
  // Handed out once: the next call reports 0 unless new flags are set. A call that fails above
  // leaves them pending.
  errors = Owner.PendingErrors;
  Owner.PendingErrors = 0;
  waiting = static_cast<std::uint32_t>(Owner.Received.size());
  return true;
}

bool FakePort::ModemStatus(std::uint32_t& status) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("ModemStatus");
  if (Owner.FailModemStatus) {
    LastError = "Inappropriate ioctl for device";
    return false;
  }
  status = Owner.ModemBits;
  return true;
}

bool FakePort::Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("Read " + std::to_string(count));
  std::size_t n = std::min<std::size_t>(count, Owner.Received.size());
  // The smallest of the three counts wins: asked for 9 with 5 waiting and a limit of 2, this
  // delivers 2 and leaves 3. With nothing waiting the read still succeeds, with got at 0.
  if (Owner.ReadLimit >= 0) n = std::min<std::size_t>(n, static_cast<std::size_t>(Owner.ReadLimit));
  std::copy_n(Owner.Received.begin(), n, buffer);
  Owner.Received.erase(Owner.Received.begin(), Owner.Received.begin() + static_cast<std::ptrdiff_t>(n));
  got = static_cast<std::uint32_t>(n);
  return true;
}

bool FakePort::Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  std::string call = "Write " + std::to_string(count);
  for (std::uint32_t i = 0; i < count; ++i) call += " " + Hex(data[i], 2);
  Owner.Record(std::move(call));
  ++Owner.Writes;
  // Writes already includes this call, so FailWriteFrom 2 lets the first write through and refuses
  // the second and later ones, counted across all ports of the same fake. A refused write is
  // logged but adds nothing to BytesWritten.
  if (Owner.FailWriteFrom > 0 && Owner.Writes >= Owner.FailWriteFrom) {
    written = 0;
    LastError = Owner.WriteFailReason;
    return false;
  }
  Owner.BytesWritten.insert(Owner.BytesWritten.end(), data, data + count);
  written = count;
  return true;
}

bool FakePort::Drain() {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("Drain");
  return true;
}

bool FakePort::GetRs485(serial::Rs485Mode& mode) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("GetRs485");
  if (Owner.FailRs485) {
    LastError = Owner.Rs485FailReason;
    return false;
  }
  mode = Owner.Rs485;
  return true;
}

bool FakePort::SetRs485(const serial::Rs485Mode& mode) {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record(std::string("SetRs485 ") + (mode.Enabled ? "on " : "off ") + (mode.RtsOnSend ? "high/" : "low/") +
               (mode.RtsAfterSend ? "high " : "low ") + std::to_string(mode.DelayBeforeMs) + "/" +
               std::to_string(mode.DelayAfterMs));
  if (Owner.FailRs485) {
    LastError = Owner.Rs485FailReason;
    return false;
  }
  Owner.Rs485 = mode;
  return true;
}

// LastError is not cleared by later successes, so a call that failed before the line went away
// counts as well.
bool FakePort::Lost() const { return Owner.LineGone && !LastError.empty(); }

void FakePort::Close() {
  const std::lock_guard<std::recursive_mutex> held(Owner.Guard);
  Owner.Record("Close");
  // A repeated Close is logged again, but IsOpen keeps the count from dropping twice.
  if (IsOpen) --Owner.OpenPorts;
  IsOpen = false;
}

std::string FakePort::Note() const { return Owner.PortNote; }

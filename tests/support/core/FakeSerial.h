#pragma once
// Serial services that record instead of touching a device, for testing TComm.
//
// Every call on the services or on a port they opened goes, in order, into `Calls` as one
// readable line:
//   "Open COM1"  "SetupQueues 4096 4096"  "Purge 0x0F"  "GetLineState"  "SetLineState"
//   "Escape 5" (the value of serial::Escape)  "ClearError"  "ModemStatus"  "Read 9"
//   "Write 2 A1 0D" (count, then the bytes in hex)  "Drain"  "Close"
//   "GetRs485"  "SetRs485 on high/low 0/5" (the driver's RS-485 mode: on or off, RTS while
//   sending / after sending, the delays before / after sending in ms)
// Destroying a port that was not closed closes it (and records "Close"), as a real one does.
//
// The fake behaves like a driver: GetLineState reports `Line`, SetLineState replaces it.
// The fields below the "Script" heading say what the port does; tests set them before or
// between calls. The FakeSerial must outlive the ports it opened. Ports opened on other
// threads (a site's buses) may call at the same time: each call holds the fake's lock.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "comm/SerialPort.h"

class FakeSerial;

class FakePort final : public serial::Port {
public:
  FakePort(FakeSerial& owner, std::string device);
  ~FakePort() override;
  FakePort(const FakePort&) = delete;
  FakePort& operator=(const FakePort&) = delete;

  bool SetupQueues(std::uint32_t rxSize, std::uint32_t txSize) override;
  bool Purge(std::uint32_t flags) override;
  bool GetLineState(serial::LineState& state) override;
  bool SetLineState(const serial::LineState& state) override;
  bool EscapeFunction(serial::Escape function) override;
  bool ClearError(std::uint32_t& errors, std::uint32_t& waiting) override;
  bool ModemStatus(std::uint32_t& status) override;
  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  bool Write(const std::uint8_t* data, std::uint32_t count, std::uint32_t& written) override;
  bool Drain() override;
  bool GetRs485(serial::Rs485Mode& mode) override;
  bool SetRs485(const serial::Rs485Mode& mode) override;
  void Close() override;
  std::string Device() const override { return DeviceName; }
  std::string ErrorText() const override { return LastError; }
  bool Lost() const override;
  std::string Note() const override;

private:
  FakeSerial& Owner;
  std::string DeviceName;
  std::string LastError;
  bool IsOpen = true;
};

class FakeSerial final : public serial::Services {
public:
  std::unique_ptr<serial::Port> Open(const std::string& name, std::string& reason) override;

  // Whether a port opened here is open now (not yet closed or destroyed).
  bool PortIsOpen() const { return OpenPorts > 0; }

  // --- Script ---
  // Open fails with this reason (the services' "<device>: <why>").
  bool FailOpen = false;
  std::string OpenFailReason = "/dev/fake: no such device";
  // The device a port reports as Device(); empty: the name it was opened with.
  std::string DevicePath;
  // What a port says of how it runs (its Note()).
  std::string PortNote;
  bool FailSetupQueues = false;
  std::string SetupQueuesFailReason = "out of memory";
  // The Nth Write call (counting from 1) and every later one fail; 0: none does.
  int FailWriteFrom = 0;
  std::string WriteFailReason = "Input/output error";
  // The driver's line settings: reported by GetLineState, replaced by SetLineState.
  serial::LineState Line;
  // SetLineState fails with this reason and the line keeps its settings, as a driver
  // refusing a speed does.
  bool FailSetLineState = false;
  std::string SetLineStateFailReason = "the driver refused speed 56000";
  // Bytes waiting to be read: ClearError reports how many, Read takes from the front,
  // a purge with kPurgeRxClear empties it.
  std::deque<std::uint8_t> Received;
  // A Read delivers at most this many bytes; below 0: as many as asked and waiting.
  int ReadLimit = -1;
  // Reported by ModemStatus (serial::kModemCts, ...).
  std::uint32_t ModemBits = 0;
  // Error flags the next ClearError reports; they are cleared by it.
  std::uint32_t PendingErrors = 0;
  bool FailClearError = false;
  bool FailModemStatus = false;
  // The device went away: a port that failed a call reports its line as lost.
  bool LineGone = false;
  // The driver's RS-485 mode: reported by GetRs485, replaced by SetRs485; both fail with
  // the reason when the driver has none (a pseudo-terminal's ENOTTY).
  serial::Rs485Mode Rs485;
  bool FailRs485 = false;
  std::string Rs485FailReason = "it has none (Inappropriate ioctl for device)";
  // Called after each call is recorded, with the fake: a test's model of what is on the
  // line (an adapter that answers by the RTS it was given) puts its bytes into Received.
  std::function<void(FakeSerial&)> AfterCall;

  // --- Record ---
  std::vector<std::string> Calls;
  std::vector<serial::LineState> Written;  // every state SetLineState took
  std::vector<std::uint8_t> BytesWritten;  // every byte a successful write took
  int Writes = 0;                          // Write calls, failed ones included

  // The last state written (the fixture checks Written is not empty first).
  const serial::LineState& LastWritten() const { return Written.back(); }

private:
  friend class FakePort;
  // Held through each call of the services and their ports (recursive: a call's AfterCall may
  // call again).
  std::recursive_mutex Guard;
  void Record(std::string call) {
    Calls.push_back(std::move(call));
    if (AfterCall) AfterCall(*this);
  }
  int OpenPorts = 0;
};

#pragma once
// Capturing a line: a tap on serial::Line that turns what it sees into records, and the two
// places records go: a pcapng file written as they come (each record flushed to the system as
// it is made, so a capture cut off by a kill or a full disk still reads up to its last whole
// record), or memory (the traffic window's session, saved when the user asks).

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "capture/Pcapng.h"
#include "comm/LineTap.h"

namespace capture {

// Microseconds since 1970 (UTC), the time of every record.
std::int64_t NowMicros();

// A pcapng file written record by record.
class CaptureFile {
public:
  // Creates (or replaces) `path` and writes its section and interface; Failed() tells how it went.
  CaptureFile(const std::string& path, const std::string& interfaceName);
  ~CaptureFile();  // writes the end record
  CaptureFile(const CaptureFile&) = delete;
  CaptureFile& operator=(const CaptureFile&) = delete;

  // Appends one record. Once a write failed (a full disk) nothing more is written: the file
  // ends with its last whole record, or inside the one that failed.
  void Add(const Record& record);
  // Writes the end record and closes the file.
  void Close();
  bool Failed() const { return !Error.empty(); }
  // "<path>: <the system's reason>" of the first failure.
  const std::string& Failure() const { return Error; }

private:
  bool Put(const std::vector<std::uint8_t>& bytes);

  std::string Path;
  std::FILE* File = nullptr;
  std::string Error;
};

// Writes every record of `records` into a new file at `path` (the traffic window's Save
// Capture); false with the reason when it cannot.
bool WriteCapture(const std::string& path, const std::string& interfaceName, const std::vector<Record>& records,
                  std::string& reason);

// The tap: one record per write, per read, per RTS change and per error report, each with the
// time and RTS as the program drove it then.
class LineCapture final : public serial::LineTap {
public:
  using Sink = std::function<void(const Record&)>;
  using Clock = std::function<std::int64_t()>;
  explicit LineCapture(Sink sink, Clock clock = NowMicros);

  // A record of RTS as it is now, whether or not it changed: the start of a capture of a line
  // already in use.
  void Start(bool rts);

  void Wrote(const std::uint8_t* bytes, std::size_t count) override;
  void Received(const std::uint8_t* bytes, std::size_t count) override;
  void Rts(bool on) override;
  void Errors(std::uint32_t flags) override;

private:
  void Put(Kind kind, const std::uint8_t* bytes, std::size_t count, std::uint8_t errors = 0);

  Sink Out;
  Clock Now;
  bool RtsOn = false;
  bool RtsKnown = false;
};

// A capture into a file: the file and the tap that feeds it, for a command's line.
class FileTap {
public:
  FileTap(const std::string& path, const std::string& interfaceName);
  serial::LineTap& Tap() { return Taps; }
  CaptureFile& File() { return Written; }

private:
  CaptureFile Written;
  LineCapture Taps;
};

// A capture kept in memory, at most kMaxRecords of the latest records.
class Recording {
public:
  static constexpr std::size_t kMaxRecords = 200000;
  explicit Recording(LineCapture::Clock clock = NowMicros);
  serial::LineTap& Tap() { return Taps; }
  void Start(bool rts) { Taps.Start(rts); }
  const std::vector<Record>& Records() const { return Kept; }
  // Whether older records had to go.
  bool Dropped() const { return Lost; }

private:
  std::vector<Record> Kept;
  bool Lost = false;
  LineCapture Taps;
};

}  // namespace capture

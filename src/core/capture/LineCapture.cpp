/*
 * Turns line events into timed records and hands each to a sink: a pcapng file or a bounded list
 * in memory. The tap keeps the last RTS state it was told and puts it on every record, so RTS must
 * be reported before the bytes it applies to. On the file side the error text is the state: once
 * it is set no further block is written, and closing still releases the handle.
 */
#include "capture/LineCapture.h"

#include <cerrno>
#include <chrono>
#include <cstring>

namespace capture {

namespace {

constexpr const char* kApplication = "orvane " ORVANE_VERSION;

}  // namespace

std::int64_t NowMicros() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

CaptureFile::CaptureFile(const std::string& path, const std::string& interfaceName) : Path(path) {
  File = std::fopen(path.c_str(), "wb");
  if (!File) {
    Error = path + ": " + std::strerror(errno);
    return;
  }
  // Both blocks must precede the records: Parse refuses a packet that comes before its interface.
  if (Put(SectionHeader(kApplication))) Put(InterfaceDescription(interfaceName));
}

CaptureFile::~CaptureFile() { Close(); }

bool CaptureFile::Put(const std::vector<std::uint8_t>& bytes) {
  if (!File || Failed()) return false;
  // Each block reaches the system at once: a process killed after this keeps it.
  if (std::fwrite(bytes.data(), 1, bytes.size(), File) != bytes.size() || std::fflush(File) != 0) {
    Error = Path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void CaptureFile::Add(const Record& record) { Put(PacketBlock(record)); }

void CaptureFile::Close() {
  // Lets the destructor follow an explicit Close without a second end record.
  if (!File) return;
  Record end;
  end.Micros = NowMicros();
  end.What = Kind::End;
  // After a failed write this adds nothing, so Parse finds no end record and leaves Ended false.
  Put(PacketBlock(end));
  if (std::fclose(File) != 0 && Error.empty()) Error = Path + ": " + std::strerror(errno);
  File = nullptr;
}

bool WriteCapture(const std::string& path, const std::string& interfaceName, const std::vector<Record>& records,
                  std::string& reason) {
  CaptureFile file(path, interfaceName);
  for (const Record& r : records) file.Add(r);
  // Closed before the result is read, since the end record or the close itself can still fail.
  file.Close();
  reason = file.Failure();
  return !file.Failed();
}

LineCapture::LineCapture(Sink sink, Clock clock) : Out(std::move(sink)), Now(std::move(clock)) {}

void LineCapture::Put(Kind kind, const std::uint8_t* bytes, std::size_t count, std::uint8_t errors) {
  Record r;
  r.Micros = Now();
  r.What = kind;
  r.Rts = RtsOn;
  r.Errors = errors;
  if (count > 0) r.Bytes.assign(bytes, bytes + count);
  Out(r);
}

void LineCapture::Start(bool rts) {
  RtsOn = rts;
  RtsKnown = true;
  Put(Kind::Rts, nullptr, 0);
}

void LineCapture::Wrote(const std::uint8_t* bytes, std::size_t count) { Put(Kind::Written, bytes, count); }

void LineCapture::Received(const std::uint8_t* bytes, std::size_t count) { Put(Kind::Read, bytes, count); }

// The program drives RTS to what it already is again and again; only a change is a record.
void LineCapture::Rts(bool on) {
  // From a fresh tap, false, false, true gives two records: the first call and the change.
  if (RtsKnown && on == RtsOn) return;
  RtsOn = on;
  RtsKnown = true;
  Put(Kind::Rts, nullptr, 0);
}

void LineCapture::Errors(std::uint32_t flags) { Put(Kind::Errors, nullptr, 0, static_cast<std::uint8_t>(flags & 0xFF)); }

// The sink holds `this`; Written is declared before Taps and so outlives it.
FileTap::FileTap(const std::string& path, const std::string& interfaceName)
    : Written(path, interfaceName), Taps([this](const Record& r) { Written.Add(r); }) {}

Recording::Recording(LineCapture::Clock clock)
    : Taps(
          [this](const Record& r) {
            // At 200000 records the oldest 20000 go, and this one makes 180001.
            if (Kept.size() >= kMaxRecords) {
              // A tenth goes at once, so that dropping is not paid for on every record.
              Kept.erase(Kept.begin(), Kept.begin() + static_cast<std::ptrdiff_t>(kMaxRecords / 10));
              Lost = true;
            }
            Kept.push_back(r);
          },
          std::move(clock)) {}

}  // namespace capture

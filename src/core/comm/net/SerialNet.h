#pragma once
// Serial lines reached over the network, through a serial device server: what the two
// network backends (SerialRfc2217, SerialSocket) share. A device name
//   rfc2217://HOST:PORT   Telnet with the com port option (RFC 2217)
//   socket://HOST:PORT    the bytes as they are
// stands wherever a device path does (comm/PortKinds has a row for each). We only ever
// connect, to the host as the user typed it; nothing listens. Messages name the device as
// typed, never a resolved address.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Durations.h"  // the timeouts' texts: SecondsText(NetAnswerTimeout())
#include "comm/PortKinds.h"   // what is known of each kind of port; it was here before the registry
#include "comm/SerialPort.h"
#include "comm/net/TcpLink.h"

namespace serial {

// How long a connection (name lookup included) and the server's first answer may take.
inline constexpr std::chrono::milliseconds kNetAnswerTimeout{3000};
// The same, shortened where an OpenTimeLimit is in force. A failure's text is NoAnswerWithin.
inline std::chrono::milliseconds NetAnswerTimeout() { return OpenTimeLimit::Within(kNetAnswerTimeout); }

struct NetAddress {
  std::string host;  // without the brackets of an IPv6 literal
  std::uint16_t port = 0;
};

// Parses the address after the scheme of "rfc2217://HOST:PORT" or "socket://HOST:PORT" (HOST
// a name, an IPv4 address or a bracketed IPv6 address, PORT 1..65535); which schemes there
// are is the registry's to know (PortKinds). False for anything else, nothing past the port
// included.
bool ParseNetAddress(const std::string& device, NetAddress& address);

// A network backend's part of an open: it takes over the connected link (and the hold on
// the address, given back when the port closes), or gives null and says why.
using NetOpener = std::unique_ptr<Port> (*)(std::unique_ptr<TcpLink> link, const std::string& device,
                                            const std::string& hold, std::string& why);
// Opens a network line by its device name, through the backend's `finish`; as Services::Open.
std::unique_ptr<Port> OpenNetworkPort(const std::string& device, NetOpener finish, std::string& reason);

// The part of a network port that does not depend on how the bytes are framed: the
// connection, the receive queue, the failure texts and the exclusive hold on the address.
class NetPort : public Port {
public:
  // Bytes held for reading; beyond, what arrives is dropped and reported as an overflow.
  static constexpr std::size_t kReceiveLimit = 64 * 1024;
  // What one call takes from the connection at most, so an endless stream cannot keep a
  // call busy.
  static constexpr std::size_t kPullLimit = 64 * 1024;
  // How long Drain may wait for the server to take what was written.
  static constexpr std::chrono::milliseconds kDrainTimeout{2000};
  // The server's acknowledgement says only that the bytes reached it, not that its port has
  // sent them: Drain also waits their time on the line, plus this for the server's own delay.
  static constexpr std::chrono::microseconds kLineMargin{5000};
  // At a close, how long the server's last answers are read before the connection goes.
  static constexpr std::chrono::milliseconds kCloseLinger{200};
  // How long a close waits for what was written to reach the server's line.
  static constexpr std::chrono::milliseconds kCloseDrainTimeout{1000};

  NetPort(std::unique_ptr<TcpLink> link, std::string device, std::string hold);
  ~NetPort() override;
  NetPort(const NetPort&) = delete;
  NetPort& operator=(const NetPort&) = delete;

  bool SetupQueues(std::uint32_t rxSize, std::uint32_t txSize) override;
  bool GetLineState(LineState& state) override;
  bool ClearError(std::uint32_t& errors, std::uint32_t& waiting) override;
  bool Read(std::uint8_t* buffer, std::uint32_t count, std::uint32_t& got) override;
  bool Drain() override;
  // The server's port turns round by the server's own settings; nothing here reaches them.
  bool GetRs485(Rs485Mode& mode) override;
  bool SetRs485(const Rs485Mode& mode) override;
  void EndOfOutput() override {
    if (Link) Link->Push();
  }
  void Close() override;
  std::string Device() const override { return DeviceName; }
  std::string ErrorText() const override { return LastError; }
  bool Lost() const override { return Link && Link->Lost(); }
  NativeHandle Handle() const override { return Link ? Link->Handle() : kNoHandle; }

  // How long `bytes` characters take on a line with these settings (start bit, data bits,
  // parity bit, stop bits).
  static std::chrono::microseconds LineTime(const LineState& line, std::uint64_t bytes);

  // The exclusive hold on an address, so a second open in this program fails as with a tty.
  static bool TakeHold(const std::string& key);

protected:
  // Takes what has arrived (bounded) and turns it into serial data through Decode.
  bool Pull(bool push = true);
  virtual void Decode(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data) = 0;
  // Answers to what the server said, sent once its bytes are decoded.
  virtual bool SendAnswers() { return true; }
  // Line errors the backend knows of besides a receive overflow.
  virtual std::uint32_t TakeLineErrors() { return 0; }
  bool Send(const std::vector<std::uint8_t>& bytes);
  // Sends serial data: it gathers with the next bytes until the next call of another kind
  // (see TcpLink::SendMore), and counts towards the line time Drain waits.
  bool SendData(const std::vector<std::uint8_t>& bytes, std::size_t characters);
  // Takes what has arrived, as Pull, but leaves gathered data gathering (a write's own look).
  bool PullForWrite() { return Pull(false); }
  // Closes in order when the line is still there: what was written reaches the line, the
  // server's last bytes are read, then the connection goes. Backends call it from their
  // destructors, while Decode is still theirs.
  void CloseInOrder();
  bool DrainWithin(std::chrono::milliseconds timeout);
  // Why the connection failed, with what the server said before it hung up when that was text.
  std::string Parting() const;
  bool NeedOpen();
  bool LinkFailed();
  bool FailWith(std::string reason);
  void DropReceived() { Received.clear(); }
  const std::vector<std::uint8_t>& Waiting() const { return Received; }

  std::unique_ptr<TcpLink> Link;
  LineState Remembered;

private:
  void Release();

  std::string DeviceName;
  std::string Hold;
  std::uint64_t Undrained = 0;  // characters written since the last drain
  std::string LastError;
  std::vector<std::uint8_t> Received;
  bool Overflow = false;
};

}  // namespace serial

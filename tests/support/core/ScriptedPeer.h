#pragma once
// A serial device server played by a script, for what ser2net cannot be made to do: refuse
// the com port option, never answer, split Telnet commands across reads, drop the
// connection in the middle of a transfer, talk without end. It listens on 127.0.0.1 (a free
// port) and runs its script on a thread of its own for each connection, one after another.
//
//   ScriptedPeer peer([](PeerConnection& c) {
//     c.Serve([&] { return c.Data.size() >= 9; });   // answers like an RFC 2217 server
//     c.Send({0xA1, 0x00});
//     c.Close();
//   });
//   auto port = serial::PlatformServices().Open(peer.Url("rfc2217"), reason);
//   ...
//   peer.Join();                                     // then read what the peer saw
//
// Every wait in a script has a deadline (kPeerTimeout unless given), so a script ends by
// itself; the destructor joins it. Its own decoding of the client's Telnet is written apart
// from the tool's, so a fault in one is not mirrored in the other.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using PeerBytes = std::vector<std::uint8_t>;

inline constexpr std::chrono::milliseconds kPeerTimeout{6000};

class PeerConnection {
public:
  explicit PeerConnection(int fd) : Fd(fd) {}
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  // Reads what comes until `done` holds, the client closes, or the timeout passes; true
  // when `done` held. Each read goes to Wire as it came.
  bool Read(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPeerTimeout);
  // Reads until the client closes (or the timeout passes); true when it closed.
  bool ReadUntilClosed(std::chrono::milliseconds timeout = kPeerTimeout);

  // Reads like Read, and answers as an RFC 2217 server does: agrees to binary and the com
  // port option, refuses other options, answers each com port command (code + 100) with the
  // value `answer` gives (by default the value asked for; nullopt: no answer). The client's
  // serial data, IAC undoubled, goes to Data; its com port commands to Commands.
  using Answerer = std::function<std::optional<PeerBytes>(std::uint8_t code, const PeerBytes& value)>;
  bool Serve(const std::function<bool()>& done, std::chrono::milliseconds timeout = kPeerTimeout,
             Answerer answer = {});

  // Sends all of `bytes` (false when the client is gone).
  bool Send(const PeerBytes& bytes);
  void Pause(std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); }
  void Close();
  // Ends the connection with a reset instead of in order.
  void Reset();
  // Ends our sending side (the client reads the end of the stream), the connection stays.
  void ShutdownSend();
  // Whether the client resets the connection within `wait` (instead of closing in order).
  bool ResetWithin(std::chrono::milliseconds wait);

  // When set, answers the client's WILL/DO of binary and the com port option instead of the
  // usual agreement (the bytes to send; empty: nothing).
  std::function<PeerBytes(std::uint8_t verb, std::uint8_t option)> OnOption;
  // When set, what Serve sends before its answer to a com port command.
  std::function<PeerBytes(std::uint8_t code, const PeerBytes& value)> BeforeAnswer;

  PeerBytes Wire;                                           // everything read, as it came
  std::vector<std::size_t> ReadEnds;                        // Wire's size after each read
  PeerBytes Data;                                           // Serve: the serial data
  std::vector<std::pair<std::uint8_t, PeerBytes>> Commands; // Serve: com port commands
  bool ClientClosed = false;
  bool ClientReset = false;  // the client's end came as a reset, not an orderly close

private:
  bool ReadOnce(std::chrono::milliseconds timeout);
  void Decode(const Answerer& answer);

  int Fd;
  std::size_t Decoded = 0;  // how much of Wire Serve has looked at
  std::set<int> Agreed;     // verb * 256 + option, answered yes once
};

class ScriptedPeer {
public:
  using Script = std::function<void(PeerConnection&)>;

  // `connections`: how many connections the script plays, one after another. `backlog`: the
  // listen queue (0 and a connection nobody accepts make later connects hang).
  explicit ScriptedPeer(Script script, int connections = 1, int backlog = 4);
  ~ScriptedPeer();
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;

  std::uint16_t Port() const { return PortNumber; }
  std::string Url(const std::string& scheme) const {
    return scheme + "://127.0.0.1:" + std::to_string(PortNumber);
  }
  // Waits for the script to end; what its connections read is then in Wires.
  void Join();
  std::vector<PeerBytes> Wires;
  std::vector<PeerBytes> DataSeen;
  std::vector<std::vector<std::size_t>> ReadEndsSeen;
  std::vector<std::vector<std::pair<std::uint8_t, PeerBytes>>> CommandsSeen;

private:
  int Listener = -1;
  std::uint16_t PortNumber = 0;
  std::thread Runner;
  std::atomic<bool> Stopping{false};
};

#pragma once
// The client's side of a Telnet session with the COM-PORT-OPTION (RFC 2217, over RFC 854/855
// Telnet), apart from any socket: what goes on the wire for serial data and port commands,
// and what the server's bytes mean (serial data, answers, line and modem state).
//
// Every byte here comes from a server we do not control, so nothing it sends can make the
// codec hold more than a few bytes of state or answer without end: a subnegotiation longer
// than kMaxSubnegotiation is dropped, and after kMaxAnswers answers to the server's option
// requests the codec stops answering and stops changing its option state (a sane server
// negotiates a handful of options once): a server that asks for more is Exhausted().

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace serial {

namespace telnet {
inline constexpr std::uint8_t kIac = 255;
inline constexpr std::uint8_t kDont = 254;
inline constexpr std::uint8_t kDo = 253;
inline constexpr std::uint8_t kWont = 252;
inline constexpr std::uint8_t kWill = 251;
inline constexpr std::uint8_t kSb = 250;
inline constexpr std::uint8_t kSe = 240;
inline constexpr std::uint8_t kBinary = 0;
inline constexpr std::uint8_t kComPort = 44;
}  // namespace telnet

// Com port commands from the client; the server answers each with the code plus 100.
namespace comport {
inline constexpr std::uint8_t kSignature = 0;
inline constexpr std::uint8_t kSetBaudRate = 1;
inline constexpr std::uint8_t kSetDataSize = 2;
inline constexpr std::uint8_t kSetParity = 3;
inline constexpr std::uint8_t kSetStopSize = 4;
inline constexpr std::uint8_t kSetControl = 5;
inline constexpr std::uint8_t kNotifyLineState = 6;
inline constexpr std::uint8_t kNotifyModemState = 7;
inline constexpr std::uint8_t kSetLineStateMask = 10;
inline constexpr std::uint8_t kFlowControlSuspend = 8;
inline constexpr std::uint8_t kFlowControlResume = 9;
inline constexpr std::uint8_t kPurgeData = 12;
inline constexpr std::uint8_t kServer = 100;

// SET-CONTROL values.
inline constexpr std::uint8_t kFlowNone = 1, kFlowXonXoff = 2, kFlowHardware = 3;
inline constexpr std::uint8_t kDtrOn = 8, kDtrOff = 9, kRtsOn = 11, kRtsOff = 12;
inline constexpr std::uint8_t kInFlowNone = 14, kInFlowXonXoff = 15, kInFlowHardware = 16;

// PURGE-DATA values: the server's buffer of data from the line, towards the line, both.
inline constexpr std::uint8_t kPurgeFromLine = 1, kPurgeToLine = 2, kPurgeBoth = 3;
}  // namespace comport

class Rfc2217Codec {
public:
  static constexpr std::size_t kMaxSubnegotiation = 64;
  static constexpr int kMaxAnswers = 64;

  // The settings whose answers SetLineState waits for.
  enum class Setting : std::uint8_t { BaudRate, DataSize, Parity, StopSize, FlowOut, FlowIn };

  // The opening requests: binary both ways (so no byte is translated) and the com port option.
  std::vector<std::uint8_t> Start();

  // Decodes the server's bytes; the serial data among them is appended to `data`. For each
  // answer to a purge among them, the size `data` had where it came is appended to
  // `purgeAnswers`: what follows it left the server after that purge. Answers to the server's
  // requests wait in TakeAnswers().
  void Feed(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data,
            std::vector<std::size_t>* purgeAnswers = nullptr);
  // As Feed, but stops after the first Telnet command or subnegotiation that ends among the
  // bytes; how many it took. Rules that depend on the server's answers can then be judged
  // after each one, so that how the stream was cut changes nothing.
  std::size_t FeedOne(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& data,
                      std::vector<std::size_t>* purgeAnswers = nullptr);
  std::vector<std::uint8_t> TakeAnswers();

  // Serial data as it goes on the wire: IAC doubled, and CR followed by NUL while the
  // server has not agreed to binary (a Telnet NVT would eat the byte after a bare CR).
  void EncodeData(const std::uint8_t* bytes, std::size_t count, std::vector<std::uint8_t>& out) const;
  // IAC SB COM-PORT-OPTION code value IAC SE, IAC in the value doubled.
  static void EncodeCommand(std::uint8_t code, const std::vector<std::uint8_t>& value,
                            std::vector<std::uint8_t>& out);
  static std::vector<std::uint8_t> BaudRateValue(std::uint32_t rate);

  // Negotiation: whether an answer to Start() is still outstanding, and what came of it.
  bool Negotiating() const;
  bool ComPortAccepted() const { return UsComPort == State::Yes; }
  bool ComPortRefused() const { return UsComPort == State::No; }
  bool BinaryOut() const { return UsBinary == State::Yes; }
  bool BinaryIn() const { return ThemBinary == State::Yes; }
  // The server went on negotiating after the answer budget was spent: from then on nothing it
  // asks is answered or changes the option state, and the connection is best dropped.
  bool Exhausted() const { return OverBudget; }

  // The server's answers to settings since ForgetAnswers(), as values of the protocol.
  void ForgetAnswers() {
    Answers = {};
    Valueless = {};
  }
  // The server answered `setting` since ForgetAnswers(), but with no value in the answer.
  bool AnsweredWithoutValue(Setting setting) const { return Valueless[static_cast<std::size_t>(setting)]; }
  std::optional<std::uint32_t> Answer(Setting setting) const {
    return Answers[static_cast<std::size_t>(setting)];
  }

  // Modem lines as last notified (CD 0x80, RI 0x40, DSR 0x20, CTS 0x10).
  std::uint8_t ModemLines() const { return static_cast<std::uint8_t>(ModemState & 0xF0); }
  // Line errors notified since the last call, as kErr... flags.
  std::uint32_t TakeLineErrors();

  // The server asked us to hold our output (FLOWCONTROL-SUSPEND) and has not resumed it yet.
  bool Suspended() const { return OutputSuspended; }

  // The server's signature, if it sent one (printable ASCII only, for diagnostics).
  const std::string& ServerSignature() const { return Signature; }

private:
  enum class State : std::uint8_t { No, Asked, Yes };
  enum class Parse : std::uint8_t { Data, Iac, Verb, Sub, SubIac };

  void Negotiate(std::uint8_t verb, std::uint8_t option);
  void Subnegotiation(const std::vector<std::uint8_t>& data, std::vector<std::size_t>* purgeAnswers);
  void Reply(std::uint8_t verb, std::uint8_t option);
  bool Spent();
  void Put(std::uint8_t byte, std::vector<std::uint8_t>& data);

  State UsBinary = State::No;    // we send binary
  State ThemBinary = State::No;  // the server sends binary
  State UsComPort = State::No;   // we send com port commands
  State ThemComPort = State::No;

  Parse At = Parse::Data;
  std::uint8_t Verb = 0;
  bool AfterCr = false;  // the last data byte was CR (NUL after it is padding)
  std::vector<std::uint8_t> Sub;
  bool SubTooLong = false;
  int AnswersLeft = kMaxAnswers;
  bool OverBudget = false;
  bool OutputSuspended = false;
  std::vector<std::uint8_t> Out;

  std::array<std::optional<std::uint32_t>, 6> Answers{};
  std::array<bool, 6> Valueless{};
  std::uint8_t ModemState = 0;
  std::uint32_t LineErrors = 0;
  std::string Signature;
};

}  // namespace serial

#pragma once
// The texts of the main window's status bar: which port and in what state, and what the last
// action did. Plain functions of plain values, so every wording is tested on its own.

#include <cstdint>
#include <functional>
#include <string>

#include "protocol/BlockTransfer.h"

namespace status {

// The device as a user knows it: a server's "HOST:PORT", a USB adapter's by-id name, else the
// path.
std::string DeviceText(const std::string& device);
// "COM1 · /dev/ttyUSB0 · 9600 8N1", the device as DeviceText gives it. Parity 0..4 is none, odd, even, mark, space; stop bits
// 0, 1, 2 are one, one and a half, two.
std::string PortText(const std::string& name, const std::string& device, std::int32_t baudRate, int dataBits,
                     int parity, int stopBits);

// The port text (as PortText gives it) fitted into `width`, as `measure` measures a text,
// losing least: first the line's settings (its speed is beside it, with the camera), then the
// device's least telling part: a server's host from its end, so its start and the whole
// ":PORT" stay ("cam-gate.exa… :4001" without the blank); anything else from its start, so its
// tail stays: a USB adapter's serial number and interface ("…A1B2-if00-port0"), a path's file
// name. The port's name stays to the last; what is then still too wide is cut at its end.
std::string FitPortText(const std::string& portText, int width, const std::function<int(const std::string&)>& measure);

// "camera 5 · 9600 bps": the camera commands go to, and the line's speed.
std::string CameraText(int camera, std::int32_t baudRate);

struct PortState {
  bool Open = false;
  bool Lost = false;         // the line went away; being reopened
  bool NeverOpened = false;  // Lost: it did not open at all, and is being tried again
  bool Reconnected = false;  // open again after it was lost
  bool Echoes = false;       // open, on a line that gives back what is sent
  std::string OpenFailure;   // why the last open failed: "<device>: <why>" or "<why>"
  std::string Device;        // taken off the front of OpenFailure, which the port text shows
  std::string Connecting;    // while an open runs: "connecting to <device> (3 s at most)"
};
// "open", "open · echoes", "reconnected", "lost — reconnecting", "not open — retrying: <why>", "connecting to <device> (3 s at most)",
// "not open: <why>" (or "not open").
std::string PortStateText(const PortState& state);

// The packet's command as a user names it ("Cancel", "Shutter = AES"), and what became of it.
std::string CommandName(std::uint8_t code, std::uint8_t value, std::uint8_t extension);
enum class Sending : std::uint8_t { Sent, PortClosed, WriteFailed, PortLost, PortConnecting };
std::string CommandText(std::uint8_t code, std::uint8_t value, std::uint8_t extension, int camera, Sending how);

// After Write Data and Read Data, from what was ticked and what the transfer gives back.
std::string WriteText(BlockSelection ticked, const TransferResult& result, int camera);
std::string ReadText(BlockSelection ticked, const TransferResult& result, int camera);

// After the file commands; `file` is the name without its folder.
std::string NewText(int camera);
std::string LoadedText(const std::string& file, int camera);
std::string NotLoadedText(const std::string& file);
std::string SavedText(const std::string& file);
std::string NotSavedText(const std::string& file);

std::string ResetCancelledText(int camera);

}  // namespace status

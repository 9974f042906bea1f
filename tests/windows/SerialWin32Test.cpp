// The Win32 backend's own rules, apart from a device: a LineState onto the driver's DCB and
// back, the device path CreateFile is given, and the words a failed open gives users.
#include "comm/win32/SerialWin32.h"

#include <gtest/gtest.h>

namespace {

using serial::LineState;

// Two states make the round trip: the default one and one with unusual values, so that a field
// lost on the way shows up as a difference.
TEST(Win32LineState, EveryFieldGoesOntoTheDcbAndComesBack) {
  LineState odd;
  odd.BaudRate = 4800;
  odd.fParity = true;
  odd.fOutxCtsFlow = true;
  odd.fDtrControl = 1;
  odd.fRtsControl = 2;
  odd.fOutX = true;
  odd.XonLim = 100;
  odd.XoffLim = 200;
  odd.ByteSize = 7;
  odd.Parity = 2;
  odd.StopBits = 2;
  odd.XonChar = 0x21;
  odd.XoffChar = 0x23;
  odd.EvtChar = 0x7E;
  for (const LineState& state : {LineState{}, odd}) {
    DCB dcb{};
    serial::ToDcb(state, dcb);
    EXPECT_EQ(dcb.DCBlength, sizeof dcb);
    EXPECT_EQ(serial::FromDcb(dcb), state);
  }
  // A round trip alone would still pass if both directions mixed up the same two fields, so some
  // members are also checked in the DCB itself: fRtsControl 2 must be the handshake mode, Parity 2
  // even and StopBits 2 two stop bits.
  DCB dcb{};
  serial::ToDcb(odd, dcb);
  EXPECT_EQ(dcb.BaudRate, 4800u);
  EXPECT_EQ(dcb.fRtsControl, static_cast<DWORD>(RTS_CONTROL_HANDSHAKE));
  EXPECT_EQ(dcb.Parity, EVENPARITY);
  EXPECT_EQ(dcb.StopBits, TWOSTOPBITS);
}

// Pins the constants to the Windows headers' numbers, so a value can pass between the two by a
// plain cast. RLSD is the Win32 name for carrier detect.
TEST(Win32LineState, OurFlagsAreTheSystemsValues) {
  EXPECT_EQ(serial::kPurgeTxAbort, static_cast<std::uint32_t>(PURGE_TXABORT));
  EXPECT_EQ(serial::kPurgeRxClear, static_cast<std::uint32_t>(PURGE_RXCLEAR));
  EXPECT_EQ(static_cast<DWORD>(serial::Escape::SetRts), static_cast<DWORD>(SETRTS));
  EXPECT_EQ(static_cast<DWORD>(serial::Escape::ClearDtr), static_cast<DWORD>(CLRDTR));
  EXPECT_EQ(serial::kErrFrame, static_cast<std::uint32_t>(CE_FRAME));
  EXPECT_EQ(serial::kErrBreak, static_cast<std::uint32_t>(CE_BREAK));
  EXPECT_EQ(serial::kModemCts, static_cast<std::uint32_t>(MS_CTS_ON));
  EXPECT_EQ(serial::kModemCd, static_cast<std::uint32_t>(MS_RLSD_ON));
}

// Only COM followed by digits gets the device prefix, with its case kept. Names already prefixed,
// COM without a number and ordinary file paths pass unchanged. CreateFile needs the prefix from
// COM10 upwards, hence com21 and COM12 among the cases.
TEST(Win32Device, PortNamesOpenByTheirDevicePath) {
  const struct {
    const char* given;
    const char* opened;
  } cases[] = {
      {"COM3", "\\\\.\\COM3"},   {"com21", "\\\\.\\com21"}, {"\\\\.\\COM3", "\\\\.\\COM3"},
      {"COM", "COM"},            {"COMX", "COMX"},          {"C:\\cam.dat", "C:\\cam.dat"},
  };
  for (const auto& c : cases) EXPECT_EQ(serial::Win32DevicePath(c.given), c.opened) << c.given;
  EXPECT_EQ(serial::DefaultDevice(1), "COM1");
  EXPECT_EQ(serial::Win32DevicePath(serial::DefaultDevice(12)), "\\\\.\\COM12");
}

// Access denied and a sharing violation must read the same, since both mean to the user that the
// port is taken.
TEST(Win32Device, OpenFailuresSayWhatToDo) {
  EXPECT_EQ(serial::OpenFailure(ERROR_FILE_NOT_FOUND), "no such device");
  EXPECT_EQ(serial::OpenFailure(ERROR_ACCESS_DENIED), "busy \u2014 another program holds the port");
  EXPECT_EQ(serial::OpenFailure(ERROR_SHARING_VIOLATION), "busy \u2014 another program holds the port");
  EXPECT_EQ(serial::OpenFailure(ERROR_NOT_SUPPORTED), "not a serial port");
}

// Goes through the real Open, so it relies on the machine having no COM199. Failure is a null
// result, with the reason led by the device name.
TEST(Win32Device, AMissingPortIsNoSuchDevice) {
  std::string reason;
  EXPECT_EQ(serial::LocalServices().Open("COM199", reason), nullptr);
  EXPECT_EQ(reason, "COM199: no such device");
}

}  // namespace

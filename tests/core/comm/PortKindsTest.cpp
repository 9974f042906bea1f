// The registry of port kinds: which row a device name finds, what each kind tells the rest of
// the program, and the texts made from the rows, which read as they always have.
#include <gtest/gtest.h>

#include <string>

#include "comm/PortKinds.h"
#include "comm/SerialPort.h"

namespace {

const char* const kSocketNote =
    "Line settings and RTS have no effect over socket://: the device server's own settings and its automatic "
    "RS-485 direction apply.";

TEST(PortKinds, ADeviceFindsItsKindByScheme) {
  const struct {
    const char* device;
    const char* scheme;  // of the row found
    bool mayWait;
    bool keepsSpeed;
    bool listed;
    const char* note;
  } cases[] = {
      {"/dev/ttyUSB0", "", false, false, true, ""},
      {"COM1", "", false, false, true, ""},
      {"ftp://gate:21", "", false, false, true, ""},  // no scheme of ours: a path like any other
      {"socket:/gate:4001", "", false, false, true, ""},
      {"rfc2217://gate.example:2217", "rfc2217://", true, false, false, ""},
      {"RFC2217://[fd00::7]:2217", "rfc2217://", true, false, false, ""},
      {"socket://cam-gate.example:4001", "socket://", true, true, false, kSocketNote},
      {"Socket://gate:4001", "socket://", true, true, false, kSocketNote},
      // Malformed: still opened (and refused) by its kind, but nothing is said of its line.
      {"socket://cam-gate.example", "socket://", true, false, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.device);
    const serial::PortKind& kind = serial::KindOf(c.device);
    EXPECT_EQ(kind.Scheme, c.scheme);
    EXPECT_EQ(kind.MayWait, c.mayWait);
    EXPECT_EQ(kind.Listed, c.listed);
    EXPECT_EQ(serial::ServerKeepsSpeed(c.device), c.keepsSpeed);
    EXPECT_EQ(serial::KindNote(c.device), c.note);
  }
}

// The chooser asks the row of the device a port name stands for.
TEST(PortKinds, ThePlatformServicesWaitOnlyForANetworkPort) {
  serial::DeviceMap& map = serial::Devices();
  map.Set(16, "socket://cam-gate.example:4001");
  EXPECT_TRUE(serial::PlatformServices().MayWait("COM16"));
  EXPECT_TRUE(serial::PlatformServices().MayWait("com016"));
  map.Set(16, "/dev/ttyUSB0");
  EXPECT_FALSE(serial::PlatformServices().MayWait("COM16"));
  map.Clear(16);
  EXPECT_TRUE(serial::PlatformServices().MayWait("rfc2217://gate.example:2217"));
}

TEST(PortKinds, TextsMadeFromTheRows) {
  EXPECT_EQ(serial::AddressForms(), "rfc2217://HOST:PORT or socket://HOST:PORT");
  EXPECT_EQ(serial::AddressForms(", "), "rfc2217://HOST:PORT, socket://HOST:PORT");
  EXPECT_EQ(serial::NetworkChoiceNote(),
            "A serial device server on the network can stand for a port too: rfc2217://HOST:PORT (RFC 2217) or "
            "socket://HOST:PORT (raw TCP). Line settings and RTS have no effect over socket://: the device server's "
            "own settings and its automatic RS-485 direction apply.");
  EXPECT_EQ(serial::OneSpeedOnlyReason(),
            "Over socket:// the device server's own speed applies: a scan at several speeds would find every camera "
            "at each of them. Choose one speed.");
}

}  // namespace

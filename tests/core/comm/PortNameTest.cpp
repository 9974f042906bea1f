// The one rule for port names: COM1..COM16 in any case, leading zeros allowed; every other
// name is a device of its own.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "comm/PortName.h"

namespace {

TEST(PortName, ComOneToSixteenInAnyCaseWithLeadingZeros) {
  const struct {
    const char* name;
    std::optional<int> number;
  } cases[] = {
      {"COM1", 1},          {"com1", 1},         {"CoM1", 1},         {"COM01", 1},
      {"com0001", 1},       {"COM9", 9},         {"COM10", 10},       {"COM16", 16},
      {"com016", 16},       {"COM0", std::nullopt}, {"COM00", std::nullopt}, {"COM17", std::nullopt},
      {"COM99999999999999999999", std::nullopt},  // past the ports, and past an int
      {"COM", std::nullopt}, {"", std::nullopt}, {"COM1x", std::nullopt}, {"COM-1", std::nullopt},
      {"COM+1", std::nullopt}, {" COM1", std::nullopt}, {"COM1 ", std::nullopt}, {"COM 1", std::nullopt},
      {"CON1", std::nullopt}, {"/dev/ttyS0", std::nullopt}, {"socket://COM1:1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(serial::ComNumber(c.name), c.number);
  }
  EXPECT_EQ(serial::ComName(1), "COM1");
  EXPECT_EQ(serial::ComName(16), "COM16");
}

TEST(PortName, TwoSpellingsOfOnePortAreTheSamePort) {
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"COM1", "com01", true},      {"COM2", "COM02", true},        {"COM1", "COM2", false},
      {"COM17", "com17", false},    {"COM17", "COM17", true},       {"/dev/ttyS0", "/dev/ttyS0", true},
      {"/dev/ttyS0", "COM1", false},  // the device map may say otherwise tomorrow
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(serial::SamePort(c.a, c.b), c.same);
    EXPECT_EQ(serial::SamePort(c.b, c.a), c.same);
  }
}

}  // namespace

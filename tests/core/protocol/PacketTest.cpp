/*
 * Checks the nine-byte command packet and the camera ID in it. SetCameraId fills bytes 1 and 2 and
 * SetCommand bytes 3 to 6, so neither disturbs the other's part. CameraIdFromText gives no value
 * for a whole number outside 0 to 999, but throws for text that is no number.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "protocol/CmdPacket.h"

TEST(CmdPacket, StartsAsTheStartupPacket) {
  EXPECT_EQ(NewCmdPacket().ToVector(),
            (std::vector<std::uint8_t>{0xA1, 0, 0, 0, 0, 0, 0, 0, 0x55}));
}

TEST(CmdPacket, CommandOverwritesOnlyBytesThreeToSix) {
  ByteArray p = NewCmdPacket();
  SetCameraId(p, 999);
  // A leftover in byte 6 must be cleared to 0 by SetCommand.
  p[6] = 0x77;
  SetCommand(p, 0x81, 0x18, 1);
  EXPECT_EQ(p.ToVector(), (std::vector<std::uint8_t>{0xA1, 0xE7, 0x03, 0x81, 0x18, 1, 0, 0, 0x55}));
}

TEST(CameraId, IdBytesAreLowThenHigh) {
  // 999 is 3 * 256 + 231, so the bytes are E7 and 03.
  const struct { int id; std::uint8_t lo, hi; } cases[] = {{0, 0, 0}, {255, 0xFF, 0}, {256, 0, 1}, {999, 0xE7, 3}};
  for (const auto& c : cases) {
    ByteArray p = NewCmdPacket();
    SetCameraId(p, c.id);
    EXPECT_EQ(p[1], c.lo) << c.id;
    EXPECT_EQ(p[2], c.hi) << c.id;
    EXPECT_EQ(CameraId(p), c.id);
  }
}

TEST(CameraId, TextsThatAreWholeNumbers) {
  // Numbers too long for an int still count as out of range, not as bad text.
  const struct { const char* text; std::optional<int> id; } cases[] = {
      {"000", 0},   {"7", 7},         {" 7 ", 7},          {"+12", 12},
      {"999", 999}, {"1000", std::nullopt}, {"-1", std::nullopt}, {"-0", 0},
      {"999999999999", std::nullopt}, {"99999999999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(CameraIdFromText(c.text), c.id) << '"' << c.text << '"';
}

TEST(CameraId, TextsThatAreNotNumbersThrowWithTheText) {
  for (const char* text : {"", "abc", "12x", " ", "-", "1 2", "0x10", "1.5"}) {
    try {
      CameraIdFromText(text);
      ADD_FAILURE() << '"' << text << "\" was accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(text) + "' is not a valid integer value");
    }
  }
}

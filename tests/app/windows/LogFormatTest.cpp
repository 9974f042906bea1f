/*
 * Pins the exact hex text that bytes get, in a log and in a cell.
 */
#include <gtest/gtest.h>

#include "windows/LogFormat.h"

TEST(LogFormat, TwoUppercaseDigitsAndTwoLineFeedsPerByte) {
  EXPECT_EQ(HexLogText(ByteArray{0xA1, 0x0A, 0x00, 0xFF}), "A1\n\n0A\n\n00\n\nFF\n\n");
  EXPECT_EQ(HexLogText(ByteArray{}), "");
}

TEST(LogFormat, CellsReadHexThenH) {
  // 10 tests two rules at once: the leading zero and the uppercase A.
  const struct { std::uint8_t value; const char* text; } cases[] = {
      {0, "00 h"}, {10, "0A h"}, {0x7F, "7F h"}, {255, "FF h"}};
  for (const auto& c : cases) EXPECT_EQ(HexCellText(c.value), c.text);
}

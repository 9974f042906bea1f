/*
 * Checks the default bytes InitData puts into its three blocks, each of which ends in 0x55, and
 * the two tables that turn register addresses into labels and choices.
 */
#include <gtest/gtest.h>

#include "protocol/Blocks.h"
#include "protocol/Registers.h"

TEST(Blocks, DefaultsAreTheCamerasFactorySettings) {
  ByteArray std_, title, pzone;
  // A wrong starting length shows that InitData sets the length itself: 3 bytes must become 29.
  std_.SetLength(3);
  InitData(std_, title, pzone);
  EXPECT_EQ(std_.ToVector(), (std::vector<std::uint8_t>{0, 1, 0, 0, 1, 5, 19, 8, 1, 5, 7, 5, 5, 1, 5,
                                                         5, 3, 1, 1, 9, 9, 0, 2, 1, 2, 0, 0, 0, 0x55}));
  std::vector<std::uint8_t> t(16, 0);
  t.insert(t.end(), {32, 0, 0, 1, 0, 0x55});
  EXPECT_EQ(title.ToVector(), t);
  EXPECT_EQ(pzone.ToVector(), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1,
                                                          0, 0x55}));
}

TEST(Blocks, InitDataGivesFreshStorage) {
  ByteArray std_, title, pzone;
  InitData(std_, title, pzone);
  // held keeps its 2 only if the second InitData does not write into storage that held may share
  // with std_.
  ByteArray held = std_;
  held[1] = 2;
  InitData(std_, title, pzone);
  EXPECT_EQ(std_[1], 1);
  EXPECT_EQ(held[1], 2);
}

TEST(Registers, StandardAddressesAreIndexPlus7FAndTitleStartsAt99) {
  ASSERT_EQ(StdRegisters().size(), 27u);
  ASSERT_EQ(TitleRegisters().size(), 20u);
  for (const RegisterInfo& r : StdRegisters()) EXPECT_EQ(r.Address, 0x7F + r.Index);
  EXPECT_EQ(TitleRegisters().front().Address, 0x99);
  EXPECT_EQ(TitleRegisters().back().Address, 0xAC);
  EXPECT_EQ(TitleRegisters()[16].Label, "Text X");
  ASSERT_NE(StdRegisterAt(0x83), nullptr);
  EXPECT_EQ(StdRegisterAt(0x83)->Label, "Shutter");
  EXPECT_EQ(StdRegisterAt(0x83)->Choices.back(), "AES");
  // 0x9A lies in the title range, so the standard lookup gives null.
  EXPECT_EQ(StdRegisterAt(0x9A), nullptr);
}

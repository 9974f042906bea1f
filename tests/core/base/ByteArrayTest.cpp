// ByteArray: copies share their bytes, SetLength detaches, every access is range-checked.
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/ByteArray.h"

// Pins ByteArray as a handle to a shared buffer: assignment and copy construction both alias it,
// so a write through one handle shows in the others until SetLength moves the handle it is called
// on to a buffer of its own.
TEST(ByteArrayTest, CopiesShareStorage) {
  ByteArray a{1, 2, 3};
  ByteArray b;
  b = a;
  EXPECT_TRUE(b.SharesStorageWith(a));
  a[0] = 0x55;
  EXPECT_EQ(b[0], 0x55);
  b[2] = 0x77;
  EXPECT_EQ(a[2], 0x77);

  const ByteArray c(a);
  EXPECT_TRUE(c.SharesStorageWith(a));
  EXPECT_EQ(c.ToVector(), (std::vector<std::uint8_t>{0x55, 2, 0x77}));
}

TEST(ByteArrayTest, EmptyArraysShareNothing) {
  ByteArray a;
  ByteArray b = a;
  // With no bytes there is no storage to share, so even a direct copy reports false; equality must
  // therefore not depend on sharing.
  EXPECT_FALSE(b.SharesStorageWith(a));
  EXPECT_EQ(a.Data(), nullptr);
  EXPECT_TRUE(a == b);
}

TEST(ByteArrayTest, SetLengthGivesFreshStorageAndOldHoldersKeepTheirBytes) {
  ByteArray a{1, 2, 3};
  ByteArray held = a;

  a.SetLength(5);  // grow: old bytes kept, the new ones zero
  EXPECT_FALSE(a.SharesStorageWith(held));
  EXPECT_EQ(a.ToVector(), (std::vector<std::uint8_t>{1, 2, 3, 0, 0}));
  a[0] = 9;
  EXPECT_EQ(held[0], 1);
  EXPECT_EQ(held.Length(), 3u);

  ByteArray shrunk = held;
  shrunk.SetLength(2);  // shrink, and even the same length, detaches
  EXPECT_EQ(shrunk.ToVector(), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(held.Length(), 3u);
  ByteArray same = held;
  // Asking for the length it already has still yields a private copy, so the write to same[1]
  // leaves held[1] at 2.
  same.SetLength(3);
  EXPECT_FALSE(same.SharesStorageWith(held));
  same[1] = 0xEE;
  EXPECT_EQ(held[1], 2);
}

TEST(ByteArrayTest, AccessOutsideTheArrayThrows) {
  ByteArray a{1, 2, 3};
  const ByteArray& ca = a;
  EXPECT_NO_THROW(a[2]);
  EXPECT_THROW(a[3], std::out_of_range);
  EXPECT_THROW(ca[3], std::out_of_range);
  // -1 becomes the largest size_t; a check written as index + 1 > length would wrap to 0 and let
  // it through.
  EXPECT_THROW(a[static_cast<std::size_t>(-1)], std::out_of_range);

  ByteArray empty;
  const ByteArray& cempty = empty;
  EXPECT_THROW(empty[0], std::out_of_range);
  EXPECT_THROW(cempty[0], std::out_of_range);

  a.SetLength(0);
  EXPECT_THROW(a[0], std::out_of_range);
}

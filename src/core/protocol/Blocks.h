#pragma once
// The three settings blocks and their defaults. Each ends with the end mark 0x55.

#include <cstddef>
#include <cstdint>

#include "base/ByteArray.h"

inline constexpr std::size_t kStdLength = 29;
inline constexpr std::size_t kTitleLength = 22;
inline constexpr std::size_t kPZoneLength = 18;
inline constexpr std::uint8_t kEndMark = 0x55;

ByteArray DefaultStdData();
ByteArray DefaultTitleData();
ByteArray DefaultPZoneData();

// Gives the three blocks fresh storage with their defaults; touches nothing else.
void InitData(ByteArray& StdData, ByteArray& TitleData, ByteArray& PZoneData);

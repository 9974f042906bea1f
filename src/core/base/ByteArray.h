#pragma once
// The byte buffer every shared buffer of the program is made of.
//
// Copies share storage: after `b = a`, writing a[0] is seen through b[0]. This is what lets
// the block read hand the received bytes around without copying, and what callers rely on
// when they keep a reference to the serial component's last bytes read.
// SetLength always gives fresh storage (keeping the old bytes up to the new length), so a
// holder of the old storage keeps what it had. Every element access is range-checked.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class ByteArray {
public:
  ByteArray() = default;
  ByteArray(std::initializer_list<std::uint8_t> bytes)
      : Storage(std::make_shared<std::vector<std::uint8_t>>(bytes)) {}
  explicit ByteArray(std::vector<std::uint8_t> bytes)
      : Storage(std::make_shared<std::vector<std::uint8_t>>(std::move(bytes))) {}
  ByteArray(const std::uint8_t* data, std::size_t count)
      : Storage(std::make_shared<std::vector<std::uint8_t>>(data, data + count)) {}

  std::size_t Length() const { return Storage ? Storage->size() : 0; }
  bool Empty() const { return Length() == 0; }

  void SetLength(std::size_t length) {
    auto fresh = std::make_shared<std::vector<std::uint8_t>>(length, std::uint8_t{0});
    if (Storage) {
      const std::size_t keep = length < Storage->size() ? length : Storage->size();
      std::copy(Storage->begin(), Storage->begin() + static_cast<std::ptrdiff_t>(keep), fresh->begin());
    }
    Storage = std::move(fresh);
  }

  std::uint8_t& operator[](std::size_t i) {
    const std::size_t k = Check(i);
    return (*Storage)[k];
  }
  std::uint8_t operator[](std::size_t i) const {
    const std::size_t k = Check(i);
    return (*Storage)[k];
  }

  // Raw access for the serial layer; null when empty.
  const std::uint8_t* Data() const { return Length() ? Storage->data() : nullptr; }
  std::uint8_t* Data() { return Length() ? Storage->data() : nullptr; }

  std::vector<std::uint8_t> ToVector() const {
    return Storage ? *Storage : std::vector<std::uint8_t>{};
  }

  bool SharesStorageWith(const ByteArray& other) const {
    return Storage != nullptr && Storage == other.Storage;
  }

  // Value comparison of the bytes (not of the storage).
  friend bool operator==(const ByteArray& a, const ByteArray& b) {
    return a.ToVector() == b.ToVector();
  }

private:
  std::size_t Check(std::size_t i) const {
    if (i >= Length()) {
      throw std::out_of_range("Range check error: index " + std::to_string(i) +
                              " outside a byte array of length " + std::to_string(Length()));
    }
    return i;
  }

  std::shared_ptr<std::vector<std::uint8_t>> Storage;
};

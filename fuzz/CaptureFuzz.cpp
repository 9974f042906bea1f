// Any bytes as a capture file (orvane-cli replay, a capture saved again by another tool): the
// reader never reads outside the bytes, and whatever it takes for records of ours writes back
// into a capture that reads to the same records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Check.h"
#include "capture/Pcapng.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  capture::Capture read;
  std::string reason;
  if (!capture::Parse(file, read, reason)) {
    FUZZ_CHECK(!reason.empty());
    return 0;
  }
  std::vector<std::uint8_t> again = capture::SectionHeader("fuzz");
  const std::vector<std::uint8_t> idb = capture::InterfaceDescription(read.Interface);
  again.insert(again.end(), idb.begin(), idb.end());
  for (const capture::Record& r : read.Records) {
    const std::vector<std::uint8_t> block = capture::PacketBlock(r);
    FUZZ_CHECK(block.size() % 4 == 0);
    again.insert(again.end(), block.begin(), block.end());
  }
  capture::Capture back;
  FUZZ_CHECK(capture::Parse(again, back, reason));
  FUZZ_CHECK(back.Records == read.Records);
  FUZZ_CHECK(!back.CutOff);
  return 0;
}

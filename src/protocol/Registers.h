#pragma once
// The register map of the camera's settings: which byte of which block is which setting,
// its label in the byte list, its address, the control that writes it and the texts of its
// values. The byte list, the controls, the block defaults and the tests all read this table.

#include <cstdint>
#include <string>
#include <vector>

enum class Block : std::uint8_t { Standard, Title, PrivacyZone };

struct RegisterInfo {
  Block InBlock;
  int Index;              // byte index in its block
  std::uint8_t Address;   // register address (for the standard block also its command code)
  std::string Label;      // text of the byte list's "Function" column
  std::string Control;    // control that writes it; empty when none
  std::vector<std::string> Choices;  // value n (from 1) means Choices[n-1]; empty for ranges
  std::uint8_t Default;
};

// Rows of the byte list in order: the standard block's 27 registers, then the title block's 20.
const std::vector<RegisterInfo>& StdRegisters();
const std::vector<RegisterInfo>& TitleRegisters();

// The standard register with this address (command code), or null.
const RegisterInfo* StdRegisterAt(std::uint8_t address);

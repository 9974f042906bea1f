#pragma once
// The register map: every byte of the standard and title blocks that the byte list shows, with
// its label, address and default. A byte that holds a setting takes its label, control, item
// texts and default from the settings table (protocol/Settings.h); the rows kept here are the
// bytes that are no setting (the request byte, the phase's high part, the day/night status,
// the spare bytes and the title texts).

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

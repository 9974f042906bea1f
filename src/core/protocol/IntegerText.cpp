/*
 * Reads a whole number digit by digit, after trimming the blanks at both ends and taking at most
 * one sign.
 */
#include "protocol/IntegerText.h"

#include <cctype>
#include <stdexcept>

long long IntegerFromText(const std::string& text) {
  const auto invalid = [&text] {
    return std::invalid_argument("'" + text + "' is not a valid integer value");
  };
  std::size_t i = 0;
  std::size_t end = text.size();
  while (i < end && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  while (end > i && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
  bool negative = false;
  if (i < end && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == end) throw invalid();
  long long value = 0;
  for (; i < end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') throw invalid();
    // Once the limit is reached, further digits are still checked but no longer added, so the
    // value stays below ten times the limit and cannot overflow.
    if (value < kIntegerTextLimit) value = value * 10 + (c - '0');
  }
  if (value > kIntegerTextLimit) value = kIntegerTextLimit;
  return negative ? -value : value;
}

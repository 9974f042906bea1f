#pragma once
// Whole numbers typed by the user (camera ID, vertical phase).
#include <string>

// Blanks around the number and a sign are allowed, nothing else. A text that is not a whole
// number throws std::invalid_argument with the text the user sees. Numbers too large to
// matter saturate at +/- kIntegerTextLimit, so "99999999999999999999" still counts as a
// (far too large) whole number.
inline constexpr long long kIntegerTextLimit = 1000000000000LL;
long long IntegerFromText(const std::string& text);

// Conversions between the values of result and sort columns and their texts, shared by the
// result fields and the sort keys so that both read and write texts alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace value_text {

// Texts a statement writes and reads use "." as the decimal separator.
constexpr char kDecimalSeparator = '.';

std::string FromFloat(double value);
// The empty text is 0; anything that is no number raises EMiraError
// "Invalid floating point value %s".
double ToFloat(const std::string& text);
// A decimal integer (optional sign, blanks around); else EMiraError "Invalid integer value %s".
int32_t ToInteger(const std::string& text);
// The empty text and the leading characters of "FALSE" are false, those of "TRUE" true,
// without regard to case; else EMiraError "Invalid boolean value %s".
bool ToBoolean(const std::string& text);
const char* FromBoolean(bool value);  // "T" or "F"
// Rounds to the nearest integer, halves to even; a value outside the 32-bit range raises
// EMiraError "Invalid integer value %s".
int32_t RoundToInteger(double value);

// A stored text of a slot of `width` bytes: up to the first zero byte, never past the slot.
std::string ReadSlotText(const uint8_t* slot, size_t width);
// Writes text into a slot of `width` bytes: cut at its first zero byte and at the width,
// the rest zero-filled (so that equal texts are equal bytes).
void WriteSlotText(uint8_t* slot, size_t width, std::string_view text);

// Scratch room for one value, on the stack unless it is large.
class ValueBuffer {
 public:
  explicit ValueBuffer(size_t size) : FSize(size) {
    if (size > sizeof FLocal) FHeap.resize(size);
  }
  uint8_t* Data() { return FHeap.empty() ? FLocal : FHeap.data(); }
  size_t Size() const { return FSize; }

 private:
  uint8_t FLocal[256];
  std::vector<uint8_t> FHeap;
  size_t FSize;
};

}  // namespace value_text

// Field values as the texts of external files (CSV, dumps), in UTF-8: numbers with "." and
// the shortest form that reads back to the same double, dates "yyyy-mm-dd", times
// "hh:nn:ss[.zzz]", booleans "true"/"false", blobs in hexadecimal. Reading is strict: a text
// that the field cannot hold exactly (too long, out of range, not a number, a character that
// Windows-1250 lacks) is an error, never a silent change.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

class TField;

namespace vordb_tool {

class EFieldText : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// nullopt for a null value.
std::optional<std::string> FieldToText(const TField& field);
// Sets the field from the text (the field's dataset is being edited).
void TextToField(TField& field, const std::string& utf8);

}  // namespace vordb_tool

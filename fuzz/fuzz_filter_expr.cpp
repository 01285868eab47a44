// Filter texts and raw expression data from the fuzzer, parsed, read and evaluated against
// a few records. The first byte picks the options: bits 0-1 the filter options, bit 2 the
// SQL-null mode, bit 3 raw expression data instead of text, bit 4 the locale collation.
//
// Beyond "no crash": a text the parser accepts must read back without error, and its
// evaluation may fail only with 10051 (a lone field or constant) or 10115 (arithmetic and
// functions); anything else is a finding.
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "engine/dataset/VorExprParser.h"
#include "engine/storage/VorErrors.h"
#include "platform/DateTime.h"

namespace {

// Field numbers run from 1 to 16 in the same order as the values in each row. CurrentFieldValue
// relies on this, because it indexes a row by the field number minus one.
const std::vector<TFilterField> Fields = {
    {1, "Name", ftString},      {2, "City", ftString},      {3, "X", ftSmallint},
    {4, "I", ftInteger},        {5, "W", ftWord},           {6, "Price", ftFloat},
    {7, "Cost", ftCurrency},    {8, "Born", ftDate},        {9, "At", ftTime},
    {10, "Stamp", ftDateTime},  {11, "Active", ftBoolean},  {12, "Id", ftAutoInc},
    {13, "Notes", ftMemo},      {14, "Wide", ftWideString}, {15, "Amount", ftBCD},
    {16, "Unit Price", ftFloat}};

// Returns three rows: one all null, one with ordinary values, and one with extremes. The extremes
// include INT32_MIN, INT64_MIN as currency, a 300-character wide string, and nulls for Notes and
// Amount.
std::vector<std::vector<TFilterValue>> Rows() {
  using V = TFilterValue;
  std::vector<std::vector<TFilterValue>> rows;
  // Row 0 is also the current row while the parser is constructed.
  rows.emplace_back(Fields.size(), V::Null());
  rows.push_back(
      {V::FromString("Abcdef"),
       V::FromString("\xA3\xF3"
                     "d\x9F"),
       V::FromInteger(-1), V::FromInteger(10), V::FromInteger(65535), V::FromFloat(2.5),
       V::FromCurrency(12500), V::FromDateTime(EncodeDateTime({2024, 2, 29, 0, 0, 0, 0})),
       V::FromDateTime(0.5), V::FromDateTime(45351.25), V::FromBoolean(true), V::FromInteger(7),
       V::FromString("memo"), V::FromString("wide"), V::FromFloat(1), V::FromFloat(-0.0)});
  rows.push_back(
      {V::FromString(""), V::FromString("%_*'"), V::FromInteger(-32768), V::FromInteger(INT32_MIN),
       V::FromInteger(0), V::FromFloat(1e308), V::FromCurrency(INT64_MIN), V::FromDateTime(-693593),
       V::FromDateTime(0), V::FromDateTime(-1.25), V::FromBoolean(false), V::FromInteger(INT32_MAX),
       V::Null(), V::FromString(std::string(300, 'a')), V::Null(), V::FromFloat(1e-300)});
  return rows;
}

class TFuzzDataSet : public IFilterDataSet {
 public:
  // The match needs equal length, and each character has bit 0x20 set before comparing, so "unit
  // price" finds "Unit Price". An unknown name returns a default-constructed field.
  TFilterField FindField(const std::string& name) const override {
    for (const TFilterField& f : Fields) {
      if (f.FieldName.size() != name.size()) continue;
      bool same = true;
      for (size_t i = 0; i < name.size() && same; ++i)
        same = (f.FieldName[i] | 0x20) == (name[i] | 0x20);
      if (same) return f;
    }
    return {};
  }
  TFilterValue CurrentFieldValue(int fieldNo) const override { return Row->at(fieldNo - 1); }
  const std::vector<TFilterValue>* Row = nullptr;
};

// Prints the message and detail, then stops the process with a trap so the fuzzer records the
// input.
[[noreturn]] void Finding(const char* what, const std::string& detail) {
  std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
  __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Without a first byte there are no mode bits to read.
  if (size == 0) return 0;
  static const std::vector<std::vector<TFilterValue>> rows = Rows();
  const uint8_t mode = data[0];
  // Bits 0-1 give filter option values 0 to 3, and the other mode bits are tested separately
  // below.
  const auto options = static_cast<TFilterOptions>(mode & 3);
  const bool rawData = (mode & 8) != 0;
  std::span<const uint8_t> rest(data + 1, size - 1);

  TFuzzDataSet ds;
  ds.Row = &rows[0];
  std::unique_ptr<TVorExprParser> parser;
  try {
    if (rawData) {
      parser = TVorExprParser::FromExprData(ds, options, rest);
    } else {
      parser = std::make_unique<TVorExprParser>(ds, IdentityFieldTypeMap(), options,
                                                std::string(rest.begin(), rest.end()));
    }
  } catch (const Exception&) {
    // A failure during construction is tolerated in both modes.
    return 0;
  }
  parser->SetCompareFunc((mode & 16) ? &CompareAnsiKeys : &CompareAsciiKeys);
  parser->SetSqlNulls((mode & 4) != 0);
  try {
    parser->BuildNodeTree();
  } catch (const Exception& e) {
    // Only accepted text must read back, and raw expression data may fail here freely.
    if (!rawData) Finding("parsed filter does not read back", e.Message());
    return 0;
  }
  // Evaluates the same tree against each of the three rows in turn, switching the row the dataset
  // reports.
  for (const auto& row : rows) {
    ds.Row = &row;
    try {
      parser->EvaluateTree();
    } catch (const EVorDatabaseError& e) {
      if (!rawData && e.ErrorCode != 10051 && e.ErrorCode != 10115)
        Finding("parsed filter fails to evaluate", e.Message());
    } catch (const Exception& e) {
      if (!rawData) Finding("parsed filter fails to evaluate", e.Message());
    }
  }
  return 0;
}

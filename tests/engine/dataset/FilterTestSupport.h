// A dataset stand-in for filter tests: a fixed set of fields and one current row, and
// helpers that parse, print and evaluate filters over it.
#pragma once

#include <strings.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/FilterDataSet.h"
#include "engine/dataset/VorExprParser.h"
#include "platform/DateTime.h"

namespace filter_test {

class TFakeDataSet : public IFilterDataSet {
 public:
  explicit TFakeDataSet(std::vector<TFilterField> fields) : FFields(std::move(fields)) {
    Row.assign(FFields.size(), TFilterValue::Null());
  }

  TFilterField FindField(const std::string& name) const override {
    for (const TFilterField& f : FFields)
      if (strcasecmp(f.FieldName.c_str(), name.c_str()) == 0) return f;
    return {};
  }
  TFilterValue CurrentFieldValue(int fieldNo) const override { return Row.at(fieldNo - 1); }

  void Set(const std::string& name, TFilterValue value) {
    Row.at(FindField(name).FieldNo - 1) = std::move(value);
  }

  std::vector<TFilterValue> Row;

 private:
  std::vector<TFilterField> FFields;
};

// Fields of every kind a filter compares.
inline std::vector<TFilterField> StandardFields() {
  return {{1, "Name", ftString},     {2, "City", ftString},      {3, "X", ftSmallint},
          {4, "I", ftInteger},       {5, "W", ftWord},           {6, "Price", ftFloat},
          {7, "Cost", ftCurrency},   {8, "Born", ftDate},        {9, "At", ftTime},
          {10, "Stamp", ftDateTime}, {11, "Active", ftBoolean},  {12, "Id", ftAutoInc},
          {13, "Notes", ftMemo},     {14, "Unit Price", ftFloat}};
}

inline TFilterValue S(std::string s) {
  return TFilterValue::FromString(std::move(s));
}
inline TFilterValue N(int64_t v) {
  return TFilterValue::FromInteger(v);
}
inline TFilterValue F(double v) {
  return TFilterValue::FromFloat(v);
}
inline TFilterValue B(bool v) {
  return TFilterValue::FromBoolean(v);
}
inline TFilterValue D(int y, int m, int d, int hh = 0, int nn = 0, int ss = 0) {
  return TFilterValue::FromDateTime(EncodeDateTime({y, m, d, hh, nn, ss, 0}));
}
inline TFilterValue Null() {
  return TFilterValue::Null();
}

// A parser over the data set with the tree built, reading field values from its row.
inline std::unique_ptr<TVorExprParser> Prepared(TFakeDataSet& ds, const std::string& text,
                                                TFilterOptions options = 0, bool sqlNulls = false) {
  auto p = std::make_unique<TVorExprParser>(ds, IdentityFieldTypeMap(), options, text);
  p->SetCompareFunc(&CompareAsciiKeys);
  p->SetFieldValueFunc([&ds](int index) { return ds.Row.at(index); });
  p->SetSqlNulls(sqlNulls);
  p->BuildNodeTree();
  return p;
}

// The tree in prefix form: (GT X 5), (EQ/c1p2 Name 'Ab'), (IN X [1 2]); a constant's
// prepared text follows it in braces.
inline std::string Describe(const TFilterNode* n) {
  if (!n) return "-";
  if (n->Role == nrField) return n->Field.FieldName;
  if (n->Role == nrConstant) {
    std::string v = n->Value.IsString() ? "'" + n->Value.AsText() + "'" : n->Value.AsText();
    return n->Text.empty() ? v : v + "{" + n->Text + "}";
  }
  if (n->NodeClass == nodeLISTELEM) {
    std::string s = "[" + Describe(n->Left);
    for (const TFilterNode* e = n->Right; e; e = e->Right) s += " " + Describe(e->Left);
    return s + "]";
  }
  std::string s = std::string("(") + (OperatorName(n->Operator) + 2);
  if (n->NodeClass == nodeCOMPARE)
    s += "/c" + std::to_string(n->FirstNumber) + "p" + std::to_string(n->SecondNumber);
  if (n->Left) s += " " + Describe(n->Left);
  if (n->Right) s += " " + Describe(n->Right);
  return s + ")";
}

}  // namespace filter_test

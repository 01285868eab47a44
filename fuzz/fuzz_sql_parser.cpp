// Any statement text through the SQL scanner and parser, with a query component that
// answers parameters (string values full of quotes, numbers, dates) and a ParamsAsFields
// entry. The parse either finishes (0), reports a message (1) or raises one of the SQL
// processor's exceptions; the statement model it leaves is walked and freed either way.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/sql/SqlStatement.h"
#include "engine/sql/grammar/SqlParseHost.h"
#include "engine/sql/grammar/SqlTextParser.h"
#include "platform/Exception.h"

namespace {

class TFuzzQuery : public TSqlParseHost {
 public:
  void AddSQLFieldName(const std::string& name) override { Names += name.size(); }
  void AddSQLTableName(const std::string& name) override { Names += name.size(); }
  bool ParamAsField(const std::string& name, std::string& fieldName) override {
    if (name != "f") return false;
    fieldName = "t.f";
    return true;
  }
  bool ParamValue(const std::string& name, TSqlParamValue& value) override {
    switch (name.empty() ? 0 : name[0]) {
      case 's':
        value = {Variant("'\"' OR 1=1; --"), ftString};
        return true;
      case 'n':
        value = {Variant(1.5e-300), ftFloat};
        return true;
      case 'd':
        value = {Variant::FromDateTime(37256.25), ftDateTime};
        return true;
      case 'b':
        value = {Variant(true), ftBoolean};
        return true;
      case 'x':
        value = {Variant("not a number"), ftInteger};  // refused with an exception
        return true;
      default:
        return false;
    }
  }
  size_t Names = 0;
};

// Touches every part of the model that the parser fills.
size_t Walk(const TSqlStatement& s, int depth) {
  if (depth > 2000) __builtin_trap();
  size_t n = s.WhereStr.size() + s.PivotStr.size() + s.Params.Count();
  for (int i = 0; i < s.ColumnList.Count(); ++i) {
    const TColumnItem* c = s.ColumnList.Items(i);
    n += c->ColumnExpr.size() + c->AsAlias.size() + c->AggregateList.Count();
    for (int k = 0; k < c->SubqueryList.Count(); ++k)
      n += Walk(*c->SubqueryList.Items(k), depth + 1);
  }
  for (int i = 0; i < s.SubqueryList.Count(); ++i) {
    if (s.SubqueryList.Items(i)->ParentAnalizer != &s) __builtin_trap();
    n += Walk(*s.SubqueryList.Items(i), depth + 1);
  }
  for (int i = 0; i < s.JoinList.Count(); ++i) {
    const TJoinOnItem* j = s.JoinList.Items(i);
    if (j->ComparisonCount() != static_cast<int>(j->RelOperators.size())) __builtin_trap();
    n += j->JoinExpression.size();
  }
  if (s.UnionAnalizer) n += Walk(*s.UnionAnalizer, depth + 1);
  return n + s.TableList.Count() + s.InsertList.Count() + s.CreateTableList.Count() +
         s.AlterTableList.Count() + s.WhereOptimizeList.Count();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the date format, the rest is the statement.
  static const char* kFormats[] = {"", "m/d/yyyy", "dd.mm.yyyy", "yyyy-mm-dd"};
  const std::string format = size > 0 ? kFormats[data[0] % 4] : "";
  const std::string sql(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                        size > 0 ? size - 1 : 0);
  TFuzzQuery query;
  auto statement = std::make_unique<TSqlStatement>();
  try {
    TSqlTextParser parser(*statement, &query, sql, format);
    const int result = parser.Parse();
    if (result != 0 && result != 1) __builtin_trap();
    if (result == 1 && parser.ErrorMessage().empty()) __builtin_trap();
    (void)parser.SyntaxErrorText();
  } catch (const Exception&) {
    // scanner refusals, dates that do not convert, parameters of the wrong kind
  }
  volatile size_t sink = Walk(*statement, 0);
  (void)sink;
  return 0;
}

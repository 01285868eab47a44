// Driving the SQL parser the way the analyser and the query component will: a statement class
// that makes statements of its own class for subqueries (and counts them), a query component
// that records the names the parser reports and answers parameters from a table, and short
// forms of the canonical texts that the tests compare with.
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/sql/SqlStatement.h"
#include "engine/sql/SqlTextMarkers.h"
#include "engine/sql/grammar/MrLexer.h"
#include "engine/sql/grammar/SqlParseHost.h"
#include "engine/sql/grammar/SqlTextParser.h"
#include "mryacc_tokens.h"

namespace sql_test {

// A statement of the test's own class, as an analyser is: subqueries and the WITH part of
// MERGE are made by NewStatement and so are of this class too.
class TTestAnalizer : public TSqlStatement {
 public:
  explicit TTestAnalizer(TSqlStatement* parent = nullptr) : TSqlStatement(parent) { ++Live; }
  ~TTestAnalizer() override { --Live; }
  std::unique_ptr<TSqlStatement> NewStatement(TSqlStatement* parent) override {
    ++Made;
    return std::make_unique<TTestAnalizer>(parent);
  }
  static inline int Live = 0;
  int Made = 0;
};

// The query component's side: names kept once in order of first report, ParamsAsFields and
// Params by name (parameters compared without regard to case, the first match wins).
class TTestQuery : public TSqlParseHost {
 public:
  void AddSQLFieldName(const std::string& name) override { AddOnce(FieldNames, name); }
  void AddSQLTableName(const std::string& name) override { AddOnce(TableNames, name); }
  bool ParamAsField(const std::string& name, std::string& fieldName) override {
    auto it = ParamsAsFields.find(name);
    if (it == ParamsAsFields.end()) return false;
    fieldName = it->second;
    return true;
  }
  bool ParamValue(const std::string& name, TSqlParamValue& value) override {
    for (const auto& [n, v] : Params) {
      if (SameSqlName(n, name)) {
        value = v;
        return true;
      }
    }
    return false;
  }
  void SetParam(const std::string& name, Variant value, TFieldType type = ftUnknown) {
    Params.emplace_back(name, TSqlParamValue{std::move(value), type});
  }

  std::vector<std::string> FieldNames;
  std::vector<std::string> TableNames;
  std::map<std::string, std::string> ParamsAsFields;
  std::vector<std::pair<std::string, TSqlParamValue>> Params;

 private:
  static bool SameSqlName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
    return true;
  }
  static void AddOnce(std::vector<std::string>& list, const std::string& name) {
    for (const std::string& n : list)
      if (n == name) return;
    list.push_back(name);
  }
};

// One parse and what it left behind.
struct TParsed {
  std::unique_ptr<TTestAnalizer> Statement = std::make_unique<TTestAnalizer>();
  int Result = -1;
  std::string Message;
  int Line = 0;
  int Column = 0;
  std::string Token;
  std::string ErrorText;
  bool InWhere = false;  // the scanner's flag after the parse

  TTestAnalizer& S() { return *Statement; }
  TSqlStatement& Sub(int i) { return *Statement->SubqueryList.Items(i); }
};

inline TParsed Parse(const std::string& sql, TTestQuery* query = nullptr,
                     const std::string& dateFormat = "") {
  TParsed p;
  TSqlTextParser parser(*p.Statement, query, sql, dateFormat);
  p.Result = parser.Parse();
  p.Message = parser.ErrorMessage();
  p.Line = parser.ErrorLine();
  p.Column = parser.ErrorColumn();
  p.Token = parser.ErrorToken();
  p.ErrorText = parser.SyntaxErrorText();
  p.InWhere = parser.Lexer.InWhere;
  return p;
}

// The field marker of a name: F("t.a") is \f"t.a".
inline std::string F(const std::string& name) {
  return FieldMarkerText(name);
}

// Field markers written as {name} in an expected text: M("{a} + 1") is \f"a" + 1.
inline std::string M(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{' && text.compare(i, 10, "{Aggregate") != 0 &&
        text.compare(i, 9, "{Subquery") != 0) {
      const size_t close = text.find('}', i);
      out += F(text.substr(i + 1, close - i - 1));
      i = close;
    } else {
      out += text[i];
    }
  }
  return out;
}

inline std::string Join(const std::vector<std::string>& items, const char* separator = "|") {
  std::string out;
  for (size_t i = 0; i < items.size(); ++i) out += (i ? separator : "") + items[i];
  return out;
}

inline std::string Join(const TStringList& list, const char* separator = "|") {
  return Join(list.Items(), separator);
}

// Where-optimisation entries as "text;start;end;op" joined by "|".
inline std::string WhereEntries(const TSqlStatement& s) {
  std::vector<std::string> out;
  for (int i = 0; i < s.WhereOptimizeList.Count(); ++i) {
    const TWhereOptimizeItem* w = s.WhereOptimizeList.Items(i);
    out.push_back(w->FieldNames + ";" + w->RangeStart + ";" + w->RangeEnd + ";" +
                  std::to_string(w->RelOperator));
  }
  return Join(out);
}

// Every token of a text with its value, layout tokens left out.
inline std::vector<std::pair<int, std::string>> Scan(const std::string& text,
                                                     const std::string& dateFormat = "") {
  std::istringstream in(text);
  std::ostringstream echo, errors;
  TmrLexer lexer;
  lexer.yyinput = &in;
  lexer.yyoutput = &echo;
  lexer.yyerrorfile = &errors;
  lexer.DateFormat = dateFormat;
  std::vector<std::pair<int, std::string>> tokens;
  for (int t = lexer.yylex(); t != 0; t = lexer.yylex())
    if (t < mryacc::COMMENT || t > mryacc::NEWLINE) tokens.emplace_back(t, lexer.yylval.yystring);
  return tokens;
}

}  // namespace sql_test

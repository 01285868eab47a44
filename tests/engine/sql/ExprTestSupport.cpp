/*
 * Test support for the expression engine. It provides an in-memory host whose datasets hold rows
 * of TExprVariant and whose fields count their reads, plus the sample table T. It offers two ways
 * to compile: CompileText runs TMainExpr's own parser, and Compile walks a prefix notation with
 * NotationReader and calls TExprBuilder directly. The reader tokenizes the notation into
 * parentheses, quoted strings and atoms, then recurses, building each operand before its operator.
 * Describe and DescribeText compile, read the value through the expression's own type, and flatten
 * the value or any std::exception into one comparable line.
 */
#include "ExprTestSupport.h"

#include <cctype>
#include <typeinfo>

#include "engine/sql/MiraErrors.h"
#include "platform/ArithmeticErrors.h"
#include "platform/DateTime.h"
#include "platform/Format.h"
#include "platform/NumberText.h"
#include "platform/TextCase.h"

namespace expr_test {

namespace {

std::string Upper(const std::string& s) {
  // Every name lookup below compares these upper-cased forms, so datasets, fields, functions and
  // notation heads all ignore case.
  return platform::AnsiUpperCase(s);
}

// Tokens: "(", ")", quoted strings (kept with their quotes) and atoms.
std::vector<std::string> Tokenize(const std::string& text) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
    } else if (c == '(' || c == ')') {
      tokens.emplace_back(1, c);
      ++i;
    } else if (c == '\'') {
      // Inside a single-quoted string, a doubled quote is skipped as content and the first lone
      // quote ends it. An unclosed string runs to the end of the text, because substr clamps its
      // length.
      size_t j = i + 1;
      while (j < text.size()) {
        if (text[j] == '\'' && j + 1 < text.size() && text[j + 1] == '\'') {
          j += 2;
        } else if (text[j] == '\'') {
          break;
        } else {
          ++j;
        }
      }
      tokens.push_back(text.substr(i, j + 1 - i));
      i = j + 1;
    } else if (c == '"') {
      // A double-quoted string has no doubling rule: the next " ends it, which keeps "a''b" as
      // four characters.
      size_t j = text.find('"', i + 1);
      if (j == std::string::npos) j = text.size();
      tokens.push_back(text.substr(i, j + 1 - i));
      i = j + 1;
    } else {
      // An atom runs up to whitespace or a parenthesis, so "T.I", "<>" and "-5" are each one atom.
      size_t j = i;
      while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) &&
             text[j] != '(' && text[j] != ')')
        ++j;
      tokens.push_back(text.substr(i, j - i));
      i = j;
    }
  }
  return tokens;
}

const std::map<std::string, TExprOperator>& BinaryHeads() {
  // Heads are looked up after upper-casing, so "div" and "and" also match.
  static const std::map<std::string, TExprOperator> heads = {
      {"+", opPlus},  {"-", opMinus}, {"*", opMult},  {"/", opDivide}, {"^", opExp},
      {"DIV", opDiv}, {"MOD", opMod}, {"SHL", opShl}, {"SHR", opShr},  {"AND", opAnd},
      {"OR", opOr},   {"XOR", opXor}, {"=", opEq},    {"<>", opNEQ},   {"<", opLT},
      {">", opGT},    {"<=", opLTE},  {">=", opGTE}};
  return heads;
}

// Each branch assigns the type and returns true through the comma operator. Any other word leaves
// type unset and returns false.
bool ParseType(const std::string& word, TExprType& type) {
  std::string u = Upper(word);
  if (u == "STRING") return type = ttString, true;
  if (u == "FLOAT") return type = ttFloat, true;
  if (u == "INTEGER") return type = ttInteger, true;
  if (u == "BOOLEAN") return type = ttBoolean, true;
  return false;
}

class NotationReader {
 public:
  NotationReader(const std::string& text, TExprBuilder& b) : FTokens(Tokenize(text)), FB(b) {}

  void Run() {
    // An empty notation makes no builder call at all.
    if (FTokens.empty()) return;
    Expr();
    // Leftover tokens, such as an extra ")", are reported rather than silently dropped.
    if (FPos != FTokens.size()) throw std::logic_error("notation: trailing tokens");
  }

 private:
  // The returned reference stays valid because FTokens is never changed after construction.
  const std::string& Next() {
    if (FPos >= FTokens.size()) throw std::logic_error("notation: unexpected end");
    return FTokens[FPos++];
  }
  // Only looks at the next token and does not consume it; Close consumes it.
  bool AtClose() const { return FPos < FTokens.size() && FTokens[FPos] == ")"; }
  void Close() {
    if (Next() != ")") throw std::logic_error("notation: ) expected");
  }

  void Expr() {
    const std::string& t = Next();
    if (t == "(") {
      List();
    } else {
      Atom(t);
    }
  }

  // Every expression up to the closing parenthesis, as an argument list.
  void Arguments() {
    // AtClose is tested before each expression, so "()" gives an empty argument list between the
    // Begin and End calls.
    FB.BeginArguments();
    while (!AtClose()) Expr();
    Close();
    FB.EndArguments();
  }

  void Atom(const std::string& t) {
    if (t[0] == '\'') {
      std::string v;
      // Skips the outer quotes. At a doubled quote one quote is kept and the next is skipped, so
      // 'it''s' becomes it's.
      for (size_t i = 1; i + 1 < t.size(); ++i) {
        v += t[i];
        if (t[i] == '\'') ++i;  // '' is one quote
      }
      FB.PushString(v);
      return;
    }
    if (t[0] == '"') {
      FB.PushString(t.substr(1, t.size() - 2));
      return;
    }
    // A sign makes a number only when more characters follow, so a lone "-" or "+" atom is not a
    // number.
    bool number = std::isdigit(static_cast<unsigned char>(t[0])) || t[0] == '.' ||
                  ((t[0] == '-' || t[0] == '+') && t.size() > 1);
    if (number) {
      // A point or an exponent letter sends the text as numeric; anything else is sent as integer
      // text.
      if (t.find_first_of(".eE") != std::string::npos) {
        FB.PushNumericText(t);
      } else {
        FB.PushIntegerText(t);
      }
      return;
    }
    std::string u = Upper(t);
    if (u == "TRUE" || u == "FALSE") {
      FB.PushBoolean(u == "TRUE");
      return;
    }
    // IF, FLOAT, INTEGER and BOOLEAN without an argument list.
    if (u == "IF") {
      FB.Conditional();
      return;
    }
    // STRING is left out here, so a bare STRING atom falls through to a reference.
    if (TExprType type; ParseType(u, type) && type != ttString) {
      FB.TypeCastCall(type);
      return;
    }
    // Any other atom is an identifier reference, tried as a call with no argument list.
    Ref(t);
    Call();
  }

  void Ref(const std::string& name) {
    // The split is at the first dot: "T.I" gives dataset T and field I, and a name with no dot
    // gets an empty dataset name.
    size_t dot = name.find('.');
    if (dot == std::string::npos) {
      FB.IdentifierRef("", name);
    } else {
      FB.IdentifierRef(name.substr(0, dot), name.substr(dot + 1));
    }
  }

  void Call() {
    // A reference the builder cannot call raises EMiraError carrying the builder's own message.
    if (!FB.CallIdentifier()) throw EMiraError(FB.ErrorMessage());
  }

  void List() {
    std::string head = Next();
    std::string u = Upper(head);
    // Binary heads are checked first, so "(- a b)" is subtraction. Unary minus and plus must be
    // spelled U- and U+.
    auto bin = BinaryHeads().find(u);
    if (bin != BinaryHeads().end()) {
      Expr();
      Expr();
      Close();
      FB.Binary(bin->second);
    } else if (u == "U-" || u == "U+" || u == "NOT") {
      Expr();
      Close();
      FB.Unary(u == "U-" ? opMinus : (u == "U+" ? opPlus : opNot));
    } else if (u == "PAREN") {
      Expr();
      Close();
      FB.Parenthesised();
    } else if (u == "CAST") {
      Expr();
      TExprType type;
      if (!ParseType(Next(), type)) throw std::logic_error("notation: cast type");
      Close();
      FB.CastTo(type);
    } else if (TExprType type; ParseType(head, type) && type != ttString) {
      Arguments();
      FB.TypeCastCall(type);
    } else if (u == "IF") {
      Arguments();
      FB.Conditional();
    } else if (u == "CASE") {
      FB.CaseBegin();
      // Each branch is "(WHEN cond value)". Any other word in the WHEN place is taken as ELSE with
      // a single expression.
      while (!AtClose()) {
        if (Next() != "(") throw std::logic_error("notation: case branch");
        std::string kind = Upper(Next());
        if (kind == "WHEN") {
          Expr();
          Expr();
          Close();
          FB.CaseWhenThen();
        } else {
          Expr();
          Close();
          FB.CaseElse();
        }
      }
      Close();
      FB.CaseEnd();
    } else if (u == "BETWEEN" || u == "NOTBETWEEN") {
      Expr();
      Expr();
      Expr();
      Close();
      FB.Between(u == "NOTBETWEEN");
    } else if (u == "IN" || u == "NOTIN") {
      Expr();
      Arguments();
      FB.In(u == "NOTIN");
    } else if (u == "LIKE" || u == "NOTLIKE") {
      Expr();
      Expr();
      std::string escape;
      // The escape is optional and must be a quoted token. Its outer quotes are cut off without
      // undoubling.
      if (!AtClose()) {
        const std::string& e = Next();
        escape = e.substr(1, e.size() - 2);
      }
      Close();
      FB.Like(u == "NOTLIKE", escape);
    } else {
      Ref(head);
      Arguments();
      Call();
    }
  }

  // FPos indexes FTokens and only moves forward; FB is the builder that receives every push and
  // call.
  std::vector<std::string> FTokens;
  size_t FPos = 0;
  TExprBuilder& FB;
};

}  // namespace

TExprDataSet* TestField::DataSet() const {
  return FOwner;
}

// Every read is counted, including reads of null cells. A row past the end of Rows reads as a
// shared, default-constructed null value.
const TExprVariant& TestField::Cell() const {
  ++Reads;
  static const TExprVariant null;
  // The row comes from the owning dataset's Row, so moving that Row moves all of its fields
  // together.
  size_t row = static_cast<size_t>(FOwner->Row);
  return row < Rows.size() ? Rows[row] : null;
}

TestField& TestDataSet::AddField(const std::string& name, int dataType, int size) {
  // Each field is held by unique_ptr, so the returned reference stays valid as Fields grows.
  Fields.push_back(std::make_unique<TestField>(this, name, dataType, size));
  return *Fields.back();
}

// A linear search that ignores case and returns the first match.
TExprField* TestDataSet::FindField(const std::string& name) {
  for (auto& f : Fields)
    if (Upper(f->Name) == Upper(name)) return f.get();
  return nullptr;
}

TestDataSet& TestHost::AddDataSet(const std::string& name) {
  // The dataset is keyed by its upper-cased name. Adding the same name again replaces the old
  // dataset and destroys it.
  auto& slot = DataSets[Upper(name)];
  slot = std::make_unique<TestDataSet>();
  return *slot;
}

TExprDataSet* TestHost::DataSetByName(const std::string& name) {
  auto it = DataSets.find(Upper(name));
  return it == DataSets.end() ? nullptr : it->second.get();
}

TExprResultField* TestHost::ResultSetField(const std::string& qualifiedName) {
  // The returned pointer refers into the map entry itself and stays valid while that entry exists.
  auto it = ResultFields.find(Upper(qualifiedName));
  return it == ResultFields.end() ? nullptr : &it->second;
}

bool TestHost::IsOnNullRow(const TExprDataSet* dataSet) const {
  return NullRows.count(dataSet) != 0;
}

const TExprUserFunction* TestHost::FindUserFunction(const std::string& name) {
  for (const auto& f : UserFunctions)
    if (Upper(f.Name) == Upper(name)) return &f;
  return nullptr;
}

bool TestHost::CheckUserFunction(const std::string&, TParameterList*) {
  // Accepts or refuses every call alike; the name and parameters are not inspected.
  return AcceptUserFunctions;
}

void TestHost::SolveUserFunction(const std::string& name, TParameterList* params,
                                 TExprVariant& value) {
  // Each solve is counted before Solver computes the value.
  ++Solves;
  value = Solver(name, params);
}

TestDataSet& AddSampleTable(TestHost& host) {
  TestDataSet& t = host.AddDataSet("T");
  // Every field has one row, so the dataset's Row must be 0 for these values to be read. The N
  // fields hold default, null variants.
  t.AddField("I", ftInteger).Rows = {TExprVariant::FromInteger(7)};
  t.AddField("F", ftFloat).Rows = {TExprVariant::FromFloat(2.5)};
  t.AddField("S", ftString, 10).Rows = {TExprVariant::FromString("Abc")};
  t.AddField("B", ftBoolean).Rows = {TExprVariant::FromBoolean(true)};
  t.AddField("D", ftDateTime).Rows = {
      TExprVariant::FromFloat(EncodeDateTime({2001, 12, 31, 13, 45, 30, 250}))};
  t.AddField("M", ftMemo).Rows = {TExprVariant::FromString("memo text")};
  t.AddField("BL", ftBlob).Rows = {TExprVariant::FromString("binary")};
  t.AddField("NI", ftInteger).Rows = {TExprVariant()};
  t.AddField("NF", ftFloat).Rows = {TExprVariant()};
  t.AddField("NS", ftString, 10).Rows = {TExprVariant()};
  t.AddField("NB", ftBoolean).Rows = {TExprVariant()};
  return t;
}

void BuildNotation(const std::string& notation, TExprBuilder& builder) {
  NotationReader(notation, builder).Run();
}

std::unique_ptr<TMainExpr> Compile(const std::string& notation, TExprHost* host,
                                   TExprDataSet* defaultDataSet, bool maxSizeMode) {
  auto main = std::make_unique<TMainExpr>(host, defaultDataSet);
  // MaxSizeMode is set before compiling, so compilation sees it.
  main->MaxSizeMode = maxSizeMode;
  main->CompileWith([&](TExprBuilder& b) { BuildNotation(notation, b); });
  return main;
}

std::unique_ptr<TMainExpr> CompileText(const std::string& text, TExprHost* host,
                                       TExprDataSet* defaultDataSet, bool maxSizeMode) {
  auto main = std::make_unique<TMainExpr>(host, defaultDataSet);
  main->MaxSizeMode = maxSizeMode;
  main->ParseExpression(text);
  return main;
}

std::string ExceptionTag(const std::exception& e) {
  // The first class in this order that the exception is, or derives from, gives the tag. Exception
  // comes last, and anything outside it is tagged "foreign" with its typeid name.
  if (dynamic_cast<const EExpression*>(&e)) return "EExpression";
  if (dynamic_cast<const EMiraError*>(&e)) return "EMiraError";
  if (dynamic_cast<const EDivByZero*>(&e)) return "EDivByZero";
  if (dynamic_cast<const EIntOverflow*>(&e)) return "EIntOverflow";
  if (dynamic_cast<const EZeroDivide*>(&e)) return "EZeroDivide";
  if (dynamic_cast<const EInvalidOp*>(&e)) return "EInvalidOp";
  if (dynamic_cast<const EOverflow*>(&e)) return "EOverflow";
  if (dynamic_cast<const EConvertError*>(&e)) return "EConvertError";
  if (dynamic_cast<const EAssertionFailed*>(&e)) return "EAssertionFailed";
  if (dynamic_cast<const Exception*>(&e)) return "Exception";
  return std::string("foreign ") + typeid(e).name();
}

std::string DescribeValue(const TExpression& e) {
  // The value is read through the getter that matches the expression's reported type. Floats print
  // by FloatToStr, which follows FormatSettings.
  TExprType type = e.GetExprType();
  std::string value;
  switch (type) {
    case ttString:
      value = e.GetAsString();
      break;
    case ttFloat:
      value = FloatToStr(e.GetAsFloat());
      break;
    case ttInteger:
      value = IntToStr(e.GetAsInteger());
      break;
    case ttBoolean:
      value = e.GetAsBoolean() ? "TRUE" : "FALSE";
      break;
  }
  return std::string(ExprTypeName(type)) + " " + value;
}

std::string Describe(const std::string& notation, TExprHost* host, TExprDataSet* defaultDataSet) {
  try {
    std::unique_ptr<TMainExpr> main = Compile(notation, host, defaultDataSet);
    if (!main->Expression) return "no expression";
    // A std::logic_error from the notation reader is rethrown with the notation appended, so a
    // mistake in a test fails loudly instead of being compared as a result.
    return DescribeValue(*main->Expression);
  } catch (const std::logic_error& e) {
    // A mistake in the notation of a test.
    throw std::logic_error(std::string(e.what()) + " in " + notation);
  } catch (const std::exception& e) {
    return ExceptionTag(e) + ": " + e.what();
  }
}

std::string DescribeText(const std::string& text, TExprHost* host, TExprDataSet* defaultDataSet) {
  try {
    // Every std::exception, including parse errors and arithmetic faults, becomes "Tag: message"
    // for comparison.
    std::unique_ptr<TMainExpr> main = CompileText(text, host, defaultDataSet);
    if (!main->Expression) return "no expression";
    return DescribeValue(*main->Expression);
  } catch (const std::exception& e) {
    return ExceptionTag(e) + ": " + e.what();
  }
}

}  // namespace expr_test

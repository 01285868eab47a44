/*
 * Turns filter text into the byte form that TFilterExprWriter builds, checking types as it parses.
 * A recursive-descent parser ranks OR below AND, AND below NOT, NOT below a single predicate, and
 * the predicate below additive, multiplicative, unary-minus and primary expressions. Constants
 * stay untyped literals until they meet a typed operand, so 5 compared with a smallint field is
 * range-checked and stored in two bytes. A literal that meets nothing typed gets its own type in
 * Finalize. Every error throws EFilterExprError carrying the position in the text, and
 * parentheses, NOT, unary minus and function calls count toward MaxNesting.
 */
#include "engine/dataset/FilterTextParser.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/dataset/DateTimeText.h"
#include "engine/dataset/FilterExprWriter.h"
#include "engine/storage/LittleEndian.h"

namespace {

constexpr char TypeMismatch[] = "Type mismatch in expression";
constexpr char NullOnlyWithEquality[] = "NULL only allowed with '=' and '<>'";
constexpr int64_t MsPerDay = 86400000;

// What may be compared with what.
enum class TCat { String, Number, Boolean, DateTime, Other };

// Only types in the same category can be compared. Any type not listed here is Other, which
// Comparison and Arithmetic reject.
TCat CategoryOf(int type) {
  switch (type) {
    case ftString:
    case ftWideString:
      return TCat::String;
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftAutoInc:
      return TCat::Number;
    case ftBoolean:
      return TCat::Boolean;
    case ftDate:
    case ftTime:
    case ftDateTime:
      return TCat::DateTime;
    default:
      return TCat::Other;
  }
}

// Decides whether arithmetic stays ftInteger, and whether a constant is range-checked and stored
// in 2 or 4 bytes instead of as an 8-byte double.
bool IsIntegerType(int type) {
  return type == ftSmallint || type == ftInteger || type == ftWord || type == ftAutoInc;
}

struct TLiteral {
  enum class TKind { Number, String, Boolean, Null };
  TKind Kind = TKind::Null;
  // Text keeps a number's characters as written, so the target type decides how to read it: '7'
  // can become a smallint, an integer or a double.
  std::string Text;  // a number as written, or the string's value
  bool IsInteger = false;
  bool BoolValue = false;
};

// An operand as parsed: a written constant (typed only when it is known what it meets) or
// a node that has been written.
struct TExpr {
  bool IsLiteral = false;
  TLiteral Lit;
  // Stays NoNode while IsLiteral is set; Finalize or a node builder fills it in.
  int Node = TFilterExprWriter::NoNode;
  int Type = ftUnknown;
  bool IsField = false;
  std::string FieldName;
  int Position = 0;
};

// Swapping a comparison's operands needs the mirrored operator: 5 < Price becomes Price > 5.
// Equality, inequality and every other operator come back unchanged.
TCanOp Mirrored(TCanOp op) {
  switch (op) {
    case coGT:
      return coLT;
    case coLT:
      return coGT;
    case coGE:
      return coLE;
    case coLE:
      return coGE;
    default:
      return op;
  }
}

// Only spaces are trimmed; other whitespace stays and makes a number fail to parse.
std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Succeeds only when the whole trimmed text is a number, so '12abc' fails. A value too large for a
// double is accepted as infinity, and MakeConst then reports it as out of range.
bool ParseDouble(std::string_view s, double& value) {
  s = TrimBlanks(s);
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (end != s.data() + s.size()) return false;
  // Beyond what a double holds: let the caller report it as out of range.
  if (ec == std::errc::result_out_of_range) value = std::numeric_limits<double>::infinity();
  return ec == std::errc() || ec == std::errc::result_out_of_range;
}

// The integer a number (or a string holding one) stands for.
enum class TIntResult { Ok, NotInteger, OutOfRange };
// Tries the exact integer form first. from_chars stops at '.' or 'e', so '3.0' and '1e3' fall
// through to the double parse, which accepts them as 3 and 1000. '3.5' is NotInteger.
TIntResult ParseInteger(std::string_view s, int64_t& value) {
  s = TrimBlanks(s);
  if (s.empty()) return TIntResult::NotInteger;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  // Overflow counts only when the whole text was read as an integer; a partial read goes on to the
  // double path.
  if (end == s.data() + s.size()) {
    if (ec == std::errc()) return TIntResult::Ok;
    if (ec == std::errc::result_out_of_range) return TIntResult::OutOfRange;
  }
  // 3.0 or 1e3 names an integer too.
  double d;
  if (!ParseDouble(s, d)) return TIntResult::NotInteger;
  // Magnitudes from 9.2e18 upward are OutOfRange, which keeps the cast to int64_t below within its
  // range.
  if (!std::isfinite(d) || std::fabs(d) >= 9.2e18) return TIntResult::OutOfRange;
  if (d != std::trunc(d)) return TIntResult::NotInteger;
  value = static_cast<int64_t>(d);
  return TIntResult::Ok;
}

// Writes the least significant byte first: 258 in 2 bytes gives {2, 1}, and -1 in 2 bytes gives
// {255, 255}. Higher bytes are dropped, so callers check the range beforehand.
std::vector<uint8_t> LittleEndianBytes(uint64_t v, int size) {
  std::vector<uint8_t> bytes(size);
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  return bytes;
}

// One instance handles one parse: it holds the lexer, the writer that collects nodes, and the
// current nesting depth.
class TParse {
 public:
  TParse(std::string_view text, const IFilterDataSet& dataSet, const TFieldTypeMap& fieldMap,
         TFilterOptions options)
      : FLex(text), FDataSet(dataSet), FFieldMap(fieldMap), FOptions(options) {}

  std::vector<uint8_t> Run() {
    // The whole text must form one OR expression. Any token left over fails at its position. The
    // root is finalized so that a bare literal such as TRUE still becomes a constant node.
    TExpr e = ParseOr();
    if (Tok() != TFilterTok::End)
      Fail("Filter expression incorrectly terminated", FLex.Current().Position);
    int root = Finalize(e);
    auto data = FOut.Finish(root);
    // Finish returns nothing when the written form is larger than the writer's size limit.
    if (!data) throw EFilterExprError("Filter expression is too long", 0);
    return std::move(*data);
  }

 private:
  TFilterTok Tok() const { return FLex.Current().Kind; }
  int Pos() const { return FLex.Current().Position; }

  // Fail adds the position to the message through AtPosition; Error uses the message as given.
  // Both attach the position to the exception.
  [[noreturn]] static void Fail(const std::string& what, int position) {
    throw EFilterExprError(AtPosition(what, position), position);
  }
  [[noreturn]] static void Error(const std::string& message, int position) {
    throw EFilterExprError(message, position);
  }

  // Every level of parentheses, NOT, unary minus or function call recurses; bounding them
  // bounds the recursion.
  struct TNesting {
    // The constructor counts one level and fails once MaxNesting is exceeded. The destructor gives
    // the level back when the scope ends, including when an exception thrown deeper unwinds it.
    explicit TNesting(TParse& p) : P(p) {
      if (++P.FDepth > TFilterTextParser::MaxNesting)
        Fail("Filter expression is nested too deeply", P.Pos());
    }
    ~TNesting() { --P.FDepth; }
    TParse& P;
  };

  void Expect(TFilterTok kind, const char* what) {
    if (Tok() != kind) Fail(std::string(what) + " expected", Pos());
    FLex.Next();
  }

  static TExpr NodeExpr(int node, int type, int position) {
    TExpr e;
    e.Node = node;
    e.Type = type;
    e.Position = position;
    return e;
  }

  // ---- constants ----

  int NaturalType(const TLiteral& lit, int position) const {
    // A number is ftInteger only if it is written as an integer and fits in int32: 7 is ftInteger,
    // while 3000000000 is ftFloat. NULL has no natural type and fails.
    switch (lit.Kind) {
      case TLiteral::TKind::Number: {
        int64_t v;
        if (lit.IsInteger && ParseInteger(lit.Text, v) == TIntResult::Ok &&
            v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max())
          return ftInteger;
        return ftFloat;
      }
      case TLiteral::TKind::String:
        return ftString;
      case TLiteral::TKind::Boolean:
        return ftBoolean;
      case TLiteral::TKind::Null:
        break;
    }
    Error(TypeMismatch, position);
  }

  // The constant stored in the given field type; what names the field (or type) in the
  // message when the constant does not fit it.
  int MakeConst(const TLiteral& lit, int type, const std::string& what, int position) {
    // Converts a literal into the bytes of the given type after checking that it fits. The type it
    // is stored under then passes through FFieldMap before AddConst.
    auto notCorrect = [&]() { Error("Constant is not correct type " + what, position); };
    auto outOfRange = [&]() { Error("Constant out of range", position); };
    // NULL is never stored as a constant. Comparison rewrites NULL with = and <> before reaching
    // here, so any other use fails.
    if (lit.Kind == TLiteral::TKind::Null) Error(NullOnlyWithEquality, position);
    const bool isText = lit.Kind == TLiteral::TKind::String;
    const bool isNumber = lit.Kind == TLiteral::TKind::Number;
    std::vector<uint8_t> bytes;
    int stored = type;
    switch (CategoryOf(type)) {
      case TCat::String:
        if (!isText) notCorrect();
        // Strings are stored with a terminating zero: 'ab' takes 3 bytes.
        bytes.assign(lit.Text.begin(), lit.Text.end());
        bytes.push_back(0);
        break;
      case TCat::Number:
        // A numeric field also accepts a quoted number: Qty = '12' is read as 12.
        if (!isText && !isNumber) notCorrect();
        if (IsIntegerType(type)) {
          int64_t v = 0;
          switch (ParseInteger(lit.Text, v)) {
            case TIntResult::NotInteger:
              notCorrect();
              break;
            case TIntResult::OutOfRange:
              outOfRange();
              break;
            case TIntResult::Ok:
              break;
          }
          const bool twoBytes = type == ftSmallint || type == ftWord;
          // Word allows 0 to UINT16_MAX, smallint allows int16 and the other integer types allow
          // int32. So 70000 compared with a smallint field fails with "Constant out of range".
          const int64_t low = type == ftWord ? 0 : twoBytes ? INT16_MIN : INT32_MIN;
          const int64_t high = type == ftWord ? UINT16_MAX : twoBytes ? INT16_MAX : INT32_MAX;
          if (v < low || v > high) outOfRange();
          bytes = LittleEndianBytes(static_cast<uint64_t>(v), twoBytes ? 2 : 4);
        } else {
          double d;
          if (!ParseDouble(lit.Text, d)) notCorrect();
          if (!std::isfinite(d)) outOfRange();
          // Float and currency constants are both stored as an 8-byte ftFloat double.
          stored = ftFloat;
          bytes.resize(8);
          le::PutDouble(bytes.data(), d);
        }
        break;
      case TCat::Boolean: {
        bool value = lit.BoolValue;
        // Text can spell a boolean as true or false in any letter case, with spaces trimmed.
        // OR-ing with 0x20 lowers ASCII letters, so 'TRUE' matches and 'yes' fails. The result is
        // stored in 2 bytes as 1 or 0.
        if (isText) {
          std::string_view t = TrimBlanks(lit.Text);
          auto is = [&t](const char* word) {
            std::string_view w(word);
            if (t.size() != w.size()) return false;
            for (size_t i = 0; i < t.size(); ++i)
              if ((t[i] | 0x20) != w[i]) return false;
            return true;
          };
          if (is("true")) {
            value = true;
          } else if (!is("false")) {
            notCorrect();
          } else {
            value = false;
          }
        } else if (lit.Kind != TLiteral::TKind::Boolean) {
          notCorrect();
        }
        bytes = LittleEndianBytes(value ? 1 : 0, 2);
        break;
      }
      case TCat::DateTime: {
        // Dates and times come only from text. ftDate needs a date without a time and is stored as
        // a 4-byte day number. ftTime needs no date and is stored as 4 bytes of milliseconds.
        // ftDateTime needs a date and is stored as a double: day number times MsPerDay plus the
        // time.
        if (!isText) notCorrect();
        auto dt = ParseDateTimeText(lit.Text);
        if (!dt) notCorrect();
        if (type == ftDate) {
          if (!dt->HasDate || dt->HasTime) notCorrect();
          bytes = LittleEndianBytes(static_cast<uint32_t>(DateDayNumber(dt->Parts)), 4);
        } else if (type == ftTime) {
          if (dt->HasDate) notCorrect();
          bytes = LittleEndianBytes(static_cast<uint32_t>(TimeOfDayMs(dt->Parts)), 4);
        } else {
          if (!dt->HasDate) notCorrect();
          double ms =
              static_cast<double>(DateDayNumber(dt->Parts)) * MsPerDay + TimeOfDayMs(dt->Parts);
          bytes.resize(8);
          le::PutDouble(bytes.data(), ms);
        }
        break;
      }
      case TCat::Other:
        Error(TypeMismatch, position);
    }
    // Type numbers inside the map's bounds are replaced by their map entry; any others are passed
    // through unchanged.
    const uint8_t mapped = stored >= 0 && stored < FieldTypeMapSize ? FFieldMap[stored] : stored;
    return FOut.AddConst(mapped, std::move(bytes));
  }

  // A literal that meets nothing typed takes its own type: 7 an integer, 'x' a string.
  int Finalize(TExpr& e) {
    // Nodes that are already written pass through unchanged. A literal is given its natural type
    // and written once, and IsLiteral is cleared so that a later call returns the same node.
    if (!e.IsLiteral) return e.Node;
    e.Type = NaturalType(e.Lit, e.Position);
    e.Node = MakeConst(e.Lit, e.Type, FieldTypeName(e.Type), e.Position);
    e.IsLiteral = false;
    return e.Node;
  }

  // ---- node builders with their type rules ----

  TExpr Logic(TCanOp op, TExpr a, TExpr b, int position) {
    // Both sides must be boolean, so A AND 1 fails as a type mismatch.
    int l = Finalize(a), r = Finalize(b);
    if (CategoryOf(a.Type) != TCat::Boolean || CategoryOf(b.Type) != TCat::Boolean)
      Error(TypeMismatch, position);
    return NodeExpr(FOut.AddBinary(op, l, r), ftBoolean, position);
  }

  TExpr Unary(TCanOp op, TExpr a, int position) {
    // Serves IS NULL and IS NOT NULL. NULL IS NULL is rejected. Any other literal operand is
    // finalized, so 5 IS NULL writes an integer constant.
    if (a.IsLiteral && a.Lit.Kind == TLiteral::TKind::Null) Error(TypeMismatch, position);
    int n = Finalize(a);
    return NodeExpr(FOut.AddUnary(op, n), ftBoolean, position);
  }

  TExpr Not(TExpr a, int position) {
    int n = Finalize(a);
    if (CategoryOf(a.Type) != TCat::Boolean) Error(TypeMismatch, position);
    return NodeExpr(FOut.AddUnary(coNOT, n), ftBoolean, position);
  }

  // =, <> and LIKE between a string field and a non-empty string constant, when the
  // filter ignores case or the constant asks for a partial ('Ab*') comparison.
  std::optional<int> StringFieldCompare(TCanOp op, const TExpr& field, const TExpr& constant) {
    // Applies only to a field against a literal, where the field is a string. With partial
    // comparison allowed, a trailing * on a text of at least two characters is dropped, and the
    // remaining length becomes the partial length: 'Ab*' compares the first 2 characters. A lone
    // '*' is compared as written. nullopt tells the caller to write a plain binary node.
    if (!field.IsField || CategoryOf(field.Type) != TCat::String || !constant.IsLiteral ||
        constant.Lit.Kind != TLiteral::TKind::String || constant.Lit.Text.empty())
      return std::nullopt;
    const bool caseInsensitive = (FOptions & foCaseInsensitive) != 0;
    TLiteral lit = constant.Lit;
    const bool partial =
        (FOptions & foNoPartialCompare) == 0 && lit.Text.size() >= 2 && lit.Text.back() == '*';
    if (!caseInsensitive && !partial) return std::nullopt;
    if (partial) lit.Text.pop_back();
    // The length is checked after the * is removed, so the limit applies to the text actually
    // stored.
    if (lit.Text.size() > static_cast<size_t>(exprdata::MaxDataSize))
      throw EFilterExprError("Filter expression is too long", 0);
    int c = MakeConst(lit, field.Type, field.FieldName, constant.Position);
    return FOut.AddCompare(op, caseInsensitive,
                           partial ? static_cast<uint16_t>(lit.Text.size()) : 0, field.Node, c);
  }

  TExpr Comparison(TCanOp op, TExpr a, TExpr b, int position) {
    // NULL on either side turns = into IS NULL and <> into IS NOT NULL of the other side. Any
    // other operator with NULL fails.
    const bool aNull = a.IsLiteral && a.Lit.Kind == TLiteral::TKind::Null;
    const bool bNull = b.IsLiteral && b.Lit.Kind == TLiteral::TKind::Null;
    if (aNull || bNull) {
      if (op != coEQ && op != coNE) Error(NullOnlyWithEquality, position);
      return Unary(op == coEQ ? coISBLANK : coNOTBLANK, aNull ? b : a, position);
    }
    // The literal is moved to the right with the operator mirrored, so the later steps only need
    // to handle the order expression, operator, constant.
    if (a.IsLiteral && !b.IsLiteral) {
      std::swap(a, b);
      op = Mirrored(op);
    }
    // Each of two constants takes its natural type, and their categories must match: 1 = 'a'
    // fails.
    if (a.IsLiteral) {  // two constants
      int l = Finalize(a), r = Finalize(b);
      if (CategoryOf(a.Type) != CategoryOf(b.Type)) Error(TypeMismatch, position);
      return NodeExpr(FOut.AddBinary(op, l, r), ftBoolean, position);
    }
    // The constant is converted to the left side's type, and a conversion error names the field,
    // or otherwise the type.
    if (b.IsLiteral) {
      if (op == coEQ || op == coNE)
        if (auto n = StringFieldCompare(op, a, b)) return NodeExpr(*n, ftBoolean, position);
      int c = MakeConst(b.Lit, a.Type, a.IsField ? a.FieldName : FieldTypeName(a.Type), b.Position);
      return NodeExpr(FOut.AddBinary(op, a.Node, c), ftBoolean, position);
    }
    // Two expressions must share a category, and that category cannot be Other.
    if (CategoryOf(a.Type) != CategoryOf(b.Type) || CategoryOf(a.Type) == TCat::Other)
      Error(TypeMismatch, position);
    return NodeExpr(FOut.AddBinary(op, a.Node, b.Node), ftBoolean, position);
  }

  TExpr Like(TExpr a, TExpr b, int position) {
    // Both sides must be strings. The left side is finalized first so its type is known before
    // StringFieldCompare looks at a literal pattern. Otherwise the pattern becomes a plain string
    // constant.
    if ((a.IsLiteral && a.Lit.Kind == TLiteral::TKind::Null) ||
        (b.IsLiteral && b.Lit.Kind == TLiteral::TKind::Null))
      Error(NullOnlyWithEquality, position);
    if (a.IsLiteral && a.Lit.Kind != TLiteral::TKind::String) Error(TypeMismatch, position);
    if (b.IsLiteral && b.Lit.Kind != TLiteral::TKind::String) Error(TypeMismatch, position);
    int l = Finalize(a);
    if (CategoryOf(a.Type) != TCat::String) Error(TypeMismatch, position);
    if (auto n = StringFieldCompare(coLIKE, a, b)) return NodeExpr(*n, ftBoolean, position);
    int r = Finalize(b);
    if (CategoryOf(b.Type) != TCat::String) Error(TypeMismatch, position);
    return NodeExpr(FOut.AddBinary(coLIKE, l, r), ftBoolean, position);
  }

  // Each item is converted to the left side's type. The elements are written from the last one
  // back so that each can point to its successor. For (1, 2, 3), 3 is written first, and the IN
  // node points to the element for 1.
  TExpr In(TExpr a, const std::vector<TExpr>& items, int position) {
    if (a.IsLiteral && a.Lit.Kind == TLiteral::TKind::Null) Error(NullOnlyWithEquality, position);
    int l = Finalize(a);
    const std::string what = a.IsField ? a.FieldName : FieldTypeName(a.Type);
    std::vector<int> consts;
    for (const TExpr& item : items)
      consts.push_back(MakeConst(item.Lit, a.Type, what, item.Position));
    int next = TFilterExprWriter::NoNode;
    for (auto it = consts.rbegin(); it != consts.rend(); ++it) next = FOut.AddListElem(*it, next);
    return NodeExpr(FOut.AddBinary(coIN, l, next), ftBoolean, position);
  }

  // Two integer types give ftInteger, and any other numeric pair gives ftFloat. + on two strings
  // gives ftString. A date or time plus or minus a number gives ftDateTime. A number plus a date
  // fails, because the date has to come first.
  TExpr Arithmetic(TCanOp op, TExpr a, TExpr b, int position) {
    int l = Finalize(a), r = Finalize(b);
    TCat ca = CategoryOf(a.Type), cb = CategoryOf(b.Type);
    int type;
    if (ca == TCat::Number && cb == TCat::Number) {
      type = IsIntegerType(a.Type) && IsIntegerType(b.Type) ? ftInteger : ftFloat;
    } else if (op == coADD && ca == TCat::String && cb == TCat::String) {
      type = ftString;
    } else if ((op == coADD || op == coSUB) && ca == TCat::DateTime && cb == TCat::Number) {
      type = ftDateTime;
    } else {
      Error(TypeMismatch, position);
    }
    return NodeExpr(FOut.AddBinary(op, l, r), type, position);
  }

  // ---- grammar ----

  TExpr ParseOr() {
    // OR binds most loosely and groups from the left: A OR B OR C is read as (A OR B) OR C.
    TExpr left = ParseAnd();
    while (FLex.IsKeyword("OR")) {
      int position = Pos();
      FLex.Next();
      left = Logic(coOR, std::move(left), ParseAnd(), position);
    }
    return left;
  }

  TExpr ParseAnd() {
    TExpr left = ParseNot();
    while (FLex.IsKeyword("AND")) {
      int position = Pos();
      FLex.Next();
      left = Logic(coAND, std::move(left), ParseNot(), position);
    }
    return left;
  }

  TExpr ParseNot() {
    // Each NOT in NOT NOT X recurses and counts one nesting level.
    if (!FLex.IsKeyword("NOT")) return ParsePredicate();
    TNesting nesting(*this);
    int position = Pos();
    FLex.Next();
    return Not(ParseNot(), position);
  }

  static std::optional<TCanOp> ComparisonOf(TFilterTok tok) {
    switch (tok) {
      case TFilterTok::Eq:
        return coEQ;
      case TFilterTok::Ne:
        return coNE;
      case TFilterTok::Lt:
        return coLT;
      case TFilterTok::Gt:
        return coGT;
      case TFilterTok::Le:
        return coLE;
      case TFilterTok::Ge:
        return coGE;
      default:
        return std::nullopt;
    }
  }

  // A predicate takes at most one comparison. In A = B = C the second = is left for an enclosing
  // level, and that level fails on it.
  TExpr ParsePredicate() {
    TExpr left = ParseAdditive();
    const int position = Pos();
    if (auto op = ComparisonOf(Tok())) {
      FLex.Next();
      return Comparison(*op, std::move(left), ParseAdditive(), position);
    }
    // IS can be followed only by NULL or NOT NULL. Both forms become a blank test of the left
    // operand.
    if (FLex.IsKeyword("IS")) {
      FLex.Next();
      bool negated = FLex.IsKeyword("NOT");
      if (negated) FLex.Next();
      if (!FLex.IsKeyword("NULL")) Fail("NULL expected", Pos());
      FLex.Next();
      return Unary(negated ? coNOTBLANK : coISBLANK, std::move(left), position);
    }
    bool negated = false;
    // A NOT after an operand only introduces NOT LIKE or NOT IN, and it is written as a NOT node
    // around the result.
    if (FLex.IsKeyword("NOT")) {
      negated = true;
      FLex.Next();
      if (!FLex.IsKeyword("LIKE") && !FLex.IsKeyword("IN")) Fail("LIKE or IN expected", Pos());
    }
    TExpr result;
    if (FLex.IsKeyword("LIKE")) {
      FLex.Next();
      result = Like(std::move(left), ParseAdditive(), position);
    } else if (FLex.IsKeyword("IN")) {
      FLex.Next();
      result = In(std::move(left), ParseList(), position);
    } else {
      // Without a predicate operator the operand is returned as it is, and it may still be an
      // untyped literal.
      return left;
    }
    return negated ? Not(std::move(result), position) : result;
  }

  // Parses a parenthesized, comma-separated list of at least one item. Every item must be a
  // non-NULL constant; fields and expressions are not allowed.
  std::vector<TExpr> ParseList() {
    Expect(TFilterTok::LParen, "'('");
    std::vector<TExpr> items;
    for (;;) {
      TExpr item = ParseConstant();
      if (!item.IsLiteral) Fail("Constant expected", item.Position);
      if (item.Lit.Kind == TLiteral::TKind::Null) Error(NullOnlyWithEquality, item.Position);
      items.push_back(std::move(item));
      if (Tok() != TFilterTok::Comma) break;
      FLex.Next();
    }
    Expect(TFilterTok::RParen, "')'");
    return items;
  }

  // A list item: a constant, possibly negative.
  TExpr ParseConstant() {
    // A minus sign is joined to the number's text so the sign is parsed with the value: -5 becomes
    // the literal "-5". A minus before anything other than a number fails.
    const int position = Pos();
    if (Tok() == TFilterTok::Minus) {
      FLex.Next();
      if (Tok() != TFilterTok::Number) Fail("Constant expected", position);
      TExpr e = ParsePrimary();
      e.Lit.Text = "-" + e.Lit.Text;
      e.Position = position;
      return e;
    }
    if (Tok() == TFilterTok::Number || Tok() == TFilterTok::String || FLex.IsKeyword("TRUE") ||
        FLex.IsKeyword("FALSE") || FLex.IsKeyword("NULL"))
      return ParsePrimary();
    Fail("Constant expected", position);
  }

  // + and - group from the left and bind more loosely than * and /, so A - B * C is read as A - (B
  // * C).
  TExpr ParseAdditive() {
    TExpr left = ParseTerm();
    while (Tok() == TFilterTok::Plus || Tok() == TFilterTok::Minus) {
      TCanOp op = Tok() == TFilterTok::Plus ? coADD : coSUB;
      int position = Pos();
      FLex.Next();
      left = Arithmetic(op, std::move(left), ParseTerm(), position);
    }
    return left;
  }

  TExpr ParseTerm() {
    TExpr left = ParseUnary();
    while (Tok() == TFilterTok::Star || Tok() == TFilterTok::Slash) {
      TCanOp op = Tok() == TFilterTok::Star ? coMUL : coDIV;
      int position = Pos();
      FLex.Next();
      left = Arithmetic(op, std::move(left), ParseUnary(), position);
    }
    return left;
  }

  TExpr ParseUnary() {
    if (Tok() != TFilterTok::Minus) return ParsePrimary();
    TNesting nesting(*this);
    const int position = Pos();
    FLex.Next();
    // A minus directly before a number makes a negative literal that can still take its type from
    // the other operand: F = -3 stores -3 in F's type. Before any other operand it writes a minus
    // node, and that operand must be numeric and keeps its type.
    if (Tok() == TFilterTok::Number) {  // a negative constant, not an operation
      TExpr e = ParsePrimary();
      e.Lit.Text = "-" + e.Lit.Text;
      e.Position = position;
      return e;
    }
    TExpr operand = ParseUnary();
    int n = Finalize(operand);
    if (CategoryOf(operand.Type) != TCat::Number) Error(TypeMismatch, position);
    return NodeExpr(FOut.AddUnary(coMINUS, n), operand.Type, position);
  }

  // Parentheses start again at the OR level. Numbers and strings become literals. A name is
  // checked in turn against NULL, TRUE and FALSE, then against UPPER and LOWER, then against
  // reserved words, and is otherwise looked up as a field.
  TExpr ParsePrimary() {
    const TFilterToken& tok = FLex.Current();
    const int position = tok.Position;
    TExpr e;
    e.Position = position;
    switch (tok.Kind) {
      case TFilterTok::LParen: {
        TNesting nesting(*this);
        FLex.Next();
        e = ParseOr();
        Expect(TFilterTok::RParen, "')'");
        return e;
      }
      case TFilterTok::Number:
        e.IsLiteral = true;
        e.Lit.Kind = TLiteral::TKind::Number;
        e.Lit.Text = tok.Text;
        e.Lit.IsInteger = tok.IsInteger;
        FLex.Next();
        return e;
      case TFilterTok::String:
        e.IsLiteral = true;
        e.Lit.Kind = TLiteral::TKind::String;
        e.Lit.Text = tok.Text;
        FLex.Next();
        return e;
      case TFilterTok::Name:
        break;
      default:
        Fail("Field name or constant expected", position);
    }
    if (FLex.IsKeyword("NULL") || FLex.IsKeyword("TRUE") || FLex.IsKeyword("FALSE")) {
      e.IsLiteral = true;
      e.Lit.Kind = FLex.IsKeyword("NULL") ? TLiteral::TKind::Null : TLiteral::TKind::Boolean;
      // BoolValue matters only for TRUE and FALSE; for NULL it stays false.
      e.Lit.BoolValue = FLex.IsKeyword("TRUE");
      FLex.Next();
      return e;
    }
    // UPPER and LOWER take any string-category expression in parentheses and give ftString.
    if (FLex.IsKeyword("UPPER") || FLex.IsKeyword("LOWER")) {
      TCanOp op = FLex.IsKeyword("UPPER") ? coUPPER : coLOWER;
      TNesting nesting(*this);
      FLex.Next();
      Expect(TFilterTok::LParen, "'('");
      TExpr arg = ParseOr();
      Expect(TFilterTok::RParen, "')'");
      int n = Finalize(arg);
      if (CategoryOf(arg.Type) != TCat::String) Error(TypeMismatch, position);
      return NodeExpr(FOut.AddUnary(op, n), ftString, position);
    }
    // These words cannot serve as operands, so x = AND fails here instead of being looked up as a
    // field.
    static const char* const reserved[] = {"AND", "OR", "NOT", "IS", "LIKE", "IN"};
    for (const char* word : reserved)
      if (FLex.IsKeyword(word)) Fail("Field name or constant expected", position);

    TFilterField field = FDataSet.FindField(tok.Text);
    // A field number outside 1 to 0xFFFF is reported as not found.
    if (field.FieldNo <= 0 || field.FieldNo > 0xFFFF)
      Error("Field '" + tok.Text + "' not found", position);
    // IsField and FieldName let StringFieldCompare recognise the field and let conversion errors
    // name it.
    e.Node = FOut.AddField(field.FieldNo, field.FieldName);
    e.Type = field.DataType;
    e.IsField = true;
    e.FieldName = field.FieldName;
    FLex.Next();
    return e;
  }

  TFilterLexer FLex;
  const IFilterDataSet& FDataSet;
  const TFieldTypeMap& FFieldMap;
  TFilterOptions FOptions;
  TFilterExprWriter FOut;
  int FDepth = 0;
};

}  // namespace

TFilterTextParser::TFilterTextParser(const IFilterDataSet& dataSet, const TFieldTypeMap& fieldMap,
                                     TFilterOptions options)
    : FDataSet(dataSet), FFieldMap(fieldMap), FOptions(options) {}

// Each call builds a new TParse, so calls do not share any state. Any error in the text throws
// EFilterExprError.
std::vector<uint8_t> TFilterTextParser::Parse(std::string_view text) const {
  return TParse(text, FDataSet, FFieldMap, FOptions).Run();
}

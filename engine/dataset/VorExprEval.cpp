// Evaluating the node tree for one record.
#include <algorithm>

#include "engine/dataset/LikeMatch.h"
#include "engine/dataset/VorExprParser.h"
#include "engine/storage/VorErrors.h"

namespace {

constexpr char EvaluateContext[] = "TVorExprParser.EvaluateStackNode";

// Windows-1250 letters folded to upper case, for LIKE without regard to case.
char FoldCase(char c) {
  auto u = static_cast<unsigned char>(c);
  if (u >= 'a' && u <= 'z') return static_cast<char>(u - 32);
  if (u >= 0xE0 && u != 0xF7 && u != 0xFF)
    return static_cast<char>(u - 32);  // Latin-2 small letters
  switch (u) {
    case 0x9A:  // s, s, t, z, z with caron or acute
    case 0x9C:
    case 0x9D:
    case 0x9E:
    case 0x9F:
      return static_cast<char>(u - 16);
    case 0xB3:  // l with stroke
      return static_cast<char>(0xA3);
    case 0xB9:  // a with ogonek
      return static_cast<char>(0xA5);
    case 0xBA:  // s with cedilla
      return static_cast<char>(0xAA);
    case 0xBE:  // l with caron
      return static_cast<char>(0xBC);
    case 0xBF:  // z with dot
      return static_cast<char>(0xAF);
    default:
      return c;
  }
}

std::string Folded(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), FoldCase);
  return s;
}

// LikeMatch lets an exhausted text match only an exhausted pattern or a lone "%", so "A%%"
// would miss "A"; a run of "%" means what one "%" means, so it is passed as one.
std::string SingleWildcards(const std::string& pattern) {
  std::string s;
  for (char c : pattern)
    if (c != '%' || s.empty() || s.back() != '%') s += c;
  return s;
}

bool Like(const std::string& text, const std::string& pattern, bool caseInsensitive) {
  if (caseInsensitive) return LikeMatch(Folded(text), SingleWildcards(Folded(pattern)));
  return LikeMatch(text, SingleWildcards(pattern));
}

// A boolean operand; a field without value counts as false rather than failing the whole
// filter on a record that merely lacks it.
bool Truth(const TFilterValue& v) {
  return !v.IsBlank() && v.AsBoolean();
}

bool IsComparison(int op) {
  return op >= coEQ && op <= coLE;
}

// Under SQL rules a comparison that meets a null is false, whichever side the null is on.
bool SqlNullComparison(int op, const TFilterValue& L, const TFilterValue& R) {
  return (IsComparison(op) || op == coLIKE || op == coIN) && (L.IsNull() || R.IsNull());
}

}  // namespace

bool TVorExprParser::EvaluateExprValues(int op, const TFilterValue& L, const TFilterValue& R,
                                        bool sqlNulls) {
  if (sqlNulls && SqlNullComparison(op, L, R)) return false;
  try {
    switch (op) {
      case coISBLANK:
        return R.IsBlank();
      case coNOTBLANK:
        return !R.IsBlank();
      case coEQ:
        return CompareFilterValues(L, R) == 0;
      case coNE:
        return CompareFilterValues(L, R) != 0;
      case coGT:
        return CompareFilterValues(L, R) > 0;
      case coLT:
        return CompareFilterValues(L, R) < 0;
      case coGE:
        return CompareFilterValues(L, R) >= 0;
      case coLE:
        return CompareFilterValues(L, R) <= 0;
      case coNOT:
        return !Truth(R);
      case coAND: {
        const bool l = Truth(L), r = Truth(R);
        return l && r;
      }
      case coOR: {
        const bool l = Truth(L), r = Truth(R);
        return l || r;
      }
      case coLIKE:
        // Two texts are a text and its pattern, whatever node they came from.
        if (L.IsString() && R.IsString()) return Like(L.AsText(), R.AsText(), false);
        return CompareFilterValues(L, R) == 0;
      default:
        RaiseDatabaseError(10115, "EvaluateExprValues", OperatorName(op));
    }
  } catch (const EVariantError& e) {
    throw Exception(e.Message() + " " + L.AsText() + ":" + R.AsText());
  }
}

int TVorExprParser::Collate(const std::string& R, size_t lengthR, const std::string& L,
                            size_t lengthL, bool caseInsensitive) const {
  if (!FCompareFunc) RaiseDatabaseError(10065, EvaluateContext);
  return FCompareFunc(R.data(), L.data(), static_cast<int>(lengthR), static_cast<int>(lengthL),
                      caseInsensitive, false);
}

bool TVorExprParser::EvaluateStrings(int op, const std::string& L, const std::string& R) const {
  const bool caseInsensitive = (FOptions & foCaseInsensitive) != 0;
  if (op == coLIKE) return Like(L, R, caseInsensitive);
  if (!IsComparison(op))
    return EvaluateExprValues(op, TFilterValue::FromString(L), TFilterValue::FromString(R),
                              FSqlNulls);
  // c is R against L, so "op holds between L and R" is "op holds between 0 and c".
  const int c = Collate(R, R.size(), L, L.size(), caseInsensitive);
  return EvaluateExprValues(op, TFilterValue::FromInteger(0), TFilterValue::FromInteger(c), false);
}

bool TVorExprParser::EvaluateCompareNode(const TFilterNode& node, int op, const TFilterValue& L,
                                         const TFilterValue& R) const {
  // Read as text a null would be '', which <> 'abc' and LIKE '%' would let through.
  if (FSqlNulls && SqlNullComparison(op, L, R)) return false;
  std::string sR = R.AsText();
  const std::string sL = L.AsText();
  const size_t partial = node.PartialLength();
  if (op == coLIKE) {
    if (partial > 0) sR += '%';  // 'Ab*' asks for everything that starts like the pattern
    return Like(sL, sR, node.CaseInsensitive());
  }
  int c;
  if (partial > 0) {
    // Only the first partial characters of the value take part, but a value shorter than
    // the constant is not a match: 'A' does not start with 'Ab'.
    c = Collate(sR, std::min(partial, sR.size()), sL, std::min(partial, sL.size()),
                node.CaseInsensitive());
  } else {
    c = Collate(sR, sR.size(), sL, sL.size(), node.CaseInsensitive());
  }
  return EvaluateExprValues(op, TFilterValue::FromInteger(0), TFilterValue::FromInteger(c), false);
}

TFilterValue TVorExprParser::StackValue(const TFilterNode& node) const {
  if (node.Role != nrField) return node.Value;
  if (node.Field.FieldNo <= 0)
    RaiseDatabaseError(10051, EvaluateContext, "A field node names no field");
  return FFieldValueFunc ? FFieldValueFunc(node.Field.FieldNo - 1)
                         : FDataSet->CurrentFieldValue(node.Field.FieldNo);
}

TFilterNode* TVorExprParser::PopValue() {
  TFilterNode* node = FValueStack.Pop();
  if (!node) RaiseDatabaseError(10051, EvaluateContext, "An operator lacks an operand");
  return node;
}

void TVorExprParser::EvaluateStackNode(TFilterNode* node) {
  switch (node->NodeClass) {
    case nodeFIELD:
    case nodeCONST:
      FValueStack.Push(node);
      return;
    case nodeLISTELEM:
      node->Value = StackValue(*PopValue());
      FListStack.Push(node);
      return;
    case nodeUNARY:
    case nodeBINARY:
    case nodeCOMPARE:
      break;
    default:
      return;
  }
  // IN is EQ against each list element in turn, until one matches.
  const bool in = node->Operator == coIN;
  const int op = in ? coEQ : node->Operator;
  const bool oneOperand = IsOneOperandOperator(node->Operator);
  const TFilterValue R = StackValue(*PopValue());
  bool result = false;
  for (;;) {
    TFilterValue L;
    if (in) {
      TFilterNode* element = FListStack.Pop();
      if (!element) break;
      L = element->Value;
    } else if (!oneOperand) {
      L = StackValue(*PopValue());
    }
    if (node->NodeClass == nodeCOMPARE) {
      result = EvaluateCompareNode(*node, op, L, R);
    } else if (L.IsString() && R.IsString()) {
      // Only two texts go by the collation: a field without value keeps its null, so
      // that it never equals '' and stays below every text.
      result = EvaluateStrings(op, L.AsText(), R.AsText());
    } else {
      result = EvaluateExprValues(op, L, R, FSqlNulls);
    }
    if (!in || result) break;
  }
  node->Value = TFilterValue::FromBoolean(result);
  FValueStack.Push(node);
  if (in) FListStack.Clear();
}

bool TVorExprParser::EvaluateTree() {
  return EvaluateNode(Root());
}

bool TVorExprParser::EvaluateNode(TFilterNode* top) {
  FValueStack.Clear();
  FListStack.Clear();
  // Post-order (left, right, node) without recursion.
  FWalk.clear();
  if (top) FWalk.emplace_back(top, false);
  while (!FWalk.empty()) {
    auto [node, childrenDone] = FWalk.back();
    FWalk.pop_back();
    if (childrenDone) {
      EvaluateStackNode(node);
      continue;
    }
    FWalk.emplace_back(node, true);
    if (node->Right) FWalk.emplace_back(node->Right, false);
    if (node->Left) FWalk.emplace_back(node->Left, false);
  }
  TFilterNode* result = FValueStack.Top();
  if (FValueStack.Count() != 1 || result->Role != nrOperator)
    RaiseDatabaseError(10051, "TVorExprParser.EvaluateTree");
  return Truth(result->Value);
}

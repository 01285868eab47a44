// Reading expression data into the node tree.
#include "engine/dataset/VorExprParser.h"

#include <algorithm>

#include "engine/dataset/DateTimeText.h"
#include "engine/dataset/FilterTextParser.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorErrors.h"

namespace {

// Unit name passed to VOR_ASSERT, so assertion failures in this file report under vorparsers.
constexpr char Unit[] = "vorparsers";

// Raises engine error 10051 with the caller's context; being noreturn, callers can follow a failed
// check with code that assumes the check passed.
[[noreturn]] void InvalidData(const char* context, const char* message) {
  RaiseDatabaseError(10051, context, message);
}

// Byte length of a node of the given class: the fixed part before the operands plus the operand
// slots ReadNode reads for it, one for unary, four for compare, three for constant and two for
// every other class.
int NodeSize(int nodeClass) {
  using namespace exprdata;
  switch (nodeClass) {
    case nodeUNARY:
      return NodeOperandsOffset + OperandSize;
    case nodeCOMPARE:
      return NodeOperandsOffset + 4 * OperandSize;
    case nodeCONST:
      return NodeOperandsOffset + 3 * OperandSize;
    default:
      return NodeOperandsOffset + 2 * OperandSize;
  }
}

// Fields and constants are leaves and every other class is an operator; PrepareConstants tells
// them apart by this Role.
TNodeRole RoleOf(int nodeClass) {
  return nodeClass == nodeFIELD ? nrField : nodeClass == nodeCONST ? nrConstant : nrOperator;
}

}  // namespace

TVorExprParser::TVorExprParser(TKey, const IFilterDataSet& dataSet, TFilterOptions options)
    : FDataSet(&dataSet), FOptions(options) {}

TVorExprParser::TVorExprParser(const IFilterDataSet& dataSet, const TFieldTypeMap& fieldMap,
                               TFilterOptions options, const std::string& text)
    : TVorExprParser(TKey(), dataSet, options) {
  // The text parser yields the same byte layout FromExprData accepts, so both routes go through
  // the one set of checks in LoadExprData.
  LoadExprData(TFilterTextParser(dataSet, fieldMap, options).Parse(text));
}

std::unique_ptr<TVorExprParser> TVorExprParser::FromExprData(const IFilterDataSet& dataSet,
                                                             TFilterOptions options,
                                                             std::span<const uint8_t> data) {
  auto parser = std::make_unique<TVorExprParser>(TKey(), dataSet, options);
  parser->LoadExprData(data);
  return parser;
}

// The header holds three little-endian 16-bit values: total size, literal start and node start.
// Only the first total bytes are kept, so bytes after them are dropped, and the literal area must
// lie between the header end and total, which LiteralText, GetConstValue and ReadNode rely on for
// their bounds.
void TVorExprParser::LoadExprData(std::span<const uint8_t> data) {
  using namespace exprdata;
  constexpr char context[] = "TVorExprParser.Create";
  if (data.size() < static_cast<size_t>(HeaderSize))
    InvalidData(context, "The expression data is truncated");
  const int total = le::GetU16(&data[TotalSizeOffset]);
  const int literalStart = le::GetU16(&data[LiteralStartOffset]);
  if (total < HeaderSize || static_cast<size_t>(total) > data.size())
    InvalidData(context, "The expression data is truncated");
  if (literalStart < HeaderSize || literalStart > total)
    InvalidData(context, "The literal area lies outside the expression data");
  FExprData.assign(data.begin(), data.begin() + total);
  // Node start is stored as read; ReadNode counts node offsets from the header end instead.
  FNodeStart = le::GetU16(&data[NodeStartOffset]);
  FLiteralStart = literalStart;
  FDataSize = total;
}

// Literals are zero-terminated strings at an absolute offset, and the scan stops at the data end.
// Example: bytes 'A','B',0 at literal yield "AB"; with no zero before FDataSize the literal is
// rejected.
std::string TVorExprParser::LiteralText(int literal, const char* context) const {
  if (literal < FLiteralStart || literal >= FDataSize)
    InvalidData(context, "A literal lies outside the expression data");
  const auto begin = FExprData.begin() + literal;
  const auto end = FExprData.begin() + FDataSize;
  const auto zero = std::find(begin, end, uint8_t{0});
  if (zero == end) InvalidData(context, "A literal is not terminated");
  return std::string(begin, zero);
}

TFilterValue TVorExprParser::GetConstValue(int fieldType, int literal, int size) const {
  constexpr char context[] = "TVorExprParser.GetConstValue";
  // Checks that n bytes from literal fit inside the literal area before anything is read, then
  // points at them.
  auto bytes = [&](int n) {
    if (literal < FLiteralStart || literal + n > FDataSize)
      InvalidData(context, "A constant lies outside the expression data");
    return FExprData.data() + literal;
  };
  switch (fieldType) {
    case ftString:
    case ftWideString:
      return TFilterValue::FromString(LiteralText(literal, context));
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc: {
      // Integers are read little-endian at their stored width and sign-extended from their top bit
      // unless the type is ftWord. Example: size 2 with bytes FF FF gives raw 0xFFFF; the top bit
      // is set, so the upper 48 bits are filled and the value is -1, while as ftWord it stays
      // 65535.
      if (size != 1 && size != 2 && size != 4 && size != 8)
        InvalidData(context, "An integer constant has an invalid size");
      const uint8_t* p = bytes(size);
      uint64_t raw = 0;
      for (int i = 0; i < size; ++i) raw |= uint64_t{p[i]} << (8 * i);
      if (fieldType != ftWord && size < 8 && (raw >> (8 * size - 1)) != 0)
        raw |= ~uint64_t{0} << (8 * size);  // sign extension
      return TFilterValue::FromInteger(static_cast<int64_t>(raw));
    }
    case ftBoolean:
      return TFilterValue::FromBoolean(le::GetU16(bytes(2)) != 0);
    case ftFloat:
      return TFilterValue::FromFloat(le::GetDouble(bytes(8)));
    case ftCurrency:
      return TFilterValue::FromCurrency(static_cast<int64_t>(le::GetU64(bytes(8))));
    case ftDate:
      return TFilterValue::FromDateTime(
          TimeStampToDateTime(static_cast<int32_t>(le::GetU32(bytes(4))), 0));
    case ftTime:
      return TFilterValue::FromDateTime(
          TimeStampToDateTime(DateDelta, static_cast<int32_t>(le::GetU32(bytes(4)))));
    case ftDateTime:
      return TFilterValue::FromDateTime(TimeStampMsToDateTime(le::GetDouble(bytes(8))));
    default:
      RaiseDatabaseError(10115, context, FieldTypeName(fieldType));
  }
}

// offset counts from the header end. The node is bounds-checked again once its class is known,
// since the class fixes how many operand slots follow.
TFilterNode TVorExprParser::ReadNode(int offset) const {
  using namespace exprdata;
  VOR_ASSERT(offset < FLiteralStart - HeaderSize, "Filter node offset inside the literal area",
             Unit);
  const int at = HeaderSize + offset;
  VOR_ASSERT(at + MinNodeSize <= FLiteralStart, "Filter node reaches into the literal area", Unit);
  const uint8_t* p = FExprData.data() + at;
  const uint32_t nodeClass = le::GetU32(p + NodeClassOffset);
  const uint32_t op = le::GetU32(p + NodeOperatorOffset);
  if (nodeClass >= NodeClassCount || op >= OperatorCount)
    InvalidData("TVorExprParser.ReadNode", "Unknown node class or operator");
  VOR_ASSERT(at + NodeSize(nodeClass) <= FLiteralStart, "Filter node reaches into the literal area",
             Unit);

  TFilterNode node;
  node.NodeClass = static_cast<TNodeClass>(nodeClass);
  node.Operator = static_cast<TCanOp>(op);
  node.Role = RoleOf(nodeClass);
  const uint8_t* operands = p + NodeOperandsOffset;
  node.FirstOperand = le::GetU16(operands);
  if (nodeClass != nodeUNARY) node.SecondOperand = le::GetU16(operands + 2);
  if (nodeClass == nodeCONST) node.FirstNumber = le::GetU16(operands + 4);
  // Compare nodes hold their two numbers in the first slots and their child links in the last two,
  // so the values read above move into the number fields.
  if (nodeClass == nodeCOMPARE) {
    node.FirstNumber = node.FirstOperand;
    node.SecondNumber = node.SecondOperand;
    node.FirstOperand = le::GetU16(operands + 4);
    node.SecondOperand = le::GetU16(operands + 6);
  }
  // A field leaf names its field through a literal at FLiteralStart plus the second operand; the
  // operands are then cleared because BuildNodeTree follows any operand above zero as a child
  // link.
  if (op == coFIELD2) {
    std::string name = LiteralText(FLiteralStart + node.SecondOperand, "TVorExprParser.ReadNode");
    node.Field = FDataSet->FindField(name);
    if (node.Field.FieldNo <= 0) throw EDatabaseError("Field '" + name + "' not found");
    node.FirstOperand = node.SecondOperand = 0;
  } else if (op == coCONST2) {
    node.Value =
        GetConstValue(node.FirstOperand, FLiteralStart + node.FirstNumber, node.SecondOperand);
    node.FirstOperand = node.SecondOperand = 0;
  }
  return node;
}

// Walks the links with an explicit stack instead of recursion, reading nodes in pre-order so the
// root becomes item 0. An operand of zero means no child, so offset 0, the root, is never linked
// to again.
void TVorExprParser::BuildNodeTree() {
  using namespace exprdata;
  FNodes.Clear();
  // A tree holds every node once; links that lead to more nodes than the data can hold
  // revisit nodes (a cycle, or shared subtrees that would multiply).
  const int maxNodes = std::max(0, FLiteralStart - HeaderSize) / MinNodeSize;
  struct TPending {
    int Offset;
    TFilterNode* Parent;
    bool IsLeft;
  };
  // Parent pointers from earlier Add calls are written through after later ones, so nodes added to
  // FNodes must keep their addresses.
  std::vector<TPending> pending{{0, nullptr, true}};
  try {
    while (!pending.empty()) {
      const TPending p = pending.back();
      pending.pop_back();
      TFilterNode* node = FNodes.Add(ReadNode(p.Offset));
      if (FNodes.Count() > maxNodes)
        InvalidData("TVorExprParser.ReadNode", "Filter nodes are linked more than once");
      if (p.Parent) (p.IsLeft ? p.Parent->Left : p.Parent->Right) = node;
      // Right pushed first, so that the left subtree is read (and listed) first.
      if (!IsOneOperandOperator(node->Operator) && node->SecondOperand > 0)
        pending.push_back({node->SecondOperand, node, false});
      if (node->FirstOperand > 0) pending.push_back({node->FirstOperand, node, true});
    }
    PrepareConstants();
  } catch (...) {
    FNodes.Clear();
    throw;
  }
}

// Runs once the tree is linked; only binary and compare nodes with a string field on the left and
// a constant on the right are changed.
void TVorExprParser::PrepareConstants() {
  // The list is in pre-order already, so a plain pass visits the tree in pre-order.
  for (int i = 0; i < FNodes.Count(); ++i) {
    TFilterNode* node = FNodes.Items(i);
    if (node->NodeClass != nodeBINARY && node->NodeClass != nodeCOMPARE) continue;
    TFilterNode* field = node->Left;
    TFilterNode* constant = node->Right;
    if (!field || !constant || field->Role != nrField || field->Field.DataType != ftString ||
        constant->Role != nrConstant)
      continue;
    // LIKE example: pattern 'ab %x' gives prefix 'ab ', cut to 'ab', so Text is 'ab', FirstNumber
    // 2 and SecondNumber 5; a pattern without % or _ keeps all of itself as prefix. Lengths are
    // clamped to 0xFFFF to fit the 16-bit number fields.
    const std::string value = constant->Value.AsText();
    if (node->Operator == coLIKE) {
      // An index can only look for the part before the first wildcard. A LIKE that arrived
      // as a compare node (case-insensitive or 'x*') gets the same prefix: the whole
      // pattern would make the index search miss matching keys.
      std::string prefix = value.substr(0, value.find_first_of("%_"));
      while (!prefix.empty() && prefix.back() == ' ') prefix.pop_back();
      constant->Text = prefix;
      constant->FirstNumber = static_cast<uint16_t>(std::min<size_t>(prefix.size(), 0xFFFF));
      constant->SecondNumber = static_cast<uint16_t>(std::min<size_t>(value.size(), 0xFFFF));
      node->NodeClass = nodeCOMPARE;
    } else if (node->NodeClass == nodeCOMPARE) {
      constant->Text = value;
      constant->FirstNumber = static_cast<uint16_t>(std::min<size_t>(value.size(), 0xFFFF));
    }
  }
}

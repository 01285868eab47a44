/*
 * Collects expression nodes in a vector, each named by its index, and on Finish writes only the
 * tree reachable from the given root. Finish first orders that tree root first, with a left
 * subtree before the right one. It then gives each node a byte offset from the first node and each
 * literal an offset from the start of the literal area. Finally it writes the header, the
 * fixed-size nodes and the literals in that one order. The root sits at node offset 0 and is no
 * node's child, so a child offset of 0 can mark an absent operand.
 */
#include "engine/dataset/FilterExprWriter.h"

#include <algorithm>

#include "engine/storage/LittleEndian.h"

int TFilterExprWriter::Add(TNode node) {
  FNodes.push_back(std::move(node));
  // The handle is the node's index in FNodes: 0 for the first Add, 1 for the next, and so on.
  return static_cast<int>(FNodes.size()) - 1;
}

int TFilterExprWriter::AddUnary(TCanOp op, int operand) {
  TNode n{nodeUNARY, op};
  n.Children[0] = operand;
  return Add(std::move(n));
}

int TFilterExprWriter::AddBinary(TCanOp op, int left, int right) {
  TNode n{nodeBINARY, op};
  n.Children[0] = left;
  n.Children[1] = right;
  return Add(std::move(n));
}

int TFilterExprWriter::AddCompare(TCanOp op, bool caseInsensitive, uint16_t partialLength, int left,
                                  int right) {
  TNode n{nodeCOMPARE, op};
  n.Children[0] = left;
  n.Children[1] = right;
  n.Numbers[0] = caseInsensitive ? 1 : 0;
  n.Numbers[1] = partialLength;
  return Add(std::move(n));
}

int TFilterExprWriter::AddField(int fieldNo, const std::string& name) {
  TNode n{nodeFIELD, coFIELD2};
  // Only the low 16 bits of the field number are kept; the name gets a terminating zero, so "Name"
  // takes 5 literal bytes.
  n.Numbers[0] = static_cast<uint16_t>(fieldNo);
  n.Literal.assign(name.begin(), name.end());
  n.Literal.push_back(0);
  return Add(std::move(n));
}

int TFilterExprWriter::AddConst(uint16_t fieldType, std::vector<uint8_t> value) {
  TNode n{nodeCONST, coCONST2};
  n.Numbers[0] = fieldType;
  // Records the value's byte count cut to 16 bits; the bytes themselves go to the literal area.
  n.Numbers[1] = static_cast<uint16_t>(value.size());
  n.Literal = std::move(value);
  return Add(std::move(n));
}

int TFilterExprWriter::AddListElem(int element, int next) {
  TNode n{nodeLISTELEM, coLISTELEM2};
  n.Children[0] = element;
  n.Children[1] = next;
  return Add(std::move(n));
}

// Fixed part up to the operands plus one OperandSize slot per operand Finish writes: unary 1,
// compare 4, constant 3, and binary, field and list element 2.
int TFilterExprWriter::NodeSize(TNodeClass nodeClass) {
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

std::optional<std::vector<uint8_t>> TFilterExprWriter::Finish(int root) const {
  using namespace exprdata;
  // Pre-order without recursion: long AND / OR chains and IN lists make deep trees.
  std::vector<int> order;
  std::vector<int> pending{root};
  while (!pending.empty()) {
    int n = pending.back();
    pending.pop_back();
    order.push_back(n);
    const TNode& node = FNodes.at(n);
    // Field and constant nodes hold numbers, not handles, so their Children are not followed.
    if (node.Class == nodeFIELD || node.Class == nodeCONST) continue;
    // Pushing the right child first makes the left one pop next, so a whole left subtree is
    // ordered before the right one.
    for (int i = 1; i >= 0; --i)
      if (node.Children[i] != NoNode) pending.push_back(node.Children[i]);
  }

  std::vector<int> offset(FNodes.size(), 0);
  std::vector<int> literalOffset(FNodes.size(), 0);
  size_t nodeBytes = 0, literalBytes = 0;
  // Example: AND(field, const) built as handles 0, 1, 2 is ordered 2, 0, 1. The AND gets offset 0,
  // the field NodeSize(nodeBINARY), the constant that plus NodeSize(nodeFIELD), and the constant's
  // literal follows the field name.
  for (int n : order) {
    offset[n] = static_cast<int>(nodeBytes);
    nodeBytes += NodeSize(FNodes[n].Class);
    literalOffset[n] = static_cast<int>(literalBytes);
    literalBytes += FNodes[n].Literal.size();
  }
  const size_t total = HeaderSize + nodeBytes + literalBytes;
  // The header keeps the size and node count in 16 bits; data above MaxDataSize or more than
  // 0xFFFF nodes gives nullopt instead of cut-down numbers.
  if (total > static_cast<size_t>(MaxDataSize) || order.size() > 0xFFFF) return std::nullopt;

  std::vector<uint8_t> data(total, 0);
  const int literalStart = HeaderSize + static_cast<int>(nodeBytes);
  le::PutU16(&data[VersionOffset], Version);
  le::PutU16(&data[TotalSizeOffset], static_cast<uint16_t>(total));
  le::PutU16(&data[NodeCountOffset], static_cast<uint16_t>(order.size()));
  le::PutU16(&data[NodeStartOffset], HeaderSize);
  le::PutU16(&data[LiteralStartOffset], static_cast<uint16_t>(literalStart));
  for (int n : order) {
    const TNode& node = FNodes[n];
    uint8_t* p = &data[HeaderSize + offset[n]];
    le::PutU32(p + NodeClassOffset, node.Class);
    le::PutU32(p + NodeOperatorOffset, node.Op);
    uint8_t* operands = p + NodeOperandsOffset;
    auto child = [&](int i) {
      return static_cast<uint16_t>(node.Children[i] == NoNode ? 0 : offset[node.Children[i]]);
    };
    const auto lit = static_cast<uint16_t>(literalOffset[n]);
    switch (node.Class) {
      case nodeUNARY:
        le::PutU16(operands, child(0));
        break;
      case nodeCOMPARE:
        le::PutU16(operands, node.Numbers[0]);
        le::PutU16(operands + 2, node.Numbers[1]);
        le::PutU16(operands + 4, child(0));
        le::PutU16(operands + 6, child(1));
        break;
      case nodeFIELD:
        le::PutU16(operands, node.Numbers[0]);
        le::PutU16(operands + 2, lit);
        break;
      case nodeCONST:
        le::PutU16(operands, node.Numbers[0]);
        le::PutU16(operands + 2, node.Numbers[1]);
        le::PutU16(operands + 4, lit);
        break;
      default:
        le::PutU16(operands, child(0));
        le::PutU16(operands + 2, child(1));
        break;
    }
    std::copy(node.Literal.begin(), node.Literal.end(),
              data.begin() + literalStart + literalOffset[n]);
  }
  return data;
}

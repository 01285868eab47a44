// Collects the nodes of a filter expression and writes them as expression data
// (FilterExprLayout.h): the root first, every parent before its children, left subtrees
// before right ones, literals after the nodes in the same order. Nodes are named by the
// handles the Add calls return; NoNode stands for an absent operand.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/dataset/FilterExprLayout.h"

class TFilterExprWriter {
 public:
  static constexpr int NoNode = -1;

  int AddUnary(TCanOp op, int operand);
  int AddBinary(TCanOp op, int left, int right);
  int AddCompare(TCanOp op, bool caseInsensitive, uint16_t partialLength, int left, int right);
  int AddField(int fieldNo, const std::string& name);
  // value: the constant's bytes as stored (a text with its terminating zero).
  int AddConst(uint16_t fieldType, std::vector<uint8_t> value);
  int AddListElem(int element, int next);

  // The data of the tree below root; nullopt when it does not fit the 16-bit sizes and
  // offsets of the format.
  std::optional<std::vector<uint8_t>> Finish(int root) const;

 private:
  struct TNode {
    TNode(TNodeClass nodeClass, TCanOp op) : Class(nodeClass), Op(op) {}
    TNodeClass Class;
    TCanOp Op;
    // Node handles (or NoNode) for operator and list nodes; numbers for the others.
    int Children[2] = {NoNode, NoNode};
    uint16_t Numbers[2] = {0, 0};  // compare: flag, partial; field: number; const: type, size
    std::vector<uint8_t> Literal;  // field name or constant value
  };

  int Add(TNode node);
  static int NodeSize(TNodeClass nodeClass);

  std::vector<TNode> FNodes;
};

// The node tree of a filter expression as TVorExprParser reads it, and the two stacks it
// evaluates with. TFilterStack owns the nodes; node 0 is the root and every parent comes
// before its children. Node references stay valid until the list is cleared.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/dataset/FilterDataSet.h"
#include "engine/dataset/FilterExprLayout.h"
#include "engine/dataset/FilterValue.h"

enum TNodeRole : uint8_t { nrField = 0, nrConstant = 1, nrOperator = 2 };

struct TFilterNode {
  TNodeClass NodeClass = nodeNULL;
  TCanOp Operator = coNOTDEFINED;
  TNodeRole Role = nrOperator;
  // A constant's value, an operator's last result, a list element's value.
  TFilterValue Value;
  // A constant compared with a string field: the text to search an index with (for LIKE
  // the pattern's literal prefix).
  std::string Text;
  // Field nodes: the dataset's field.
  TFilterField Field;
  // The first two operands as read; 0 for field and constant nodes.
  uint16_t FirstOperand = 0;
  uint16_t SecondOperand = 0;
  TFilterNode* Left = nullptr;
  TFilterNode* Right = nullptr;
  // Constant: its literal offset, then (once prepared) the text length and the pattern
  // length. Compare node: the case-insensitive flag and the partial length.
  uint16_t FirstNumber = 0;
  uint16_t SecondNumber = 0;

  bool CaseInsensitive() const { return FirstNumber != 0; }
  uint16_t PartialLength() const { return SecondNumber; }
};

class TFilterStack {
 public:
  // Stores a copy of node and returns the stored one.
  TFilterNode* Add(const TFilterNode& node);
  TFilterNode* Items(int index) const { return FItems.at(index).get(); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<std::unique_ptr<TFilterNode>> FItems;
};

class TEvalStack {
 public:
  void Push(TFilterNode* node) { FItems.push_back(node); }
  // The top node, removed; nullptr when the stack is empty.
  TFilterNode* Pop();
  int Count() const { return static_cast<int>(FItems.size()); }
  TFilterNode* Top() const { return FItems.empty() ? nullptr : FItems.back(); }
  void Clear() { FItems.clear(); }

 private:
  std::vector<TFilterNode*> FItems;
};

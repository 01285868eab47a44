/*
 * Keeps owned copies of filter nodes, and pops evaluation-stack nodes, giving nullptr when the
 * stack is empty.
 */
#include "engine/dataset/FilterStack.h"

TFilterNode* TFilterStack::Add(const TFilterNode& node) {
  FItems.push_back(std::make_unique<TFilterNode>(node));
  return FItems.back().get();
}

TFilterNode* TEvalStack::Pop() {
  if (FItems.empty()) return nullptr;
  TFilterNode* node = FItems.back();
  FItems.pop_back();
  return node;
}

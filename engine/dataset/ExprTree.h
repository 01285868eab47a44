// The resolution tree of a prepared filter: one item per boolean node of the parser's tree
// (every operator node, and a boolean field that stands as an operand of AND, OR or NOT),
// the root first and every parent before its children. An item knows how far the indexes
// answer its node (Level) and, once resolved and combined, the records that answer stands
// for (RecordList, within the whole index: the filter manager narrows it to the range).
//
// Levels: olFull, the records are exactly those for which the node is true; olPartial, a
// superset whose records must be evaluated; olNone, the indexes do not help. A comparison of
// constants is decided when the tree is built: a true one stands for every record, a false
// one for none. Only the items that the root's answer is made of are resolved (Used).
//
// Building and combining go through the item list in order or in reverse, never by
// recursion, so that no filter text can exhaust the stack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/dataset/FilterDataSet.h"
#include "engine/dataset/FilterExprLayout.h"
#include "engine/dataset/FilterIndexAnswer.h"
#include "engine/dataset/FilterRecordSet.h"
#include "engine/dataset/FilterStack.h"

class TIndexItem;
class TVorExprParser;

// How an item's records are found.
enum class TItemAnswer : uint8_t {
  None,      // not at all: the node is evaluated record by record
  Constant,  // decided when built (Kind)
  And,
  Or,
  Not,
  Values,  // runs of an index's keys: the field compared with the constants
  Prefix,  // the run of an index's string keys that begin with Prefix
};

struct TExprTreeItem {
  static constexpr uint8_t KindFalse = 1;
  static constexpr uint8_t KindTrue = 2;
  static constexpr uint8_t KindIndex = 3;

  TFilterNode* Node = nullptr;
  // Positions of the operands' items in the tree, or -1.
  int LeftItem = -1;
  int RightItem = -1;
  // The index that answers the node.
  TIndexItem* Index = nullptr;
  uint8_t Kind = KindIndex;
  TOptimizationLevel Level = olNone;
  // The root's level when the tree was marked.
  TOptimizationLevel ActiveLevel = olNone;
  TItemAnswer Answer = TItemAnswer::None;
  // Values and Prefix: the compared field; Values: the comparison (EQ for IN and for a
  // boolean field standing alone) and its constants (none for an AND of comparisons on the
  // same index, whose intervals are intersected instead).
  TFilterField Field;
  int Operator = 0;
  std::vector<TFilterValue> ConstValue;
  // Values: the field values the node holds for, in value order.
  std::vector<TValueInterval> Intervals;
  std::string Prefix;
  bool Used = false;
  TFilterRecordSet RecordList;

  int ConstCount() const { return static_cast<int>(ConstValue.size()); }
  // Null without an index; engine error 10115 for i outside the constants.
  TFilterValue GetConstValue(int i) const;
};

class TExprTree {
 public:
  // The items of the parser's node tree. A tree whose root is no operator (a lone field or
  // constant) raises engine error 10051.
  void Build(TVorExprParser& parser, const TFilterIndexAnswer& answer, TFilterOptions options,
             bool sqlNulls);
  void Clear();

  // Spreads the root's level and marks the items the root's answer is made of.
  void MarkTree();
  // Whether the combined answer refers to every record of the range (a NOT, a true
  // constant, or a root that the indexes do not answer).
  bool NeedsUniverse() const;
  // Collects the records of every used index item from its index.
  void ResolveByIndex(TFilterIndexAnswer& answer);
  // Combines the used items' records bottom-up into the root's. universe: every record of
  // the range, ascending.
  void InternalCombineRecordLists(const std::vector<uint32_t>& universe);

  int Count() const { return static_cast<int>(FItems.size()); }
  const TExprTreeItem& Items(int i) const { return FItems.at(static_cast<size_t>(i)); }
  // The root's item; the tree must not be empty.
  const TExprTreeItem& Root() const { return FItems.front(); }
  TOptimizationLevel RootLevel() const { return FItems.empty() ? olNone : FItems.front().Level; }

 private:
  void Analyse(TExprTreeItem& item, TVorExprParser& parser, const TFilterIndexAnswer& answer,
               TFilterOptions options, bool fieldFree);
  void AnalyseLeaf(TExprTreeItem& item, const TFilterIndexAnswer& answer, TFilterOptions options);
  bool AnswerValues(TExprTreeItem& item, const TFilterIndexAnswer& answer, int op,
                    bool caseInsensitive, std::vector<TFilterValue> values, bool anyCase = false);
  bool AnswerPrefix(TExprTreeItem& item, const TFilterIndexAnswer& answer, std::string prefix,
                    bool caseInsensitive, bool likePattern);
  bool MergeRanges(TExprTreeItem& item, const TFilterIndexAnswer& answer);
  TOptimizationLevel LevelOf(int item) const {
    return item < 0 ? olNone : FItems[static_cast<size_t>(item)].Level;
  }

  std::vector<TExprTreeItem> FItems;
  bool FSqlNulls = false;
};

// A dataset filter, ready to be tested against records: parses the filter text, keeps a
// copy of the expression data, reads it into a node tree (BuildNodeTree) and evaluates
// the tree for the record the field-value callback describes (EvaluateTree), with a value
// stack and a list stack.
//
// The expression data is checked as it is read: a node that does not lie wholly before
// the literal area is an assertion failure (unit vorparsers); a truncated header, a
// literal outside the data, an unterminated name or text, or node links that would read
// more nodes than the data holds raise engine error 10051. Reading and evaluation do not
// recurse, so no tree can exhaust the stack.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/dataset/FilterDataSet.h"
#include "engine/dataset/FilterStack.h"
#include "engine/index/KeyCollation.h"

class TVorExprParser {
 public:
  // Parses text (EFilterExprError when it cannot) and copies the expression data.
  TVorExprParser(const IFilterDataSet& dataSet, const TFieldTypeMap& fieldMap,
                 TFilterOptions options, const std::string& text);
  // Over expression data made elsewhere; it is checked like parsed data.
  static std::unique_ptr<TVorExprParser> FromExprData(const IFilterDataSet& dataSet,
                                                      TFilterOptions options,
                                                      std::span<const uint8_t> data);

  // The collation of string comparisons (SortFunctionFor the dataset's sort order).
  void SetCompareFunc(TCompareKeysFunc compare) { FCompareFunc = compare; }
  // Where field values come from; without it, the dataset's current record.
  void SetFieldValueFunc(TFieldValueFunc func) { FFieldValueFunc = std::move(func); }
  // SQL rules for nulls: every comparison (=, <>, <, >, <=, >=, LIKE, IN) with a null is
  // false; IS NULL and IS NOT NULL keep their meaning.
  void SetSqlNulls(bool flag) { FSqlNulls = flag; }

  // Reads the tree from the expression data and prepares its string constants.
  void BuildNodeTree();
  // Whether the record passes. Raises 10051 when the tree does not reduce to one
  // operator's result (a lone field or constant), 10115 for operators the engine does not
  // evaluate (arithmetic, functions), 10065 when a string comparison needs a collation and
  // none is set.
  bool EvaluateTree();
  // The same for the subtree under node: what that operator yields for the current field
  // values (a subtree without fields yields the same for every record).
  bool EvaluateNode(TFilterNode* node);

  // The node list: the root first, parents before children.
  const TFilterStack& Nodes() const { return FNodes; }
  TFilterNode* Root() const { return FNodes.Count() > 0 ? FNodes.Items(0) : nullptr; }

  const std::vector<uint8_t>& ExprData() const { return FExprData; }
  int NodeStart() const { return FNodeStart; }
  int LiteralStart() const { return FLiteralStart; }
  int DataSize() const { return FDataSize; }
  TFilterOptions Options() const { return FOptions; }

  // One operator between two values: L op R for comparisons, R alone for one-operand
  // operators. With sqlNulls every comparison with a null is false. Raises 10115 for
  // operators it does not evaluate; a failed conversion raises Exception with the
  // message "<reason> <L>:<R>".
  static bool EvaluateExprValues(int op, const TFilterValue& L, const TFilterValue& R,
                                 bool sqlNulls);

  // Only the class can make the key, so the bare constructor stays internal.
  class TKey {
    friend class TVorExprParser;
    TKey() = default;
  };
  TVorExprParser(TKey, const IFilterDataSet& dataSet, TFilterOptions options);

 private:
  void LoadExprData(std::span<const uint8_t> data);

  TFilterNode ReadNode(int offset) const;
  TFilterValue GetConstValue(int fieldType, int literal, int size) const;
  std::string LiteralText(int literal, const char* context) const;
  void PrepareConstants();

  TFilterValue StackValue(const TFilterNode& node) const;
  TFilterNode* PopValue();
  void EvaluateStackNode(TFilterNode* node);
  bool EvaluateCompareNode(const TFilterNode& node, int op, const TFilterValue& L,
                           const TFilterValue& R) const;
  bool EvaluateStrings(int op, const std::string& L, const std::string& R) const;
  int Collate(const std::string& R, size_t lengthR, const std::string& L, size_t lengthL,
              bool caseInsensitive) const;

  const IFilterDataSet* FDataSet;
  TFilterOptions FOptions;
  TFilterStack FNodes;
  TEvalStack FValueStack;
  TEvalStack FListStack;
  std::vector<uint8_t> FExprData;
  int FNodeStart = 0;
  int FLiteralStart = 0;
  int FDataSize = 0;
  TFieldValueFunc FFieldValueFunc;
  TCompareKeysFunc FCompareFunc = nullptr;
  bool FSqlNulls = false;
  // The post-order walk of EvaluateTree, kept to avoid an allocation per record.
  std::vector<std::pair<TFilterNode*, bool>> FWalk;
};

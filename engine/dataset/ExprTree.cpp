/*
 * Builds the resolution tree of a filter from the parser's node list and then resolves it against
 * indexes. Build gives each boolean node an item in list order and links each item to the items of
 * its operands. It then analyses the items in reverse, so children have their Level before their
 * parents. The analysis picks an index answer for each leaf and combines levels at AND, OR and
 * NOT. Afterwards the caller must run MarkTree, then ResolveByIndex to collect the records of the
 * used index items, then InternalCombineRecordLists to fold them up to the root.
 */
#include "engine/dataset/ExprTree.h"

#include <unordered_map>

#include "engine/dataset/FilterIndexAnswer.h"
#include "engine/dataset/VorExprParser.h"
#include "engine/index/IndexItem.h"
#include "engine/index/IndexManager.h"
#include "engine/storage/VorErrors.h"

namespace {

// Intersecting runs pairs every interval of one side with every one of the other: a chain
// of <> would double them at each step.
constexpr size_t MaxMergedIntervals = 8;

// LikeMatch looks at no more of a pattern than this.
constexpr size_t LikeSignificantLength = 255;

// Operator nodes get an item in the tree; fields and constants do not, except a boolean field that
// sits under a logical operator.
bool IsOperatorNode(const TFilterNode* node) {
  return node != nullptr && (node->NodeClass == nodeUNARY || node->NodeClass == nodeBINARY ||
                             node->NodeClass == nodeCOMPARE);
}

bool IsLogical(const TFilterNode* node) {
  return node != nullptr &&
         (node->Operator == coAND || node->Operator == coOR || node->Operator == coNOT);
}

bool IsFieldNode(const TFilterNode* node) {
  return node != nullptr && node->Role == nrField;
}

bool IsConstantNode(const TFilterNode* node) {
  return node != nullptr && node->Role == nrConstant;
}

}  // namespace

TFilterValue TExprTreeItem::GetConstValue(int i) const {
  // An item without an index has no constants to offer, so i is not range-checked in that case.
  if (Index == nullptr) return TFilterValue::Null();
  if (i < 0 || i >= ConstCount()) {
    RaiseDatabaseError(10115, "TExprTreeItem.GetConstValue");
  }
  return ConstValue[static_cast<size_t>(i)];
}

void TExprTree::Clear() {
  FItems.clear();
}

void TExprTree::Build(TVorExprParser& parser, const TFilterIndexAnswer& answer,
                      TFilterOptions options, bool sqlNulls) {
  Clear();
  FSqlNulls = sqlNulls;
  const TFilterStack& nodes = parser.Nodes();
  const int count = nodes.Count();
  // The root is node 0, so a first node that is not an operator means the expression is a lone
  // operand.
  if (count == 0 || !IsOperatorNode(nodes.Items(0))) {
    RaiseDatabaseError(10051, "TExprTree.MarkTree");
  }
  std::unordered_map<const TFilterNode*, int> position;
  // Maps node pointers to list positions, so a child's flags and item can be found from its
  // pointer.
  for (int i = 0; i < count; ++i) position[nodes.Items(i)] = i;
  // The list holds parents before children, so one pass finds every node's parent.
  std::vector<const TFilterNode*> parent(static_cast<size_t>(count), nullptr);
  for (int i = 0; i < count; ++i) {
    const TFilterNode* node = nodes.Items(i);
    for (const TFilterNode* child : {node->Left, node->Right}) {
      auto it = child ? position.find(child) : position.end();
      // A child pointer that is not in the list gets no parent.
      if (it != position.end()) parent[static_cast<size_t>(it->second)] = node;
    }
  }
  std::vector<int> itemOf(static_cast<size_t>(count), -1);
  for (int i = 0; i < count; ++i) {
    TFilterNode* node = nodes.Items(i);
    const bool booleanField = IsFieldNode(node) && node->Field.DataType == ftBoolean &&
                              IsLogical(parent[static_cast<size_t>(i)]);
    if (!IsOperatorNode(node) && !booleanField) continue;
    // An item's number is its order among the kept nodes, so items keep the list's
    // parent-before-child order, and the root, which is always kept, is item 0.
    itemOf[static_cast<size_t>(i)] = Count();
    TExprTreeItem item;
    item.Node = node;
    FItems.push_back(item);
  }
  // Children come after their parents: going backwards settles them first.
  std::vector<bool> hasField(static_cast<size_t>(count), false);
  const auto fieldIn = [&](const TFilterNode* child) {
    auto it = child ? position.find(child) : position.end();
    return it != position.end() && hasField[static_cast<size_t>(it->second)];
  };
  const auto itemAt = [&](const TFilterNode* child) {
    auto it = child ? position.find(child) : position.end();
    return it == position.end() ? -1 : itemOf[static_cast<size_t>(it->second)];
  };
  for (int i = count - 1; i >= 0; --i) {
    TFilterNode* node = nodes.Items(i);
    hasField[static_cast<size_t>(i)] =
        IsFieldNode(node) || fieldIn(node->Left) || fieldIn(node->Right);
    const int at = itemOf[static_cast<size_t>(i)];
    if (at < 0) continue;
    TExprTreeItem& item = FItems[static_cast<size_t>(at)];
    item.LeftItem = itemAt(node->Left);
    item.RightItem = itemAt(node->Right);
    // The operand items were analysed earlier in this pass, so LevelOf on them is already final.
    Analyse(item, parser, answer, options, !hasField[static_cast<size_t>(i)]);
  }
}

void TExprTree::Analyse(TExprTreeItem& item, TVorExprParser& parser,
                        const TFilterIndexAnswer& answer, TFilterOptions options, bool fieldFree) {
  TFilterNode* node = item.Node;
  if (IsFieldNode(node)) {
    // A boolean field standing alone is true where it holds True.
    item.Field = node->Field;
    // Treated as Field = True and looked up through the field's index.
    AnswerValues(item, answer, coEQ, false, {TFilterValue::FromBoolean(true)});
    return;
  }
  if (fieldFree) {
    // The same for every record: decided once, with the evaluator's own rules. A node it
    // cannot decide is left to fail where every record is evaluated.
    try {
      item.Kind = parser.EvaluateNode(node) ? TExprTreeItem::KindTrue : TExprTreeItem::KindFalse;
      item.Answer = TItemAnswer::Constant;
      item.Level = olFull;
    } catch (const Exception&) {
      // An exception leaves Answer None and olNone, so the node is evaluated record by record.
      item.Level = olNone;
    }
    return;
  }
  const TOptimizationLevel left = LevelOf(item.LeftItem);
  const TOptimizationLevel right = LevelOf(item.RightItem);
  switch (node->Operator) {
    case coAND:
      // A successful merge into a single Values run replaces the And answer.
      if (MergeRanges(item, answer)) return;
      // The records of one side already hold every record that passes.
      item.Answer = TItemAnswer::And;
      if (left == olFull && right == olFull) {
        item.Level = olFull;
      } else if (left != olNone || right != olNone) {
        item.Level = olPartial;
      }
      return;
    case coOR:
      item.Answer = TItemAnswer::Or;
      // If either side is unanswered, the union could miss passing records, so OR gives no answer.
      if (left == olNone || right == olNone) {
        item.Level = olNone;
      } else {
        item.Level = left == olFull && right == olFull ? olFull : olPartial;
      }
      return;
    case coNOT:
      // Only an exact answer can be turned round.
      item.Answer = TItemAnswer::Not;
      // Complementing a superset would drop records that pass, so a partial child yields olNone.
      item.Level = left == olFull ? olFull : olNone;
      return;
    default:
      AnalyseLeaf(item, answer, options);
  }
}

void TExprTree::AnalyseLeaf(TExprTreeItem& item, const TFilterIndexAnswer& answer,
                            TFilterOptions options) {
  TFilterNode* node = item.Node;
  TFilterNode* field = node->Left;
  // Only comparisons with the field on the left are answered; 5 < X stays unanswered.
  if (!IsFieldNode(field)) return;
  item.Field = field->Field;
  const int op = node->Operator;
  const bool isString = field->Field.DataType == ftString;
  if (node->NodeClass == nodeUNARY) {
    // Blank tests have no constant; AnswerValues derives their intervals from the operator and
    // Null.
    if (op == coISBLANK || op == coNOTBLANK) AnswerValues(item, answer, op, false, {}, true);
    return;
  }
  TFilterNode* operand = node->Right;
  if (node->NodeClass == nodeCOMPARE) {
    // Compare nodes are string comparisons with a regard to case of their own.
    if (!isString || !IsConstantNode(operand)) return;
    const bool caseInsensitive = node->CaseInsensitive();
    const size_t partial = node->PartialLength();
    if (op == coLIKE) {
      // LIKE looks up its pattern text as a prefix; the result is only a superset (see
      // AnswerPrefix).
      AnswerPrefix(item, answer, operand->Text, caseInsensitive, true);
    } else if (op == coEQ && partial > 0) {
      // 'Ab*': exactly the values that begin with Ab under the collation.
      AnswerPrefix(item, answer, operand->Text.substr(0, partial), caseInsensitive, false);
    } else if ((op == coEQ || op == coNE) && partial == 0) {
      // A compare node without a partial length tests equality or inequality with the constant
      // under the node's own case rule.
      AnswerValues(item, answer, op, caseInsensitive, {operand->Value});
    }
    return;
  }
  const bool caseInsensitive = (options & foCaseInsensitive) != 0;
  // coEQ through coLE are the six comparisons, and they are contiguous in TCanOp.
  if (op >= coEQ && op <= coLE && IsConstantNode(operand)) {
    AnswerValues(item, answer, op, caseInsensitive, {operand->Value});
  } else if (op == coIN && operand != nullptr && operand->NodeClass == nodeLISTELEM) {
    std::vector<TFilterValue> values;
    for (const TFilterNode* element = operand; element != nullptr; element = element->Right) {
      // A single non-constant element leaves the whole IN unanswered.
      if (!IsConstantNode(element->Left)) return;
      values.push_back(element->Left->Value);
    }
    // IN becomes equality with each listed value, and the intervals of all the values are appended
    // together.
    AnswerValues(item, answer, coEQ, caseInsensitive, std::move(values));
  }
}

bool TExprTree::AnswerValues(TExprTreeItem& item, const TFilterIndexAnswer& answer, int op,
                             bool caseInsensitive, std::vector<TFilterValue> values, bool anyCase) {
  TIndexItem* index = answer.IndexFor(item.Field, caseInsensitive, anyCase);
  if (index == nullptr) return false;
  // A constant the key cannot hold unchanged (2.5 against an integer field, a text longer
  // than the field) would find other keys than the comparison means.
  for (const TFilterValue& value : values) {
    // Null constants skip the key check; their intervals come from IntervalsFor together with
    // FSqlNulls.
    if (!value.IsNull() && !answer.KeyValue(item.Field, value)) return false;
  }
  item.Index = index;
  item.Answer = TItemAnswer::Values;
  item.Operator = op;
  item.ConstValue = std::move(values);
  if (item.ConstValue.empty()) {
    item.Intervals = TFilterIndexAnswer::IntervalsFor(op, TFilterValue::Null(), FSqlNulls);
  }
  for (const TFilterValue& value : item.ConstValue) {
    for (TValueInterval& interval : TFilterIndexAnswer::IntervalsFor(op, value, FSqlNulls)) {
      item.Intervals.push_back(std::move(interval));
    }
  }
  item.Level = olFull;
  return true;
}

bool TExprTree::MergeRanges(TExprTreeItem& item, const TFilterIndexAnswer& answer) {
  // X >= a AND X < b: one run of the index instead of two long ones to intersect.
  if (item.LeftItem < 0 || item.RightItem < 0) return false;
  const TExprTreeItem& left = FItems[static_cast<size_t>(item.LeftItem)];
  const TExprTreeItem& right = FItems[static_cast<size_t>(item.RightItem)];
  // Merging needs both sides answered exactly on the same index; 3 intervals by 3 would give 9,
  // which exceeds MaxMergedIntervals, so such an AND stays an And.
  if (left.Answer != TItemAnswer::Values || right.Answer != TItemAnswer::Values ||
      left.Index != right.Index || left.Level != olFull || right.Level != olFull ||
      left.Intervals.size() * right.Intervals.size() > MaxMergedIntervals) {
    return false;
  }
  item.Answer = TItemAnswer::Values;
  item.Index = left.Index;
  item.Field = left.Field;
  item.Operator = coAND;
  // The merged item keeps no constants; Operator coAND marks that its intervals were intersected.
  item.Intervals = answer.Intersect(*left.Index, left.Intervals, right.Intervals);
  item.Level = olFull;
  return true;
}

bool TExprTree::AnswerPrefix(TExprTreeItem& item, const TFilterIndexAnswer& answer,
                             std::string prefix, bool caseInsensitive, bool likePattern) {
  TIndexItem* index = answer.IndexFor(item.Field, caseInsensitive);
  if (index == nullptr) return false;
  if (likePattern) {
    if (prefix.size() > LikeSignificantLength) prefix.resize(LikeSignificantLength);
    // LIKE without regard to case folds the Central European letters too, which the byte
    // collation leaves apart: only the part before them can be looked up.
    if (caseInsensitive) {
      for (size_t i = 0; i < prefix.size(); ++i) {
        // Example: a case-insensitive pattern whose third byte is 0x80 or above keeps only its
        // first two bytes.
        if (static_cast<unsigned char>(prefix[i]) >= 0x80) {
          prefix.resize(i);
          break;
        }
      }
    }
  }
  // An empty prefix would give no narrowing, so such a node is left to evaluation.
  if (prefix.empty() || static_cast<int32_t>(prefix.size()) > answer.TextCapacity(item.Field)) {
    return false;
  }
  item.Index = index;
  item.Answer = TItemAnswer::Prefix;
  item.Prefix = std::move(prefix);
  // A LIKE pattern says more than its prefix.
  item.Level = likePattern ? olPartial : olFull;
  return true;
}

void TExprTree::MarkTree() {
  if (FItems.empty()) RaiseDatabaseError(10051, "TExprTree.MarkTree");
  // Every item takes the root's level as its ActiveLevel. If the root is unanswered, the indexes
  // are dropped so ResolveByIndex collects nothing.
  const TOptimizationLevel root = FItems.front().Level;
  for (TExprTreeItem& item : FItems) {
    item.ActiveLevel = root;
    item.Used = false;
    if (root == olNone) item.Index = nullptr;
  }
  if (root == olNone) return;
  FItems.front().Used = true;
  // Parents come first, so a used item passes its mark down before its children are met.
  for (TExprTreeItem& item : FItems) {
    // A Values item is answered by its own index, so its children are never marked. Children
    // without an answer are skipped and are evaluated per record.
    if (!item.Used || item.Answer == TItemAnswer::Values) continue;
    for (int child : {item.LeftItem, item.RightItem}) {
      if (child >= 0 && LevelOf(child) != olNone) FItems[static_cast<size_t>(child)].Used = true;
    }
  }
}

bool TExprTree::NeedsUniverse() const {
  if (RootLevel() == olNone) return true;
  for (const TExprTreeItem& item : FItems) {
    if (!item.Used) continue;
    // A NOT is complemented against the universe, and a true constant stands for every record.
    if (item.Answer == TItemAnswer::Not) return true;
    if (item.Answer == TItemAnswer::Constant && item.Kind == TExprTreeItem::KindTrue) return true;
  }
  return false;
}

void TExprTree::ResolveByIndex(TFilterIndexAnswer& answer) {
  for (TExprTreeItem& item : FItems) {
    // Items without an index (And, Or, Not, Constant) get their record lists from combining
    // instead.
    if (!item.Used || item.Index == nullptr || item.ActiveLevel == olNone) continue;
    if (item.Answer == TItemAnswer::Values) {
      item.RecordList =
          TFilterRecordSet::FromAddresses(answer.Collect(*item.Index, item.Field, item.Intervals));
    } else if (item.Answer == TItemAnswer::Prefix) {
      item.RecordList = TFilterRecordSet::FromAddresses(
          answer.CollectPrefix(*item.Index, item.Field, item.Prefix));
    }
  }
}

void TExprTree::InternalCombineRecordLists(const std::vector<uint32_t>& universe) {
  // The loop runs backwards so that each child's list is combined before its parent reads it.
  for (size_t i = FItems.size(); i-- > 0;) {
    TExprTreeItem& item = FItems[i];
    if (!item.Used) continue;
    const auto child = [&](int at) -> TExprTreeItem& { return FItems[static_cast<size_t>(at)]; };
    switch (item.Answer) {
      case TItemAnswer::Constant:
        item.RecordList = item.Kind == TExprTreeItem::KindTrue ? TFilterRecordSet::Everything()
                                                               : TFilterRecordSet::Nothing();
        break;
      case TItemAnswer::And: {
        const bool left = LevelOf(item.LeftItem) != olNone;
        const bool right = LevelOf(item.RightItem) != olNone;
        if (left && right) {
          item.RecordList =
              Intersect(child(item.LeftItem).RecordList, child(item.RightItem).RecordList);
        } else {
          // Exactly one side is answered here; its list is moved because no other item reads that
          // child.
          item.RecordList = std::move(child(left ? item.LeftItem : item.RightItem).RecordList);
        }
        break;
      }
      case TItemAnswer::Or:
        item.RecordList = Unite(child(item.LeftItem).RecordList, child(item.RightItem).RecordList);
        break;
      case TItemAnswer::Not:
        // A NOT is marked used only when its child is full, so the complement within universe is
        // exact.
        item.RecordList = Complement(child(item.LeftItem).RecordList, universe);
        break;
      case TItemAnswer::Values:
      case TItemAnswer::Prefix:
        // Their lists were already set by ResolveByIndex.
        break;
      default:
        RaiseDatabaseError(10115, "TExprTree.InternalCombineRecordLists",
                           OperatorName(item.Node->Operator));
    }
  }
}

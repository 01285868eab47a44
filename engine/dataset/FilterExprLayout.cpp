/*
 * Turns the numbers used for node classes, operators and optimization levels in the expression
 * layout into their enum names for messages. It also tells which operators take a single operand.
 */
#include "engine/dataset/FilterExprLayout.h"

namespace {

// Indexed by TNodeClass value, so the order must match the enum.
const char* const NodeClassNames[NodeClassCount] = {
    "nodeNULL",  "nodeUNARY",    "nodeBINARY", "nodeCOMPARE", "nodeFIELD", "nodeCONST",
    "nodeTUPLE", "nodeCONTINUE", "nodeUDF",    "nodeLIST",    "nodeFUNC",  "nodeLISTELEM"};

// Indexed by TCanOp value; the order must follow the enum from coNOTDEFINED to coASSIGN.
const char* const OperatorNames[OperatorCount] = {
    "coNOTDEFINED", "coISBLANK",   "coNOTBLANK", "coEQ",  "coNE",    "coGT",     "coLT",
    "coGE",         "coLE",        "coNOT",      "coAND", "coOR",    "coTUPLE2", "coFIELD2",
    "coCONST2",     "coMINUS",     "coADD",      "coSUB", "coMUL",   "coDIV",    "coMOD",
    "coREM",        "coSUM",       "coCOUNT",    "coMIN", "coMAX",   "coAVG",    "coCONT",
    "coUDF2",       "coCONTINUE2", "coLIKE",     "coIN",  "coLIST2", "coUPPER",  "coLOWER",
    "coFUNC2",      "coLISTELEM2", "coASSIGN"};

const char* const OptimizationLevelNames[] = {"olNone", "olPartial", "olFull"};

}  // namespace

const char* NodeClassName(int nodeClass) {
  // Numbers outside the table give "" instead of reading past its end.
  return nodeClass >= 0 && nodeClass < NodeClassCount ? NodeClassNames[nodeClass] : "";
}

const char* OperatorName(int op) {
  return op >= 0 && op < OperatorCount ? OperatorNames[op] : "";
}

const char* OptimizationLevelName(int level) {
  return level >= olNone && level <= olFull ? OptimizationLevelNames[level] : "";
}

bool IsOneOperandOperator(int op) {
  // These are the operators whose nodes have no right child.
  switch (op) {
    case coISBLANK:
    case coNOTBLANK:
    case coNOT:
    case coTUPLE2:
    case coFIELD2:
    case coCONST2:
    case coMINUS:
    case coCONTINUE2:
    case coUPPER:
    case coLOWER:
      return true;
    default:
      return false;
  }
}

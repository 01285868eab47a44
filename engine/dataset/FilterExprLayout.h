// The binary form of a filter expression: what the filter text parser writes and
// TVorExprParser reads back. All numbers are little-endian.
//
// Header:
//   | off | size | content                                            |
//   |   0 |    2 | version                                            |
//   |   2 |    2 | total size of the data                             |
//   |   4 |    2 | node count                                         |
//   |   6 |    2 | node start (always 10)                             |
//   |   8 |    2 | literal start (absolute)                           |
//   |  10 |  ... | nodes; node offset n is the node at 10 + n         |
//   | lit |  ... | literals: zero-terminated field names, const values |
//
// A node: class (4 bytes), operator (4 bytes), then 16-bit operands by class:
//   nodeUNARY    operand node
//   nodeBINARY   left node, right node
//   nodeCOMPARE  case-insensitive flag, partial length, left node, right node
//   nodeFIELD    field number, literal offset of the name
//   nodeCONST    field type, size in bytes, literal offset of the value
//   nodeLISTELEM element node, next list-element node
// The root is node offset 0, so a node operand of 0 means "none". Literal offsets count
// from the literal start.
#pragma once

#include <cstdint>

namespace exprdata {

constexpr int VersionOffset = 0;
constexpr int TotalSizeOffset = 2;
constexpr int NodeCountOffset = 4;
constexpr int NodeStartOffset = 6;
constexpr int LiteralStartOffset = 8;
constexpr int HeaderSize = 10;

constexpr int NodeClassOffset = 0;
constexpr int NodeOperatorOffset = 4;
constexpr int NodeOperandsOffset = 8;
constexpr int OperandSize = 2;
// The smallest node, a unary one: class, operator and one operand.
constexpr int MinNodeSize = NodeOperandsOffset + OperandSize;

constexpr uint16_t Version = 2;
// Sizes and offsets are 16-bit.
constexpr int MaxDataSize = 0xFFFF;

}  // namespace exprdata

enum TNodeClass : uint8_t {
  nodeNULL = 0,
  nodeUNARY = 1,
  nodeBINARY = 2,
  nodeCOMPARE = 3,
  nodeFIELD = 4,
  nodeCONST = 5,
  nodeTUPLE = 6,
  nodeCONTINUE = 7,
  nodeUDF = 8,
  nodeLIST = 9,
  nodeFUNC = 10,
  nodeLISTELEM = 11,
};
constexpr int NodeClassCount = 12;

enum TCanOp : uint8_t {
  coNOTDEFINED = 0,
  coISBLANK = 1,
  coNOTBLANK = 2,
  coEQ = 3,
  coNE = 4,
  coGT = 5,
  coLT = 6,
  coGE = 7,
  coLE = 8,
  coNOT = 9,
  coAND = 10,
  coOR = 11,
  coTUPLE2 = 12,
  coFIELD2 = 13,
  coCONST2 = 14,
  coMINUS = 15,
  coADD = 16,
  coSUB = 17,
  coMUL = 18,
  coDIV = 19,
  coMOD = 20,
  coREM = 21,
  coSUM = 22,
  coCOUNT = 23,
  coMIN = 24,
  coMAX = 25,
  coAVG = 26,
  coCONT = 27,
  coUDF2 = 28,
  coCONTINUE2 = 29,
  coLIKE = 30,
  coIN = 31,
  coLIST2 = 32,
  coUPPER = 33,
  coLOWER = 34,
  coFUNC2 = 35,
  coLISTELEM2 = 36,
  coASSIGN = 37,
};
constexpr int OperatorCount = 38;

// How far the indexes can answer a comparison.
enum TOptimizationLevel : uint8_t { olNone = 0, olPartial = 1, olFull = 2 };

// "nodeBINARY", "coADD", "olFull"; "" for a number outside the list.
const char* NodeClassName(int nodeClass);
const char* OperatorName(int op);
const char* OptimizationLevelName(int level);

// Operators that take one operand; every other operator node has a left and a right child.
bool IsOneOperandOperator(int op);

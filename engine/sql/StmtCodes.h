// The small codes a parsed statement is described by. They are stored as plain integers in
// the statement model (kinds and operators as bytes, type codes as integers) and read by the
// analyser, the query component and the engine's SQL component.
#pragma once

#include <cstdint>

// Statement kind of an analyser. TRANSFORM statements are SELECTs.
enum TStatementKind : uint8_t {
  skSelect = 0,
  skUpdate = 1,
  skDelete = 2,
  skInsert = 3,
  skMerge = 4,
  skCreateTable = 5,
  skAlterTable = 6,
  skCreateIndex = 7,
  skDropTable = 8,
  skDropIndex = 9,
  skPackTable = 10,
  skZapTable = 11,
  skReindexTable = 12,
};

// Type codes of casts and created fields: the token numbers of the type keywords. NUMERIC is
// another spelling of FLOAT.
enum TSqlTypeCode : int32_t {
  tcChar = 343,
  tcInteger = 344,
  tcBoolean = 345,
  tcDate = 346,
  tcTime = 347,
  tcDateTime = 348,
  tcFloat = 349,
  tcSmallInt = 354,
  tcMoney = 355,
  tcAutoInc = 356,
  tcBlob = 359,
};

// Relational operators of join conditions and where-optimisation entries. In a
// where-optimisation entry roEqual means the closed range from start to end value.
enum TRelOperator : uint8_t {
  roEqual = 0,
  roGreater = 1,
  roGreaterEqual = 2,
  roLess = 3,
  roLessEqual = 4,
  roNotEqual = 5,
};

// The operator that holds with the operands exchanged: a > b is b < a.
constexpr uint8_t MirrorRelOperator(uint8_t op) {
  switch (op) {
    case roGreater:
      return roLess;
    case roGreaterEqual:
      return roLessEqual;
    case roLess:
      return roGreater;
    case roLessEqual:
      return roGreaterEqual;
    default:
      return op;
  }
}

// Connective between two comparisons of a join condition.
enum TJoinConnective : uint8_t { jcAnd = 0, jcOr = 1 };

// Join kinds. JOIN, INNER JOIN and LEFT INNER JOIN are inner joins; LEFT JOIN is a left outer
// join like LEFT OUTER JOIN (a row without partner keeps its left side, with nulls on the
// right); RIGHT [INNER] JOIN is jkRightInner; OUTER JOIN is jkLeftOuter.
enum TJoinKind : uint8_t {
  jkInner = 0,
  jkRightInner = 1,
  jkLeftOuter = 2,
  jkRightOuter = 3,
  jkFullOuter = 4,
};

enum TAggregateKind : uint8_t {
  akSum = 0,
  akAvg = 1,
  akStdev = 2,
  akMin = 3,
  akMax = 4,
  akCount = 5,
};

// How a subquery reference compares: plain and ANY need one matching row, ALL needs all rows.
enum TSubqueryKind : uint8_t { sqkAny = 0, sqkAll = 1 };

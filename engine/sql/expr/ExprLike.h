// LIKE. The pattern is compiled once, when the node is built, into the fixed-width pieces
// between its "%" wildcards; a piece may hold "_" positions that match any one character.
// Matching is case-sensitive and covers the whole value: the first piece is anchored at the
// start unless the pattern begins with "%", the last at the end unless it ends with "%",
// and the pieces between are found left to right, each after the previous one (the
// leftmost match leaves the most room for the rest, so no backtracking is needed).
// An escape character makes a following "%", "_" or escape character literal and is
// itself dropped. A pattern with no "%" and no "_" is compared for plain equality.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/sql/expr/Expression.h"

// One piece: its characters and which of them are "_" positions.
struct TLikeItem {
  std::string Chars;
  std::vector<bool> AnyChar;

  size_t Size() const { return Chars.size(); }
  bool MatchesAt(std::string_view value, size_t pos) const;
};

class TLikeList {
 public:
  // `escape` is the first character of the escape text; none when it is empty.
  TLikeList(std::string_view pattern, std::string_view escape);
  bool Matches(std::string_view value) const;

 private:
  bool FPlain = false;  // no wildcard: equality with FText
  std::string FText;
  // The pieces between the "%" wildcards, in order; a pattern that begins or ends with "%"
  // has an empty first or last piece.
  std::vector<TLikeItem> FItems;
};

// SQLLIKE(value, pattern, escape) and SQLNOTLIKE(...); the LIKE operator builds the same.
class TSQLLikeExpr : public TFunction {
 public:
  TSQLLikeExpr(std::unique_ptr<TParameterList> params, bool negated);
  bool GetAsBoolean() const override;
  TExprType GetExprType() const override { return ttBoolean; }

 private:
  bool FNegated;
  std::unique_ptr<TLikeList> FPattern;
};

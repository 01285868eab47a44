/*
 * Matches SQL LIKE patterns against text values. The TLikeList constructor compiles a pattern once
 * into pieces, one per run between unescaped "%" signs. Each piece records which of its positions
 * came from an unescaped "_". Matches then checks those pieces against the value. TSQLLikeExpr
 * builds its TLikeList when the node is constructed and only runs Matches on each evaluation, so
 * the pattern and escape arguments are read a single time.
 */
#include "engine/sql/expr/ExprLike.h"

#include "engine/sql/MiraErrors.h"
#include "engine/sql/expr/ExprMessages.h"
#include "platform/Format.h"

bool TLikeItem::MatchesAt(std::string_view value, size_t pos) const {
  // The piece must fit in what is left after pos; the subtraction is only done once pos <= size is
  // known, so it cannot wrap around.
  if (pos > value.size() || value.size() - pos < Chars.size()) return false;
  for (size_t k = 0; k < Chars.size(); ++k)
    if (!AnyChar[k] && value[pos + k] != Chars[k]) return false;
  return true;
}

TLikeList::TLikeList(std::string_view pattern, std::string_view escape) {
  // This test ignores the escape text, so a pattern with neither wildcard keeps any escape
  // character as ordinary text.
  if (pattern.find_first_of("%_") == std::string_view::npos) {
    FPlain = true;
    FText = pattern;
    return;
  }
  bool hasEscape = !escape.empty();
  char esc = hasEscape ? escape[0] : 0;
  // The first piece exists before any character is read, so a leading "%" leaves it empty and
  // anchors nothing at the start.
  FItems.emplace_back();
  bool escaped = false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    char c = pattern[i];
    // An escape character sets the flag for the next character only; an escape at the very end of
    // the pattern is simply dropped.
    if (!escaped && hasEscape && c == esc) {
      escaped = true;
      continue;
    }
    if (!escaped && c == '%') {
      // Consecutive "%" make empty pieces, which match anywhere.
      FItems.emplace_back();
    } else {
      FItems.back().Chars += c;
      // The "_" stays in Chars as a placeholder; only AnyChar marks the position as a wildcard.
      FItems.back().AnyChar.push_back(!escaped && c == '_');
    }
    escaped = false;
  }
}

bool TLikeList::Matches(std::string_view value) const {
  if (FPlain) return value == FText;
  if (FItems.size() == 1) {
    // No "%": one piece covering the whole value.
    return FItems[0].Size() == value.size() && FItems[0].MatchesAt(value, 0);
  }
  const TLikeItem& first = FItems.front();
  const TLikeItem& last = FItems.back();
  // Example: the pattern "a%b_c%d" gives the pieces "a", "b_c" and "d". For the value "axbycd",
  // "a" matches at 0, so pos becomes 1.
  if (!first.MatchesAt(value, 0)) return false;
  size_t pos = first.Size();
  for (size_t i = 1; i + 1 < FItems.size(); ++i) {
    const TLikeItem& item = FItems[i];
    size_t at = pos;
    while (at + item.Size() <= value.size() && !item.MatchesAt(value, at)) ++at;
    if (at + item.Size() > value.size()) return false;
    pos = at + item.Size();
  }
  // The last piece must start at or after pos, so it cannot overlap text the earlier pieces
  // consumed. With "a%a" on "a", pos is 1 and the last piece could only start at 0, so the match
  // fails.
  if (value.size() < last.Size() || value.size() - last.Size() < pos) return false;
  return last.MatchesAt(value, value.size() - last.Size());
}

TSQLLikeExpr::TSQLLikeExpr(std::unique_ptr<TParameterList> params, bool negated)
    : TFunction(std::move(params)), FNegated(negated) {
  RequireParams(3, negated ? "SQLNOTLIKE" : "SQLLIKE");
  // The pattern and escape are read once, here; later evaluations never re-read parameters 1 and
  // 2.
  FPattern = std::make_unique<TLikeList>(Param(1).GetAsString(), Param(2).GetAsString());
}

bool TSQLLikeExpr::GetAsBoolean() const {
  // Comparing with FNegated inverts the match result for NOT LIKE and leaves it unchanged for
  // LIKE.
  return FPattern->Matches(Param(0).GetAsString()) != FNegated;
}

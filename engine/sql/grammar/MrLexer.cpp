/*
 * Implements the SQL scanner's rule actions: keyword lookup, hexadecimal numbers, quoted strings
 * with doubled quotes, and date literals. Words are looked up in a sorted keyword table by binary
 * search. The keyword found also drives the InWhere flag, which the date action and the parser
 * read. Token values stay in yytext or, when converted, are placed in yylval.yystring.
 */
#include "engine/sql/grammar/MrLexer.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "engine/sql/grammar/SqlDateLiteral.h"
#include "engine/sql/grammar/SqlParamText.h"
#include "mryacc_tokens.h"

using namespace mryacc;

namespace {

// One keyword and the token it scans as; several words may share a token.
struct TKeyword {
  std::string_view Word;  // upper case
  int Token;
};

// Sorted by word for the binary search. NUMERIC is another spelling of FLOAT.
constexpr TKeyword kKeywords[] = {
    {"ADD", K_ADD},
    {"ALL", K_ALL},
    {"ALTER", K_ALTER},
    {"AND", K_AND},
    {"ANY", K_ANY},
    {"APPEND", K_APPEND},
    {"AS", K_AS},
    {"ASC", K_ASC},
    {"AUTOINC", K_AUTOINC},
    {"AVG", K_AVG},
    {"BETWEEN", K_BETWEEN},
    {"BLOB", K_BLOB},
    {"BOOLEAN", K_BOOLEAN},
    {"BOTH", K_BOTH},
    {"BY", K_BY},
    {"CASE", K_CASE},
    {"CAST", K_CAST},
    {"CHAR", K_CHAR},
    {"COLUMN", K_COLUMN},
    {"COUNT", K_COUNT},
    {"CREATE", K_CREATE},
    {"DATE", K_DATE},
    {"DATETIME", K_DATETIME},
    {"DAY", K_DAY},
    {"DELETE", K_DELETE},
    {"DESC", K_DESC},
    {"DISTINCT", K_DISTINCT},
    {"DIV", K_DIV},
    {"DROP", K_DROP},
    {"ELSE", K_ELSE},
    {"END", K_END},
    {"ESCAPE", K_ESCAPE},
    {"EXTRACT", K_EXTRACT},
    {"FALSE", K_FALSE},
    {"FIELDS", K_FIELDS},
    {"FLOAT", K_FLOAT},
    {"FOR", K_FOR},
    {"FROM", K_FROM},
    {"FULL", K_FULL},
    {"GROUP", K_GROUP},
    {"HAVING", K_HAVING},
    {"HOUR", K_HOUR},
    {"IN", K_IN},
    {"INDEX", K_INDEX},
    {"INNER", K_INNER},
    {"INSERT", K_INSERT},
    {"INTEGER", K_INTEGER},
    {"INTO", K_INTO},
    {"IS", K_IS},
    {"JOIN", K_JOIN},
    {"KEY", K_KEY},
    {"LEADING", K_LEADING},
    {"LEFT", K_LEFT},
    {"LIKE", K_LIKE},
    {"MAX", K_MAX},
    {"MERGE", K_MERGE},
    {"MIN", K_MIN},
    {"MINUTE", K_MINUTE},
    {"MOD", K_MOD},
    {"MONEY", K_MONEY},
    {"MONTH", K_MONTH},
    {"NOT", K_NOT},
    {"NOW", K_NOW},
    {"NULL", K_NULL},
    {"NUMERIC", K_FLOAT},
    {"ON", K_ON},
    {"OR", K_OR},
    {"ORDER", K_ORDER},
    {"OUTER", K_OUTER},
    {"PACK", K_PACK},
    {"PIVOT", K_PIVOT},
    {"PRIMARY", K_PRIMARY},
    {"RANGE", K_RANGE},
    {"REINDEX", K_REINDEX},
    {"RIGHT", K_RIGHT},
    {"SECOND", K_SECOND},
    {"SELECT", K_SELECT},
    {"SET", K_SET},
    {"SHL", K_SHL},
    {"SHR", K_SHR},
    {"SMALLINT", K_SMALLINT},
    {"STDEV", K_STDEV},
    {"SUBSTRING", K_SUBSTRING},
    {"SUM", K_SUM},
    {"TABLE", K_TABLE},
    {"THEN", K_THEN},
    {"TIME", K_TIME},
    {"TO", K_TO},
    {"TRAILING", K_TRAILING},
    {"TRANSFORM", K_TRANSFORM},
    {"TRIM", K_TRIM},
    {"TRUE", K_TRUE},
    {"UNIQUE", K_UNIQUE},
    {"UPDATE", K_UPDATE},
    {"USING", K_USING},
    {"VALUES", K_VALUES},
    {"WHEN", K_WHEN},
    {"WHERE", K_WHERE},
    {"WITH", K_WITH},
    {"YEAR", K_YEAR},
    {"ZAP", K_ZAP},
};

// The length of the longest words in the table, such as SUBSTRING and TRANSFORM; longer words
// cannot be keywords.
constexpr size_t kLongestKeyword = 9;

// Checked at compile time because the lower_bound below gives wrong answers on an unsorted table.
static_assert(std::is_sorted(std::begin(kKeywords), std::end(kKeywords),
                             [](const TKeyword& a, const TKeyword& b) { return a.Word < b.Word; }));

}  // namespace

int TmrLexer::KeywordToken(std::string_view word) {
  if (word.size() > kLongestKeyword) return 0;
  // A fixed buffer avoids an allocation for each word. Only ASCII a to z are folded, so "Select"
  // becomes "SELECT" while other bytes compare as written.
  std::array<char, kLongestKeyword> upper{};
  for (size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  const std::string_view key(upper.data(), word.size());
  const auto* it =
      std::lower_bound(std::begin(kKeywords), std::end(kKeywords), key,
                       [](const TKeyword& k, std::string_view w) { return k.Word < w; });
  // lower_bound finds the first entry not below the key, so an exact comparison is still needed to
  // reject a word that only sorts near a keyword.
  return it != std::end(kKeywords) && it->Word == key ? it->Token : 0;
}

int TmrLexer::WordToken() {
  const int keyword = KeywordToken(yytext);
  switch (keyword) {
    // A word that is not in the table is a name.
    case 0:
      return IDENT;
    case K_WHERE:
      InWhere = true;
      break;
    case K_SELECT:
    case K_GROUP:
    case K_ORDER:
    case K_PIVOT:
      InWhere = false;
      break;
    default:
      break;
  }
  return keyword;
}

int TmrLexer::HexToken() {
  uint64_t value = 0;
  // Starts at 1 to skip the leading $; example: "$1F" gives 1 * 16 + 15 = 31 and the value text
  // "31".
  for (size_t i = 1; i < yytext.size(); ++i) {
    const char c = yytext[i];
    // Or-ing 0x20 lowers an upper case letter, so A to F and a to f give the same digit.
    const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    value = value * 16 + static_cast<uint64_t>(digit);
    // Checked after each digit, so the value never overflows 64 bits, and a number above
    // UINT32_MAX becomes an illegal token.
    if (value > UINT32_MAX) return ILLEGAL;
  }
  yylval.yystring = std::to_string(value);
  return NUMERIC;
}

int TmrLexer::QuotedStringToken() {
  // A quote right after the closing one continues the literal, and both quotes stay in the
  // value. Read here rather than by rescanning, so that a literal of many doubled quotes
  // costs its length and not its length squared.
  for (;;) {
    // A zero char marks the end of input, so it is not pushed back.
    char c = get_char();
    if (c != '\'') {
      if (c != 0) unget_char(c);
      return STRING;
    }
    // Example: after 'it' is matched, the next quote and the text s' are appended, leaving 'it''s'
    // as the value.
    yytext += c;
    do {
      c = get_char();
      if (c == 0) return ILLEGAL;  // the continued literal never closes
      yytext += c;
    } while (c != '\'');
  }
}

bool TmrLexer::DateToken() {
  constexpr size_t kShortestDate = 10;  // both # included
  // Ten characters is the shortest form with both #, as in #1/1/2001#; a shorter text is not taken
  // as a date.
  if (yytext.size() < kShortestDate) return false;
  // The text between the two # characters is read under DateFormat and turned into the text of its
  // serial number.
  const std::string_view inner = std::string_view(yytext).substr(1, yytext.size() - 2);
  const std::string number = SqlNumberText(SqlDateFromText(inner, DateFormat));
  yylval.yystring = InWhere ? "DummyDate(" + number + ")" : number;
  return true;
}

// Random filters over random records against a plain model of what they mean: comparisons
// of numbers and texts with nulls (ordinary and SQL rules), partial ('Ab*') and
// case-insensitive compares, LIKE, IN, IS NULL, fields against fields, AND, OR, NOT and
// parentheses, written with the constant first or last and keywords in any case.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <random>

#include "FilterTestSupport.h"

namespace {

using namespace filter_test;

// Each empty optional stands for a null. The four members follow the X, P, Name and City fields
// that the test gives to the fake data set, in that order.
struct TModelRow {
  std::optional<int> X;
  std::optional<double> P;
  std::optional<std::string> Name, City;
};

// These are the three switches drawn for each round: case-insensitive compare, no partial compare,
// and SQL null rules. The model reads the same copy that decides the parser's options, so both
// sides judge a filter by the same rules.
struct TSettings {
  bool CaseInsensitive, NoPartial, SqlNulls;
};

using TModel = std::function<bool(const TModelRow&)>;

// Holds the filter text together with a closure that gives the expected result for a row. Both are
// built in one step from the same random choices, so they describe the same expression.
struct TGenerated {
  std::string Text;
  TModel Eval;
};

// Uppercases ASCII letters only, by subtracting 32 from 'a'..'z'. Every other byte is left
// unchanged, which is enough for the alphabets the generator draws from.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Matches a pattern in which '%' stands for any run of characters, including an empty one, and '_'
// stands for exactly one character; all other bytes must match exactly, so callers fold case
// themselves. Trace of Like("ab", "a%"): 'a' matches, giving Like("b", "%"). Skipping '%' gives
// Like("b", ""), which is false; letting '%' take 'b' gives Like("", "%"), then Like("", ""),
// which is true.
bool Like(const char* t, const char* p) {
  if (!*p) return !*t;
  if (*p == '%') return Like(t, p + 1) || (*t && Like(t + 1, p));
  if (!*t) return false;
  return (*p == '_' || *p == *t) && Like(t + 1, p + 1);
}

// The relation between two present values, or between a null and a value, as filters
// read it: a null is below everything and equal only to another null.
bool Holds(int op, int c) {
  // op indexes OpText and c is a three-way sign. For example, op 4 ("<=") with c = -1 holds, and
  // op 1 ("<>") with c = 0 does not.
  switch (op) {
    case 0:
      return c == 0;
    case 1:
      return c != 0;
    case 2:
      return c < 0;
    case 3:
      return c > 0;
    case 4:
      return c <= 0;
    default:
      return c >= 0;
  }
}

const char* const OpText[] = {"=", "<>", "<", ">", "<=", ">="};
// Gives the operator that means the same thing once the operands are swapped. "5 < X" is X > 5, so
// Mirror[2] is 3, while = and <> map to themselves.
const int Mirror[] = {0, 1, 3, 2, 5, 4};

template <typename T>
bool CompareWithNulls(int op, const std::optional<T>& l, const std::optional<T>& r,
                      const TSettings& s, const std::function<int(const T&, const T&)>& cmp) {
  // Under SQL rules, any comparison that involves a null is false. This covers null = null and <>
  // as well.
  if (s.SqlNulls && (!l || !r)) return false;
  int c;
  // Otherwise a null sorts below every value. A null left operand against a present right one
  // gives 0 - 1 = -1, and two nulls give 0, so "=" holds for them.
  if (!l || !r)
    c = static_cast<int>(l.has_value()) - static_cast<int>(r.has_value());
  else
    c = cmp(*l, *r);
  return Holds(op, c);
}

class TGenerator {
 public:
  TGenerator(std::mt19937& rng, TSettings s) : FRng(rng), FS(s) {}

  // depth bounds how deep the nesting goes. At each level there is a one-in-three chance of
  // stopping with an atom; otherwise NOT and plain parentheses each take a quarter of the cases
  // and AND/OR take the other half. Every subexpression is written in parentheses, so the parser's
  // precedence cannot change what the model means.
  TGenerated Expression(int depth) {
    if (depth == 0 || Pick(3) == 0) return Atom();
    switch (Pick(4)) {
      case 0: {
        TGenerated a = Expression(depth - 1);
        return {Keyword("NOT") + " (" + a.Text + ")",
                [a](const TModelRow& r) { return !a.Eval(r); }};
      }
      case 1: {
        TGenerated a = Expression(depth - 1);
        // Redundant parentheses leave the model unchanged; they only exercise the parser's
        // grouping.
        return {"(" + a.Text + ")", a.Eval};
      }
      default: {
        TGenerated a = Expression(depth - 1), b = Expression(depth - 1);
        const bool isAnd = Pick(2) == 0;
        // a and b are captured by value, so the tree of models stays valid after the recursive
        // calls return.
        TModel eval = isAnd ? TModel([a, b](const TModelRow& r) { return a.Eval(r) && b.Eval(r); })
                            : TModel([a, b](const TModelRow& r) { return a.Eval(r) || b.Eval(r); });
        return {"(" + a.Text + ") " + Keyword(isAnd ? "AND" : "OR") + " (" + b.Text + ")", eval};
      }
    }
  }

  // Each field is present four times in five (whenever Pick(5) is nonzero). X is in -4..4 and P is
  // in -1.5..1.5 in steps of 0.5. Names and cities have 0 to 3 letters from "abAB", so empty texts
  // and case differences both occur.
  TModelRow Row() {
    TModelRow r;
    if (Pick(5)) r.X = Pick(9) - 4;
    if (Pick(5)) r.P = Pick(7) * 0.5 - 1.5;
    if (Pick(5)) r.Name = Text("abAB", 3);
    if (Pick(5)) r.City = Text("abAB", 3);
    return r;
  }

 private:
  int Pick(int n) { return static_cast<int>(FRng() % n); }

  // Lowercases a random choice of letters by setting bit 0x20; "NOT" may come out as "nOt". This
  // checks that keywords are read in any case.
  std::string Keyword(const std::string& word) {
    std::string s = word;
    for (char& c : s)
      if (Pick(2)) c = static_cast<char>(c | 0x20);
    return s;
  }

  // The length is drawn from 0..maxLength inclusive, so an empty text is possible.
  std::string Text(const char* alphabet, int maxLength) {
    std::string s;
    const int n = Pick(maxLength + 1);
    for (int i = 0; i < n; ++i) s += alphabet[Pick(static_cast<int>(std::strlen(alphabet)))];
    return s;
  }

  // Reduces std::string::compare to -1, 0 or 1 after optional uppercasing. It reads FS, so the
  // models that call it capture this, and the generator must outlive them.
  int StringCompare(std::string a, std::string b) const {
    if (FS.CaseInsensitive) a = Upper(a), b = Upper(b);
    int c = a.compare(b);
    return (c > 0) - (c < 0);
  }

  TGenerated Atom() {
    const TSettings s = FS;
    switch (Pick(8)) {
      case 0: {  // a number field against a constant
        const int op = Pick(6);
        const bool onX = Pick(2) == 0;
        // The constant is held as a double for both fields. For X it is an integer in -4..4
        // printed without decimals; for P, std::to_string prints six decimals, such as
        // "-1.500000".
        const double k = onX ? Pick(9) - 4 : Pick(7) * 0.5 - 1.5;
        std::string field = onX ? "X" : "P";
        std::string constant = onX ? std::to_string(static_cast<int>(k)) : std::to_string(k);
        // Half of the time the constant is written first with the mirrored operator. With op 2 on
        // X and k = 3 the text is "X < 3" or "3 > X", and both mean X < 3.
        std::string text = Pick(2) ? field + " " + OpText[op] + " " + constant
                                   : constant + " " + OpText[Mirror[op]] + " " + field;
        return {text, [=](const TModelRow& r) {
                  // X is widened to double so that both number fields share one comparison.
                  std::optional<double> v =
                      onX ? (r.X ? std::optional<double>(*r.X) : std::nullopt) : r.P;
                  return CompareWithNulls<double>(
                      op, v, k, s,
                      [](const double& a, const double& b) { return (a > b) - (a < b); });
                }};
      }
      case 1: {  // a text field against a constant, partial or not
        const int op = Pick(6);
        std::string k = Text("abAB", 3);
        if (!k.empty() && Pick(3) == 0) k += '*';
        std::string text = Pick(2) ? "Name " + std::string(OpText[op]) + " '" + k + "'"
                                   : "'" + k + "' " + OpText[Mirror[op]] + " Name";
        // The compare is partial only when it is allowed and at least one character comes before
        // the '*'. A lone "*" is compared literally.
        const bool partial = !s.NoPartial && k.size() >= 2 && k.back() == '*';
        // Only = and <> against a nonempty constant become a compare node, and only when the
        // compare is case-insensitive or partial. Other forms, such as "Name > 'Ab*'", compare the
        // whole text, '*' included, under the ordinary null rules.
        const bool compareNode =
            (op == 0 || op == 1) && !k.empty() && (s.CaseInsensitive || partial);
        return {text, [=, this](const TModelRow& r) {
                  if (!compareNode)
                    return CompareWithNulls<std::string>(
                        op, r.Name, k, s, [this](const std::string& a, const std::string& b) {
                          return StringCompare(a, b);
                        });
                  // Outside SQL rules, the compare node reads a null Name as empty text. For a
                  // null Name, "Name <> 'a'" holds and "Name = 'a'" does not.
                  if (s.SqlNulls && !r.Name) return false;
                  std::string value = r.Name.value_or("");
                  std::string constant = partial ? k.substr(0, k.size() - 1) : k;
                  // Partial compare cuts the value to the constant's length. Name "abB" against
                  // 'ab*' compares "ab" with "ab", which are equal.
                  if (partial) value = value.substr(0, std::min(value.size(), constant.size()));
                  return Holds(op, StringCompare(value, constant));
                }};
      }
      case 2: {  // LIKE
        // The pattern has up to four characters from "abA%_", so wildcards and case vary. One
        // nonempty pattern in four gets a trailing '*'.
        std::string pattern = Text("abA%_", 4);
        if (!pattern.empty() && Pick(4) == 0) pattern += '*';
        const bool negated = Pick(3) == 0;
        const bool partial = !s.NoPartial && pattern.size() >= 2 && pattern.back() == '*';
        std::string text = "Name " + (negated ? Keyword("NOT") + " " : "") + Keyword("LIKE") +
                           " '" + pattern + "'";
        return {text, [=](const TModelRow& r) {
                  // In this model, a null Name under SQL rules fails LIKE and passes NOT LIKE.
                  if (s.SqlNulls && !r.Name) return negated;
                  // A partial pattern turns its trailing '*' into '%', so 'ab*' is matched as
                  // 'ab%'.
                  std::string p = partial ? pattern.substr(0, pattern.size() - 1) + "%" : pattern;
                  std::string v = r.Name.value_or("");
                  if (s.CaseInsensitive) p = Upper(p), v = Upper(v);
                  return Like(v.c_str(), p.c_str()) != negated;
                }};
      }
      case 3: {  // IN over numbers
        // The list has one to three items in -4..4; duplicates can occur and change nothing.
        std::vector<int> items(1 + Pick(3));
        std::string text = "X " + Keyword("IN") + " (";
        for (size_t i = 0; i < items.size(); ++i) {
          items[i] = Pick(9) - 4;
          text += (i ? ", " : "") + std::to_string(items[i]);
        }
        return {text + ")", [=](const TModelRow& r) {
                  // A null X is never in the list, under either null rule.
                  return r.X && std::find(items.begin(), items.end(), *r.X) != items.end();
                }};
      }
      case 4: {  // IN over texts
        std::vector<std::string> items(1 + Pick(3));
        std::string text = "Name " + Keyword("IN") + " (";
        for (size_t i = 0; i < items.size(); ++i) {
          // Items may contain '*', but in a list it carries no partial meaning. An item matches
          // only the whole text, with case folding applied when that setting is on.
          items[i] = Text("abAB*", 2);
          text += (i ? ", '" : "'") + items[i] + "'";
        }
        return {text + ")", [=, this](const TModelRow& r) {
                  if (!r.Name) return false;
                  for (const std::string& item : items)
                    if (StringCompare(*r.Name, item) == 0) return true;
                  return false;
                }};
      }
      case 5: {  // IS [NOT] NULL
        const int field = Pick(3);
        const bool negated = Pick(2) == 0;
        const char* names[] = {"X", "P", "Name"};
        std::string text = std::string(names[field]) + " " + Keyword("IS") + " " +
                           (negated ? Keyword("NOT") + " " : "") + Keyword("NULL");
        return {text, [=](const TModelRow& r) {
                  bool present = field == 0   ? r.X.has_value()
                                 : field == 1 ? r.P.has_value()
                                              : r.Name.has_value();
                  // IS NULL holds when the field is absent and IS NOT NULL when it is present. The
                  // SQL null setting does not affect either.
                  return present == negated;
                }};
      }
      case 6: {  // two number fields
        const int op = Pick(6);
        return {"X " + std::string(OpText[op]) + " P", [=](const TModelRow& r) {
                  std::optional<double> x = r.X ? std::optional<double>(*r.X) : std::nullopt;
                  return CompareWithNulls<double>(
                      op, x, r.P, s,
                      [](const double& a, const double& b) { return (a > b) - (a < b); });
                }};
      }
      default: {  // two text fields
        const int op = Pick(6);
        // StringCompare applies the case-insensitive setting here, but a compare between two
        // fields is never partial.
        return {"Name " + std::string(OpText[op]) + " City", [=, this](const TModelRow& r) {
                  return CompareWithNulls<std::string>(
                      op, r.Name, r.City, s, [this](const std::string& a, const std::string& b) {
                        return StringCompare(a, b);
                      });
                }};
      }
    }
  }

  std::mt19937& FRng;
  TSettings FS;
};

TEST(FilterRandomTest, FiltersAgreeWithTheModel) {
  // A fixed seed makes every round, and any failure, reproducible.
  std::mt19937 rng(20140814);
  const std::vector<TFilterField> fields = {
      {1, "X", ftSmallint}, {2, "P", ftFloat}, {3, "Name", ftString}, {4, "City", ftString}};
  int checked = 0;
  for (int round = 0; round < 600; ++round) {
    // The settings come from the same engine as everything else. Case-insensitive compare is
    // chosen in about half of the rounds, and no-partial and SQL nulls in about a third each.
    const TSettings s{rng() % 2 == 0, rng() % 3 == 0, rng() % 3 == 0};
    // gen shares rng, and the models capture gen. e.Eval is therefore used only inside this round,
    // while gen still exists.
    TGenerator gen(rng, s);
    TGenerated e = gen.Expression(3);
    TFakeDataSet ds(fields);
    auto parser = Prepared(ds, e.Text,
                           static_cast<TFilterOptions>((s.CaseInsensitive ? foCaseInsensitive : 0) |
                                                       (s.NoPartial ? foNoPartialCompare : 0)),
                           s.SqlNulls);
    for (int i = 0; i < 40; ++i) {
      TModelRow r = gen.Row();
      // Values are placed in the order of the fields vector: X, P, Name, City.
      ds.Row = {r.X ? N(*r.X) : Null(), r.P ? F(*r.P) : Null(), r.Name ? S(*r.Name) : Null(),
                r.City ? S(*r.City) : Null()};
      // The message prints the text, the settings and the row, so that a failing case can be
      // reproduced by hand.
      ASSERT_EQ(parser->EvaluateTree(), e.Eval(r))
          << e.Text << " ci " << s.CaseInsensitive << " nopartial " << s.NoPartial << " sql "
          << s.SqlNulls << " X " << (r.X ? std::to_string(*r.X) : "null") << " P "
          << (r.P ? std::to_string(*r.P) : "null") << " Name " << r.Name.value_or("null")
          << " City " << r.City.value_or("null");
      ++checked;
    }
  }
  // ASSERT_EQ leaves the test on the first disagreement, so reaching this line with the full count
  // means all 24000 rows were compared and agreed.
  EXPECT_EQ(checked, 600 * 40);
}

}  // namespace

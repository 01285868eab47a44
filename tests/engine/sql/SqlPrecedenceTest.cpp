// Operator precedence of WHERE expressions against a model: random expression trees are
// written with only the parentheses that the precedence table requires, parsed, and the
// canonical text and the where-optimisation entries compared with what the tree gives. The
// rewritten predicates (BETWEEN, IN, LIKE) repeat their left operand and every comparison
// records its two sides, so a wrong grouping shows in both.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "SqlGrammarSupport.h"
#include "engine/sql/SqlLiteral.h"

namespace {

using namespace sql_test;

struct TNode {
  enum Kind { Leaf, Binary, Minus, Not, Between, In, NotIn, Like, NotLike } Type = Leaf;
  std::string Op;     // binary operator as written; leaf text
  std::string Canon;  // binary operator in canonical text
  int Level = 10;
  bool RightAssoc = false;
  std::unique_ptr<TNode> Left, Right;
  std::vector<std::string> Constants;  // bounds, IN list, LIKE pattern
};

struct TBinaryOp {
  const char* Written;
  const char* Canon;
  int Level;
};

// Levels: OR 1, AND 2, comparisons 3, BETWEEN/IN/LIKE 4, + - 5, * / MOD DIV SHL SHR 6,
// unary minus 7, ^ 8, NOT 9, operands 10.
const TBinaryOp kOps[] = {{"OR", " OR ", 1},   {"and", " AND ", 2}, {"=", " = ", 3},
                          {"<>", " <> ", 3},   {">", " > ", 3},     {"<", " < ", 3},
                          {">=", " >= ", 3},   {"<=", " <= ", 3},   {"+", " + ", 5},
                          {"-", " - ", 5},     {"||", " + ", 5},    {"*", " * ", 6},
                          {"/", " / ", 6},     {"mod", " MOD ", 6}, {"DIV", " DIV ", 6},
                          {"SHL", " SHL ", 6}, {"shr", " SHR ", 6}, {"^", " ^ ", 8}};

class TGenerator {
 public:
  explicit TGenerator(uint32_t seed) : FRng(seed) {}

  std::unique_ptr<TNode> Tree(int depth) {
    auto node = std::make_unique<TNode>();
    const int pick = depth == 0 ? 0 : static_cast<int>(FRng() % 20);
    if (pick < 4) {
      static const char* kLeaves[] = {"a", "t.b", "c", "1", "2.5", "'s'", "NOW"};
      node->Op = kLeaves[FRng() % 7];
      return node;
    }
    if (pick < 13) {
      const TBinaryOp& op = kOps[FRng() % std::size(kOps)];
      node->Type = TNode::Binary;
      node->Op = op.Written;
      node->Canon = op.Canon;
      node->Level = op.Level;
      node->RightAssoc = node->Op == "^";
      node->Left = Tree(depth - 1);
      node->Right = Tree(depth - 1);
      return node;
    }
    node->Left = Tree(depth - 1);
    switch (pick) {
      case 13:
        node->Type = TNode::Minus;
        node->Level = 7;
        break;
      case 14:
        node->Type = TNode::Not;
        node->Level = 9;
        break;
      case 15:
        node->Type = TNode::Between;
        node->Level = 4;
        node->Constants = {Constant(), Constant()};
        break;
      case 16:
      case 17:
        node->Type = pick == 16 ? TNode::In : TNode::NotIn;
        node->Level = 4;
        for (int i = 0, n = 1 + static_cast<int>(FRng() % 3); i < n; ++i)
          node->Constants.push_back(Constant());
        break;
      default:
        node->Type = pick == 18 ? TNode::Like : TNode::NotLike;
        node->Level = 4;
        node->Constants = {"'x%'"};
        break;
    }
    return node;
  }

 private:
  std::string Constant() {
    static const char* kConstants[] = {"1", "-2", "'u'", "\"v\"", "3.5", "TRUE"};
    return kConstants[FRng() % 6];
  }
  std::mt19937 FRng;
};

std::string ConstantCanon(const std::string& c) {
  return c == "TRUE" ? "DummyBoolean(True)" : c;
}

// Writes the tree as SQL and as the canonical text the parser must give, with the
// where-optimisation entries in the order the parser reduces.
struct TWriter {
  std::vector<std::string> Entries;

  void Write(const TNode& n, std::string& sql, std::string& canon) {
    switch (n.Type) {
      case TNode::Leaf:
        sql = n.Op;
        canon = n.Op == "a" || n.Op == "t.b" || n.Op == "c" ? F(n.Op) : n.Op;
        return;
      case TNode::Binary: {
        std::string ls, lc, rs, rc;
        Operand(*n.Left, n.RightAssoc ? n.Level + 1 : n.Level, ls, lc);
        Operand(*n.Right, n.RightAssoc ? n.Level : n.Level + 1, rs, rc);
        sql = ls + " " + n.Op + " " + rs;
        canon = lc + n.Canon + rc;
        if (n.Level == 3) {
          static const std::vector<std::string> kCodes = {"=", ">", ">=", "<", "<=", "<>"};
          int code = 0;
          while (kCodes[static_cast<size_t>(code)] != n.Op) ++code;
          Entries.push_back(lc + ";" + UnquoteSqlValue(rc) + ";" + UnquoteSqlValue(rc) + ";" +
                            std::to_string(code));
        }
        return;
      }
      case TNode::Minus: {
        std::string s, c;
        Operand(*n.Left, 8, s, c);
        // A blank keeps the sign from joining a number into a signed literal.
        sql = "- " + s;
        canon = "-" + c;
        return;
      }
      case TNode::Not: {
        std::string s, c;
        Operand(*n.Left, 10, s, c);
        sql = "NOT " + s;
        canon = " NOT " + c;
        return;
      }
      default:
        break;
    }
    std::string s, c;
    Operand(*n.Left, 4, s, c);
    const std::vector<std::string>& k = n.Constants;
    switch (n.Type) {
      case TNode::Between:
        sql = s + " BETWEEN " + k[0] + " AND " + k[1];
        canon = "(" + c + " >= " + ConstantCanon(k[0]) + ") AND (" + c +
                " <= " + ConstantCanon(k[1]) + ")";
        Entries.push_back(c + ";" + UnquoteSqlValue(ConstantCanon(k[0])) + ";" +
                          UnquoteSqlValue(ConstantCanon(k[1])) + ";0");
        return;
      case TNode::In:
      case TNode::NotIn: {
        sql = s + (n.Type == TNode::In ? " IN (" : " NOT IN (");
        canon = n.Type == TNode::In ? "( " : "NOT ( ";
        for (size_t i = 0; i < k.size(); ++i) {
          sql += (i ? ", " : "") + k[i];
          canon += (i ? " OR " : "") + std::string("(") + c + " = " + ConstantCanon(k[i]) + ")";
        }
        sql += ")";
        canon += " )";
        return;
      }
      default:
        sql = s + (n.Type == TNode::Like ? " LIKE " : " NOT LIKE ") + k[0];
        canon = std::string(n.Type == TNode::Like ? "SQLLIKE(" : "SQLNOTLIKE(") + c + ", " + k[0] +
                ", '')";
        return;
    }
  }

  // An operand that binds at least as tightly as `level` needs no parentheses.
  void Operand(const TNode& n, int level, std::string& sql, std::string& canon) {
    Write(n, sql, canon);
    if (n.Level < level) {
      sql = "(" + sql + ")";
      canon = "(" + canon + ")";
    }
  }
};

TEST(SqlPrecedence, RandomWhereExpressionsAgainstTheModel) {
  TGenerator generator(61);
  for (int n = 0; n < 3000; ++n) {
    const std::unique_ptr<TNode> tree = generator.Tree(1 + n % 5);
    TWriter writer;
    std::string sql, canon;
    writer.Write(*tree, sql, canon);
    TParsed p = Parse("SELECT * FROM t WHERE " + sql);
    ASSERT_EQ(p.Result, 0) << sql << "\n" << p.ErrorText;
    ASSERT_EQ(p.S().WhereStr, canon) << sql;
    ASSERT_EQ(WhereEntries(p.S()), Join(writer.Entries)) << sql;
  }
}

TEST(SqlPrecedence, SelectExpressionsKeepTheirGroupingInCaseConditions) {
  // Select-list comparisons record nothing; their grouping shows through BETWEEN-free texts
  // only where parentheses were written, so a few fixed cases suffice.
  struct Case {
    const char* Expr;
    const char* Text;
  };
  const std::vector<Case> cases = {
      {"a + b * c", "{a} + {b} * {c}"},
      {"(a + b) * c", "({a} + {b}) * {c}"},
      {"-a ^ 2", "-{a} ^ 2"},
      {"a = 1 OR b = 2 AND c", "{a} = 1 OR {b} = 2 AND {c}"},
      {"CASE WHEN a + 1 > 2 AND b THEN 1 ELSE 2 END",
       "CASE WHEN {a} + 1 > 2 AND {b} THEN 1 ELSE 2 END"},
  };
  for (const Case& c : cases) {
    TParsed p = Parse(std::string("SELECT ") + c.Expr + " FROM t");
    ASSERT_EQ(p.Result, 0) << c.Expr << "\n" << p.ErrorText;
    EXPECT_EQ(p.S().ColumnList.Items(0)->ColumnExpr, M(c.Text)) << c.Expr;
  }
  // BETWEEN, IN, LIKE, IS NULL and NOT belong to WHERE expressions only.
  for (const char* bad : {"a BETWEEN 1 AND 2", "a IN (1)", "a LIKE 'x'", "a IS NULL", "NOT a"})
    EXPECT_EQ(Parse(std::string("SELECT ") + bad + " FROM t").Result, 1) << bad;
}

}  // namespace

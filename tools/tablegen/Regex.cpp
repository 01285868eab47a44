/*
 * Recursive-descent parser from a lex-style pattern to a RegexNode tree. Set leaves hold character
 * sets, and inner nodes are Concat, Alt, Star, Plus and Optional. Precedence runs Alternation →
 * Sequence → Postfix → Atom. Counted repeats are expanded into cloned copies, and a {NAME} is
 * parsed by a nested parser on the macro text, one depth level deeper. The character 0 is kept out
 * of every set, and each error throws InputError naming the location and pattern.
 */
#include "Regex.h"

#include <cctype>

#include "SourceText.h"

namespace tablegen {

namespace {

// This bounds each repeat count, because repeats are expanded into that many copies.
constexpr int kMaxRepeat = 1000;
// This limit stops self-referring macros such as A defined as {A}.
constexpr int kMaxMacroDepth = 32;

std::unique_ptr<RegexNode> MakeSet(const CharSet& chars) {
  auto n = std::make_unique<RegexNode>();
  n->Type = RegexNode::Kind::Set;
  n->Chars = chars;
  return n;
}

std::unique_ptr<RegexNode> Make(RegexNode::Kind kind, std::unique_ptr<RegexNode> left,
                                std::unique_ptr<RegexNode> right = nullptr) {
  auto n = std::make_unique<RegexNode>();
  n->Type = kind;
  n->Left = std::move(left);
  n->Right = std::move(right);
  return n;
}

// A null operand acts as the empty pattern, so loops can start building from nothing.
std::unique_ptr<RegexNode> Concat(std::unique_ptr<RegexNode> a, std::unique_ptr<RegexNode> b) {
  if (!a) return b;
  if (!b) return a;
  return Make(RegexNode::Kind::Concat, std::move(a), std::move(b));
}

// The parser keeps references to the pattern, macros and location, which must outlive it; every
// use finishes within a single call.
class RegexParser {
 public:
  RegexParser(const std::string& pattern, const RegexMacros& macros, const std::string& where,
              int depth)
      : FText(pattern), FMacros(macros), FWhere(where), FDepth(depth) {}

  std::unique_ptr<RegexNode> Parse(bool allowAnchor, bool& anchored) {
    anchored = false;
    // Only the very first character may be '^'; nested macro parses pass allowAnchor false.
    if (Peek() == '^') {
      if (!allowAnchor) Fail("^ is only allowed at the start of a rule's pattern");
      anchored = true;
      ++FPos;
    }
    auto node = Alternation();
    // A stray ')' stops Sequence and Alternation and is caught here, for example "a)b".
    if (FPos != FText.size()) Fail(std::string("unexpected '") + FText[FPos] + "'");
    return node;
  }

 private:
  [[noreturn]] void Fail(const std::string& message) const {
    throw InputError(FWhere + ": " + message + " in pattern " + FText);
  }
  char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
  bool AtEnd() const { return FPos >= FText.size(); }

  std::unique_ptr<RegexNode> Alternation() {
    auto left = Sequence();
    while (Peek() == '|') {
      ++FPos;
      // This is left-associative: a|b|c becomes Alt(Alt(a,b),c).
      left = Make(RegexNode::Kind::Alt, std::move(left), Sequence());
    }
    return left;
  }

  std::unique_ptr<RegexNode> Sequence() {
    std::unique_ptr<RegexNode> seq;
    while (!AtEnd() && Peek() != '|' && Peek() != ')') seq = Concat(std::move(seq), Postfix());
    if (!seq) Fail("empty alternative");
    return seq;
  }

  int Number() {
    if (!std::isdigit(static_cast<unsigned char>(Peek()))) Fail("number expected");
    int n = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      n = n * 10 + (FText[FPos++] - '0');
      // Checking after each digit stops n at 10009 at most, so it never overflows.
      if (n > kMaxRepeat) Fail("repeat count above " + std::to_string(kMaxRepeat));
    }
    return n;
  }

  std::unique_ptr<RegexNode> Postfix() {
    auto node = Atom();
    for (;;) {
      char c = Peek();
      if (c == '*') {
        ++FPos;
        node = Make(RegexNode::Kind::Star, std::move(node));
      } else if (c == '+') {
        ++FPos;
        node = Make(RegexNode::Kind::Plus, std::move(node));
      } else if (c == '?') {
        ++FPos;
        node = Make(RegexNode::Kind::Optional, std::move(node));
      } else if (c == '{' && FPos + 1 < FText.size() &&
                 std::isdigit(static_cast<unsigned char>(FText[FPos + 1]))) {
        ++FPos;
        int low = Number();
        int high = low;
        if (Peek() == ',') {
          ++FPos;
          // "{n,}" marks the upper bound as -1, meaning unbounded.
          high = Peek() == '}' ? -1 : Number();
        }
        if (Peek() != '}') Fail("} expected");
        ++FPos;
        if (high >= 0 && high < low) Fail("repeat range upside down");
        // Because of the check above, this happens only for "{0}" or "{0,0}".
        if (high == 0) Fail("a repeat of zero matches nothing");
        node = Repeat(*node, low, high);
      } else {
        return node;
      }
    }
  }

  static std::unique_ptr<RegexNode> Repeat(const RegexNode& node, int low, int high) {
    std::unique_ptr<RegexNode> out;
    for (int k = 0; k < low; ++k) out = Concat(std::move(out), node.Clone());
    if (high < 0) {
      // r{2,} becomes r r r*, and r{0,} becomes just r*.
      out = Concat(std::move(out), Make(RegexNode::Kind::Star, node.Clone()));
    } else {
      // r{low,high}: the optional tail nests, (r(r(r)?)?)?, so each extra copy needs the one
      // before it.
      std::unique_ptr<RegexNode> tail;
      // For r{1,3}: the first pass gives tail = (r)?, the second gives tail = (r(r)?)?, and the
      // result is r(r(r)?)?. When low equals high, tail stays null.
      for (int k = low; k < high; ++k)
        tail = Make(RegexNode::Kind::Optional, Concat(node.Clone(), std::move(tail)));
      out = Concat(std::move(out), std::move(tail));
    }
    return out;
  }

  // One escaped character after the backslash.
  int Escape() {
    if (AtEnd()) Fail("pattern ends in a backslash");
    char c = FText[FPos++];
    auto hex = [](char h) {
      if (h >= '0' && h <= '9') return h - '0';
      if (h >= 'a' && h <= 'f') return h - 'a' + 10;
      if (h >= 'A' && h <= 'F') return h - 'A' + 10;
      return -1;
    };
    int value = 0;
    switch (c) {
      case 'n':
        return '\n';
      case 't':
        return '\t';
      case 'r':
        return '\r';
      case 'f':
        return '\f';
      case 'v':
        return '\v';
      case 'a':
        return '\a';
      case 'b':
        return '\b';
      case 'x': {
        int digits = 0;
        while (digits < 2 && hex(Peek()) >= 0) {
          value = value * 16 + hex(FText[FPos++]);
          ++digits;
        }
        if (digits == 0) Fail("\\x needs hexadecimal digits");
        break;
      }
      default:
        if (c >= '0' && c <= '7') {
          value = c - '0';
          for (int digits = 1; digits < 3 && Peek() >= '0' && Peek() <= '7'; ++digits)
            value = value * 8 + (FText[FPos++] - '0');
          // For example, "\777" gives 511.
          if (value > 255) Fail("octal escape above 255");
        } else {
          return static_cast<unsigned char>(c);
        }
    }
    // "\0" and "\x00" end up here.
    if (value == 0) Fail("the character 0 cannot be matched: it marks the end of the input");
    return value;
  }

  CharSet Class() {
    ++FPos;  // '['
    bool negate = false;
    if (Peek() == '^') {
      negate = true;
      ++FPos;
    }
    CharSet set;
    bool first = true;
    for (;;) {
      if (AtEnd()) Fail("unterminated character class");
      char c = FText[FPos];
      // The first flag makes a leading ']' literal: "[]a]" holds ']' and 'a'. A '-' before the
      // closing ']' is literal as well, as in "[a-]".
      if (c == ']' && !first) {
        ++FPos;
        break;
      }
      first = false;
      int low = ClassChar();
      if (Peek() == '-' && FPos + 1 < FText.size() && FText[FPos + 1] != ']') {
        ++FPos;
        int high = ClassChar();
        if (high < low) Fail("character range upside down");
        for (int k = low; k <= high; ++k) set.set(k);
      } else {
        set.set(low);
      }
    }
    // Negation comes before removing 0, so "[^a]" matches newline, unlike '.', but never 0.
    if (negate) set.flip();
    set.reset(0);
    if (set.none()) Fail("empty character class");
    return set;
  }

  int ClassChar() {
    char c = FText[FPos++];
    if (c == '\\') return Escape();
    return static_cast<unsigned char>(c);
  }

  std::unique_ptr<RegexNode> Atom() {
    char c = Peek();
    switch (c) {
      case '(': {
        ++FPos;
        // Parentheses only group, and no node of their own is made for them.
        auto inner = Alternation();
        if (Peek() != ')') Fail(") expected");
        ++FPos;
        return inner;
      }
      case '[':
        return MakeSet(Class());
      case '"': {
        ++FPos;
        std::unique_ptr<RegexNode> seq;
        while (Peek() != '"') {
          if (AtEnd()) Fail("unterminated string");
          // Each quoted character, escaped or not, becomes a one-character set chained by Concat.
          int ch =
              FText[FPos] == '\\' ? (++FPos, Escape()) : static_cast<unsigned char>(FText[FPos++]);
          CharSet set;
          set.set(ch);
          seq = Concat(std::move(seq), MakeSet(set));
        }
        ++FPos;
        if (!seq) Fail("empty string");
        return seq;
      }
      case '.': {
        ++FPos;
        CharSet set;
        // This set holds everything except 0 and newline.
        set.set();
        set.reset(0);
        set.reset('\n');
        return MakeSet(set);
      }
      case '{': {
        size_t end = FText.find('}', FPos);
        if (end == std::string::npos) Fail("unterminated {name}");
        std::string name = FText.substr(FPos + 1, end - FPos - 1);
        auto it = FMacros.find(name);
        if (it == FMacros.end()) Fail("undefined name {" + name + "}");
        if (FDepth >= kMaxMacroDepth) Fail("names nest too deeply (a cycle?)");
        FPos = end + 1;
        bool anchored = false;
        // The macro's text is parsed alone and returned as one subtree, so "{D}*" repeats the
        // whole of D without extra parentheses.
        return RegexParser(it->second, FMacros, FWhere, FDepth + 1).Parse(false, anchored);
      }
      case '\\': {
        ++FPos;
        CharSet set;
        set.set(Escape());
        return MakeSet(set);
      }
      case '/':
      case '$':
        // Fail is [[noreturn]], so these cases never fall through into one another.
        Fail("trailing context is not supported");
      case '^':
        Fail("^ is only allowed at the start of a rule's pattern");
      case '*':
      case '+':
      case '?':
      case ']':
      case '}':
        Fail(std::string("'") + c + "' needs something to apply to (or a backslash)");
      default: {
        ++FPos;
        CharSet set;
        set.set(static_cast<unsigned char>(c));
        // This catches a NUL byte inside the pattern text.
        if (set.test(0)) Fail("the character 0 cannot be matched");
        return MakeSet(set);
      }
    }
  }

  const std::string& FText;
  const RegexMacros& FMacros;
  const std::string& FWhere;
  int FDepth;
  size_t FPos = 0;
};

}  // namespace

// This is a deep copy, so each expanded repeat owns separate nodes.
std::unique_ptr<RegexNode> RegexNode::Clone() const {
  auto n = std::make_unique<RegexNode>();
  n->Type = Type;
  n->Chars = Chars;
  if (Left) n->Left = Left->Clone();
  if (Right) n->Right = Right->Clone();
  return n;
}

std::unique_ptr<RegexNode> ParseRegex(const std::string& pattern, const RegexMacros& macros,
                                      const std::string& where, bool allowAnchor, bool& anchored) {
  // The top-level parse starts at macro depth 0.
  return RegexParser(pattern, macros, where, 0).Parse(allowAnchor, anchored);
}

}  // namespace tablegen

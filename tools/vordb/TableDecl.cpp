/*
 * Turns one-line table declarations into TTableDecl values and back again. ParseTableDecl runs a
 * TDeclParser, a recursive-descent reader that keeps a single byte position FPos into the text.
 * Before most failures it moves FPos back to the start of the offending token, so the column in
 * the EDeclarationError points at that token. The TypeWords table serves both keyword lookup and
 * the keyword printed by FormatTableDecl, whose output parses back to the same declaration.
 */
#include "tools/vordb/TableDecl.h"

#include <array>
#include <cctype>
#include <utility>

namespace vordb_tool {

namespace {

struct TTypeWord {
  const char* Word;
  TFieldType Type;
};

// The first word of each type is the one the schema listing prints.
constexpr std::array<TTypeWord, 19> TypeWords = {{
    {"string", ftString},     {"char", ftString},       {"smallint", ftSmallint},
    {"integer", ftInteger},   {"int", ftInteger},       {"word", ftWord},
    {"boolean", ftBoolean},   {"bool", ftBoolean},      {"float", ftFloat},
    {"currency", ftCurrency}, {"money", ftCurrency},    {"date", ftDate},
    {"time", ftTime},         {"datetime", ftDateTime}, {"autoinc", ftAutoInc},
    {"blob", ftBlob},         {"memo", ftMemo},         {"graphic", ftGraphic},
    {"fmtmemo", ftFmtMemo},
}};

// Matches a against the literal b, which must be lower-case, ignoring the case of a; both must end
// together, so int does not match integer.
bool SameWord(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i] != 0; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
  }
  return i == a.size() && b[i] == 0;
}

// Case-blind byte comparison of two names of equal length, used to refuse duplicate fields and
// indexes and to find the fields an index names.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Bytes from 0x80 up count as name bytes, so UTF-8 letters stay inside a bare name.
bool IsNameByte(char c) {
  const auto b = static_cast<unsigned char>(c);
  return std::isalnum(b) || c == '_' || b >= 0x80;
}

// Keeps a reference to the text, which must outlive the parser; the temporary in ParseTableDecl
// ends within the call.
class TDeclParser {
 public:
  explicit TDeclParser(const std::string& text) : FText(text) {}

  // Reads the name, '(', one field, then any run of ', field' or '; index' clauses, then ')' and
  // the end of the text. An index may name only fields parsed before it, since ParseIndex checks
  // against table.Fields as they stand at that point.
  TTableDecl Parse() {
    TTableDecl table;
    table.Name = Name("table name");
    Expect('(');
    ParseField(table);
    while (true) {
      SkipBlanks();
      if (Peek() == ',') {
        ++FPos;
        ParseField(table);
      } else if (Peek() == ';') {
        ++FPos;
        ParseIndex(table);
      } else {
        break;
      }
    }
    Expect(')');
    SkipBlanks();
    if (FPos != FText.size()) Fail("unexpected text after the declaration");
    return table;
  }

 private:
  // Columns are 1-based: FPos 0 reports column 1.
  [[noreturn]] void Fail(const std::string& message) const {
    throw EDeclarationError(message, FPos + 1);
  }

  void SkipBlanks() {
    while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos]))) ++FPos;
  }
  char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }
  bool AtEnd() const { return FPos >= FText.size(); }

  void Expect(char c) {
    SkipBlanks();
    if (Peek() != c) Fail(std::string("expected '") + c + "'");
    ++FPos;
  }

  // A bare word (letters, digits, "_") or bracketed text; empty when none is here.
  std::string Word() {
    SkipBlanks();
    std::string word;
    if (Peek() == '[') {
      // start stays on the '[' so bracket errors point there; inside brackets every byte except
      // ']' and control characters is kept.
      const size_t start = FPos++;
      while (!AtEnd() && FText[FPos] != ']') word += FText[FPos++];
      if (AtEnd()) {
        FPos = start;
        Fail("unclosed '['");
      }
      ++FPos;
      if (word.empty()) {
        FPos = start;
        Fail("empty name");
      }
      for (char c : word) {
        if (static_cast<unsigned char>(c) < 0x20) {
          FPos = start;
          Fail("control character in a name");
        }
      }
      return word;
    }
    while (!AtEnd() && IsNameByte(FText[FPos])) word += FText[FPos++];
    return word;
  }

  // The length limit counts bytes, so a UTF-8 name with fewer characters than the limit can still
  // be too long.
  std::string Name(const char* what) {
    const size_t start = (SkipBlanks(), FPos);
    std::string name = Word();
    if (name.empty()) Fail(std::string("expected a ") + what);
    if (name.size() > MaxNameLength) {
      FPos = start;
      Fail(std::string(what) + " too long");
    }
    return name;
  }

  // Reads digits as a string size; for '(300)' it gets 300 and fails at the first digit, since
  // sizes run from 1 to MaxStringSize.
  int Number() {
    SkipBlanks();
    const size_t start = FPos;
    int value = 0;
    while (!AtEnd() && std::isdigit(static_cast<unsigned char>(FText[FPos]))) {
      value = value * 10 + (FText[FPos++] - '0');
      // Stopping once past any valid size keeps int from overflowing on long digit runs; the range
      // check below then fails.
      if (value > 100000) break;
    }
    if (FPos == start) Fail("expected a size");
    if (value < 1 || value > MaxStringSize) {
      FPos = start;
      Fail("a string size runs from 1 to " + std::to_string(MaxStringSize));
    }
    return value;
  }

  // A field is a name unique among earlier fields, a known type keyword, a size in parentheses
  // exactly when the type is string, and at most the word required.
  void ParseField(TTableDecl& table) {
    SkipBlanks();
    const size_t start = FPos;
    TFieldDecl field;
    field.Name = Name("field name");
    for (const TFieldDecl& other : table.Fields) {
      if (SameName(other.Name, field.Name)) {
        FPos = start;
        Fail("field " + field.Name + " declared twice");
      }
    }
    SkipBlanks();
    const size_t typeStart = FPos;
    const std::string type = Word();
    if (type.empty()) Fail("expected a field type");
    field.Type = FieldTypeOfKeyword(type);
    if (field.Type == ftUnknown) {
      FPos = typeStart;
      Fail("unknown field type " + type);
    }
    SkipBlanks();
    if (Peek() == '(') {
      // FPos is still on '(', so the error points there.
      if (field.Type != ftString) Fail("only string fields take a size");
      ++FPos;
      field.Size = Number();
      Expect(')');
    } else if (field.Type == ftString) {
      Fail("a string field needs a size");
    }
    SkipBlanks();
    const size_t flagStart = FPos;
    const std::string flag = Word();
    if (!flag.empty()) {
      if (!SameWord(flag, "required")) {
        FPos = flagStart;
        Fail("unexpected word " + flag);
      }
      field.Required = true;
    }
    table.Fields.push_back(std::move(field));
  }

  void ParseIndex(TTableDecl& table) {
    SkipBlanks();
    const size_t keywordStart = FPos;
    if (!SameWord(Word(), "index")) {
      FPos = keywordStart;
      Fail("expected 'index'");
    }
    SkipBlanks();
    const size_t nameStart = FPos;
    TIndexDecl index;
    index.Name = Name("index name");
    for (const TIndexDecl& other : table.Indexes) {
      if (SameName(other.Name, index.Name)) {
        FPos = nameStart;
        Fail("index " + index.Name + " declared twice");
      }
    }
    Expect('(');
    do {
      SkipBlanks();
      const size_t fieldStart = FPos;
      std::string name = Name("field name");
      bool known = false;
      // Case-blind lookup among the fields declared so far.
      for (const TFieldDecl& field : table.Fields) known = known || SameName(field.Name, name);
      if (!known) {
        FPos = fieldStart;
        Fail("index field " + name + " is not declared");
      }
      index.Fields.push_back(std::move(name));
      SkipBlanks();
    } while (Peek() == ',' && (++FPos, true));
    Expect(')');
    // Option words may come in any order and may repeat; each only ORs in bits, so a repeat
    // changes nothing.
    while (true) {
      SkipBlanks();
      const size_t optionStart = FPos;
      const std::string option = Word();
      if (option.empty()) break;
      if (SameWord(option, "unique")) {
        index.Options |= ixUnique;
      } else if (SameWord(option, "desc")) {
        index.Options |= ixDescending;
      } else if (SameWord(option, "nocase")) {
        index.Options |= ixCaseInsensitive;
      } else if (SameWord(option, "primary")) {
        // primary implies unique, which is why IndexOptionsText prints only primary for it.
        index.Options |= ixPrimary | ixUnique;
      } else {
        FPos = optionStart;
        Fail("unknown index option " + option);
      }
    }
    table.Indexes.push_back(std::move(index));
  }

  const std::string& FText;
  size_t FPos = 0;
};

}  // namespace

TFieldType FieldTypeOfKeyword(const std::string& word) {
  for (const TTypeWord& t : TypeWords) {
    if (SameWord(word, t.Word)) return t.Type;
  }
  return ftUnknown;
}

// The first matching entry wins, so ftString prints as string and ftInteger as integer, never char
// or int; a type absent from TypeWords falls back to FieldTypeName.
std::string KeywordOfFieldType(TFieldType type) {
  for (const TTypeWord& t : TypeWords) {
    if (t.Type == type) return t.Word;
  }
  return FieldTypeName(type);
}

TTableDecl ParseTableDecl(const std::string& text) {
  return TDeclParser(text).Parse();
}

// Fixed order with one word per option; unique is left out beside primary, which brings it back on
// parsing: primary|unique|desc gives ' primary desc'.
std::string IndexOptionsText(TIndexOptions options) {
  std::string text;
  if (options & ixPrimary) text += " primary";
  if ((options & ixUnique) && !(options & ixPrimary)) text += " unique";
  if (options & ixDescending) text += " desc";
  if (options & ixCaseInsensitive) text += " nocase";
  return text;
}

namespace {

// Brackets an empty name or any name with a byte outside IsNameByte, such as a blank.
std::string DeclName(const std::string& name) {
  bool plain = !name.empty();
  for (char c : name) plain = plain && IsNameByte(c);
  return plain ? name : "[" + name + "]";
}

}  // namespace

std::string FormatTableDecl(const TTableDecl& table) {
  std::string text = DeclName(table.Name) + "(";
  for (size_t i = 0; i < table.Fields.size(); ++i) {
    const TFieldDecl& f = table.Fields[i];
    if (i > 0) text += ", ";
    text += DeclName(f.Name) + " " + KeywordOfFieldType(f.Type);
    if (f.Type == ftString) text += "(" + std::to_string(f.Size) + ")";
    if (f.Required) text += " required";
  }
  for (const TIndexDecl& x : table.Indexes) {
    text += "; index " + DeclName(x.Name) + "(";
    for (size_t i = 0; i < x.Fields.size(); ++i)
      text += (i > 0 ? ", " : "") + DeclName(x.Fields[i]);
    text += ")" + IndexOptionsText(x.Options);
  }
  return text + ")";
}

}  // namespace vordb_tool

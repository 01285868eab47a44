/*
 * Parses XML text into a tree of XmlElement by recursive descent. XmlReader keeps one cursor FPos
 * over the text. Document skips the prolog, reads the root through Element (which recurses for
 * each child element) and allows only comments and blanks after it. Malformed input throws
 * InputError with the line of the cursor. The XmlElement lookups then search one parsed element's
 * direct children or attributes by name.
 */
#include "Xml.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "SourceText.h"

namespace tablegen {

namespace {

class XmlReader {
 public:
  // Holds references to both strings, so they must outlive the reader; ParseXml uses the reader
  // only within one expression.
  XmlReader(const std::string& fileName, const std::string& text)
      : FFileName(fileName), FText(text) {}

  std::unique_ptr<XmlElement> Document() {
    SkipMisc();
    if (!StartsWith("<")) Fail("no root element");
    auto root = Element();
    SkipMisc();
    if (FPos != FText.size()) Fail("text after the root element");
    return root;
  }

 private:
  // The line is 1 plus the line feeds before the cursor, so the report names where parsing
  // stopped, not where the broken construct began.
  [[noreturn]] void Fail(const std::string& message) {
    size_t line = 1;
    for (size_t k = 0; k < FPos && k < FText.size(); ++k)
      if (FText[k] == '\n') ++line;
    throw InputError(FFileName + ":" + std::to_string(line) + ": " + message);
  }
  // A match needs all of s: when fewer characters remain, the compared piece is shorter and cannot
  // be equal.
  bool StartsWith(const char* s) const { return FText.compare(FPos, std::strlen(s), s) == 0; }
  void SkipSpace() {
    while (FPos < FText.size() && std::isspace(static_cast<unsigned char>(FText[FPos]))) ++FPos;
  }
  void SkipPast(const char* terminator) {
    size_t end = FText.find(terminator, FPos);
    if (end == std::string::npos) Fail(std::string("missing ") + terminator);
    FPos = end + std::strlen(terminator);
  }
  // Declarations, comments and blanks between elements.
  void SkipMisc() {
    for (;;) {
      SkipSpace();
      if (StartsWith("<?")) {
        SkipPast("?>");
      } else if (StartsWith("<!--")) {
        SkipPast("-->");
      } else {
        return;
      }
    }
  }
  std::string Name() {
    size_t start = FPos;
    while (FPos < FText.size()) {
      char c = FText[FPos];
      if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
          c == '.')
        ++FPos;
      else
        break;
    }
    if (FPos == start) Fail("name expected");
    return FText.substr(start, FPos - start);
  }
  // Resolves the five named entities and numeric references; text without '&' passes through byte
  // for byte. For example "&#x41;" gives entity "#x41", which is read in base 16 from "41" as 65,
  // giving 'A'.
  std::string Decode(const std::string& raw) {
    std::string out;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] != '&') {
        out += raw[i];
        continue;
      }
      size_t end = raw.find(';', i);
      if (end == std::string::npos) Fail("unterminated entity");
      std::string entity = raw.substr(i + 1, end - i - 1);
      if (entity == "lt") {
        out += '<';
      } else if (entity == "gt") {
        out += '>';
      } else if (entity == "amp") {
        out += '&';
      } else if (entity == "quot") {
        out += '"';
      } else if (entity == "apos") {
        out += '\'';
      } else if (!entity.empty() && entity[0] == '#') {
        long code = entity.size() > 1 && (entity[1] == 'x' || entity[1] == 'X')
                        ? std::strtol(entity.c_str() + 2, nullptr, 16)
                        : std::strtol(entity.c_str() + 1, nullptr, 10);
        // Only single bytes 1..255 are accepted; zero, and a reference whose digits do not parse
        // (strtol then gives 0), are rejected, as is any wider code.
        if (code <= 0 || code > 255) Fail("character reference outside 1..255");
        out += static_cast<char>(code);
      } else {
        Fail("unknown entity &" + entity + ";");
      }
      // Resumes after the ';', since the loop's ++i steps past end.
      i = end;
    }
    return out;
  }
  // Called with the cursor on '<'. It reads the name and attributes, returns at once for "/>", and
  // otherwise collects children, comments and text until the matching end tag.
  std::unique_ptr<XmlElement> Element() {
    auto e = std::make_unique<XmlElement>();
    ++FPos;  // '<'
    e->Name = Name();
    for (;;) {
      SkipSpace();
      if (StartsWith("/>")) {
        FPos += 2;
        return e;
      }
      if (StartsWith(">")) {
        ++FPos;
        break;
      }
      std::string attr = Name();
      SkipSpace();
      if (!StartsWith("=")) Fail("= expected after attribute " + attr);
      ++FPos;
      SkipSpace();
      if (FPos >= FText.size() || (FText[FPos] != '"' && FText[FPos] != '\''))
        Fail("quoted attribute value expected");
      char quote = FText[FPos++];
      // The value runs to the next occurrence of the same quote, so the other kind of quote may
      // appear inside it.
      size_t end = FText.find(quote, FPos);
      if (end == std::string::npos) Fail("unterminated attribute value");
      // A repeated attribute overwrites the earlier value.
      e->Attributes[attr] = Decode(FText.substr(FPos, end - FPos));
      FPos = end + 1;
    }
    for (;;) {
      if (FPos >= FText.size()) Fail("element " + e->Name + " is not closed");
      if (StartsWith("</")) {
        FPos += 2;
        // The closing tag must repeat the element's exact name; any other name fails here rather
        // than closing an outer element.
        if (Name() != e->Name) Fail("mismatched closing tag for " + e->Name);
        SkipSpace();
        if (!StartsWith(">")) Fail("> expected");
        ++FPos;
        return e;
      }
      if (StartsWith("<!--")) {
        SkipPast("-->");
      } else if (StartsWith("<")) {
        e->Children.push_back(Element());
      } else {
        size_t end = FText.find('<', FPos);
        if (end == std::string::npos) end = FText.size();
        // Text pieces separated by children or comments are joined into one string.
        e->Text += Decode(FText.substr(FPos, end - FPos));
        FPos = end;
      }
    }
  }

  const std::string& FFileName;
  const std::string& FText;
  size_t FPos = 0;
};

}  // namespace

const XmlElement* XmlElement::Child(const std::string& name) const {
  for (const auto& c : Children)
    if (c->Name == name) return c.get();
  return nullptr;
}

std::vector<const XmlElement*> XmlElement::ChildrenNamed(const std::string& name) const {
  std::vector<const XmlElement*> out;
  for (const auto& c : Children)
    if (c->Name == name) out.push_back(c.get());
  return out;
}

const std::string& XmlElement::Attr(const std::string& name) const {
  auto it = Attributes.find(name);
  // The message names the element and the attribute but carries no file or line, unlike the
  // reader's errors.
  if (it == Attributes.end()) throw InputError("XML element " + Name + " lacks " + name);
  return it->second;
}

std::unique_ptr<XmlElement> ParseXml(const std::string& fileName, const std::string& text) {
  return XmlReader(fileName, text).Document();
}

}  // namespace tablegen

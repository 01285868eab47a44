// A small reader for the XML report that bison writes: elements with attributes and text,
// the five predefined entities, comments and the declaration. Enough for that report, not a
// general XML parser.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tablegen {

struct XmlElement {
  std::string Name;
  std::map<std::string, std::string> Attributes;
  std::vector<std::unique_ptr<XmlElement>> Children;
  std::string Text;  // character data directly inside, entities resolved

  const XmlElement* Child(const std::string& name) const;  // first of that name or nullptr
  std::vector<const XmlElement*> ChildrenNamed(const std::string& name) const;
  // The attribute's value; raises InputError when it is missing.
  const std::string& Attr(const std::string& name) const;
  bool HasAttr(const std::string& name) const { return Attributes.count(name) != 0; }
};

// Raises InputError naming the file on malformed input.
std::unique_ptr<XmlElement> ParseXml(const std::string& fileName, const std::string& text);

}  // namespace tablegen

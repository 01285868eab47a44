// The one-line table declarations of the command-line tool:
//
//   Name(Field type[(size)] [required], ...; index Name(Field, ...)
//   [unique|desc|nocase|primary]...)
//
// Types: string (size 1-255, required), smallint, integer, word, boolean, float, currency,
// date, time, datetime, autoinc, blob, memo, graphic, fmtmemo (with a few aliases: int,
// char, bool, money). Keywords ignore letter case. A name is a run of letters, digits and
// "_" (non-ASCII letters included) or any text in square brackets. Several index clauses
// follow one another, each after a ";". The text is untrusted: every problem is an
// EDeclarationError naming the place (1-based column, in bytes) and nothing else is thrown.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/data/FieldType.h"
#include "platform/data/IndexDefs.h"

namespace vordb_tool {

class EDeclarationError : public std::runtime_error {
 public:
  EDeclarationError(const std::string& message, size_t column)
      : std::runtime_error(message + " at column " + std::to_string(column)), Column(column) {}
  size_t Column;
};

struct TFieldDecl {
  std::string Name;  // as written (UTF-8)
  TFieldType Type = ftUnknown;
  int Size = 0;  // characters of a string, 0 otherwise
  bool Required = false;
};

struct TIndexDecl {
  std::string Name;
  std::vector<std::string> Fields;
  TIndexOptions Options = 0;
};

struct TTableDecl {
  std::string Name;
  std::vector<TFieldDecl> Fields;
  std::vector<TIndexDecl> Indexes;
};

constexpr int MaxStringSize = 255;
constexpr size_t MaxNameLength = 255;

TTableDecl ParseTableDecl(const std::string& text);
// The declaration text that parses back to the same declaration (names in brackets unless
// they are plain words).
std::string FormatTableDecl(const TTableDecl& table);
// The option words of an index, each after a blank: " primary", " unique desc nocase".
std::string IndexOptionsText(TIndexOptions options);

// The field type of a type keyword (any letter case); ftUnknown when it is none.
TFieldType FieldTypeOfKeyword(const std::string& word);
// The keyword that names a field type in declarations and in the schema listing.
std::string KeywordOfFieldType(TFieldType type);

}  // namespace vordb_tool

/*
 * Parameters and their list. TParam keeps a Variant with a declared type and a Bound flag: typed
 * setters fix DataType before storing, while SetValue infers a type only while it is unknown.
 * TParams owns its parameters in creation order and finds them by name ignoring ASCII case.
 * ParseSQL copies a statement while tracking quotes, turning each parameter reference into "?".
 */
#include "platform/data/Params.h"

#include "platform/Collation.h"
#include "platform/Format.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/DbConsts.h"
#include "platform/data/Field.h"

using namespace dbconsts;

namespace {

bool SameName(const std::string& a, const std::string& b) {
  return platform::CollateAscii(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), true) == 0;
}

// Letters, digits, underscore and every byte from 0x80 up continue a name.
bool IsNameChar(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         u >= 0x80;
}

// Any other kind gives ftUnknown, leaving the type open.
TFieldType TypeOfValue(const Variant& value) {
  switch (value.VarType()) {
    case varBoolean:
      return ftBoolean;
    case varInteger:
      return ftInteger;
    case varDouble:
      return ftFloat;
    case varDate:
      return ftDateTime;
    case varString:
      return ftString;
    default:
      return ftUnknown;
  }
}

}  // namespace

// Bound is set for a null value too; a type already given by CreateParam or a typed setter is
// kept.
void TParam::SetValue(const Variant& value) {
  FValue = value;
  Bound = true;
  if (DataType == ftUnknown) DataType = TypeOfValue(value);
}

// Only the value goes; Bound and DataType stay.
void TParam::Clear() {
  FValue = Variant::Null();
}

void TParam::SetAsString(const std::string& value) {
  DataType = ftString;
  SetValue(Variant(value));
}

void TParam::SetAsInteger(int64_t value) {
  DataType = ftInteger;
  SetValue(Variant(static_cast<long long>(value)));
}

void TParam::SetAsFloat(double value) {
  DataType = ftFloat;
  SetValue(Variant(value));
}

void TParam::SetAsBoolean(bool value) {
  DataType = ftBoolean;
  SetValue(Variant(value));
}

void TParam::SetAsDateTime(TDateTime value) {
  DataType = ftDateTime;
  SetValue(Variant::FromDateTime(value));
}

// Takes the field's type directly, even for a null field, with no inference.
void TParam::AssignField(const TField& field) {
  DataType = field.DataType();
  FValue = field.AsVariant();
  Bound = true;
}

void TParam::Assign(const TParam& source) {
  Name = source.Name;
  DataType = source.DataType;
  ParamType = source.ParamType;
  Bound = source.Bound;
  FValue = source.FValue;
}

TParam& TParams::CreateParam(TFieldType dataType, const std::string& name, TParamType paramType) {
  FItems.push_back(std::make_unique<TParam>(name, dataType, paramType));
  return *FItems.back();
}

void TParams::Assign(const TParams& source) {
  if (&source == this) return;
  FItems.clear();
  for (const auto& param : source.FItems) {
    TParam& copy = CreateParam(param->DataType, param->Name, param->ParamType);
    copy.Assign(*param);
  }
}

// Parameters with no match keep their values. Assign also copies Name and types, so a match
// replaces our name's spelling with the source's.
void TParams::AssignValues(const TParams& source) {
  for (const auto& param : FItems) {
    const TParam* other = source.FindParam(param->Name);
    if (other != nullptr) param->Assign(*other);
  }
}

TParam* TParams::FindParam(const std::string& name) const {
  for (const auto& param : FItems)
    if (SameName(param->Name, name)) return param.get();
  return nullptr;
}

TParam& TParams::ParamByName(const std::string& name) const {
  TParam* param = FindParam(name);
  if (param == nullptr) DatabaseError(Format(SParameterNotFound, {name}));
  return *param;
}

// Example: "where a = :id and b = 'x:y' and c = a::int" becomes "where a = ? and b = 'x:y' and c =
// a:int", creating "id".
std::string TParams::ParseSQL(const std::string& sql, bool create) {
  std::string out;
  out.reserve(sql.size());
  char quote = 0;
  size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      out += c;
      ++i;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      out += c;
      ++i;
      continue;
    }
    if (c != ':') {
      out += c;
      ++i;
      continue;
    }
    if (i + 1 < sql.size() && sql[i + 1] == ':') {
      out += ':';
      i += 2;
      continue;
    }
    std::string name;
    size_t end = i + 1;
    if (end < sql.size() && sql[end] == '"') {
      const size_t close = sql.find('"', end + 1);
      // An unclosed quoted name leaves ":" as text, and the '"' then opens an ordinary quoted
      // section.
      if (close == std::string::npos) {
        out += c;
        ++i;
        continue;
      }
      name = sql.substr(end + 1, close - end - 1);
      end = close + 1;
    } else {
      while (end < sql.size() && IsNameChar(sql[end])) ++end;
      name = sql.substr(i + 1, end - i - 1);
    }
    if (name.empty()) {
      out += c;
      ++i;
      continue;
    }
    // Each occurrence becomes "?", but a repeated name, in any case, creates one parameter.
    // Without create, names are not checked.
    if (create && FindParam(name) == nullptr) CreateParam(ftUnknown, name, ptInput);
    out += '?';
    i = end;
  }
  return out;
}

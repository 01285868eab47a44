/*
 * Converts table definitions to and from component text through one property table that lists the
 * streamed properties of TTableDef in streaming order, with getters and setters bound through
 * member pointers. Writing turns an EWriteError into 8581. Reading refuses an Owned definition
 * with 8577, parses into a scratch definition, turns any EReadError into 8451, and checks that
 * fields, index definitions and key fields are usable before copying into the caller's definition.
 * A text that fails to parse or check never reaches the caller's definition. The property table is
 * built once, on first use, and shared by both directions.
 */
#include "engine/tables/TableDefText.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/schema/InternalIndexDefProperties.h"
#include "engine/schema/KeyFieldProperties.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/InternalFieldProperties.h"
#include "engine/tables/RecordLayout.h"
#include "engine/tables/TableHeader.h"
#include "platform/ComponentReader.h"
#include "platform/ComponentWriter.h"

namespace {

using Def = TTableDef;
using TGetInt = int32_t (Def::*)() const;
using TSetInt = void (Def::*)(int32_t);
using TGetString = const std::string& (Def::*)() const;
using TSetString = void (Def::*)(const std::string&);
using TGetBool = bool (Def::*)() const;
using TSetBool = void (Def::*)(bool);
using TGetDate = TDateTime (Def::*)() const;
using TSetDate = void (Def::*)(TDateTime);

constexpr const char* ReadContext = "TTableDef.ReadFromText";
constexpr const char* WriteContext = "TTableDef.WriteToText";

// Integers travel as int64; the int32 range is passed as the property's bounds, matching the
// narrowing cast in the setter. Each helper captures the member pointers by value, so the lambdas
// stay valid after it returns.
void AddInt(TPropertyTable<Def>& t, const char* name, TGetInt get, TSetInt set) {
  t.AddInteger(
      name, [get](const Def& d) -> int64_t { return (d.*get)(); },
      [set](Def& d, int64_t v) { (d.*set)(static_cast<int32_t>(v)); },
      std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
}
void AddString(TPropertyTable<Def>& t, const char* name, TGetString get, TSetString set) {
  t.AddString(
      name, [get](const Def& d) { return (d.*get)(); },
      [set](Def& d, const std::string& v) { (d.*set)(v); });
}
void AddBool(TPropertyTable<Def>& t, const char* name, TGetBool get, TSetBool set) {
  t.AddBoolean(
      name, [get](const Def& d) { return (d.*get)(); }, [set](Def& d, bool v) { (d.*set)(v); });
}
// Dates are streamed as floating-point properties: the getter's TDateTime becomes a double and the
// setter builds a TDateTime back from it.
void AddDate(TPropertyTable<Def>& t, const char* name, TGetDate get, TSetDate set) {
  t.AddFloat(
      name, [get](const Def& d) { return (d.*get)(); }, [set](Def& d, double v) { (d.*set)(v); });
}

// The order of registration here is the order in which properties appear in the text, and it
// follows the declaration order in TTableDef.
std::unique_ptr<TPropertyTable<Def>> MakeTable() {
  auto t = std::make_unique<TPropertyTable<Def>>("TTableDef");
  AddInt(*t, "TableID", &Def::TableID, &Def::SetTableID);
  // OwnerFlag is unsigned, so it gets the range 0 to UINT32_MAX instead of the int32 range of
  // AddInt; an int64 holds both.
  t->AddInteger(
      "OwnerFlag", [](const Def& d) -> int64_t { return d.OwnerFlag(); },
      [](Def& d, int64_t v) { d.SetOwnerFlag(static_cast<uint32_t>(v)); }, 0,
      std::numeric_limits<uint32_t>::max());
  AddString(*t, "TableName", &Def::TableName, &Def::SetTableName);
  AddString(*t, "AltName", &Def::AltName, &Def::SetAltName);
  AddString(*t, "Version", &Def::Version, &Def::SetVersion);
  AddString(*t, "OS", &Def::OS, &Def::SetOS);
  AddDate(*t, "CreationDate", &Def::CreationDate, &Def::SetCreationDate);
  AddDate(*t, "LastModDate", &Def::LastModDate, &Def::SetLastModDate);
  AddString(*t, "CreatedBy", &Def::CreatedBy, &Def::SetCreatedBy);
  AddString(*t, "Password", &Def::Password, &Def::SetPassword);
  AddBool(*t, "Encrypted", &Def::Encrypted, &Def::SetEncrypted);
  AddInt(*t, "SecurityLevel", &Def::SecurityLevel, &Def::SetSecurityLevel);
  AddBool(*t, "Memory", &Def::Memory, &Def::SetMemory);
  AddInt(*t, "RecordSize", &Def::RecordSize, &Def::SetRecordSize);
  AddInt(*t, "DefaultBlobSize", &Def::DefaultBlobSize, &Def::SetDefaultBlobSize);
  AddBool(*t, "UsesBlobs", &Def::UsesBlobs, &Def::SetUsesBlobs);
  // The position of a name in the list is the integer passed to the cast, so the list must follow
  // the enumeration's declaration order.
  t->AddEnumeration(
      "SortOrder", {"soANSI", "soASCII"}, [](const Def& d) { return int{d.SortOrder()}; },
      [](Def& d, int v) { d.SetSortOrder(static_cast<TSortOrder>(v)); });
  AddBool(*t, "InternalTable", &Def::InternalTable, &Def::SetInternalTable);
  t->AddEnumeration(
      "EncryptionLevel", {"encNone", "encWeak", "encStrong"},
      [](const Def& d) { return int{d.EncryptionLevel()}; },
      [](Def& d, int v) { d.SetEncryptionLevel(static_cast<TEncryptionLevel>(v)); });
  // Collections take four callbacks: count and item for writing, clear and add for reading; each
  // item's own properties come from the item property table given.
  t->AddCollection<TKeyFieldItem>(
      "KeyFields", KeyFieldItemProperties(), [](const Def& d) { return d.KeyFields().Count(); },
      [](const Def& d, int i) -> const TKeyFieldItem& { return d.KeyFields().Items(i); },
      [](Def& d) { d.KeyFields().Clear(); },
      [](Def& d) -> TKeyFieldItem& { return d.KeyFields().Add(); });
  t->AddCollection<TInternalFieldItem>(
      "InternalFields", InternalFieldItemProperties(),
      [](const Def& d) { return d.InternalFields().Count(); },
      [](const Def& d, int i) -> const TInternalFieldItem& { return d.InternalFields().Items(i); },
      [](Def& d) { d.InternalFields().Clear(); },
      [](Def& d) -> TInternalFieldItem& { return d.InternalFields().Add(); });
  t->AddCollection<TInternalIndexDef>(
      "InternalIndexDefs", InternalIndexDefProperties(),
      [](const Def& d) { return d.InternalIndexDefs().Count(); },
      [](const Def& d, int i) -> const TInternalIndexDef& {
        return d.InternalIndexDefs().Items(i);
      },
      [](Def& d) { d.InternalIndexDefs().Clear(); },
      [](Def& d) -> TInternalIndexDef& { return d.InternalIndexDefs().Add(); });
  return t;
}

// Every read failure is reported as 8451 under ReadContext, with the message prefixed by "Table
// definition: ".
[[noreturn]] void Damaged(const std::string& message) {
  RaiseDatabaseError(8451, ReadContext, "Table definition: " + message);
}

// What the record manager, the index map and the key fields would otherwise trip over.
void CheckUsable(const TTableDef& def) {
  const TInternalFields& fields = def.InternalFields();
  const int n = fields.Count();
  // The count is bounded before it sizes the seen vector.
  if (n > record::MaxFieldCount) Damaged(std::to_string(n) + " fields");
  // The field indexes must be a permutation of 0 to n - 1. For example, three fields with indexes
  // 2, 0 and 1 pass, but 0, 0 and 2 fail at the second field as a duplicate.
  std::vector<bool> seen(static_cast<size_t>(n), false);
  for (int i = 0; i < n; ++i) {
    const int32_t index = fields.Items(i).FieldIndex();
    // The range test comes before seen is indexed, so a negative or too-large index is reported
    // instead of being read out of bounds.
    if (index < 0 || index >= n || seen[static_cast<size_t>(index)]) {
      Damaged("field " + fields.Items(i).FieldName() + " has field index " + std::to_string(index));
    }
    seen[static_cast<size_t>(index)] = true;
  }
  const int indexes = def.InternalIndexDefs().Count();
  // A table's header has at most tblhdr::MaxIndexCount index slots, so more index definitions
  // could never be stored.
  if (indexes > static_cast<int>(tblhdr::MaxIndexCount)) {
    Damaged(std::to_string(indexes) + " index definitions");
  }
  const TKeyFields& keys = def.KeyFields();
  for (int i = 0; i < keys.Count(); ++i) {
    const TKeyFieldItem& key = keys.Items(i);
    // A string key field with SizeMarkerOffset 0 is refused.
    if (key.DataType == ftString && key.SizeMarkerOffset == 0) {
      Damaged("string key field " + key.FieldName + " has no size marker");
    }
  }
}

}  // namespace

// The function-local static is built on the first call; C++ guarantees that initialization happens
// once, even with concurrent callers.
const TPropertyTable<TTableDef>& TableDefProperties() {
  static const auto table = MakeTable();
  return *table;
}

// Only EWriteError is translated to 8581; any other exception passes through unchanged.
std::string TableDefToText(const TTableDef& definition) {
  try {
    return WriteComponentText(TableDefProperties().Write(definition));
  } catch (const EWriteError& e) {
    RaiseDatabaseError(8581, WriteContext, "Table definition: " + e.Message());
  }
}

void TableDefFromText(std::string_view text, TTableDef& definition) {
  // This check comes before any parsing, so an Owned definition is refused even when the text is
  // sound.
  if (definition.Owned()) RaiseDatabaseError(8577, ReadContext, definition.TableName());
  const TPropertyTable<TTableDef>& properties = TableDefProperties();
  // The text is parsed into this fresh definition rather than into the caller's, so a partial read
  // is thrown away along with it.
  TTableDef read;
  try {
    properties.Read(ReadComponentText(text), read);
  } catch (const EReadError& e) {
    Damaged(e.Message());
  }
  // The usability check runs on the complete scratch definition, before anything is copied.
  CheckUsable(read);
  properties.Copy(read, definition);
}

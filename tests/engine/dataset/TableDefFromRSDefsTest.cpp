// Table definitions built from restructure definitions: the same definition as from the
// class library's definitions, names the engine chooses itself ("ALL") accepted, and a table
// made from one that stores and finds its records.
#include <gtest/gtest.h>

#include <functional>

#include "ConnTestSupport.h"
#include "engine/storage/XorCipher.h"
#include "engine/tables/TableDefText.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;

// The definitions of a table with every kind of field the stored text distinguishes.
void Describe(TRestructureFieldDefs& fields, TRestructureIndexDefs& indexes) {
  fields.AddFieldDef("ID", ftAutoInc, 0);
  fields.AddFieldDef("Name", ftString, 30).Required = true;
  fields.AddFieldDef("Small", ftSmallint, 0);
  fields.AddFieldDef("Count", ftInteger, 0);
  fields.AddFieldDef("Flag", ftBoolean, 0);
  fields.AddFieldDef("Price", ftCurrency, 0);
  fields.AddFieldDef("Day", ftDate, 0);
  fields.AddFieldDef("Stamp", ftDateTime, 0);
  fields.AddFieldDef("Notes", ftMemo, 0);
  fields.AddFieldDef("Code", ftString, 255);
  // The four indexes cover each option kind: primary and unique, case-insensitive, descending over
  // two fields, and a mixed one. In the mixed index the per-field lists make only Small descending
  // and only Code case-insensitive.
  indexes.AddIndexDef("ixID", "ID", ixPrimary | ixUnique);
  indexes.AddIndexDef("ixName", "Name", ixCaseInsensitive);
  indexes.AddIndexDef("ixDayCount", "Day;Count", ixDescending);
  // AddIndexDef returns the new definition, so its per-field option lists can be set after it is
  // added.
  TRestructureIndexDef& mixed = indexes.AddIndexDef("ixMixed", "Code;Small", 0);
  mixed.DescFields = "Small";
  mixed.CaseInsFields = "Code";
}

class TableDefFromRSDefs : public DiskDatabaseTest {
 protected:
  TableDefFromRSDefs() {
    CreateFile();
    Configure(FDb, true);
    FDb.Open();
  }

  // Only points the table at FDb under the name. The caller decides whether to open it or set a
  // definition.
  void Attach(TVorTable& t, const std::string& name) {
    t.SetDataBase(&FDb);
    t.SetTableName(name);
  }

  TVorDataBase FDb;
};

// For disk and in-memory tables, both without encryption and with encStrong, a definition built by
// SetTableDefFromRSDefs must equal one built by SetTableDef from the same description copied into
// TFieldDefs and TIndexDefs.
TEST_F(TableDefFromRSDefs, BuildsWhatTheClassLibraryDefinitionsBuild) {
  for (const bool memory : {false, true}) {
    for (const TEncryptionLevel level : {encNone, encStrong}) {
      SCOPED_TRACE(std::to_string(memory) + " " + std::to_string(level));
      TRestructureFieldDefs fields;
      TRestructureIndexDefs indexes;
      Describe(fields, indexes);
      TFieldDefs fieldDefs(nullptr);
      TIndexDefs indexDefs(nullptr);
      // Both tables start from the same restructure definitions, one through the class library's
      // types and one directly.
      fields.AssignTo(fieldDefs);
      indexes.AssignTo(indexDefs);

      TVorTable fromLibrary;
      Attach(fromLibrary, "Goods");
      fromLibrary.SetEncryptionLevel(level);
      fromLibrary.SetTableDef(memory, fieldDefs, indexDefs);
      TVorTable fromRestructure;
      Attach(fromRestructure, "Goods");
      fromRestructure.SetEncryptionLevel(level);
      fromRestructure.SetTableDefFromRSDefs(memory, fields, indexes);
      // Field identifiers are drawn at random, each time.
      for (TVorTable* t : {&fromLibrary, &fromRestructure}) {
        TInternalFields& layout = t->TableDef().InternalFields();
        // Zeroing every generator ID in both layouts removes the one difference the comparison
        // should ignore.
        for (int i = 0; i < layout.Count(); ++i) layout.Items(i).SetFieldGeneratorID(0);
      }
      // TableDefToText renders the whole definition, so this single comparison covers every field
      // and index option. The counts below then confirm that nothing was dropped on both sides.
      EXPECT_EQ(TableDefToText(fromRestructure.TableDef()), TableDefToText(fromLibrary.TableDef()));
      EXPECT_EQ(fromRestructure.TableDef().InternalFields().Count(), 10);
      EXPECT_EQ(fromRestructure.TableDef().InternalIndexDefs().Count(), 4);
    }
  }
}

// Each case describes definitions that SetTableDefFromRSDefs must refuse, and checks the engine's
// error code for it.
TEST_F(TableDefFromRSDefs, Refusals) {
  struct Case {
    const char* What;
    std::string Table;
    std::function<void(TRestructureFieldDefs&, TRestructureIndexDefs&)> Describe;
    int Code;
  };
  const auto oneField = [](TRestructureFieldDefs& f, TRestructureIndexDefs&) {
    f.AddFieldDef("ID", ftInteger, 0);
  };
  const Case cases[] = {
      {"no fields", "T", [](TRestructureFieldDefs&, TRestructureIndexDefs&) {}, 9492},
      {"an empty table name", "", oneField, 10039},
      {"a table name of 41 characters", std::string(41, 't'), oneField, 10039},
      {"a field name of 41 characters", "T",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) {
         f.AddFieldDef(std::string(41, 'f'), ftInteger, 0);
       },
       10038},
      {"an empty field name", "T",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.AddFieldDef("", ftInteger, 0); },
       10038},
      {"a string of 256 characters", "T",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.AddFieldDef("S", ftString, 256); },
       9606},
      {"a string of no characters", "T",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.AddFieldDef("S", ftString, 0); },
       9606},
      {"an unknown type", "T",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.AddFieldDef("X", 99, 0); }, 10000},
      {"33 indexes", "T",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs& i) {
         f.AddFieldDef("ID", ftInteger, 0);
         // All 33 indexes are on ID with distinct names, so only their number can cause the
         // refusal.
         for (int n = 0; n < 33; ++n) i.AddIndexDef("ix" + std::to_string(n), "ID", 0);
       },
       9604},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TRestructureFieldDefs fields;
    TRestructureIndexDefs indexes;
    c.Describe(fields, indexes);
    TVorTable t;
    Attach(t, c.Table);
    const EngineError error =
        EngineErrorOf([&] { t.SetTableDefFromRSDefs(false, fields, indexes); });
    EXPECT_EQ(error.Code, c.Code) << error.Message;
  }
}

// Names that user tables may not use are the engine's own choice here; a table made from the
// definition keeps and finds its records. The table's name begins with the first character of
// the cipher key, so its enciphered name begins with a zero byte.
TEST_F(TableDefFromRSDefs, MakesAWorkingTable) {
  // The file is recreated with a master key and FDb reopened with the same key, because an
  // encStrong table is refused in a database without encryption.
  FDb.Close();
  CreateFile(1, "masterkey");
  FDb.SetMasterKey("masterkey");
  FDb.Open();
  const std::string name = std::string(1, BuiltInXorKey[0]) + "ates";
  {
    TRestructureFieldDefs fields;
    TRestructureIndexDefs indexes;
    // "ALL" is accepted as a field name on this path, whereas CreateTable in the table tests
    // refuses it with 10041.
    fields.AddFieldDef("ALL", ftBoolean, 0);
    fields.AddFieldDef("Key", ftString, 20);
    indexes.AddIndexDef("ixKey", "Key", ixUnique | ixCaseInsensitive);
    TVorTable t;
    Attach(t, name);
    t.SetEncryptionLevel(encStrong);
    t.SetTableDefFromRSDefs(false, fields, indexes);
    // The enciphered name keeps its full length, so its leading zero byte does not end it.
    EXPECT_EQ(t.TableDef().AltName().size(), name.size());
    EXPECT_EQ(t.TableDef().AltName()[0], '\0');
    FDb.CreateTable(t.TableDef(), true);
  }
  TVorTable t;
  Attach(t, name);
  t.SetIndexName("ixKey");
  t.Open();
  for (const char* key : {"pear", "apple", "fig"}) {
    t.InsertRecord({Variant(key[0] == 'a'), Variant(key)});
  }
  // ixKey is unique and case-insensitive, so "APPLE" collides with the stored "apple". Cancel then
  // leaves the failed insert.
  EXPECT_EQ(EngineErrorOf([&] { t.InsertRecord({Variant(false), Variant("APPLE")}); }).Code, 9729);
  t.Cancel();
  std::vector<std::string> keys;
  for (t.First(); !t.Eof(); t.Next()) keys.push_back(t.FieldByName("Key")->AsString());
  // Records come back in ixKey order, not in the order they were inserted.
  EXPECT_EQ(keys, (std::vector<std::string>{"apple", "fig", "pear"}));
  // A key in another letter case finds "apple", whose ALL field was set true because its key
  // starts with 'a'.
  ASSERT_TRUE(t.FindKey({Variant("Apple")}));
  EXPECT_TRUE(t.FieldByName("ALL")->AsBoolean());
}

}  // namespace

// Disk databases end to end: creating, connecting, the catalogue, tables through the table
// component.
#include <gtest/gtest.h>

#include "ConnTestSupport.h"
#include "platform/StringList.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;

class ConnectionDisk : public DiskDatabaseTest {};

TEST_F(ConnectionDisk, CreatedDatabaseKeepsItsTablesAcrossConnections) {
  CreateFile();
  {
    TVorDataBase db;
    Configure(db);
    db.Open();
    EXPECT_EQ(db.MajorVersion(), 1);
    EXPECT_EQ(db.MinorVersion(), 30);
    EXPECT_EQ(db.DiskFormat(), 2);
    CreateTable(db, "Produkty",
                {{"ProduktID", ftInteger}, {"Opis", ftString, 40}, {"Kcal", ftFloat}},
                {{"ixID", "ProduktID", ixPrimary | ixUnique}});
    TVorTable t;
    t.SetDataBase(&db);
    t.SetTableName("Produkty");
    t.Open();
    for (int i = 1; i <= 5; ++i) {
      t.Append();
      t.FieldByName("ProduktID")->SetAsInteger(i);
      t.FieldByName("Opis")->SetAsString("P" + std::to_string(i));
      t.FieldByName("Kcal")->SetAsFloat(i * 1.5);
      t.Post();
    }
    EXPECT_EQ(t.RecordCount(), 5);
    t.Close();
    db.Close();
  }
  TVorDataBase db;
  Configure(db);
  db.Open();
  TStringList names;
  db.GetTableNames(names, false);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "Produkty");
  TVorTable t;
  t.SetDataBase(&db);
  t.SetTableName("produkty");
  t.Open();
  EXPECT_EQ(t.RecordCount(), 5);
  t.First();
  EXPECT_EQ(t.FieldByName("Opis")->AsString(), "P1");
  t.Last();
  EXPECT_DOUBLE_EQ(t.FieldByName("Kcal")->AsFloat(), 7.5);
}

}  // namespace

// The connection under the reserved name "MEMORY" and the rules of its properties.
#include <gtest/gtest.h>

#include "ConnTestSupport.h"
#include "engine/dataset/VorDataBase.h"
#include "engine/tables/TableDef.h"
#include "platform/StringList.h"

namespace {

using namespace conn_test;

// Directory gains a trailing "/" when set, so "/tmp/data" reads back as "/tmp/data/". A name with
// a path is split: "/var/db/ox.vor" gives name "ox.vor" and directory "/var/db/". A bare name such
// as "plain.vor" keeps the directory already set, and DatabasePath joins the two. An empty
// directory stays empty rather than becoming "/". SetVersion("9.9") leaves Version at "1.30.02".
TEST(ConnectionProperties, PathNamesSplitAndDirectoriesEndWithDelimiter) {
  TVorDataBase db;
  db.SetDirectory("/tmp/data");
  EXPECT_EQ(db.Directory(), "/tmp/data/");
  db.SetDataBaseName("/var/db/ox.vor");
  EXPECT_EQ(db.DataBaseName(), "ox.vor");
  EXPECT_EQ(db.Directory(), "/var/db/");
  db.SetDataBaseName("plain.vor");
  EXPECT_EQ(db.Directory(), "/var/db/");
  EXPECT_EQ(db.DatabasePath(), "/var/db/plain.vor");
  db.SetDirectory("");
  EXPECT_EQ(db.Directory(), "");
  db.SetVersion("9.9");
  EXPECT_EQ(db.Version(), "1.30.02");
}

TEST(ConnectionProperties, FileSettingsChangeOnlyWhileDisconnected) {
  TVorDataBase db;
  db.SetDataBaseName("MEMORY");
  db.Open();
  ASSERT_TRUE(db.Connected());
  const std::vector<std::function<void()>> setters = {
      [&] { db.SetExclusive(true); },           [&] { db.SetReadOnly(true); },
      [&] { db.SetDirectory("/tmp"); },         [&] { db.SetDataBaseName("x.vor"); },
      [&] { db.SetDefaultSortOrder(soASCII); }, [&] { db.SetEncrypted(true); }};
  for (const auto& setter : setters) {
    // Each setter in the list raises code 10120 from TVorDataBase.CheckNotConnected, and the
    // refused values do not stick: Exclusive stays false and the name stays "MEMORY". The LogLine
    // is streamed so a failed context check shows where the error came from.
    const EngineError e = EngineErrorOf(setter);
    EXPECT_EQ(e.Code, 10120);
    EXPECT_TRUE(e.HasContext("TVorDataBase.CheckNotConnected")) << e.LogLine;
  }
  EXPECT_FALSE(db.Exclusive());
  EXPECT_EQ(db.DataBaseName(), "MEMORY");
  // Retry settings may change at any time.
  db.SetLockRetryMaximum(3);
  db.SetLockRetryInterval(7);
  EXPECT_EQ(db.LockRetryMaximum(), 3);
  EXPECT_EQ(db.LockRetryInterval(), 7);
  db.Close();
  EXPECT_FALSE(db.Connected());
}

TEST(ConnectionMemory, EmptyNameIsRefused) {
  TVorDataBase db;
  // With no DataBaseName at all, Open raises 10118 and the connection stays closed.
  const EngineError e = EngineErrorOf([&] { db.Open(); });
  EXPECT_EQ(e.Code, 10118);
  EXPECT_FALSE(db.Connected());
}

TEST(ConnectionMemory, ConnectsWithoutFilesAndAllowsOnlyInMemoryTables) {
  TVorDataBase db;
  db.SetDataBaseName("MEMORY");
  int before = 0;
  int after = 0;
  db.BeforeConnect = [&](TCustomConnection&) { ++before; };
  db.AfterConnect = [&](TCustomConnection&) { ++after; };
  // Open fires each connect hook exactly once. A memory connection has no disk manager, grants
  // AllPrivileges and starts outside a transaction.
  db.Open();
  EXPECT_EQ(before, 1);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(db.DiskMgr(), nullptr);
  EXPECT_EQ(db.SystemPrivileges(), vordb::AllPrivileges);
  EXPECT_FALSE(db.InTransaction());

  // Operations that need a file: 10880.
  const std::vector<std::function<void()>> diskOnly = {[&] { db.LockHeader(true); },
                                                       [&] { db.InternalGetGenerator("g", true); },
                                                       [&] {
                                                         TStringList names;
                                                         db.GetTableNames(names, false);
                                                       },
                                                       [&] { db.DeleteTable("T", false); }};
  for (const auto& op : diskOnly) EXPECT_EQ(EngineErrorOf(op).Code, 10880);

  TTableDef def;
  BuildDefinition(def, "Temp", {{"ID", ftInteger}, {"Name", ftString, 20}}, true);
  // CreateTable gives the definition a positive TableID and stamps it with the engine's version
  // string, the same one SetVersion could not change above.
  db.CreateTable(def, true);
  EXPECT_GT(def.TableID(), 0);
  EXPECT_EQ(def.Version(), "1.30.02");
  TStringList names;
  db.GetTableNames(names, true);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "Temp");
  // The trailing bool picks the in-memory tables: with false the same calls raise 10880, with true
  // they work. The lookup ignores case, so "temp" finds "Temp".
  EXPECT_TRUE(db.TableExists("temp", true));

  TTableDef opened;
  // The target definition is marked as in-memory before it is opened, as is the copy below.
  opened.SetMemory(true);
  db.OpenTableDef("Temp", opened);
  EXPECT_TRUE(opened.InterfacesOpen());
  EXPECT_EQ(opened.Privileges(), vordb::AllPrivileges);
  // Locks and transactions do nothing for in-memory tables.
  db.LockTable(opened, vordb::LockWrite);
  db.LockRecord(opened, 1234);
  db.UnlockRecord(opened, 1234);
  db.UnlockTable(opened);
  db.StartTransaction();
  db.Commit();
  db.Rollback();

  // A table in use cannot be deleted.
  const EngineError inUse = EngineErrorOf([&] { db.DeleteTable("Temp", true); });
  // Deletion is refused with 10053 while `opened` holds the table. CloseTableDef releases it, so
  // the later delete succeeds.
  EXPECT_EQ(inUse.Code, 10053);
  db.CloseTableDef(opened);
  EXPECT_FALSE(opened.InterfacesOpen());

  TTableDef copy;
  copy.SetMemory(true);
  db.GetTableDef("Temp", true, copy);
  EXPECT_EQ(copy.InternalFields().Count(), 2);
  db.DeleteTable("Temp", true);
  EXPECT_FALSE(db.TableExists("Temp", true));
  // Once the table is deleted, the same GetTableDef call that copied both fields raises 10024.
  EXPECT_EQ(EngineErrorOf([&] { db.GetTableDef("Temp", true, copy); }).Code, 10024);

  db.Close();
  // After Close, CheckConnected(true) raises 10113.
  EXPECT_EQ(EngineErrorOf([&] { db.CheckConnected(true); }).Code, 10113);
}

TEST(ConnectionMemory, TablesGoWithTheConnection) {
  TVorDataBase db;
  db.SetDataBaseName("MEMORY");
  db.Open();
  TTableDef def;
  BuildDefinition(def, "Temp", {{"ID", ftInteger}}, true);
  db.CreateTable(def, false);
  db.Close();
  db.Open();
  // Close discards the memory tables, so a fresh Open under "MEMORY" finds no "Temp".
  EXPECT_FALSE(db.TableExists("Temp", true));
}

TEST(ConnectionMemory, TableNamesOutsideOneToFortyCharactersAreRefused) {
  TVorDataBase db;
  db.SetDataBaseName("MEMORY");
  db.Open();
  // Lengths 0 and 41 raise 10039, and 40 is accepted. Opening the 40-character name with one more
  // letter appended raises 10024, so a long name is not cut down to match the stored one.
  for (const std::string& name : {std::string(), std::string(41, 'a')}) {
    TTableDef def;
    BuildDefinition(def, name, {{"ID", ftInteger}}, true);
    EXPECT_EQ(EngineErrorOf([&] { db.CreateTable(def, false); }).Code, 10039) << name.size();
  }
  TTableDef def;
  BuildDefinition(def, std::string(40, 'a'), {{"ID", ftInteger}}, true);
  db.CreateTable(def, false);
  TTableDef opened;
  opened.SetMemory(true);
  EXPECT_EQ(EngineErrorOf([&] { db.OpenTableDef(std::string(40, 'a') + "b", opened); }).Code,
            10024);
}

}  // namespace

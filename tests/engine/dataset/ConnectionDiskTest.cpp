// Disk databases end to end: creating, connecting and its bad input, the catalogue, tables,
// generators, copying and the header lock.
#include <gtest/gtest.h>

#include <fstream>
#include <random>

#include "ConnTestSupport.h"
#include "engine/dataset/VorDataBaseInfo.h"
#include "engine/storage/DiskMgr.h"
#include "engine/tables/RestructureDescription.h"
#include "engine/tables/TableDef.h"
#include "platform/File.h"
#include "platform/StringList.h"
#include "platform/data/Field.h"

namespace {

using namespace conn_test;

// A missing file gives an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole file, so an empty vector leaves a file of zero length.
void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Whether nobody holds the file open (an exclusive open would fail otherwise).
bool FileIsFree(const std::string& path) {
  platform::File file;
  return file.Open(path, platform::Access::Read, platform::Share::Exclusive);
}

// FPath is made public so that the damage lambdas, which take a ConnectionDisk&, can reach it.
class ConnectionDisk : public DiskDatabaseTest {
 public:
  using DiskDatabaseTest::FPath;

  // The database record of the file, as the connection reads it.
  TDatabaseInfo ReadRecord() {
    TDatabaseInfo info;
    const std::vector<uint8_t> bytes = FileBytes(FPath);
    // Takes only the leading DatabaseRecordSize bytes. The file must be at least that long.
    std::copy(bytes.begin(), bytes.begin() + dbfile::DatabaseRecordSize, info.Image().begin());
    return info;
  }
  void WriteRecord(const TDatabaseInfo& info) {
    std::vector<uint8_t> bytes = FileBytes(FPath);
    // Overwrites only the leading record bytes and writes the rest of the file back unchanged.
    std::copy(info.Image().begin(), info.Image().end(), bytes.begin());
    WriteFileBytes(FPath, bytes);
  }
  TVorTable& OpenTable(TVorTable& table, TVorDataBase& db, const std::string& name) {
    table.SetDataBase(&db);
    table.SetTableName(name);
    table.Open();
    return table;
  }
};

TEST_F(ConnectionDisk, CreatedDatabaseKeepsItsTablesAcrossConnections) {
  CreateFile();
  const TDatabaseInfo record = ReadRecord();
  EXPECT_EQ(record.FormatMarker(), 1);
  EXPECT_EQ(record.DatabaseName(), "test.vor");
  EXPECT_EQ(record.Version(), "1.30.02");
  EXPECT_EQ(record.SecurityLevel(), 0u);
  // A freshly created file's stored checksum agrees with one computed from its record.
  EXPECT_EQ(record.Checksum(), record.ComputeChecksum());
  {
    TVorDataBase db;
    Configure(db);
    db.Open();
    EXPECT_EQ(db.MajorVersion(), 1);
    EXPECT_EQ(db.MinorVersion(), 30);
    EXPECT_EQ(db.DiskFormat(), 2);
    // ProduktID carries a primary unique index.
    CreateTable(db, "Produkty",
                {{"ProduktID", ftInteger}, {"Opis", ftString, 40}, {"Kcal", ftFloat}},
                {{"ixID", "ProduktID", ixPrimary | ixUnique}});
    CreateTable(db, "Dania", {{"Opis", ftString, 255}});
    TVorTable t;
    OpenTable(t, db, "Produkty");
    // Records are appended in descending ID order, 5 down to 1.
    for (int i = 5; i >= 1; --i) {
      t.Append();
      t.FieldByName("ProduktID")->SetAsInteger(i);
      t.FieldByName("Opis")->SetAsString("P" + std::to_string(i));
      t.FieldByName("Kcal")->SetAsFloat(i * 1.5);
      t.Post();
    }
    EXPECT_EQ(t.RecordCount(), 5);
  }
  TVorDataBase db;
  Configure(db);
  db.Open();
  TStringList names;
  db.GetTableNames(names, false);
  ASSERT_EQ(names.Count(), 2);
  // The catalogue's order: names without regard to case.
  EXPECT_EQ(names[0], "Dania");
  EXPECT_EQ(names[1], "Produkty");
  TVorTable t;
  // A lower-case name opens the table, so table names are matched without regard to case.
  OpenTable(t, db, "produkty");
  EXPECT_EQ(t.RecordCount(), 5);
  // After reopening, the first record is ID 1 and the last is ID 5 (Kcal 5 × 1.5 = 7.5), although
  // ID 5 was appended first.
  EXPECT_EQ(t.FieldByName("Opis")->AsString(), "P1");
  t.Last();
  EXPECT_DOUBLE_EQ(t.FieldByName("Kcal")->AsFloat(), 7.5);
}

TEST_F(ConnectionDisk, DefaultSortOrderComesFromTheFile) {
  {
    TVorDataBase creator;
    creator.SetDataBaseName(FPath);
    creator.SetDefaultSortOrder(soASCII);
    creator.CreateDatabase();
  }
  // soASCII is stored as 1 in the record.
  EXPECT_EQ(ReadRecord().DefaultSortOrder(), 1u);
  TVorDataBase db;
  Configure(db);
  // Before Open the property shows soANSI. Open replaces it with the file's value.
  EXPECT_EQ(db.DefaultSortOrder(), soANSI);
  db.Open();
  EXPECT_EQ(db.DefaultSortOrder(), soASCII);
}

// Every bad input ends with its error, the component disconnected, the file untouched and
// free for others.
TEST_F(ConnectionDisk, BadFilesAreRefusedWithoutATrace) {
  struct Case {
    const char* Name;
    std::function<void(ConnectionDisk&)> Damage;
    int Code;
  };
  // A fixed seed gives the same random bytes on every run.
  std::mt19937 random(12345);
  const std::vector<Case> cases = {
      {"database name changed",
       [](ConnectionDisk& t) {
         TDatabaseInfo info = t.ReadRecord();
         // Only the case of one letter changes, and the checksum is left as it was.
         info.SetDatabaseName("tesT.vor");
         t.WriteRecord(info);
       },
       8961},
      {"checksum changed",
       [](ConnectionDisk& t) {
         TDatabaseInfo info = t.ReadRecord();
         info.SetChecksum(info.Checksum() ^ 1);
         t.WriteRecord(info);
       },
       8961},
      {"later disk format",
       [](ConnectionDisk& t) {
         TDatabaseInfo info = t.ReadRecord();
         // The checksum is recomputed, so only the version is off.
         info.SetVersion("1.30.03");
         info.SetChecksum(info.ComputeChecksum());
         t.WriteRecord(info);
       },
       12041},
      {"later disk format, checksum not updated",
       [](ConnectionDisk& t) {
         TDatabaseInfo info = t.ReadRecord();
         // The checksum no longer matches, yet the version's code is raised, not the one for a
         // changed checksum.
         info.SetVersion("2.0.10");
         t.WriteRecord(info);
       },
       12041},
      {"zero length", [](ConnectionDisk& t) { WriteFileBytes(t.FPath, {}); }, 8961},
      {"zeros of database size",
       [](ConnectionDisk& t) { WriteFileBytes(t.FPath, std::vector<uint8_t>(10 * 4096, 0)); },
       8961},
      {"cut after the fixed pages",
       [](ConnectionDisk& t) {
         std::vector<uint8_t> bytes = FileBytes(t.FPath);
         // Keeps the first six 4096-byte pages.
         bytes.resize(6 * 4096);
         WriteFileBytes(t.FPath, bytes);
       },
       8961},
      {"one page of text",
       [](ConnectionDisk& t) {
         const std::string text(4096, 'x');
         WriteFileBytes(t.FPath, std::vector<uint8_t>(text.begin(), text.end()));
       },
       8961},
      {"text file of database size",
       [](ConnectionDisk& t) {
         std::string text;
         while (text.size() < 8 * 4096) text += "select * from Produkty where ProduktID = 1;\r\n";
         WriteFileBytes(t.FPath, std::vector<uint8_t>(text.begin(), text.end()));
       },
       8961},
      {"random bytes",
       [&random](ConnectionDisk& t) {
         std::vector<uint8_t> bytes(10 * 4096);
         for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
         WriteFileBytes(t.FPath, bytes);
       },
       8961},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // Recreates the file over the previous case's damage before applying this case's.
    CreateFile();
    c.Damage(*this);
    // Snapshot taken after the damage; both opens below must leave it byte-equal.
    const std::vector<uint8_t> before = FileBytes(FPath);
    // Each case is tried with a shared and with an exclusive open.
    for (bool exclusive : {false, true}) {
      TVorDataBase db;
      Configure(db, exclusive);
      const EngineError e = EngineErrorOf([&] { db.Open(); });
      EXPECT_EQ(e.Code, c.Code) << e.Message;
      EXPECT_FALSE(db.Connected());
      EXPECT_FALSE(db.HeaderLocked());
      // A failed open keeps no master key.
      EXPECT_TRUE(db.MasterKey().empty());
      EXPECT_TRUE(FileIsFree(FPath));
    }
    EXPECT_EQ(FileBytes(FPath), before);
  }
}

TEST_F(ConnectionDisk, ALaterFormatNamesItsVersion) {
  CreateFile();
  TDatabaseInfo info = ReadRecord();
  info.SetVersion("1.30.03");
  info.SetChecksum(info.ComputeChecksum());
  WriteRecord(info);
  TVorDataBase db;
  Configure(db);
  const EngineError e = EngineErrorOf([&] { db.Open(); });
  EXPECT_EQ(e.Code, 12041);
  // The message names the version found in the file, and the log line names the connecting method.
  EXPECT_NE(e.Message.find("Current database disk format is 1.30.03"), std::string::npos);
  EXPECT_TRUE(e.HasContext("TVorDataBase.DoConnect")) << e.LogLine;
}

TEST_F(ConnectionDisk, MissingFileAndEmptyNameAreRefused) {
  TVorDataBase db;
  Configure(db);
  // Open does not create a missing file.
  EXPECT_EQ(EngineErrorOf([&] { db.Open(); }).Code, 9988);
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(platform::FileExists(FPath));
  // The same connection connects once the file is there.
  CreateFile();
  db.Open();
  EXPECT_TRUE(db.Connected());
  db.Close();
  db.SetDataBaseName("");
  // An empty name gets a code of its own, distinct from a missing file.
  EXPECT_EQ(EngineErrorOf([&] { db.Open(); }).Code, 10118);
}

TEST_F(ConnectionDisk, ConnectDisconnectCyclesLeaveNothingBehind) {
  CreateFile();
  TVorDataBase db;
  Configure(db);
  int events = 0;
  // The weights 1, 10, 100 and 1000 make the sum count each event separately. Three cycles with
  // one of each give 3333.
  db.BeforeConnect = [&](TCustomConnection&) { events += 1; };
  db.AfterConnect = [&](TCustomConnection&) { events += 10; };
  db.BeforeDisconnect = [&](TCustomConnection&) { events += 100; };
  db.AfterDisconnect = [&](TCustomConnection&) { events += 1000; };
  CreateTable(db, "T", {{"ID", ftInteger}}, {{"ixID", "ID", ixUnique}});
  // CreateTable connected db by itself. Closing it and resetting the count keeps that connection
  // out of the tally.
  db.Close();
  events = 0;
  for (int cycle = 0; cycle < 3; ++cycle) {
    db.Open();
    TVorTable t;
    OpenTable(t, db, "T");
    t.InsertRecord({Variant(cycle)});
    db.Close();
    // Disconnecting closed the dataset.
    EXPECT_FALSE(t.Active());
    EXPECT_TRUE(FileIsFree(FPath));
  }
  EXPECT_EQ(events, 3 * 1111);
  db.Open();
  TVorTable t;
  OpenTable(t, db, "T");
  // One record per cycle, kept across all three reconnects.
  EXPECT_EQ(t.RecordCount(), 3);
}

TEST_F(ConnectionDisk, ReadOnlyConnectionReadsButDoesNotWrite) {
  CreateFile();
  {
    TVorDataBase db;
    Configure(db);
    CreateTable(db, "T", {{"ID", ftInteger}}, {{"ixID", "ID", ixUnique}});
    TVorTable t;
    OpenTable(t, db, "T");
    t.InsertRecord({Variant(7)});
  }
  // Snapshot after the writable session; the read-only session must leave the file byte-equal.
  const std::vector<uint8_t> before = FileBytes(FPath);
  TVorDataBase db;
  Configure(db);
  db.SetReadOnly(true);
  db.Open();
  TVorTable t;
  OpenTable(t, db, "T");
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 7);
  EXPECT_FALSE(t.CanModify());
  // The insert is refused with some engine error.
  EXPECT_NE(EngineErrorOf([&] { t.InsertRecord({Variant(8)}); }).Code, 0);
  t.Close();
  db.Close();
  EXPECT_EQ(FileBytes(FPath), before);
}

TEST_F(ConnectionDisk, GeneratorsCountFromOneAndSurviveReconnects) {
  CreateFile();
  {
    TVorDataBase db;
    Configure(db);
    db.Open();
    // With the create flag a new generator starts at 1. "g" then finds the same generator, since
    // names ignore case.
    EXPECT_EQ(db.InternalGetGenerator("G", true), 1);
    EXPECT_EQ(db.InternalGetGenerator("G", true), 2);
    EXPECT_EQ(db.InternalGetGenerator("g", false), 3);
    db.CreateGenerator("Tens", 10, 10);
    // The first draw gives 10, and the draw after reconnecting gives 20, a step of 10.
    EXPECT_EQ(db.InternalGetGenerator("Tens", false), 10);
    // A second generator of an existing name is refused.
    EXPECT_EQ(EngineErrorOf([&] { db.CreateGenerator("Tens", 1, 1); }).Code, 9729);
    // A 21-character generator name is refused.
    EXPECT_EQ(EngineErrorOf([&] { db.InternalGetGenerator(std::string(21, 'g'), true); }).Code,
              10125);
  }
  TVorDataBase db;
  Configure(db);
  db.Open();
  // Values persist on disk: G continues at 4.
  EXPECT_EQ(db.InternalGetGenerator("G", false), 4);
  EXPECT_EQ(db.InternalGetGenerator("Tens", false), 20);
  // An unknown generator leaves the generator table unlocked: another connection (another
  // process as far as locks go) still draws values.
  EXPECT_EQ(EngineErrorOf([&] { db.InternalGetGenerator("Nope", false); }).Code, 8579);
  // The child connects separately with only two lock retries, so a lock left behind would soon
  // fail it. It must draw 5, and the parent then draws 6.
  const int code = test_support::RunInChild([&] {
    TVorDataBase other;
    Configure(other);
    other.SetLockRetryMaximum(2);
    other.Open();
    return other.InternalGetGenerator("G", false) == 5 ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(db.InternalGetGenerator("G", false), 6);
}

TEST_F(ConnectionDisk, DeletingATableInUseIsRefusedAndKeepsIt) {
  CreateFile();
  TVorDataBase db;
  Configure(db, true);
  db.Open();
  CreateTable(db, "T", {{"ID", ftInteger}}, {{"ixID", "ID", ixUnique}});
  TVorTable t;
  OpenTable(t, db, "T");
  t.InsertRecord({Variant(1)});
  // The connection is exclusive, but the table is open in t.
  const EngineError e = EngineErrorOf([&] { db.DeleteTable("T", false); });
  EXPECT_EQ(e.Code, 10053);
  EXPECT_NE(e.Message.find("The table T is in use"), std::string::npos);
  // The refusal gives the header lock back.
  EXPECT_FALSE(db.HeaderLocked());
  EXPECT_EQ(t.RecordCount(), 1);
  t.Close();
  // Once the dataset is closed, deletion succeeds, with the name in another case.
  db.DeleteTable("t", false);
  EXPECT_FALSE(db.TableExists("T", false));
  // Reopening the dataset of a deleted table gets the same code as an unknown table below.
  EXPECT_EQ(EngineErrorOf([&] { t.Open(); }).Code, 10024);
  // The name is free again, and the new table starts empty.
  CreateTable(db, "T", {{"ID", ftInteger}}, {{"ixID", "ID", ixUnique}});
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);
}

TEST_F(ConnectionDisk, DeletingNeedsAnExclusiveConnectionAndSparesInternalTables) {
  CreateFile();
  TVorDataBase db;
  Configure(db);
  db.Open();
  CreateTable(db, "T", {{"ID", ftInteger}});
  // A shared connection is refused before the table is looked at.
  EXPECT_EQ(EngineErrorOf([&] { db.DeleteTable("T", false); }).Code, 10121);
  db.Close();
  db.SetExclusive(true);
  db.Open();
  // Internal tables get the same in-use code as an open user table.
  for (const char* name : {"$MSTRTBLUSER", "$MSTRTBLSYSTEM", "$SYSTBL_INTGENERATOR"}) {
    EXPECT_EQ(EngineErrorOf([&] { db.DeleteTable(name, false); }).Code, 10053) << name;
  }
  // The generator table still works after the refused deletions.
  EXPECT_EQ(db.InternalGetGenerator("G", true), 1);
  EXPECT_EQ(EngineErrorOf([&] { db.DeleteTable("Nope", false); }).Code, 10024);
}

// "$" names are the connection's: a user's table of such a name could never be listed or
// deleted, and a catalogue record changed from outside would make a table unreachable.
TEST_F(ConnectionDisk, InternalNamesAreReservedAndTheCatalogueIsReadOnlyToUsers) {
  CreateFile();
  TVorDataBase db;
  Configure(db, true);
  db.Open();
  CreateTable(db, "T", {{"ID", ftInteger}});
  // Any "$" name is refused: a new one as well as those of existing internal tables.
  for (const char* name : {"$Mine", "$MSTRTBLUSER", "$SYSTBL_INTGENERATOR"}) {
    EXPECT_EQ(EngineErrorOf([&] {
                CreateTable(db, name, {{"ID", ftInteger}});
              }).Code,
              10041)
        << name;
    EXPECT_FALSE(db.HeaderLocked());
  }
  EXPECT_FALSE(db.TableExists("$Mine", false));
  TVorTable catalogue;
  OpenTable(catalogue, db, "$MSTRTBLUSER");
  // The catalogue holds one record, the one for T.
  EXPECT_EQ(catalogue.RecordCount(), 1);
  EXPECT_FALSE(catalogue.CanModify());
  EXPECT_ANY_THROW(catalogue.Delete());
  EXPECT_ANY_THROW({
    catalogue.Insert();
    catalogue.FieldByName("Name")->SetAsString("Ghost");
    catalogue.Post();
  });
  // Cancel drops the insert state that the failed Post left behind.
  catalogue.Cancel();
  catalogue.Close();
  db.Close();
  // Reconnecting reads the catalogue afresh; only T is listed.
  db.Open();
  TStringList names;
  db.GetTableNames(names, false);
  ASSERT_EQ(names.Count(), 1);
  EXPECT_EQ(names[0], "T");
  TVorTable t;
  OpenTable(t, db, "T");
  EXPECT_TRUE(t.Active());
}

TEST_F(ConnectionDisk, DuplicateTableIsRefusedAndTheHeaderLockGivenBack) {
  CreateFile();
  TVorDataBase db;
  Configure(db);
  db.Open();
  CreateTable(db, "T", {{"ID", ftInteger}});
  // "t" differs from "T" only in case, so it counts as a duplicate.
  const EngineError e = EngineErrorOf([&] { CreateTable(db, "t", {{"Other", ftString, 5}}); });
  EXPECT_EQ(e.Code, 13060);
  EXPECT_FALSE(db.HeaderLocked());
  // Another process can still change the catalogue.
  const int code = test_support::RunInChild([&] {
    TVorDataBase other;
    Configure(other);
    // Two retries make the child fail fast if the header lock was kept.
    other.SetLockRetryMaximum(2);
    other.Open();
    CreateTable(other, "U", {{"ID", ftInteger}});
    return 0;
  });
  EXPECT_EQ(code, 0);
  TStringList names;
  db.GetTableNames(names, false);
  // The table U that the child created shows up here.
  EXPECT_EQ(names.Count(), 2);
  // The refused table left nothing: its name still opens the first definition.
  TVorTable t;
  OpenTable(t, db, "T");
  EXPECT_NE(t.FindField("ID"), nullptr);
  EXPECT_EQ(t.FindField("Other"), nullptr);
}

TEST_F(ConnectionDisk, NamesLongerThanFortyCharactersNeverReachTheCatalogue) {
  CreateFile();
  TVorDataBase db;
  Configure(db, true);
  db.Open();
  const std::string forty(40, 'n');
  // A 40-character name is accepted; one of 41 characters is refused when creating.
  CreateTable(db, forty, {{"ID", ftInteger}});
  EXPECT_EQ(EngineErrorOf([&] { CreateTable(db, forty + "x", {{"ID", ftInteger}}); }).Code, 10039);
  TVorTable t;
  t.SetDataBase(&db);
  t.SetTableName(forty + "x");
  // At open and delete, the 41-character name is reported as not found, like any unknown table.
  EXPECT_EQ(EngineErrorOf([&] { t.Open(); }).Code, 10024);
  EXPECT_EQ(EngineErrorOf([&] { db.DeleteTable(forty + "x", false); }).Code, 10024);
  EXPECT_TRUE(db.TableExists(forty, false));
  EXPECT_FALSE(db.TableExists(forty + "x", false));
}

TEST_F(ConnectionDisk, CopyOfAnExclusiveConnectionIsByteEqual) {
  CreateFile();
  TVorDataBase db;
  Configure(db, true);
  db.Open();
  CreateTable(db, "T", {{"ID", ftInteger}, {"Memo", ftMemo}}, {{"ixID", "ID", ixUnique}});
  TVorTable t;
  OpenTable(t, db, "T");
  for (int i = 0; i < 50; ++i)
    t.InsertRecord({Variant(i), Variant(std::string(300, 'a' + i % 26))});
  const std::string copy = FDir / "copy.vor";
  db.CopyDatabase(copy, false);
  EXPECT_EQ(FileBytes(copy), FileBytes(FPath));
  // An existing target is refused without overwrite, and replaced with it.
  EXPECT_EQ(EngineErrorOf([&] { db.CopyDatabase(copy, false); }).Code, 1);
  db.CopyDatabase(copy, true);
  // The same file under another name is refused and survives.
  const size_t size = FileBytes(FPath).size();
  EXPECT_EQ(EngineErrorOf([&] { db.CopyDatabase(FDir.Path() + "./test.vor", true); }).Code, 9344);
  EXPECT_EQ(EngineErrorOf([&] { db.CopyDatabase(FPath, true); }).Code, 9344);
  // The failed copies onto the file itself did not change its size.
  EXPECT_EQ(FileBytes(FPath).size(), size);
  t.Close();
  db.Close();

  // The copy is a database of its own.
  TVorDataBase other;
  other.SetDataBaseName(copy);
  other.Open();
  TVorTable u;
  OpenTable(u, other, "T");
  EXPECT_EQ(u.RecordCount(), 50);
  other.Close();
  // A disconnected connection copies the closed file.
  const std::string second = FDir / "second.vor";
  // db still names FPath and, though disconnected, copies it byte for byte.
  db.CopyDatabase(second, false);
  EXPECT_EQ(FileBytes(second), FileBytes(FPath));
  db.SetDataBaseName(FDir / "nope.vor");
  // A missing source gets the same code as opening a missing file.
  EXPECT_EQ(EngineErrorOf([&] { db.CopyDatabase(FDir / "x.vor", false); }).Code, 9988);
}

TEST_F(ConnectionDisk, RollbackUndoesChangesAndRefreshesDatasets) {
  CreateFile();
  TVorDataBase db;
  Configure(db);
  db.Open();
  CreateTable(db, "T", {{"ID", ftInteger}}, {{"ixID", "ID", ixUnique}});
  TVorTable t;
  OpenTable(t, db, "T");
  t.InsertRecord({Variant(1)});
  db.StartTransaction();
  EXPECT_TRUE(db.InTransaction());
  t.InsertRecord({Variant(2)});
  t.InsertRecord({Variant(3)});
  EXPECT_EQ(t.RecordCount(), 3);
  // Rollback removes IDs 2 and 3, and the open dataset is refreshed to the one record left.
  db.Rollback();
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(t.RecordCount(), 1);
  t.First();
  EXPECT_EQ(t.FieldByName("ID")->AsInteger(), 1);
  db.StartTransaction();
  t.InsertRecord({Variant(4)});
  db.Commit();
  t.Close();
  db.Close();
  db.Open();
  t.Open();
  // IDs 1 and 4 survive the reconnect; the rolled-back records never reached the file.
  EXPECT_EQ(t.RecordCount(), 2);
}

TEST_F(ConnectionDisk, FailuresWhileDisconnectingAreLoggedAndDisconnectingGoesOn) {
  CreateFile();
  TVorDataBase db;
  Configure(db);
  db.Open();
  CreateTable(db, "T", {{"ID", ftInteger}});
  TVorTable t;
  OpenTable(t, db, "T");
  // The dataset's close handler throws, and Close still finishes disconnecting and frees the file.
  t.BeforeClose = [](TDataSet&) { throw Exception("refusing to close"); };
  db.Close();
  EXPECT_FALSE(db.Connected());
  EXPECT_TRUE(FileIsFree(FPath));
  bool logged = false;
  // Looks for one log line that names both the disconnect method and the thrown text.
  for (const std::string& line : EngineLogger().LinesSnapshot()) {
    logged = logged || (line.find("TVorDataBase.DoDisconnect") != std::string::npos &&
                        line.find("refusing to close") != std::string::npos);
  }
  EXPECT_TRUE(logged);
  // Cleared so that no later close of t runs the throwing handler.
  t.BeforeClose = nullptr;
}

TEST_F(ConnectionDisk, TablesGetObjectIdentifiersThatGoWithThem) {
  CreateFile();
  TVorDataBase db;
  Configure(db, true);
  db.Open();
  CreateTable(db, "First", {{"ID", ftInteger}});
  CreateTable(db, "Second", {{"ID", ftInteger}});
  // Identifiers are looked up without regard to case.
  const int32_t first = db.GetObjectID("first");
  const int32_t second = db.GetObjectID("Second");
  EXPECT_GT(first, 0);
  EXPECT_GT(second, 0);
  EXPECT_NE(first, second);
  // "ALL" gives 0, as an unknown name does.
  EXPECT_EQ(db.GetObjectID("ALL"), 0);
  EXPECT_EQ(db.GetObjectID("Nope"), 0);
  db.DeleteTable("First", false);
  // A deleted table's identifier goes with it, and the other table keeps its own.
  EXPECT_EQ(db.GetObjectID("First"), 0);
  EXPECT_EQ(db.GetObjectID("Second"), second);
}

TEST_F(ConnectionDisk, UpdatedDefinitionsAreStoredAndRecordsKept) {
  CreateFile();
  TVorDataBase db;
  Configure(db, true);
  db.Open();
  CreateTable(db, "T", {{"ID", ftInteger}, {"Old", ftString, 10}}, {{"ixID", "ID", ixUnique}});
  {
    TVorTable t;
    OpenTable(t, db, "T");
    t.InsertRecord({Variant(1), Variant("one")});
  }
  TTableDef def;
  db.GetTableDef("T", false, def);
  // Renames only the second field of the stored definition.
  def.InternalFields().Items(1).SetFieldName("Renamed");
  TRestructureDescription description;
  // With csDefinitionOnly the stored definition changes and the records are kept, as "one" under
  // the new name shows.
  description.FieldChangeStatus = csDefinitionOnly;
  db.UpdateTableDef(def, description);
  EXPECT_FALSE(db.HeaderLocked());
  db.Close();
  db.Open();
  TVorTable t;
  OpenTable(t, db, "T");
  EXPECT_EQ(t.FindField("Old"), nullptr);
  EXPECT_EQ(t.FieldByName("Renamed")->AsString(), "one");
  // Only an exclusive connection restructures.
  t.Close();
  db.Close();
  db.SetExclusive(false);
  db.Open();
  TTableDef again;
  db.GetTableDef("T", false, again);
  // A shared connection is refused with the same code as a shared deletion.
  EXPECT_EQ(EngineErrorOf([&] { db.UpdateTableDef(again, description); }).Code, 10121);
}

TEST_F(ConnectionDisk, RebuildTableRefillsATableFromAnotherFile) {
  CreateFile();
  TVorDataBase db;
  Configure(db, true);
  db.Open();
  CreateTable(db, "T", {{"ID", ftInteger}, {"Memo", ftMemo}}, {{"ixID", "ID", ixUnique}});
  TVorTable t;
  OpenTable(t, db, "T");
  for (int i = 1; i <= 10; ++i) t.InsertRecord({Variant(i), Variant(std::string(i * 50, 'r'))});
  const std::string copy = FDir / "copy.vor";
  // The copy still holds all ten records.
  db.CopyDatabase(copy, false);
  t.First();
  for (int i = 0; i < 4; ++i) t.Delete();
  EXPECT_EQ(t.RecordCount(), 6);
  // The table is in use here: refused.
  EXPECT_EQ(EngineErrorOf([&] { db.RebuildTable("T", copy, nullptr); }).Code, 10031);
  t.Close();
  // Returns 0 on success and refills the table from the copy's ten records. The last memo is 10 ×
  // 50 = 500 characters.
  EXPECT_EQ(db.RebuildTable("T", copy, nullptr), 0);
  t.Open();
  EXPECT_EQ(t.RecordCount(), 10);
  t.Last();
  EXPECT_EQ(t.FieldByName("Memo")->AsString(), std::string(500, 'r'));
}

}  // namespace

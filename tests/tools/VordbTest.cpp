// The vordb program run as a process on scratch databases: each command, its failures and
// exit statuses, CSV round trips, the all-or-nothing import, dump against an oracle, and
// check against deliberate damage.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "VordbTestSupport.h"
#include "engine/dataset/VorDataBase.h"

namespace vordb_test {
namespace {

using test_support::ScratchDir;

// Each test gets a fresh ScratchDir. Relative file names given to Vordb, such as "a.vor", are the
// files the tests reach as FDir / name.
class VordbTest : public ::testing::Test {
 protected:
  // Runs vordb with these arguments for the fixture's directory and returns its exit status and
  // output as a TRun.
  TRun Vordb(const std::vector<std::string>& args) { return RunVordb(FDir, args); }

  // A database with the table declared, and the CSV text imported when given.
  void MakeTable(const std::string& file, const std::string& decl, const std::string& csv = "") {
    // On a failure, ASSERT returns from this helper only, skipping the later steps that need the
    // file and table; the calling test goes on.
    ASSERT_EQ(Vordb({"create", file}).Status, 0);
    const TRun made = Vordb({"create-table", file, decl});
    ASSERT_EQ(made.Status, 0) << made.Err;
    if (!csv.empty()) {
      // The CSV always goes through in.csv in the scratch directory, overwritten for each table.
      WriteFile(FDir / "in.csv", csv);
      const TRun imported = Vordb({"import", file, TableName(decl), "in.csv"});
      ASSERT_EQ(imported.Status, 0) << imported.Err;
    }
  }
  // The table name is everything before '(': "Dania(Nazwa string(10))" gives "Dania". A
  // declaration without '(' is returned whole.
  static std::string TableName(const std::string& decl) { return decl.substr(0, decl.find('(')); }

  ScratchDir FDir;
};

TEST_F(VordbTest, EveryCommandOnASmallDatabase) {
  const std::string decl =
      "Produkty(ID integer required, Opis string(40), Kcal float, Dodano datetime, Notatka memo; "
      "index ixID(ID) primary; index ixOpis(Opis) desc nocase)";
  // Two records are imported out of ID order, so the dump below shows the primary index sorting
  // them.
  MakeTable("a.vor", decl, "ID,Opis,Kcal\n2,Żurek,61.5\n1,Chleb,250\n");
  MakeTable("b.vor", "Dania(Nazwa string(10))");

  EXPECT_EQ(Lines(Vordb({"tables", "a.vor"}).Out), std::vector<std::string>{"Produkty"});

  // The schema ends with a declaration that builds the same table again.
  const TRun schema = Vordb({"schema", "a.vor", "Produkty"});
  ASSERT_EQ(schema.Status, 0) << schema.Err;
  const std::string declared = Lines(schema.Out).back();
  ASSERT_EQ(declared, "declaration: " + decl);
  // substr(13) drops the 13 characters of "declaration: ", leaving the text that create-table
  // accepts.
  ASSERT_EQ(Vordb({"create-table", "b.vor", declared.substr(13)}).Status, 0);
  // Built from the printed declaration, the copy in b.vor must print the very same schema.
  EXPECT_EQ(Vordb({"schema", "b.vor", "Produkty"}).Out, schema.Out);
  EXPECT_EQ(Lines(Vordb({"tables", "b.vor"}).Out), (std::vector<std::string>{"Dania", "Produkty"}));

  const TRun info = Vordb({"info", "a.vor"});
  ASSERT_EQ(info.Status, 0) << info.Err;
  EXPECT_NE(info.Out.find("checksum           ok"), std::string::npos);
  // These checks search for fragments together with their column padding, so a change of layout
  // breaks them.
  EXPECT_NE(info.Out.find("1        records  1"), std::string::npos) << info.Out;
  EXPECT_NE(info.Out.find("Produkty                                 2\n"), std::string::npos);

  const TRun dump = Vordb({"dump", "a.vor", "Produkty"});
  // A tab-separated header, then the records in ID order. Unset datetime and memo fields print as
  // empty, and 250 prints without a fraction.
  EXPECT_EQ(dump.Out, "ID\tOpis\tKcal\tDodano\tNotatka\n1\tChleb\t250\t\t\n2\tŻurek\t61.5\t\t\n");
  // Descending, without regard to case.
  EXPECT_EQ(Lines(Vordb({"dump", "a.vor", "Produkty", "--index", "ixOpis"}).Out)[1].substr(0, 2),
            "2\t");
  // --count prints only the number of records.
  EXPECT_EQ(Vordb({"dump", "a.vor", "Produkty", "--count"}).Out, "2\n");

  for (const char* file : {"a.vor", "b.vor"}) {
    const TRun check = Vordb({"check", file});
    EXPECT_EQ(check.Status, 0) << check.Out;
    // A clean check exits 0 and its report starts with "clean:".
    EXPECT_EQ(check.Out.substr(0, 6), "clean:") << check.Out;
  }
  EXPECT_EQ(Vordb({"--help"}).Status, 0);
}

TEST_F(VordbTest, UsageErrorsAndFilesThatCannotBeOpened) {
  MakeTable("a.vor", "T(ID integer; index ixID(ID) primary)");
  // A level-1 database needs a key; below, a wrong or missing key must fail like a damaged file.
  ASSERT_EQ(Vordb({"create", "enc.vor", "--level", "1", "--key", "sesame"}).Status, 0);
  // 8192 bytes of 'x' make a file that exists but is no database.
  WriteFile(FDir / "junk.vor", std::string(8192, 'x'));
  struct Case {
    std::vector<std::string> Args;
    const char* Message;
  };
  // Every case must exit with status 2 and write to standard error a message that starts with
  // "vordb: " and contains the given text; declaration errors give a column.
  const Case cases[] = {
      {{}, "no command"},
      {{"frobnicate", "a.vor"}, "unknown command frobnicate"},
      {{"tables"}, "wrong number of arguments"},
      {{"tables", "a.vor", "extra"}, "wrong number of arguments"},
      {{"tables", "a.vor", "--index", "x"}, "unknown option --index"},
      {{"dump", "a.vor", "T", "--range", "1"}, "--range needs a value"},
      {{"create", "new.vor", "--level", "3"}, "--level is 0, 1 or 2"},
      {{"create", "new.vor", "--level", "1"}, "needs --key"},
      {{"create", "a.vor"}, "the file exists"},
      {{"tables", "missing.vor"}, "missing.vor: no such database file"},
      {{"check", "missing.vor"}, "no such database file"},
      {{"tables", "junk.vor"}, "junk.vor: "},
      {{"tables", "enc.vor", "--key", "wrong"}, "enc.vor: "},
      {{"check", "enc.vor", "--key", "wrong"}, "enc.vor: "},
      {{"check", "enc.vor"}, "enc.vor: "},
      {{"schema", "a.vor", "Nothing"}, "no table Nothing"},
      {{"schema", "a.vor", "$MSTRTBLUSER"}, "no table $MSTRTBLUSER"},
      {{"create-table", "a.vor", "U(ID integer"}, "declaration: expected ')' at column 13"},
      {{"create-table", "a.vor", "U(中 integer)"}, "lacks"},
      {{"create-table", "a.vor", "U(A text)"}, "unknown field type text at column 5"},
      {{"create-table", "a.vor", "U(A string)"}, "a string field needs a size at column 11"},
      {{"create-table", "a.vor", "U(A string(256))"},
       "a string size runs from 1 to 255 at column 12"},
      {{"create-table", "a.vor", "U(A integer(4))"}, "only string fields take a size"},
      {{"create-table", "a.vor", "U(A int, a int)"}, "field a declared twice at column 10"},
      {{"create-table", "a.vor", "U(A int; index i(B))"},
       "index field B is not declared at column 18"},
      {{"create-table", "a.vor", "U(A int; index i(A) fast)"}, "unknown index option fast"},
      {{"create-table", "a.vor", "U([A int)"}, "unclosed '['"},
      {{"create-table", "a.vor", "U(A int) x"}, "unexpected text after the declaration"},
      {{"import", "a.vor", "T", "missing.csv"}, "missing.csv: no such file"},
      {{"dump", "a.vor", "T", "--index", "ixNone"}, "ixNone"},
  };
  for (const Case& c : cases) {
    const TRun run = Vordb(c.Args);
    EXPECT_EQ(run.Status, 2) << c.Message << "\n" << run.Err;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(run.Err.rfind("vordb: ", 0), 0u) << run.Err;
  }
  // With the right key both commands succeed, so the failures above came from the key alone.
  EXPECT_EQ(Vordb({"tables", "enc.vor", "--key", "sesame"}).Status, 0);
  EXPECT_EQ(Vordb({"check", "enc.vor", "--key", "sesame"}).Status, 0);
}

TEST_F(VordbTest, ALockedFileIsRefused) {
  MakeTable("a.vor", "T(ID integer)");
  // A second handle, opened exclusively in this process, holds the file while the program runs.
  TVorDataBase holder;
  holder.SetDataBaseName(FDir / "a.vor");
  holder.SetExclusive(true);
  holder.Open();
  for (const char* command : {"tables", "create-table"}) {
    std::vector<std::string> args = {command, "a.vor"};
    // create-table needs a declaration as its third argument.
    if (args[0] == "create-table") args.push_back("U(ID integer)");
    const TRun run = Vordb(args);
    EXPECT_EQ(run.Status, 2) << command << run.Out;
    EXPECT_NE(run.Err.find("a.vor: "), std::string::npos) << run.Err;
  }
  holder.Close();
  // Once the holder has closed, the same command succeeds.
  EXPECT_EQ(Vordb({"tables", "a.vor"}).Status, 0);
}

TEST_F(VordbTest, CsvRoundTripKeepsPolishTextQuotesCommasLineBreaksAndNulls) {
  const std::string decl =
      "T(ID integer required, Tekst string(60), Ile float, Dzien date, Kiedy datetime, Tak "
      "boolean, "
      "Dlugi memo, Dane blob; index ixID(ID) primary)";
  // Covers CR LF line ends, a quoted field with a line break inside, doubled quotes, a record with
  // only its ID, and text with surrounding spaces.
  const std::string csv =
      "ID,Tekst,Ile,Dzien,Kiedy,Tak,Dlugi,Dane\r\n"
      "1,Zażółć gęślą jaźń,0.1,2024-02-29,2024-02-29 23:59:58.250,true,\"wiersz 1\r\nwiersz "
      "2\",00ff10\r\n"
      "2,\"przecinek, i \"\"cudzysłów\"\"\",-1e+300,1899-12-30,,false,,\r\n"
      "3,,,,,,\"\",\r\n"
      "4,\" spacje \",123456.789,,2000-01-01 00:00:00,,ĄĆĘŁŃÓŚŹŻ,\r\n";
  MakeTable("a.vor", decl, csv);
  const TRun exported = Vordb({"export", "a.vor", "T", "out.csv"});
  ASSERT_EQ(exported.Status, 0) << exported.Err;
  // The empty memo of record 3 is no value at all in the engine.
  std::string expected = csv;
  // The text replaced is 3, six commas, two quotes and a comma: 10 characters. The replacement
  // drops only the two quotes of the empty memo.
  expected.replace(expected.find("3,,,,,,\"\","), 10, "3,,,,,,,");
  EXPECT_EQ(ReadFile(FDir / "out.csv"), expected);

  // And back in again, into a second file: the same export.
  MakeTable("b.vor", decl);
  ASSERT_EQ(Vordb({"import", "b.vor", "T", "out.csv"}).Status, 0);
  // Without a file name, export writes the CSV to standard output, which must equal the first
  // export.
  EXPECT_EQ(Vordb({"export", "b.vor", "T"}).Out, expected);
  EXPECT_EQ(Vordb({"check", "b.vor"}).Status, 0);
}

TEST_F(VordbTest, AFailedImportLeavesTheTableAsItWas) {
  MakeTable("a.vor", "T(ID integer required, Nazwa string(8); index ixID(ID) primary)",
            "ID,Nazwa\n1,stary\n2,stary\n");
  // Compared after each failed import to show that nothing was kept.
  const std::string before = Vordb({"export", "a.vor", "T"}).Out;
  auto bigCsv = [](int badLine, const std::string& badText) {
    std::string csv = "ID,Nazwa\n";
    for (int line = 2; line <= 2000; ++line) {
      csv += std::to_string(line + 10) + "," + (line == badLine ? badText : "nowy") + "\n";
    }
    return csv;
  };
  struct Case {
    std::string Csv;
    const char* Message;
  };
  const Case cases[] = {
      {bigCsv(1000, "za długi tekst"),
       "line 1000, column 2 (Nazwa): text longer than 8 characters"},
      {bigCsv(1000, "中"), "line 1000, column 2 (Nazwa): a character that Windows-1250 lacks"},
      {bigCsv(1000, "\"x\"y"), "line 1000, column 2: text after a closing quote"},
      {bigCsv(2000, "a,b"), "line 2000: 3 fields, the header names 2"},
      {"ID,Nazwa\n5,a\n1,dup\n", "line 3: "},  // a key violation
      {"ID,Nazwa\nx,a\n", "line 2, column 1 (ID): not a whole number: x"},
      {"ID,Nazwa\n99999999999,a\n", "line 2, column 1 (ID): "},
      {"ID,Cena\n1,2\n", "line 1, column 2: no field Cena in the table"},
      {"ID,Nazwa\n7,\"open\n", "line 2, column 2: unclosed quote"},
  };
  for (const Case& c : cases) {
    WriteFile(FDir / "bad.csv", c.Csv);
    const TRun run = Vordb({"import", "a.vor", "T", "bad.csv"});
    // Bad data gives exit status 1, unlike the usage errors' 2.
    EXPECT_EQ(run.Status, 1) << c.Message;
    EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    EXPECT_EQ(Vordb({"export", "a.vor", "T"}).Out, before) << c.Message;
  }
  // The table still checks clean after all the failed imports.
  EXPECT_EQ(Vordb({"check", "a.vor"}).Status, 0);
  WriteFile(FDir / "good.csv", bigCsv(0, ""));
  const TRun good = Vordb({"import", "a.vor", "T", "good.csv"});
  EXPECT_EQ(good.Out, "1999 records imported\n");
  EXPECT_EQ(good.Err, "");  // no progress lines when standard error is no terminal
  EXPECT_EQ(Vordb({"dump", "a.vor", "T", "--count"}).Out, "2001\n");
  EXPECT_EQ(Vordb({"check", "a.vor"}).Status, 0);
}

TEST_F(VordbTest, DumpShowsTheRecordsOfTheFilterAndRange) {
  struct Row {
    int Id, Grupa;
    std::string Opis;
    double Kcal;
  };
  // The fixed seed gives the same 300 rows on every run; rows is the oracle that each dump is
  // compared with.
  std::mt19937 random(20);
  const std::vector<std::string> words = {"żółw", "jabłko", "Chleb", "masło", "ser"};
  std::vector<Row> rows;
  std::string csv = "ID,Grupa,Opis,Kcal\n";
  for (int id = 1; id <= 300; ++id) {
    Row r{id, static_cast<int>(random() % 7), words[random() % words.size()],
          static_cast<double>(random() % 5000) / 10};
    rows.push_back(r);
    char kcal[32];
    std::snprintf(kcal, sizeof kcal, "%.1f", r.Kcal);
    csv += std::to_string(r.Id) + "," + std::to_string(r.Grupa) + "," + r.Opis + "," + kcal + "\n";
  }
  MakeTable("a.vor",
            "P(ID integer, Grupa integer, Opis string(20), Kcal float; index ixID(ID) primary; "
            "index ixGrupa(Grupa); index ixOpis(Opis))",
            csv);
  struct Case {
    std::vector<std::string> Options;
    std::function<bool(const Row&)> Passes;
  };
  // Each set of options is paired with a lambda that computes the same selection; --range on
  // ixGrupa includes both ends.
  const Case cases[] = {
      {{"--filter", "Grupa = 3"}, [](const Row& r) { return r.Grupa == 3; }},
      {{"--filter", "Kcal > 250"}, [](const Row& r) { return r.Kcal > 250; }},
      {{"--filter", "Grupa >= 2 and Grupa < 4 and Kcal < 300"},
       [](const Row& r) { return r.Grupa >= 2 && r.Grupa < 4 && r.Kcal < 300; }},
      {{"--filter", "Opis = 'żółw'"}, [](const Row& r) { return r.Opis == "żółw"; }},
      {{"--filter", "ID < 20 or ID > 290 or Grupa = 6"},
       [](const Row& r) { return r.Id < 20 || r.Id > 290 || r.Grupa == 6; }},
      {{"--index", "ixGrupa", "--range", "2", "3"},
       [](const Row& r) { return r.Grupa >= 2 && r.Grupa <= 3; }},
      {{"--index", "ixGrupa", "--range", "1", "4", "--filter", "Kcal < 100"},
       [](const Row& r) { return r.Grupa >= 1 && r.Grupa <= 4 && r.Kcal < 100; }},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"dump", "a.vor", "P"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const TRun run = Vordb(args);
    ASSERT_EQ(run.Status, 0) << run.Err;
    std::vector<int> shown, expected;
    std::vector<std::string> lines = Lines(run.Out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "ID\tGrupa\tOpis\tKcal");
    // stoi reads the leading ID of each record line and stops at the first tab.
    for (size_t i = 1; i < lines.size(); ++i) shown.push_back(std::stoi(lines[i]));
    for (const Row& r : rows) {
      if (c.Passes(r)) expected.push_back(r.Id);
    }
    // The primary order is ID; another index orders by its key, so compare as sets there.
    if (c.Options[0] == "--index") std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, expected) << c.Options[1];
    // The same arguments with --count must report the oracle's number of records.
    args.push_back("--count");
    EXPECT_EQ(Vordb(args).Out, std::to_string(expected.size()) + "\n") << c.Options[1];
  }
}

TEST_F(VordbTest, CheckFindsEachDeliberateDamage) {
  // One user table (id 1): 50 records in one leaf of its only index, a long memo in record 7.
  std::string csv = "ID,Notatka\n";
  for (int id = 1; id <= 50; ++id)
    csv += std::to_string(id) + "," + (id == 7 ? std::string(3000, 'm') : "") + "\n";
  MakeTable("clean.vor", "T(ID integer, Notatka memo; index ixID(ID) primary)", csv);
  // The clean file as bytes; every damage below is applied to a fresh copy of it.
  const std::string clean = ReadFile(FDir / "clean.vor");
  ASSERT_EQ(Vordb({"check", "clean.vor"}).Status, 0) << Vordb({"check", "clean.vor"}).Out;

  // The leaf of ixID: IsLeaf 1 and 50 entries.
  size_t leaf = 0, entrySize = 0;
  for (size_t page : PagesOf(clean, 1, 8)) {
    const size_t at = page * 4096;
    // A page counts as the leaf when its first word is 1 and its second a positive multiple of 50,
    // taken as the bytes of its 50 entries. When several match, the last one found is kept.
    if (GetU32(clean, at) == 1 && GetU32(clean, at + 4) > 0 && GetU32(clean, at + 4) % 50 == 0) {
      leaf = at;
      entrySize = GetU32(clean, at + 4) / 50;
    }
  }
  ASSERT_NE(leaf, 0u);
  // The first block of the memo's chain: a blob block with a next link.
  size_t chainHead = 0;
  for (size_t page : PagesOf(clean, 1, 10)) {
    // Steps through the page 8 bytes at a time until a head is found. A head has a non-zero next
    // link, a byte count from 9 to 4095, and 'm' at both ends of the counted data.
    for (size_t at = page * 4096; at < (page + 1) * 4096 && chainHead == 0; at += 8) {
      const uint32_t next = GetU32(clean, at), count = GetU32(clean, at + 4);
      if (next != 0 && count > 8 && count < 4096 && clean[at + 8] == 'm' &&
          clean[at + 8 + count - 1] == 'm') {
        chainHead = at;
      }
    }
  }
  ASSERT_NE(chainHead, 0u);
  // The first free record run of the table, from its header (the user table-header map on
  // page 3 holds its address; the header keeps the run at 12).
  const uint32_t freeRun = GetU32(clean, GetU32(clean, 3 * 4096 + 4) + 12);
  ASSERT_NE(freeRun, 0u);

  struct Damage {
    const char* Name;
    std::function<void(std::string&)> Apply;
    const char* Finding;
  };
  // Byte offset of page 5 in a file of 4096-byte pages.
  const size_t mapPage = 5 * 4096;
  // Each damage changes a few bytes: a bit of byte 2, a bit inside the sixth leaf entry, the
  // leaf's size cut by one entry, a free chain made to loop, the memo chain's next link zeroed,
  // and the free run and map page links pointed at themselves.
  const Damage damages[] = {
      {"wrong checksum", [](std::string& f) { f[2] ^= 1; }, "database record: checksum"},
      {"flipped byte in a B-tree key",
       [&](std::string& f) { f[leaf + 16 + 5 * entrySize + 10 + 1] ^= 0x40; }, "index ixID"},
      {"record without its index key",
       [&](std::string& f) { PutU32(f, leaf + 4, static_cast<uint32_t>(49 * entrySize)); },
       "has no key"},
      {"free chain loop",
       [&](std::string& f) {
         const uint16_t offset = 20 + 2 * 1000;  // an entry far beyond the file's pages
         // The entry at that offset is written to hold its own offset, with the top bit set.
         PutU16(f, mapPage + offset, 0x8000 | offset);
         // The word at 8 in the map page is pointed at that entry, so the chain runs into the
         // loop.
         PutU16(f, mapPage + 8, offset);
       },
       "free chain loops"},
      {"blob chain cut short", [&](std::string& f) { PutU32(f, chainHead, 0); },
       "field Notatka: blob chain"},
      {"free record run loop", [&](std::string& f) { PutU32(f, freeRun + 8, freeRun); },
       "free runs loops"},
      {"map page chain loop", [&](std::string& f) { PutU32(f, mapPage + 4, mapPage); },
       "map pages loops"},
  };
  for (const Damage& d : damages) {
    // Each damage starts from the clean bytes, so damages never combine.
    std::string file = clean;
    d.Apply(file);
    WriteFile(FDir / "damaged.vor", file);
    const TRun run = Vordb({"check", "damaged.vor"});
    // A damaged file gives exit status 1 and a finding that names what is wrong.
    EXPECT_EQ(run.Status, 1) << d.Name << "\n" << run.Out << run.Err;
    EXPECT_NE(run.Out.find(d.Finding), std::string::npos) << d.Name << "\n" << run.Out << run.Err;
    // The last report line must carry the verdict "DAMAGED: ".
    EXPECT_NE(Lines(run.Out).back().find("DAMAGED: "), std::string::npos) << d.Name;
    EXPECT_EQ(ReadFile(FDir / "damaged.vor"), file) << d.Name << ": check changed the file";
  }
}

}  // namespace
}  // namespace vordb_test

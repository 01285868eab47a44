// The record manager over real database files and in memory: records appended, read, rewritten
// and deleted by address, kept across close and reopen, a randomized run against a model, and
// damaged records, addresses and layouts.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "TablesTestSupport.h"
#include "engine/storage/FirstEmptyScope.h"
#include "engine/storage/MemoryIOInterface.h"
#include "engine/tables/FieldValue.h"
#include "engine/tables/RecordMgr.h"

namespace {

using namespace tables_test;

// Integer, string 40, date-time, memo: the 72-byte example plus a blob field.
void BuildLayout(TInternalFields& fields) {
  // The order of this array fixes the field indices the tests use: 0 is the integer, 1 the
  // variable string, and 3 the memo. The memo is the only field that becomes a blob item.
  const int types[] = {ftInteger, ftString, ftDateTime, ftMemo};
  for (int i = 0; i < 4; ++i) {
    auto& item = fields.Add();
    item.SetFieldName("F" + std::to_string(i));
    item.SetDataType(types[i]);
    if (types[i] == ftString) {
      // A size of 41 with the variable flag set. The damaged-record test treats 40 characters as
      // the limit, so a size marker of 41 is refused.
      item.SetFieldSize(41);
      item.SetIsVariable(true);
    }
    // Field number and field index both equal the position in the list, so Items(i) and FieldIndex
    // i name the same field.
    item.SetFieldNo(i);
    item.SetFieldIndex(i);
  }
  // This is called only after the loop, so offsets are laid out over the complete list. Callers
  // read RecordSize from the fields straight afterwards.
  fields.SetDefaultOffsets();
}

// One table of a connection: its header, record interface and record manager, with the record
// chain's head kept in the header as a dataset keeps it.
class OpenRecords {
 public:
  // The order of steps matters. The layout is built before SetRecordSize, because the record size
  // cannot change once buffers are set. The block size is taken from the record size, because Open
  // refuses a block smaller than a record. FIO is opened before the manager opens on it.
  OpenRecords(Connection& c, uint32_t tableID)
      : FConn(c), FHeader(c.HeaderMgr().OpenTable(tableID)) {
    BuildLayout(FMgr.Fields());
    FMgr.SetRecordSize(FMgr.Fields().RecordSize());
    FIO.SetDiskMgr(&c.DiskMgr());
    // Each record occupies exactly one block. The open test shows that a block even one byte short
    // is refused.
    FIO.SetBlockSize(FMgr.RecordSize());
    FIO.SetUsage(record::RecordUsage);
    FIO.SetTableID(static_cast<uint16_t>(tableID));
    FIO.SetPageFlags(PageFlagCached);
    FIO.Open();
    FMgr.Open(FIO);
    // The keeper reads and writes the free-block head through the shared header. A freed address
    // therefore shows up as RecordFirstEmpty and reaches the file when the header is written.
    FKeeper.Load = [this] { return FHeader.RecordFirstEmpty(); };
    FKeeper.Store = [this](uint32_t v) { FHeader.SetRecordFirstEmpty(v); };
  }
  // Teardown runs in reverse order of opening. The header is closed last, and the header tests
  // show that a dirty header is written at its last close.
  ~OpenRecords() {
    FMgr.Close();
    FIO.Close();
    FConn.HeaderMgr().CloseTable(&FHeader);
  }

  // The scope wraps the call with the keeper, so the append can take its block from the header's
  // free chain.
  uint32_t Append(const std::vector<uint8_t>& record) {
    TFirstEmptyScope scope(FIO, &FKeeper);
    return FMgr.AppendRecord(record);
  }
  void Delete(uint32_t address) {
    // The delete runs under the same scope, so the freed block becomes the new RecordFirstEmpty,
    // as the delete test checks.
    TFirstEmptyScope scope(FIO, &FKeeper);
    FMgr.DeleteRecord(address);
  }
  // The buffer gets 12 spare bytes for the read and is then trimmed to RecordSize, so comparisons
  // see exactly one record. Passing true also makes this the current record.
  std::vector<uint8_t> Read(uint32_t address) {
    std::vector<uint8_t> buffer(FMgr.RecordSize() + 12, 0);
    FMgr.ReadRecord(address, buffer, true);
    buffer.resize(FMgr.RecordSize());
    return buffer;
  }

  TRecordMgr& Mgr() { return FMgr; }
  TTableHeader& Header() { return FHeader; }

 private:
  Connection& FConn;
  TTableHeader& FHeader;
  TDiskIOInterface FIO;
  TRecordMgr FMgr;
  // Holds the Load and Store hooks set in the constructor. They capture this, so they are valid
  // only while this object lives.
  TFirstEmptyKeeper FKeeper;
};

// Draws from gen in a fixed order, so a given seed always yields the same sequence of records.
// Each record carries a live marker, this table's signature, the id, a random integer, a string in
// about four of five cases, and a blob reference in about one of three.
std::vector<uint8_t> MakeRecord(const TInternalFields& fields, uint32_t tableID, uint32_t id,
                                std::mt19937& gen) {
  std::vector<uint8_t> record(fields.RecordSize(), 0);
  record[record::LiveMarkerOffset] = record::LiveMarker;
  le::PutU32(&record[record::SignatureOffset], record::Signature(tableID));
  le::PutU32(&record[record::RecordIDOffset], id);
  const int32_t number = static_cast<int32_t>(gen());
  TFieldValue::Set(fields.Items(0), record, {reinterpret_cast<const uint8_t*>(&number), 4});
  // The length is 0 to 40, which always fits the string field's limit.
  std::string text(gen() % 41, 'a');
  for (auto& ch : text) ch = static_cast<char>('a' + gen() % 26);
  // About one record in five leaves the string field unset, so its bytes stay zero.
  if (gen() % 5 != 0) {
    TFieldValue::Set(fields.Items(1), record,
                     {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
  }
  // Only the reference bytes are written: a random address and a length below 1000. Nothing is
  // stored there, and these tests never follow the reference.
  if (gen() % 3 == 0) {
    const auto blobAddress = static_cast<uint32_t>(gen());
    const auto blobLength = static_cast<uint32_t>(gen() % 1000);
    TFieldValue::SetBlobRef(fields.Items(3), record, {blobAddress, blobLength});
  }
  return record;
}

// The fixture supplies FPath, the database file each test opens.
class RecordMgrTest : public DatabaseTest {};

TEST_F(RecordMgrTest, LayoutExampleGivesSeventyTwoBytesAndBlobItems) {
  Connection c(FPath);
  const uint32_t table = c.HeaderMgr().AddTable(0);
  OpenRecords t(c, table);
  // 72 bytes for the example's three fields, one more null flag and 8 bytes for the memo.
  EXPECT_EQ(t.Mgr().RecordSize(), 72 + 1 + 8);
  // The current-record buffer has the same 81 bytes as a record.
  EXPECT_EQ(t.Mgr().CurrentRecord().size(), 81u);
  // Only the memo field becomes a blob item, so there is exactly one, pointing at field 3.
  ASSERT_EQ(t.Mgr().BlobMgr().Count(), 1);
  EXPECT_EQ(t.Mgr().BlobMgr().Items(0).FieldIndex, 3);
  EXPECT_TRUE(t.Mgr().Fields().HasBlobs());
  EXPECT_NE(t.Mgr().BlobMgr().FindBlob(3), nullptr);
}

TEST_F(RecordMgrTest, AppendReadRewriteDeleteByAddress) {
  std::mt19937 gen(7);
  Connection c(FPath);
  const uint32_t table = c.HeaderMgr().AddTable(0);
  OpenRecords t(c, table);
  const auto& fields = t.Mgr().Fields();

  auto first = MakeRecord(fields, table, 1, gen);
  auto second = MakeRecord(fields, table, 2, gen);
  // Append also copies the record into the current record, as the next check shows.
  const uint32_t a1 = t.Append(first);
  EXPECT_EQ(std::vector<uint8_t>(t.Mgr().CurrentRecord().begin(), t.Mgr().CurrentRecord().end()),
            first);
  const uint32_t a2 = t.Append(second);
  EXPECT_NE(a1, a2);
  EXPECT_EQ(t.Read(a1), first);
  EXPECT_EQ(t.Read(a2), second);

  // A read leaves a pending blob value alone (a re-read of the record being edited must not
  // lose it); a delete drops it.
  t.Mgr().BlobMgr().Items(0).State = bsChanged;
  // The helper reads with keep set to true, yet the pending state survives.
  t.Read(a1);
  EXPECT_EQ(t.Mgr().BlobMgr().Items(0).State, bsChanged);
  // Clears the blob state so the rewrite below starts from stored blobs.
  t.Mgr().BlobMgr().ResetAll();

  auto rewritten = MakeRecord(fields, table, 1, gen);
  // Setting the update count makes the rewritten record differ in one more place. WriteRecord
  // stores the bytes exactly as given.
  le::PutU32(&rewritten[record::UpdateCountOffset], 1);
  t.Mgr().WriteRecord(a1, rewritten);
  EXPECT_EQ(t.Read(a1), rewritten);
  std::vector<uint8_t> current(fields.RecordSize());
  // WriteRecord also left the written bytes as the current record.
  t.Mgr().GetCurrentRecord(current);
  EXPECT_EQ(current, rewritten);

  // Reading without keeping leaves the current record alone.
  std::vector<uint8_t> scratch(fields.RecordSize());
  t.Mgr().ReadRecord(a2, scratch, false);
  EXPECT_EQ(scratch, second);
  t.Mgr().GetCurrentRecord(current);
  EXPECT_EQ(current, rewritten);

  // A pending blob state is set again to see the delete reset it to bsStored.
  t.Mgr().BlobMgr().Items(0).State = bsChanged;
  t.Delete(a1);
  EXPECT_EQ(t.Mgr().BlobMgr().Items(0).State, bsStored);
  EXPECT_EQ(t.Read(a1)[record::LiveMarkerOffset], 0);  // the live marker tells it is gone
  // The freed address is now the head of the free chain.
  EXPECT_EQ(t.Header().RecordFirstEmpty(), a1);
  EXPECT_EQ(t.Append(first), a1);  // the freed block is the first one handed out again
}

TEST_F(RecordMgrTest, RecordsSurviveCloseAndReopen) {
  std::mt19937 gen(11);
  // Maps each record's address to its expected bytes. Iteration runs in address order.
  std::map<uint32_t, std::vector<uint8_t>> stored;
  uint32_t table = 0;
  {
    Connection c(FPath);
    table = c.HeaderMgr().AddTable(0);
    OpenRecords t(c, table);
    for (uint32_t id = 1; id <= 300; ++id) {
      auto record = MakeRecord(t.Mgr().Fields(), table, id, gen);
      stored[t.Append(record)] = record;
    }
    // Delete every third one.
    int n = 0;
    // The map is walked in address order, deleting at n = 0, 3, 6 and so on. Of the 300 records,
    // 100 are deleted and 200 stay.
    for (auto it = stored.begin(); it != stored.end();) {
      if (n++ % 3 == 0) {
        t.Delete(it->first);
        it = stored.erase(it);
      } else {
        ++it;
      }
    }
    // Writes the header, including the free-chain head, before the scope closes the table and the
    // connection.
    t.Header().WriteHeader();
  }
  // A fresh connection reopens the same table id and must read back everything from the file.
  Connection c(FPath);
  OpenRecords t(c, table);
  for (const auto& [address, record] : stored) EXPECT_EQ(t.Read(address), record) << address;
  // New records fill the freed blocks before the table grows.
  const uint64_t size = FileSize(FPath);
  // The 100 new records exactly refill the 100 freed blocks, so the file size must not change.
  for (uint32_t id = 301; id <= 400; ++id) t.Append(MakeRecord(t.Mgr().Fields(), table, id, gen));
  EXPECT_EQ(FileSize(FPath), size);
}

// Random appends, rewrites and deletes against a map of the live records.
TEST_F(RecordMgrTest, RandomizedAgainstModel) {
  std::mt19937 gen(424242);
  std::map<uint32_t, std::vector<uint8_t>> model;
  std::vector<uint32_t> freed;
  uint32_t table = 0;
  uint32_t nextID = 1;
  {
    Connection c(FPath);
    table = c.HeaderMgr().AddTable(0);
    OpenRecords t(c, table);
    // Picks a live address with an index below model.size(). It is reached only when the model is
    // not empty.
    auto pick = [&] {
      auto it = model.begin();
      std::advance(it, gen() % model.size());
      return it->first;
    };
    for (int step = 0; step < 3000; ++step) {
      // Ops 0 to 4 append (about half), 5 to 7 rewrite, and 8 to 9 delete.
      const unsigned op = gen() % 10;
      // An empty model forces an append, which keeps pick from taking a modulo by zero.
      if (model.empty() || op < 5) {
        auto record = MakeRecord(t.Mgr().Fields(), table, nextID++, gen);
        const uint32_t address = t.Append(record);
        // Any address the model still holds must not be returned by an append.
        ASSERT_EQ(model.count(address), 0u) << "a live block was handed out again";
        model[address] = record;
      } else if (op < 8) {
        const uint32_t address = pick();
        // A rewrite stores a record with a new id at an existing address.
        auto record = MakeRecord(t.Mgr().Fields(), table, nextID++, gen);
        t.Mgr().WriteRecord(address, record);
        model[address] = record;
      } else {
        const uint32_t address = pick();
        t.Delete(address);
        model.erase(address);
        // An address may appear here and later be reused by an append; the check at the end skips
        // those.
        freed.push_back(address);
      }
      // The full check runs at steps 0, 500 and so on up to 2500, six times in total.
      if (step % 500 == 0) {
        for (const auto& [address, record] : model) ASSERT_EQ(t.Read(address), record);
      }
    }
    for (uint32_t address : freed) {
      if (!model.count(address)) {
        // A freed block that was not handed out again reads with a zero first byte.
        EXPECT_EQ(t.Read(address)[0], 0) << address;
      }
    }
    t.Header().WriteHeader();
  }
  Connection c(FPath);
  OpenRecords t(c, table);
  for (const auto& [address, record] : model) ASSERT_EQ(t.Read(address), record) << address;
}

TEST_F(RecordMgrTest, DamagedRecordsAndAddressesAreCorruption) {
  std::mt19937 gen(3);
  Connection c(FPath);
  const uint32_t table = c.HeaderMgr().AddTable(0);
  OpenRecords t(c, table);
  const auto& fields = t.Mgr().Fields();
  auto record = MakeRecord(fields, table, 1, gen);
  const uint32_t address = t.Append(record);
  // The offset of the string field's size marker within a record.
  const uint32_t marker = static_cast<uint32_t>(fields.Items(1).SizeMarkerOffset());

  // A size marker beyond the string's 40 characters.
  std::vector<uint8_t> bad = {41, 0};
  // The bytes are written straight through the disk manager, bypassing the record manager. The
  // little-endian marker value of 41 exceeds the field's limit.
  c.DiskMgr().WriteBytes(address + marker, 2, bad.data(), PageFlagCached, table);
  // Reading the damaged record must fail with the code this test expects for damage.
  EXPECT_EQ(ErrorOf([&] { t.Read(address); }).Code, 8962);
  // A freed block or another table's record is not checked against this layout.
  std::vector<uint8_t> otherTable(4);
  // Relabels the record as belonging to table + 1. The bad size marker is still present, but the
  // read no longer checks it.
  le::PutU32(otherTable.data(), record::Signature(table + 1));
  c.DiskMgr().WriteBytes(address + record::SignatureOffset, 4, otherTable.data(), PageFlagCached,
                         table);
  EXPECT_NO_THROW(t.Read(address));

  // Writes and releases only where a record block can be.
  const uint32_t wrong[] = {0, 1024, address + 1, 0x7FFFF000};
  // Tries zero, 1024, one byte past the record's start, and an address far past the file's end.
  for (uint32_t w : wrong) {
    SCOPED_TRACE(w);
    // Writes and deletes reject each of these addresses with the same code.
    EXPECT_EQ(ErrorOf([&] { t.Mgr().WriteRecord(w, record); }).Code, 8962);
    EXPECT_EQ(ErrorOf([&] { t.Delete(w); }).Code, 8962);
  }
}

TEST(RecordMgrOpen, RefusesWhatCannotHoldItsRecords) {
  // The IO is never opened here. Each manager below fails or succeeds based only on the block size
  // it reports.
  TMemoryIOInterface io;
  io.SetUsage(record::RecordUsage);

  // A manager with no fields is refused.
  TRecordMgr empty;
  io.SetBlockSize(100);
  EXPECT_EQ(ErrorOf([&] { empty.Open(io); }).Code, 8576);

  TRecordMgr unfit;
  BuildLayout(unfit.Fields());
  // A record size one byte short of the layout is refused.
  unfit.SetRecordSize(unfit.Fields().RecordSize() - 1);
  EXPECT_EQ(ErrorOf([&] { unfit.Open(io); }).Code, 8451);

  TRecordMgr small;
  BuildLayout(small.Fields());
  small.SetRecordSize(small.Fields().RecordSize());
  io.SetBlockSize(small.RecordSize() - 1);
  // A block one byte smaller than a record is refused, and the manager stays closed.
  EXPECT_EQ(ErrorOf([&] { small.Open(io); }).Code, 8581);
  EXPECT_FALSE(small.IsOpen());

  io.SetBlockSize(small.RecordSize());
  small.Open(io);
  // Changing the record size while open must raise EAssertionFailed with this message.
  try {
    small.SetRecordSize(10);
    ADD_FAILURE() << "record size changed while open";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Setting record size when buffers set"), std::string::npos);
  }
  // Close clears the fields and blob items, so the manager has to be rebuilt before reuse. A
  // delete afterwards gets the same code as opening with no fields.
  small.Close();
  EXPECT_EQ(small.Fields().Count(), 0);
  EXPECT_EQ(small.BlobMgr().Count(), 0);
  EXPECT_EQ(ErrorOf([&] { small.DeleteRecord(1); }).Code, 8576);
}

TEST(RecordMgrMemory, InMemoryRecords) {
  std::mt19937 gen(5);
  TMemoryIOInterface io;
  TRecordMgr mgr;
  BuildLayout(mgr.Fields());
  mgr.SetRecordSize(mgr.Fields().RecordSize());
  io.SetBlockSize(mgr.RecordSize());
  io.SetUsage(record::RecordUsage);
  io.SetTableID(1);
  // The IO is opened before the manager opens on it, as with the disk IO.
  io.Open();
  mgr.Open(io);
  auto record = MakeRecord(mgr.Fields(), 1, 1, gen);
  const uint32_t address = mgr.AppendRecord(record);
  std::vector<uint8_t> buffer(mgr.RecordSize());
  mgr.ReadRecord(address, buffer, true);
  EXPECT_EQ(buffer, record);
  auto other = MakeRecord(mgr.Fields(), 1, 2, gen);
  mgr.WriteRecord(address, other);
  // Reading with keep set to false still fills the buffer.
  mgr.ReadRecord(address, buffer, false);
  EXPECT_EQ(buffer, other);
  mgr.DeleteRecord(address);
  // Deleting removes the address from the in-memory store itself.
  EXPECT_FALSE(io.Exists(address));
  // A deleted in-memory record cannot be written or released again.
  EXPECT_EQ(ErrorOf([&] { mgr.WriteRecord(address, other); }).Code, 8962);
  EXPECT_EQ(ErrorOf([&] { mgr.DeleteRecord(address); }).Code, 8962);
}

}  // namespace

// The rollback journal of a database: a file beside it (ox.vor has ox.jnl, data.db has
// data_db.jnl) that holds, while a commit writes the database, the bytes the commit is about
// to overwrite and the file's length before it. All values are little-endian.
//
// Header (one sector at offset 0):
//   0    8    magic "VORJRNL\x1A"
//   8    4    format version, 1
//   12   4    header size, 512
//   16   8    nonce: drawn afresh for every commit
//   24   4    page size of the database
//   28   4    length of the database file before the commit
//   32   4    record count
//   36   4    CRC-32 of the database's fixed pages (bytes 0 .. 6 * page size, as far as the
//             file reaches, zero beyond) before the commit; 0: not recorded
//   40   8    bytes of all records together
//   48   4    CRC-32 of the database record (bytes 0..253 of the database) before the commit
//   52   2    length n of the database's file name (without directory), 1..255
//   54   n    the database's file name
//   ..        zero
//   508  4    CRC-32 of bytes 0..507
// Records follow the header back to back, each:
//   0    4    address in the database file
//   4    4    length L, 1..MaxRecordData
//   8    4    CRC-32 of the nonce (8 bytes), the address, the length and the data
//   12   L    the bytes the database held there before the commit
//
// The journal is valid while its header checks out and names the database. It is the
// database's own when, besides name and page size, the database is at least as long as before
// the commit and both CRCs match over the bytes as they were before it (the records supply
// those the commit overwrote): another database of the same name, or a copy restored from a
// backup, shows itself there unless it is the very state the commit began from. Every record lies
// below the length before the commit; records never overlap. A commit writes the header and
// all records, syncs the journal, and only then writes the database; zeroing the header is the
// commit point. So a journal whose header checks out but whose records do not (torn, stale
// records of an earlier commit under an old nonce) never got as far as the database: nothing
// of it is replayed.
#pragma once

#include <cstdint>

namespace journal {

constexpr uint8_t Magic[8] = {'V', 'O', 'R', 'J', 'R', 'N', 'L', 0x1A};
constexpr uint32_t FormatVersion = 1;

constexpr uint32_t HeaderSize = 512;
constexpr uint32_t HdrMagic = 0;
constexpr uint32_t HdrVersion = 8;
constexpr uint32_t HdrHeaderSize = 12;
constexpr uint32_t HdrNonce = 16;
constexpr uint32_t HdrPageSize = 24;
constexpr uint32_t HdrOriginalLength = 28;
constexpr uint32_t HdrRecordCount = 32;
constexpr uint32_t HdrFixedPagesCrc = 36;
constexpr uint32_t FixedPageCount = 6;
constexpr uint32_t HdrRecordBytes = 40;
constexpr uint32_t HdrDatabaseRecordCrc = 48;
constexpr uint32_t HdrNameLength = 52;
constexpr uint32_t HdrName = 54;
constexpr uint32_t MaxNameLength = 255;
constexpr uint32_t HdrCrc = 508;
static_assert(HdrName + MaxNameLength <= HdrCrc, "the name must fit the header");

constexpr uint32_t RecordHeaderSize = 12;
constexpr uint32_t RecAddress = 0;
constexpr uint32_t RecLength = 4;
constexpr uint32_t RecCrc = 8;
// Longer ranges are split, so that no record needs more than this much memory.
constexpr uint32_t MaxRecordData = 256 * 1024;

}  // namespace journal

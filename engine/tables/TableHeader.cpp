/*
 * Keeps the in-memory image of a table's header block. Each item getter and setter goes through
 * bounds-checked little-endian access at a fixed offset, and index slots are located by slot
 * number and checked against IndexCount. Setters mark the header dirty only when the stored bytes
 * actually change. ReadHeader and WriteHeader move the whole buffer through the manager's block
 * interface at Address: ReadHeader validates a block before taking it over, and WriteHeader raises
 * the change counter first. The buffer must be sized by ResizeBuffer before use; until then item
 * access asserts, and reads and writes raise 8576.
 */
#include "engine/tables/TableHeader.h"

#include <algorithm>
#include <string>

#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorErrors.h"
#include "engine/tables/TableHeaderMgr.h"
#include "platform/Exception.h"

namespace {

constexpr const char* Unit = "vorDataUnit";
constexpr const char* OutOfRange = "Table header: The offset value is out of range";

}  // namespace

// Counts 0 to 34 pass. 35 indexes would need 48 + 35 * 6 = 258 bytes, more than the 256-byte
// block. The negative test runs before the unsigned cast.
void CheckHeaderSize(int IndexCount) {
  if (IndexCount < 0 || static_cast<uint32_t>(IndexCount) > tblhdr::MaxIndexCount)
    throw Exception("Debug check -  header size <> 256");
}

bool IsSoundTableHeader(const std::vector<uint8_t>& block, uint32_t tableID) {
  // The size test comes first, so the reads at offsets 8, 0 and 36 stay inside the block.
  if (block.size() != tblhdr::BlockSize) return false;
  return le::GetU32(block.data() + tblhdr::HeaderSizeOffset) == tblhdr::BlockSize &&
         le::GetU32(block.data() + tblhdr::TableIDOffset) == tableID &&
         le::GetU32(block.data() + tblhdr::IndexCountOffset) <= tblhdr::MaxIndexCount;
}

TTableHeader::TTableHeader(TTableHeaderMgr& mgr, uint32_t address, uint32_t tableID)
    : FMgr(mgr), FAddress(address), FMapTableID(tableID) {}

// The sum is taken in 64 bits so that it cannot wrap. For example, offset 0xFFFFFFFE plus width 4
// would wrap to 2 in 32 bits and slip past the test. The setter flag only selects the message:
// setters report OutOfRange, getters an empty text, and both raise 8581.
void TTableHeader::CheckItem(uint32_t offset, uint32_t width, const char* context,
                             bool setter) const {
  VOR_ASSERT(!FBuffer.empty(), "Table header buf is not allocated", Unit);
  // The buffer always holds HeaderSize bytes (ResizeBuffer, ReadHeader).
  if (uint64_t{offset} + width > FBuffer.size()) {
    RaiseDatabaseError(8581, context, setter ? OutOfRange : "");
  }
}

// Values are decoded as little-endian whatever the host's byte order.
uint32_t TTableHeader::InternalGetHdrItemDWord(uint32_t offset) const {
  CheckItem(offset, 4, "TTableHeader.InternalGetHdrItemDWord", false);
  return le::GetU32(FBuffer.data() + offset);
}

uint16_t TTableHeader::InternalGetHdrItemWord(uint32_t offset) const {
  CheckItem(offset, 2, "TTableHeader.InternalGetHdrItemWord", false);
  return le::GetU16(FBuffer.data() + offset);
}

void TTableHeader::InternalSetHdrItemDWord(uint32_t offset, uint32_t value) {
  CheckItem(offset, 4, "TTableHeader.InternalSetHdrItemDWord", true);
  uint8_t* item = FBuffer.data() + offset;
  // Storing the value already there leaves Dirty as it was, so a set that changes nothing does not
  // force a write.
  if (le::GetU32(item) == value) return;
  le::PutU32(item, value);
  FDirty = true;
}

void TTableHeader::InternalSetHdrItemWord(uint32_t offset, uint16_t value) {
  CheckItem(offset, 2, "TTableHeader.InternalSetHdrItemWord", true);
  uint8_t* item = FBuffer.data() + offset;
  if (le::GetU16(item) == value) return;
  le::PutU16(item, value);
  FDirty = true;
}

// A slot is usable only below IndexCount and MaxIndexCount, so the largest offset passed back is
// 48 + 33 * 6 = 246, and its six bytes end at 252. For example, slot 2 gives 60: its root is at 60
// and its depth at 64.
uint32_t TTableHeader::InternalGetIndexOffset(uint32_t slot) const {
  const uint32_t offset = tblhdr::IndexSlotsOffset + slot * tblhdr::IndexSlotSize;
  if (slot >= IndexCount() || slot >= tblhdr::MaxIndexCount ||
      offset + tblhdr::IndexSlotSize > FBuffer.size()) {
    RaiseDatabaseError(8581, "TTableHeader.InternalGetIndexOffset", OutOfRange);
  }
  return offset;
}

// Each fixed item is a four-byte value at its tblhdr offset.
uint32_t TTableHeader::TableID() const {
  return InternalGetHdrItemDWord(tblhdr::TableIDOffset);
}
uint32_t TTableHeader::ChangeCounter() const {
  return InternalGetHdrItemDWord(tblhdr::ChangeCounterOffset);
}
uint32_t TTableHeader::HeaderSize() const {
  return InternalGetHdrItemDWord(tblhdr::HeaderSizeOffset);
}
uint32_t TTableHeader::RecordFirstEmpty() const {
  return InternalGetHdrItemDWord(tblhdr::RecordFirstEmptyOffset);
}
uint32_t TTableHeader::LastAutoIncValue() const {
  return InternalGetHdrItemDWord(tblhdr::LastAutoIncValueOffset);
}
uint32_t TTableHeader::LastRecordID() const {
  return InternalGetHdrItemDWord(tblhdr::LastRecordIDOffset);
}
uint32_t TTableHeader::BlobFirstEmpty() const {
  return InternalGetHdrItemDWord(tblhdr::BlobFirstEmptyOffset);
}
uint32_t TTableHeader::Reserved1() const {
  return InternalGetHdrItemDWord(tblhdr::Reserved1Offset);
}
uint32_t TTableHeader::Reserved2() const {
  return InternalGetHdrItemDWord(tblhdr::Reserved2Offset);
}
uint32_t TTableHeader::IndexCount() const {
  return InternalGetHdrItemDWord(tblhdr::IndexCountOffset);
}

// The slot is validated before the item is read; the depth is the two-byte item four bytes into
// the slot.
uint32_t TTableHeader::IndexRoot(uint32_t slot) const {
  return InternalGetHdrItemDWord(InternalGetIndexOffset(slot) + tblhdr::IndexRootInSlot);
}

uint16_t TTableHeader::IndexDepth(uint32_t slot) const {
  return InternalGetHdrItemWord(InternalGetIndexOffset(slot) + tblhdr::IndexDepthInSlot);
}

void TTableHeader::SetTableID(uint32_t value) {
  InternalSetHdrItemDWord(tblhdr::TableIDOffset, value);
}
void TTableHeader::SetChangeCounter(uint32_t value) {
  InternalSetHdrItemDWord(tblhdr::ChangeCounterOffset, value);
}
void TTableHeader::SetHeaderSize(uint32_t value) {
  InternalSetHdrItemDWord(tblhdr::HeaderSizeOffset, value);
}
void TTableHeader::SetRecordFirstEmpty(uint32_t value) {
  InternalSetHdrItemDWord(tblhdr::RecordFirstEmptyOffset, value);
}
void TTableHeader::SetLastAutoIncValue(uint32_t value) {
  InternalSetHdrItemDWord(tblhdr::LastAutoIncValueOffset, value);
}
void TTableHeader::SetLastRecordID(uint32_t value) {
  InternalSetHdrItemDWord(tblhdr::LastRecordIDOffset, value);
}
void TTableHeader::SetBlobFirstEmpty(uint32_t value) {
  InternalSetHdrItemDWord(tblhdr::BlobFirstEmptyOffset, value);
}
void TTableHeader::SetReserved1(uint32_t value) {
  InternalSetHdrItemDWord(tblhdr::Reserved1Offset, value);
}
void TTableHeader::SetReserved2(uint32_t value) {
  InternalSetHdrItemDWord(tblhdr::Reserved2Offset, value);
}

// The count is checked against the current buffer before it is stored, because slot access relies
// on it. With 256 bytes, 34 slots need 48 + 204 = 252 bytes and pass, while 35 fail; the first
// test also keeps value * 6 from overflowing.
void TTableHeader::SetIndexCount(uint32_t value) {
  if (value > tblhdr::MaxIndexCount ||
      tblhdr::IndexSlotsOffset + value * tblhdr::IndexSlotSize > FBuffer.size()) {
    RaiseDatabaseError(8581, "TTableHeader.InternalSetHdrItemDWord", OutOfRange);
  }
  InternalSetHdrItemDWord(tblhdr::IndexCountOffset, value);
}

void TTableHeader::SetIndexRoot(uint32_t slot, uint32_t value) {
  InternalSetHdrItemDWord(InternalGetIndexOffset(slot) + tblhdr::IndexRootInSlot, value);
}

void TTableHeader::SetIndexDepth(uint32_t slot, uint16_t value) {
  InternalSetHdrItemWord(InternalGetIndexOffset(slot) + tblhdr::IndexDepthInSlot, value);
}

// The block is read into a separate vector of the buffer's size, so a block that fails the
// soundness test leaves the buffer and Dirty untouched. Since soundness demands 256 bytes, the
// read succeeds only when the buffer has that size.
void TTableHeader::ReadHeader() {
  if (FBuffer.empty()) RaiseDatabaseError(8576, "TTableHeader.ReadHeader");
  TBaseIOInterface* io = FMgr.IOInterface();
  VOR_ASSERT(io != nullptr, "Table header has no interface", Unit);
  // The counter is taken before the read. A counter of 0, as in a freshly sized zero buffer,
  // always causes the table's cached pages to be invalidated.
  const uint32_t oldCounter = ChangeCounter();
  std::vector<uint8_t> block(FBuffer.size());
  io->ReadBlock(FAddress, static_cast<uint32_t>(block.size()), block.data());
  if (!IsSoundTableHeader(block, FMapTableID)) {
    RaiseDatabaseError(8961, "TTableHeader.ReadHeader",
                       "Table header of table " + std::to_string(FMapTableID));
  }
  FBuffer = std::move(block);
  FDirty = false;
  const uint32_t newCounter = ChangeCounter();
  if (oldCounter == 0 || oldCounter != newCounter) io->InvalidateCache(TableID());
}

void TTableHeader::WriteHeader() {
  if (FBuffer.empty()) RaiseDatabaseError(8576, "TTableHeader.WriteHeader");
  TBaseIOInterface* io = FMgr.IOInterface();
  VOR_ASSERT(io != nullptr, "Table header has no interface", Unit);
  // The counter is raised in the buffer before the write, so the block on disk carries the new
  // value. If WriteBlock throws, the raised counter stays in the buffer and Dirty stays true.
  SetChangeCounter(ChangeCounter() + 1);
  io->WriteBlock(FAddress, static_cast<uint32_t>(FBuffer.size()), FBuffer.data());
  FDirty = false;
}

void TTableHeader::ResizeBuffer(uint32_t size, bool clear) {
  // Smaller than the fixed items, HeaderSize itself would not fit.
  VOR_ASSERT(size >= tblhdr::IndexSlotsOffset && size <= tblhdr::BlockSize,
             "Table header size out of range", Unit);
  // The new buffer is zero-filled. Without clear, the first min(old, new) bytes are kept, so
  // growing pads with zeros and shrinking cuts off the tail.
  std::vector<uint8_t> resized(size, 0);
  if (!clear) {
    std::copy_n(FBuffer.begin(), std::min<size_t>(FBuffer.size(), size), resized.begin());
  }
  FBuffer = std::move(resized);
  // HeaderSize is stored last, into the new buffer; the assert's lower bound of 48 ensures that
  // offset 8 fits. For example, resizing an empty buffer to 256 gives 256 zero bytes with
  // HeaderSize 256.
  SetHeaderSize(size);
}

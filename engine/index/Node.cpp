/*
 * TNode holds one index block: a header with the leaf flag and used-byte count, and a key area of
 * fixed-length entries. FData points at the current image, either the node's own buffer or a view
 * onto the stored page. LoadBlock brings a block in from a view, the tree's node cache or a read,
 * checking its entries. InsertKey, ReplaceKey and DeleteKey edit entries, with MoveBlock shifting
 * the rest, and WriteNode writes the buffer and keeps inner nodes in the cache. A cursor, a byte
 * offset into the key area, walks the entries, and FindKey sets it by binary search using the
 * tree's comparisons.
 */
#include "engine/index/Node.h"

#include <cstring>
#include <string>

#include "engine/index/BTree.h"
#include "engine/storage/BaseIOInterface.h"
#include "engine/storage/VorErrors.h"
#include "platform/Exception.h"
#include "platform/Format.h"

namespace {

constexpr const char* Unit = "vorIndexUnit";

}  // namespace

// Sizes the buffer, drops any view and forgets the address, so the next LoadBlock reads afresh.
// The entry size comes from the tree.
void TNode::Initialize(TBTree* tree, TBaseIOInterface* io, int32_t nodeSize) {
  FTree = tree;
  FIO = io;
  FNodeSize = nodeSize;
  FView.Release();
  FBuffer.assign(static_cast<size_t>(nodeSize), 0);
  FData = FBuffer.data();
  FMaxKeySize = tree->MaxKeySize();
  FAddress = 0;
  FCursor = 0;
}

void TNode::CheckOpen() const {
  if (FBuffer.empty()) RaiseDatabaseError(8581, "TNode.CheckOpen", "Node Buffer not allocated");
}

// Copies the image FData shows into the buffer before dropping the view, so the node keeps that
// image once the view is gone.
void TNode::TakeOwnCopy() {
  std::memcpy(FBuffer.data(), FData, FBuffer.size());
  ReleaseView();
}

void TNode::ReleaseView() {
  FView.Release();
  FData = FBuffer.data();
}

void TNode::LoadBlock(uint32_t address) {
  static constexpr const char* Context = "TNode.LoadBlock";
  CheckOpen();
  // For the same address the image is kept and only the cursor resets.
  if (address != FAddress) {
    // Held again only once the image has passed its checks.
    FAddress = 0;
    ReleaseView();
    // Address 0 stands for "no block" here, so it can never be loaded.
    if (address == 0 || !FIO->IsPlausibleBlock(address)) {
      RaiseDatabaseError(8965, Context, Format("No index block at %u", {address}));
    }
    // A view of the page is tried first. Its check tag records that this node's checks have
    // passed, so a page already tagged is not checked again. On a failed check, FData falls back
    // to the buffer before the error leaves, and FAddress stays 0.
    if (TPageView view = FIO->ViewBlock(address, static_cast<uint32_t>(FNodeSize))) {
      FData = view.Data();
      if (view.CheckTag() != CheckTag()) {
        try {
          CheckEntries(address, Context);
        } catch (...) {
          FData = FBuffer.data();
          throw;
        }
        view.SetCheckTag(CheckTag());
      }
      FView = std::move(view);
    } else if (const uint8_t* image = FTree->NodeCache().Find(address)) {
      std::memcpy(FBuffer.data(), image, FBuffer.size());
    } else {
      // A block read from the file is checked, then cached only if it is an inner node.
      FIO->ReadBlock(address, static_cast<uint32_t>(FNodeSize), FBuffer.data());
      CheckEntries(address, Context);
      if (!IsLeaf()) FTree->NodeCache().Store(address, FBuffer);
    }
  }
  FAddress = address;
  FCursor = 0;
}

void TNode::CheckEntries(uint32_t address, const char* context) const {
  // A block passes when its leaf flag is 0 or 1, its used bytes fit the key area as whole entries,
  // and every entry's length is exactly MaxKeySize; with MaxKeySize 0 only an empty block passes.
  // For M 40 and 120 used bytes, entries start at 0, 40 and 80.
  const uint32_t isLeaf = Header(nodeblock::IsLeafOffset);
  const int32_t used = UsedBytes();
  bool valid = isLeaf <= 1 && used >= 0 && used <= KeyAreaSize();
  if (valid && FMaxKeySize <= 0) {
    valid = used == 0;
  } else if (valid) {
    valid = used % FMaxKeySize == 0;
    for (int32_t pos = 0; valid && pos < used; pos += FMaxKeySize) {
      valid = keyentry::EntryLength(EntryAt(pos)) == FMaxKeySize;
    }
  }
  if (!valid) {
    RaiseDatabaseError(8965, context,
                       Format("Node %u: leaf flag %u, %d used bytes, key size %d",
                              {address, isLeaf, used, FMaxKeySize}));
  }
}

void TNode::AssignAddress(uint32_t address) {
  // A new address clears the node but keeps its leaf flag; the same address keeps its contents.
  if (address != FAddress) ClearNode();
  FAddress = address;
}

void TNode::WriteNode() {
  CheckOpen();
  VOR_ASSERT(FAddress != 0, "Node has no block address", Unit);
  Own();
  FIO->WriteBlock(FAddress, static_cast<uint32_t>(FNodeSize), FBuffer.data());
  // Writing an inner node refreshes its cache image, so a later LoadBlock skips the read. A leaf's
  // cached copy is dropped instead.
  if (IsLeaf()) {
    FTree->NodeCache().Forget(FAddress);
  } else {
    FTree->NodeCache().Store(FAddress, FBuffer);
  }
}

void TNode::ClearNode() {
  CheckOpen();
  // The leaf flag survives the wipe; everything else, including the used-byte count, becomes 0.
  const bool leaf = IsLeaf();
  ReleaseView();
  std::fill(FBuffer.begin(), FBuffer.end(), 0);
  SetLeaf(leaf);
  FCursor = 0;
}

void TNode::CopyBlockFrom(const TNode& other) {
  VOR_ASSERT(other.FBuffer.size() == FBuffer.size(), "Node sizes differ", Unit);
  ReleaseView();
  // The copy reads other.FData, so the source may be a view.
  std::memcpy(FBuffer.data(), other.FData, FBuffer.size());
  FCursor = 0;
}

bool TNode::IsFull() const {
  // The node counts as full once one more entry would reach the node size. For a 512-byte node
  // where the header plus used bytes come to 470, an M of 42 makes it full.
  return UsedBytes() + static_cast<int32_t>(nodeblock::HeaderSize) + FMaxKeySize >= FNodeSize;
}

bool TNode::IsUnderfull() const {
  // Half the node size uses integer division, so for a 511-byte node the limit is 255.
  return UsedBytes() + static_cast<int32_t>(nodeblock::HeaderSize) < FNodeSize / 2;
}

int TNode::KeyCount() const {
  return FMaxKeySize > 0 ? UsedBytes() / FMaxKeySize : 0;
}

bool TNode::ValidEntryStart(int32_t pos) const {
  return FMaxKeySize > 0 && pos >= 0 && pos < UsedBytes() && pos % FMaxKeySize == 0;
}

// ---- cursor ----

void TNode::CursorFirst() {
  FCursor = 0;
}

void TNode::CursorLast() {
  // Rounds the last used byte down to the start of the last entry. On an empty node, -1 goes in
  // and 0 comes out.
  FCursor = FindKeyPos(kpContaining, UsedBytes() - 1);
}

bool TNode::NextKey() {
  if (FCursor >= UsedBytes()) return false;
  // Rounding FCursor + 1 up gives the start of the following entry. At the last entry that start
  // equals UsedBytes, so the move is refused: with M 40, 120 used bytes and the cursor at 80, the
  // boundary is 120 and the result is false.
  const int32_t p = FindKeyPos(kpNextBoundary, FCursor + 1);
  if (p > FCursor && p < UsedBytes()) {
    FCursor = p;
    return true;
  }
  return false;
}

bool TNode::PriorKey() {
  if (FCursor <= 0) return false;
  // The entry containing the byte before the cursor is the previous entry.
  const int32_t p = FindKeyPos(kpContaining, FCursor - 1);
  if (p >= 0 && p < FCursor) {
    FCursor = p;
    return true;
  }
  return false;
}

void TNode::ForceCursorToPhysicalKey() {
  if (IsEmpty()) RaiseDatabaseError(8581, "TNode.ForceCursorToPhysicalKey", "Node is empty");
  // A cursor at or past the end moves to the last entry.
  if (FCursor >= UsedBytes()) FCursor = UsedBytes() - FMaxKeySize;
}

const uint8_t* TNode::GetCurrentKey() const {
  VOR_ASSERT(FData != nullptr, "Node buffers not assigned", Unit);
  if (!ValidEntryStart(FCursor)) {
    RaiseDatabaseError(8581, "TNode.GetCurrentKey", "Node cursor out of range");
  }
  return EntryAt(FCursor);
}

uint32_t TNode::GetRecordAddress() const {
  if (!ValidEntryStart(FCursor)) {
    RaiseDatabaseError(8581, "TNode.GetRecordAddress", "Node cursor out of range");
  }
  return EntryAddress(FCursor);
}

void TNode::CopyCurrentKey(TKeyBuffer& key) const {
  if (!ValidEntryStart(FCursor)) {
    RaiseDatabaseError(8581, "TNode.CopyCurrentKey", "Cursor is out of range");
  }
  VOR_ASSERT(key.Size() >= FMaxKeySize, "Key buffer too small", Unit);
  std::memcpy(key.Data(), EntryAt(FCursor), static_cast<size_t>(FMaxKeySize));
}

// ---- entries ----

// Every entry is M bytes long (checked when the block was read, kept by every edit), so the
// walk over entry lengths reduces to arithmetic.
int32_t TNode::FindKeyPos(int mode, int32_t pos) const {
  // kpContaining rounds down to an entry start, taking negatives to 0. kpExactStart accepts only
  // an entry start. kpNextBoundary rounds up and accepts UsedBytes itself as the end. With M 40
  // and 120 used bytes: containing 95 gives 80, exact 95 gives -1, next 95 gives 120, and 121
  // gives -1 through the pos > used test.
  VOR_ASSERT(FMaxKeySize > 0, "MaxKeySize is 0", Unit);
  const int32_t used = UsedBytes();
  if (pos > used) return -1;
  const int32_t m = FMaxKeySize;
  switch (mode) {
    case kpContaining:
      return pos < 0 ? 0 : pos / m * m;
    case kpExactStart:
      return pos >= 0 && pos % m == 0 ? pos : -1;
    case kpNextBoundary: {
      if (pos <= 0) return 0;
      const int32_t boundary = (pos + m - 1) / m * m;
      return boundary <= used ? boundary : -1;
    }
    default:
      return -1;
  }
}

int TNode::FindKey(int n, const TKeyMarkers* markers, const TKeyBuffer& key, int32_t& position) {
  position = 0;
  VOR_ASSERT(FMaxKeySize > 0, "MaxKeySize is 0", Unit);
  // An empty node returns cursor 0 and r = 1, as if the key sorted after every entry.
  if (IsEmpty()) {
    FCursor = 0;
    return 1;
  }
  int lo = 0;
  int hi = UsedBytes() / FMaxKeySize - 1;
  int mid = 0;
  int r = 0;
  // Binary search over the entries: r > 0 sends the search right and r < 0 sends it left, and a
  // tie stops it at mid.
  while (lo <= hi) {
    mid = (lo + hi) / 2;
    r = FTree->CompareToOptimizedKey(n, EntryAt(mid * FMaxKeySize));
    if (r < 0) {
      hi = mid - 1;
    } else if (r > 0) {
      lo = mid + 1;
    } else {
      break;
    }
  }
  // In a leaf, the position is the first entry not below the key. That entry is then compared with
  // the full key and markers through CompareKeys. For entries 10, 20, 30 and key 25, the search
  // ends at mid 2 with r < 0, so the position is 2·M and the key is compared against 30. Past the
  // last entry, r stays the search's last result.
  if (IsLeaf()) {
    position = (r > 0 ? mid + 1 : mid) * FMaxKeySize;
    if (position < UsedBytes()) r = FTree->CompareKeys(n, markers, EntryAt(position), key.Data());
  } else {
    // The last child whose first key is not above the key, or the first child.
    position = (r < 0 && mid > 0 ? mid - 1 : mid) * FMaxKeySize;
  }
  // For an inner node with entries 10, 20, 30 and key 25, the cursor goes to 20's entry; a key of
  // 5 stays at the first entry.
  FCursor = position;
  return r;
}

void TNode::ReadKey(int32_t pos, TKeyBuffer& key) const {
  if (!ValidEntryStart(pos)) {
    RaiseDatabaseError(8581, "TNode.ReadKey", "ReadPos is out of range: " + std::to_string(pos));
  }
  VOR_ASSERT(key.Size() >= FMaxKeySize, "Key buffer too small", Unit);
  std::memcpy(key.Data(), EntryAt(pos), static_cast<size_t>(FMaxKeySize));
}

void TNode::InsertKey(int32_t pos, const TKeyBuffer& key) {
  // Only an entry of exactly M bytes may be inserted, and only at an entry boundary between 0 and
  // UsedBytes.
  const int32_t length = key.EntryLength();
  if (length != FMaxKeySize) {
    RaiseDatabaseError(8581, "TNode.InsertKey", "Invalid key size: " + std::to_string(length));
  }
  if (pos < 0 || pos > UsedBytes() || pos % FMaxKeySize != 0) {
    RaiseDatabaseError(8581, "TNode.InsertKey",
                       "Insert position is out of range: " + std::to_string(pos));
  }
  // Blocks at rest are never full; one that is came from a damaged file.
  if (UsedBytes() + length > KeyAreaSize()) {
    RaiseDatabaseError(8965, "TNode.InsertKey", Format("Node %u is overfull", {FAddress}));
  }
  // Shifts the tail right by one entry to open a gap at pos, then copies the key into it.
  MoveBlock(pos, length, true);
  std::memcpy(KeyArea() + pos, key.Data(), static_cast<size_t>(length));
  SetUsedBytes(UsedBytes() + length);
}

int32_t TNode::ReplaceKey(int32_t pos, const TKeyBuffer& key) {
  // Every entry of an index has the same length, so a replacement never moves the rest.
  if (!ValidEntryStart(pos) || key.EntryLength() != FMaxKeySize) {
    RaiseDatabaseError(8581, "TNode.ReplaceKey",
                       Format("Hdr %d Delta %d", {UsedBytes(), key.EntryLength() - FMaxKeySize}));
  }
  std::memcpy(KeyArea() + pos, key.Data(), static_cast<size_t>(FMaxKeySize));
  // The size change is always 0, because entries never change length.
  return 0;
}

void TNode::DeleteKey(int32_t pos) {
  // The length is read from the stored entry; an invalid position gives 0, which raises.
  const int32_t length = ValidEntryStart(pos) ? keyentry::EntryLength(EntryAt(pos)) : 0;
  if (length == 0 || length > FMaxKeySize) {
    RaiseDatabaseError(8581, "TNode.DeleteKey",
                       "Invalid key size in Delete key: " + std::to_string(length));
  }
  // Shifts everything after the entry left over it, then zeroes the freed tail so the bytes past
  // UsedBytes stay zero.
  MoveBlock(pos + length, length, false);
  SetUsedBytes(UsedBytes() - length);
  std::memset(KeyArea() + UsedBytes(), 0, static_cast<size_t>(length));
}

void TNode::MoveBlock(int32_t pos, int32_t delta, bool toRight) {
  if (delta == 0) return;
  const int32_t used = UsedBytes();
  // Moving right needs room for delta more bytes in the key area; moving left may not start the
  // gap before the key area. The used - pos bytes from pos move, and memmove copes with the
  // overlap.
  const bool valid = delta > 0 && pos >= 0 && pos <= used &&
                     (toRight ? used + delta <= KeyAreaSize() : delta <= pos);
  if (!valid) {
    RaiseDatabaseError(8581, "TNode.MoveBlock",
                       "Move block error - Start Pos - Delta are out of range");
  }
  uint8_t* from = KeyArea() + pos;
  std::memmove(toRight ? from + delta : from - delta, from, static_cast<size_t>(used - pos));
}

/*
 * Holds a blob field's value in memory for a table dataset. The constructor checks that a writable
 * stream may be used, finds the record buffer the table is showing or editing, and either starts
 * empty (write mode) or loads the field's current bytes from that buffer. Write and SetSize mark a
 * non-read stream as modified. The destructor stores a modified, non-read stream back into the
 * same record buffer and announces the field change.
 */
#include "engine/dataset/BlobStream.h"

#include "engine/dataset/VorBaseTable.h"
#include "platform/Exception.h"
#include "platform/Format.h"
#include "platform/data/BlobFields.h"
#include "platform/data/DbConsts.h"

TBlobStream::TBlobStream(TField* field, TBlobStreamMode mode)
    : FField(field), FTable(dynamic_cast<TVorBaseTable*>(field->DataSet())), FMode(mode) {
  VOR_ASSERT(FTable != nullptr, "Mismatch in calling dataset type", "vorDataUnit");
  auto* blob = dynamic_cast<TBlobField*>(field);
  const bool fieldModified = blob != nullptr && blob->Modified;
  FRecordBuffer = FTable->StateBuffer();
  // With no record buffer the stream stays empty and unpositioned, and the destructor stores
  // nothing.
  if (FRecordBuffer == nullptr) return;
  // A field already marked modified skips the read-only and editing checks.
  if (mode != bmRead && !fieldModified) {
    if (field->ReadOnly) DatabaseError(Format(dbconsts::SFieldReadOnly, {field->DisplayName()}));
    if (FTable->State() != dsEdit && FTable->State() != dsInsert) {
      DatabaseError(dbconsts::SNotEditing);
    }
  }
  if (mode == bmWrite) {
    Clear();
    FModified = true;
  } else {
    // Read-write starts from the value too, so that a change keeps the rest of it.
    bool isNull = true;
    FTable->DataSetGetFieldDataFromRecBuf(FTable->EngineField(field), isNull, *this, FRecordBuffer);
  }
  SetPosition(0);
}

TBlobStream::~TBlobStream() {
  // Read streams, streams without a buffer, and streams never written leave the record untouched.
  if (FMode == bmRead || FRecordBuffer == nullptr || !FModified) return;
  try {
    // The stream is rewound before the table reads its bytes; otherwise a stream left at its end
    // would supply nothing.
    SetPosition(0);
    if (auto* blob = dynamic_cast<TBlobField*>(FField)) blob->Modified = true;
    FTable->DataSetSetFieldStreamFromRecBuf(FRecordBuffer, FTable->EngineField(FField), *this,
                                            Size() == 0);
    FTable->DataEvent(deFieldChange, FField);
  } catch (...) {
    try {
      FTable->HandleException();
    } catch (...) {
      // Without an application handler there is nobody to tell; a destructor may not throw.
    }
  }
}

int64_t TBlobStream::Write(const void* buffer, int64_t count) {
  const int64_t written = TMemoryStream::Write(buffer, count);
  if (FMode != bmRead && written > 0) FModified = true;
  return written;
}

void TBlobStream::SetSize(int64_t size) {
  TMemoryStream::SetSize(size);
  if (FMode != bmRead) FModified = true;
}

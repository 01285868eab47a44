// The stream a table dataset hands out for a blob field: the field's value in memory. A read
// stream holds the value of the record the dataset shows; a write (or read-write) stream
// puts its bytes into the record being edited when it is destroyed, and only when it was
// written to.
#pragma once

#include "platform/Stream.h"
#include "platform/data/DataSetTypes.h"

class TField;
class TVorBaseTable;

class TBlobStream : public TMemoryStream {
 public:
  // Raises "Field '%s' cannot be modified" for a write to a read-only field and "Dataset not
  // in edit or insert mode" for a write outside editing.
  TBlobStream(TField* field, TBlobStreamMode mode);
  // Failures of putting the value into the record go to the application's handler.
  ~TBlobStream() override;
  TBlobStream(const TBlobStream&) = delete;
  TBlobStream& operator=(const TBlobStream&) = delete;

  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t size) override;
  bool Modified() const { return FModified; }

 private:
  TField* FField;
  TVorBaseTable* FTable;
  TBlobStreamMode FMode;
  TRecordBuffer FRecordBuffer = nullptr;
  bool FModified = false;
};

// Blob fields (binary, memo, graphic, formatted memo). Their values are read and written
// through the dataset's blob streams (TDataSet::CreateBlobStream); a write reaches the
// record when the stream is destroyed. An empty value is null. Modified says the value was
// written since the record was last posted or cancelled.
#pragma once

#include "platform/Stream.h"
#include "platform/data/Field.h"

class TBlobField : public TField {
 public:
  explicit TBlobField(std::string fieldName = {}, TFieldType type = ftBlob);

  bool Modified = false;

  bool IsBlob() const override { return true; }
  bool IsNull() const override;
  int64_t BlobSize() const;
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  void Clear() override;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
  void FreeBuffers() override { Modified = false; }

 protected:
  // "(BLOB)", or "(blob)" for a null value; memo and graphic fields name their kind.
  std::string GetText(bool displayText) const override;
};

class TMemoField : public TBlobField {
 public:
  explicit TMemoField(std::string fieldName = {}, TFieldType type = ftMemo);
};

class TGraphicField : public TBlobField {
 public:
  explicit TGraphicField(std::string fieldName = {});
};

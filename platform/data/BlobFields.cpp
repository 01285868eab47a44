/*
 * Blob fields hold no value of their own. Each read or write asks the owning dataset for a stream
 * through CreateBlobStream and releases it when the call ends. Without an active dataset, reads
 * give an empty value. A size of zero is what makes the field null.
 */
#include "platform/data/BlobFields.h"

#include "platform/data/DataSet.h"

TBlobField::TBlobField(std::string fieldName, TFieldType type)
    : TField(type, std::move(fieldName), 0) {}

TMemoField::TMemoField(std::string fieldName, TFieldType type)
    : TBlobField(std::move(fieldName), type) {}

TGraphicField::TGraphicField(std::string fieldName) : TBlobField(std::move(fieldName), ftGraphic) {}

int64_t TBlobField::BlobSize() const {
  if (DataSet() == nullptr || !DataSet()->Active()) return 0;
  // IsNull, and so GetText, opens a read stream just to learn its size.
  return DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead)->Size();
}

bool TBlobField::IsNull() const {
  return BlobSize() == 0;
}

std::string TBlobField::AsString() const {
  if (DataSet() == nullptr || !DataSet()->Active()) return "";
  auto stream = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  stream->SetPosition(0);
  return stream->ReadString();
}

void TBlobField::SetAsString(const std::string& value) {
  CheckCanModify();
  // The written value reaches the record when this stream is destroyed at the end of the method.
  auto stream = DataSet()->CreateBlobStream(this, bmWrite);
  stream->WriteString(value);
}

void TBlobField::Clear() {
  SetAsString("");
}

void TBlobField::LoadFromStream(TStream& stream) {
  CheckCanModify();
  auto blob = DataSet()->CreateBlobStream(this, bmWrite);
  blob->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream& stream) const {
  if (DataSet() == nullptr || !DataSet()->Active()) return;
  auto blob = DataSet()->CreateBlobStream(const_cast<TBlobField*>(this), bmRead);
  stream.CopyFrom(*blob, 0);
}

std::string TBlobField::GetText(bool /*displayText*/) const {
  std::string kind = DataType() == ftGraphic
                         ? "graphic"
                         : (DataType() == ftMemo || DataType() == ftFmtMemo ? "memo" : "blob");
  if (!IsNull())
    for (char& c : kind) c = static_cast<char>(c - 'a' + 'A');
  return "(" + kind + ")";
}

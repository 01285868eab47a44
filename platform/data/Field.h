// A field object: one column of a dataset, through which its value in the dataset's current
// record (or key, filter or calculation buffer, by the dataset's state) is read and written
// in every kind the field's type allows. The subclasses (StringField.h, NumericFields.h,
// BooleanField.h, DateTimeFields.h, BlobFields.h) convert between their native form
// (FieldData.h) and the kinds.
//
// Reading goes through TDataSet::GetFieldData, writing through TDataSet::SetFieldData after
// the checks every write must pass: the dataset is in a state that takes values (edit,
// insert, set-key, filter; calc-fields for calculated fields only) and the field is not
// read-only in edit or insert. A value that does not fit the field (a number out of range,
// a text too long, a text that is not a number or a date) is refused with EDatabaseError
// before anything reaches the dataset. A null value reads as "", 0, false or date-time 0.
//
// Fields belong to their dataset (TFields): default fields are made from the field
// definitions when the dataset opens and destroyed when it closes; persistent fields are
// added before opening and live as long as the dataset.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/DateTime.h"
#include "platform/Object.h"
#include "platform/Variant.h"
#include "platform/data/DataSetTypes.h"
#include "platform/data/FieldType.h"

class TDataSet;
class TFields;

class TField : public TComponent {
 public:
  TField(TFieldType dataType, std::string fieldName, int size);
  ~TField() override;

  // Identity and layout. Changing them requires an inactive dataset.
  const std::string& FieldName() const { return FFieldName; }
  void SetFieldName(const std::string& name);
  TFieldKind FieldKind() const { return FFieldKind; }
  void SetFieldKind(TFieldKind kind);
  TFieldType DataType() const { return FDataType; }
  // Characters of a string field; 0 for the other kinds.
  int Size() const { return FSize; }
  void SetSize(int size);
  // Bytes of the native value (FieldData.h).
  virtual int DataSize() const;
  // 1-based number of the field definition a data field is bound to; -1 for calculated and
  // lookup fields; 0 while unbound.
  int FieldNo() const { return FFieldNo; }
  // Position in the dataset's Fields; -1 without a dataset.
  int Index() const;
  // Offset of a calculated or lookup field in the dataset's calculated-fields area: a
  // presence byte followed by DataSize() bytes.
  int Offset() const { return FOffset; }
  TDataSet* DataSet() const { return FDataSet; }
  bool Calculated() const { return FFieldKind == fkCalculated; }
  bool IsLookup() const { return FFieldKind == fkLookup; }
  virtual bool IsBlob() const { return false; }

  // Behaviour.
  bool Required = false;
  bool ReadOnly = false;
  bool Visible = true;
  std::string DisplayLabel;
  int DisplayWidth = 0;
  // Text given to the field of every new record (AsString), when the dataset supports it.
  std::string DefaultExpression;
  const std::string& DisplayName() const {
    return DisplayLabel.empty() ? FFieldName : DisplayLabel;
  }

  // A lookup field shows LookupResultField of the LookupDataSet record whose
  // LookupKeyFields equal this dataset's KeyFields (names separated by ";").
  TDataSet* LookupDataSet() const { return FLookupDataSet; }
  void SetLookupDataSet(TDataSet* dataSet);
  std::string KeyFields;
  std::string LookupKeyFields;
  std::string LookupResultField;

  // Events. OnValidate sees the new value through the field's getters and may refuse it by
  // throwing; OnChange follows a change in edit or insert.
  std::function<void(TField&)> OnChange;
  std::function<void(TField&)> OnValidate;
  std::function<void(TField&, std::string& text, bool displayText)> OnGetText;
  std::function<void(TField&, const std::string& text)> OnSetText;

  // Values.
  virtual bool IsNull() const;
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual int64_t AsInteger() const;
  virtual void SetAsInteger(int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  double AsCurrency() const { return AsFloat(); }
  void SetAsCurrency(double value) { SetAsFloat(value); }
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  // Null for a null field.
  virtual Variant AsVariant() const;
  // Null or unassigned clears the field; anything else goes through the setter of the
  // field's own kind.
  virtual void SetAsVariant(const Variant& value);
  Variant Value() const { return AsVariant(); }
  void SetValue(const Variant& value) { SetAsVariant(value); }
  virtual void Clear();
  // Takes another field's value: null clears, blob kinds copy their bytes, the rest goes as
  // a variant through this field's conversions.
  void Assign(const TField& source);

  // The text to show (DisplayText) and to edit (Text); OnGetText may replace both.
  std::string DisplayText() const { return TextOf(true); }
  std::string Text() const { return TextOf(false); }
  // Through OnSetText when assigned, else AsString.
  void SetText(const std::string& text);

  // The record protocol. GetData answers whether the field has a value and, with a
  // buffer, copies the native value into it (DataSize() bytes). SetData writes a native
  // value, or clears the field with nullptr.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);
  // Runs OnValidate for a native value about to be written; datasets call it from
  // SetFieldData when the state is edit or insert.
  void Validate(const void* buffer);
  // Raises unless a value may be written now (state and read-only rules above).
  void CheckCanModify() const;
  bool CanModify() const;
  // Drops what the field keeps for the record being edited (blob fields: Modified).
  virtual void FreeBuffers() {}

 protected:
  // The text for display or editing; the default is AsString.
  virtual std::string GetText(bool displayText) const;
  [[noreturn]] void AccessError(const char* typeName) const;
  [[noreturn]] void RangeError(const std::string& value, const std::string& min,
                               const std::string& max) const;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  friend class TDataSet;
  friend class TFields;

  std::string TextOf(bool displayText) const;

  std::string FFieldName;
  TFieldKind FFieldKind = fkData;
  TFieldType FDataType;
  int FSize;
  int FFieldNo = 0;
  int FOffset = 0;
  TDataSet* FDataSet = nullptr;
  TDataSet* FLookupDataSet = nullptr;
  // The value being validated: OnValidate reads it instead of the record's.
  const void* FValidating = nullptr;
  bool FIsValidating = false;
};

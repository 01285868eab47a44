// Field definitions: what a dataset's records hold (name, type, size, required), in record
// order. A dataset describes itself into its FieldDefs (InternalInitFieldDefs); callers
// fill them to create a table. Default fields are made from them, and persistent fields
// are bound to them by name. Numbers (FieldNo) are 1-based positions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/FieldType.h"

class TDataSet;
class TField;
class TFieldDefs;

class TFieldDef {
 public:
  TFieldDef(TFieldDefs* owner, std::string name, TFieldType dataType, int size, bool required);

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name);
  TFieldType DataType() const { return FDataType; }
  void SetDataType(TFieldType dataType);
  // Characters of a string; bytes of the fixed binary kinds; 0 otherwise.
  int Size() const { return FSize; }
  void SetSize(int size);
  bool Required() const { return FRequired; }
  void SetRequired(bool required);
  int Precision() const { return FPrecision; }
  void SetPrecision(int precision);
  int FieldNo() const;

  // Makes the field object of this definition's type and adds it to the dataset; raises
  // for types the framework has no field for.
  TField& CreateField(TDataSet& dataSet) const;

 private:
  friend class TFieldDefs;
  void Changed();

  TFieldDefs* FOwner;
  std::string FName;
  TFieldType FDataType;
  int FSize;
  bool FRequired;
  int FPrecision = 0;
};

class TFieldDefs {
 public:
  explicit TFieldDefs(TDataSet* dataSet) : FDataSet(dataSet) {}
  TFieldDefs(const TFieldDefs&) = delete;
  TFieldDefs& operator=(const TFieldDefs&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TFieldDef& operator[](int index) const { return *FItems.at(static_cast<size_t>(index)); }
  // Raises on a name that is already defined (ignoring ASCII case).
  TFieldDef& Add(const std::string& name, TFieldType dataType, int size = 0, bool required = false);
  void Delete(int index);
  void Clear();
  void Assign(const TFieldDefs& source);

  int IndexOf(const std::string& name) const;
  // EDatabaseError when there is none.
  TFieldDef& Find(const std::string& name) const;

  // Updated: the definitions describe the dataset as it is. Update asks the dataset to
  // describe itself when they do not.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool updated) { FUpdated = updated; }
  void Update();
  TDataSet* DataSet() const { return FDataSet; }

 private:
  friend class TFieldDef;
  friend class TDataSet;

  // A change made by a caller (not by the dataset describing itself) tells the dataset.
  void Changed();

  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TFieldDef>> FItems;
  bool FUpdated = false;
  bool FDescribing = false;
};

// The fields of a dataset, in order. The list owns its fields; a field's Index is its
// position. Names are unique within the list and looked up without regard to ASCII case.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/data/Field.h"

class TFields {
 public:
  explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
  TFields(const TFields&) = delete;
  TFields& operator=(const TFields&) = delete;
  ~TFields();

  int Count() const { return static_cast<int>(FList.size()); }
  TField* operator[](int index) const { return FList.at(static_cast<size_t>(index)).get(); }

  // Takes the field into the dataset (which must be inactive); raises on a duplicate name.
  TField& Add(std::unique_ptr<TField> field);
  template <class T>
  T& Add(std::unique_ptr<T> field) {
    T* raw = field.get();
    Add(std::unique_ptr<TField>(std::move(field)));
    return *raw;
  }
  // Destroys the field.
  void Remove(TField* field);
  void Clear();

  TField* FindField(const std::string& name) const;
  // EDatabaseError "Field '%s' not found" when there is none.
  TField* FieldByName(const std::string& name) const;
  // The data field bound to the 1-based field definition number, or nullptr.
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* field) const;

 private:
  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TField>> FList;
};

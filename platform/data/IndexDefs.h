// Index definitions: the indexes a dataset offers (or is to be created with): a name, the
// key field names separated by ";", which of them compare without regard to case or in
// descending order, and options. A dataset that has indexes keeps a TIndexDefs and fills
// it in UpdateIndexDefs.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDataSet;
class TIndexDefs;

using TIndexOptions = uint8_t;
constexpr TIndexOptions ixPrimary = 1;
constexpr TIndexOptions ixUnique = 2;
constexpr TIndexOptions ixDescending = 4;
constexpr TIndexOptions ixCaseInsensitive = 8;
constexpr TIndexOptions ixExpression = 16;
constexpr TIndexOptions ixNonMaintained = 32;

class TIndexDef {
 public:
  TIndexDef(TIndexDefs* owner, std::string name, std::string fields, TIndexOptions options);

  const std::string& Name() const { return FName; }
  void SetName(const std::string& name);
  const std::string& Fields() const { return FFields; }
  void SetFields(const std::string& fields);
  const std::string& CaseInsFields() const { return FCaseInsFields; }
  void SetCaseInsFields(const std::string& fields);
  const std::string& DescFields() const { return FDescFields; }
  void SetDescFields(const std::string& fields);
  TIndexOptions Options() const { return FOptions; }
  void SetOptions(TIndexOptions options);
  void Assign(const TIndexDef& source);

 private:
  friend class TIndexDefs;
  void Changed();

  TIndexDefs* FOwner;
  std::string FName;
  std::string FFields;
  std::string FCaseInsFields;
  std::string FDescFields;
  TIndexOptions FOptions;
};

class TIndexDefs {
 public:
  explicit TIndexDefs(TDataSet* dataSet) : FDataSet(dataSet) {}
  TIndexDefs(const TIndexDefs&) = delete;
  TIndexDefs& operator=(const TIndexDefs&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TIndexDef& operator[](int index) const { return *FItems.at(static_cast<size_t>(index)); }
  TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
  void Delete(int index);
  void Clear();
  void Assign(const TIndexDefs& source);

  // Names compare without regard to ASCII case.
  int IndexOf(const std::string& name) const;
  TIndexDef& Find(const std::string& name) const;
  // The first index whose key fields begin with the given ones (";"-separated, ignoring
  // case); with caseInsensitive only indexes with ixCaseInsensitive count. nullptr if none.
  TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive) const;
  // The same, raising when there is none.
  TIndexDef& FindIndexForFields(const std::string& fields) const;

  // Updated: the definitions describe the dataset as it is. Update asks the dataset to
  // describe its indexes (TDataSet::UpdateIndexDefs) when they do not.
  bool Updated() const { return FUpdated; }
  void SetUpdated(bool updated) { FUpdated = updated; }
  void Update();
  TDataSet* DataSet() const { return FDataSet; }

 private:
  friend class TIndexDef;
  // A change made by a caller (not by the dataset describing itself) tells the dataset.
  void Changed();

  TDataSet* FDataSet;
  std::vector<std::unique_ptr<TIndexDef>> FItems;
  bool FUpdated = false;
  bool FDescribing = false;
};

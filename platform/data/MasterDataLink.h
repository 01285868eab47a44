// Links of master-detail relations. A detail dataset keeps a TMasterDataLink on its
// master's data source: whenever the master moves or one of the named master fields
// changes, OnMasterChange runs; when the master closes, OnMasterDisable.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/data/DataSource.h"

// A link whose owner is a dataset, so that a data source can tell whether a chain of
// masters leads back to a dataset.
class TDetailDataLink : public TDataLink {
 public:
  virtual TDataSet* DetailDataSet() const { return nullptr; }
};

class TMasterDataLink : public TDetailDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail) : FDetail(detail) {}

  TDataSet* DetailDataSet() const override { return FDetail; }
  // The master fields, ";"-separated; resolved while the link is active.
  const std::string& FieldNames() const { return FFieldNames; }
  void SetFieldNames(const std::string& names);
  const std::vector<TField*>& Fields() const { return FFields; }

  std::function<void(TMasterDataLink&)> OnMasterChange;
  std::function<void(TMasterDataLink&)> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  TDataSet* FDetail;
  std::string FFieldNames;
  std::vector<TField*> FFields;
};

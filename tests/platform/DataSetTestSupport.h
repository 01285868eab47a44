// Fixtures shared by the dataset framework's tests: a numbered table in memory, a data link
// that writes down what it hears, and a check that an operation fails with a message.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MemoryDataSet.h"
#include "platform/data/DataSource.h"

// Rows N = 1..count with Name "r<N>" and Price N * 1.5.
inline std::unique_ptr<TMemoryDataSet> MakeNumbers(int count) {
  auto ds = std::make_unique<TMemoryDataSet>();
  ds->AddColumn("N", ftInteger);
  ds->AddColumn("Name", ftString, 20);
  ds->AddColumn("Price", ftFloat);
  for (int i = 1; i <= count; ++i) ds->AddRow({i, "r" + std::to_string(i), i * 1.5});
  return ds;
}

inline int64_t CurrentN(const TDataSet& ds) {
  return ds.FieldByName("N")->AsInteger();
}

class TRecordingLink : public TDataLink {
 public:
  std::vector<std::string> Events;

  // The N values of the records in the link's window.
  std::vector<int64_t> Window() {
    std::vector<int64_t> values;
    const int saved = ActiveRecord();
    for (int i = 0; i < RecordCount(); ++i) {
      SetActiveRecord(i);
      values.push_back(CurrentN(*DataSet()));
    }
    SetActiveRecord(saved);
    return values;
  }

  void ActiveChanged() override { Events.push_back(Active() ? "active" : "inactive"); }
  void EditingChanged() override { Events.push_back(Editing() ? "editing" : "browsing"); }
  void DataSetChanged() override { Events.push_back("changed"); }
  void DataSetScrolled(int distance) override {
    Events.push_back("scrolled " + std::to_string(distance));
  }
  void RecordChanged(TField* field) override {
    Events.push_back(field != nullptr ? "record " + field->FieldName() : "record");
  }
  void LayoutChanged() override { Events.push_back("layout"); }
  void CheckBrowseMode() override { Events.push_back("check"); }
  void UpdateData() override {
    Events.push_back("update");
    if (PendingText.empty()) return;
    DataSet()->FieldByName("Name")->SetAsString(PendingText);
    PendingText.clear();
  }

  // A control's edit not yet written into the field.
  std::string PendingText;
};

// The message of the exception an action raises, or "" when it raises none.
template <class E = std::exception>
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const E& e) {
    return e.what();
  }
  return "";
}

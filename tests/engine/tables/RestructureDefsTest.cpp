// Restructure definitions: change statuses of fields and indexes against the current
// definitions, the key checks, and the log lines.
#include "engine/tables/RestructureDefs.h"

#include <gtest/gtest.h>

#include "platform/Exception.h"
#include "platform/StringList.h"
#include "platform/data/DataSetTypes.h"

namespace {

// Gives the current definitions: five fields and two indexes. Each case builds a new one, so edits
// made by one case never reach another.
struct Current {
  TFieldDefs Fields{nullptr};
  TIndexDefs Indexes{nullptr};
  Current() {
    // The fourth argument marks ID as required; the Required test below clears it.
    Fields.Add("ID", ftInteger, 0, true);
    Fields.Add("Name", ftString, 20);
    Fields.Add("Qty", ftSmallint);
    Fields.Add("Stamp", ftDateTime);
    Fields.Add("Notes", ftMemo);
    Indexes.Add("ixID", "ID", ixUnique);
    // ixName is case-insensitive and lists Name as its case-insensitive field.
    Indexes.Add("ixName", "Name", ixCaseInsensitive).SetCaseInsFields("Name");
  }
};

// Matches whole log lines only, not substrings.
bool LogHas(const TStringList& log, const std::string& line) {
  for (int i = 0; i < log.Count(); ++i) {
    if (log[i] == line) return true;
  }
  return false;
}

TEST(RestructureFieldDefs, StatusOfOneChangedField) {
  struct Case {
    const char* What;
    int Field;
    uint8_t Type;
    int Size;
    uint8_t Expected;
  };
  // Across these cases, widening a size or type gives csDataRequirementsChanged, and narrowing it
  // gives csDataLossPossible.
  const Case cases[] = {
      {"unchanged", 1, ftString, 20, csUnchanged},
      {"string enlarged", 1, ftString, 30, csDataRequirementsChanged},
      {"string shrunk", 1, ftString, 10, csDataLossPossible},
      {"integer to float", 0, ftFloat, 0, csDataRequirementsChanged},
      {"integer to string", 0, ftString, 10, csDataLossPossible},
      {"small integer to boolean", 2, ftBoolean, 0, csDataLossPossible},
      {"small integer to word", 2, ftWord, 0, csDataRequirementsChanged},
      {"date-time to date", 3, ftDate, 0, csDataRequirementsChanged},
      {"date-time to integer", 3, ftInteger, 0, csDataLossPossible},
      {"memo to blob", 4, ftBlob, 0, csDataRequirementsChanged},
      {"memo to string", 4, ftString, 40, csDataLossPossible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Current current;
    TRestructureFieldDefs defs;
    // Assign copies the current definitions. The case's edit then applies to the copy, which
    // Validate compares against the originals.
    defs.Assign(current.Fields);
    defs.Items(c.Field).DataType = c.Type;
    defs.Items(c.Field).Size = c.Size;
    defs.Validate(&current.Fields);
    EXPECT_EQ(defs.Items(c.Field).ChangeStatus, c.Expected);
    // With a single change, the overall status equals that field's status.
    EXPECT_EQ(defs.ChangeStatus(), c.Expected);
  }
}

TEST(RestructureFieldDefs, RenameMoveRequiredAddAndDelete) {
  Current current;
  TStringList log;
  TRestructureFieldDefs defs;
  defs.SetLog(&log);
  defs.Assign(current.Fields);
  // Renaming a field changes only the definition, and both log lines record it.
  defs.Items(1).Name = "Title";
  defs.Validate(&current.Fields);
  EXPECT_EQ(defs.Items(1).ChangeStatus, csDefinitionOnly);
  EXPECT_EQ(defs.ChangeStatus(), csDefinitionOnly);
  EXPECT_TRUE(LogHas(log, "Field Def: Title status: Definition Only Changed"));
  EXPECT_TRUE(LogHas(log, "FieldDefs: Change status is - Definition Only Changed"));

  defs.Assign(current.Fields);
  // Clearing Required on ID also counts as a definition-only change.
  defs.Items(0).Required = false;
  defs.Validate(&current.Fields);
  EXPECT_EQ(defs.ChangeStatus(), csDefinitionOnly);

  // Swapping two fields moves both.
  defs.Assign(current.Fields);
  std::swap(defs.Items(1), defs.Items(2));
  defs.Validate(&current.Fields);
  EXPECT_EQ(defs.Items(1).ChangeStatus, csDefinitionOnly);
  EXPECT_EQ(defs.Items(2).ChangeStatus, csDefinitionOnly);

  defs.Assign(current.Fields);
  // The added field lands at index 5, after the five copied ones.
  defs.AddFieldDef("Extra", ftInteger, 0);
  defs.Validate(&current.Fields);
  EXPECT_EQ(defs.Items(5).ChangeStatus, csNewItem);
  EXPECT_EQ(defs.ChangeStatus(), csNewItem);

  // The log is cleared so the check below sees only lines from this validation.
  log.Clear();
  defs.Assign(current.Fields);
  // Deletes Qty. The removed field is logged under its prior name.
  defs.Delete(2);
  defs.Validate(&current.Fields);
  EXPECT_EQ(defs.ChangeStatus(), csDataRequirementsChanged);
  EXPECT_TRUE(LogHas(log, "Prior Field Def: Qty status: Deleted Item"));

  defs.Assign(current.Fields);
  // With no current definitions, every item counts as new.
  defs.Validate(nullptr);
  for (int i = 0; i < defs.Count(); ++i) EXPECT_EQ(defs.Items(i).ChangeStatus, csNewItem);
  EXPECT_EQ(defs.ChangeStatus(), csNewItem);

  defs.Assign(current.Fields);
  // A SourceName that matches no current field makes Validate throw.
  defs.Items(0).SourceName = "Nowhere";
  EXPECT_THROW(defs.Validate(&current.Fields), EDatabaseError);
}

TEST(RestructureIndexDefs, StatusOfIndexes) {
  struct Case {
    const char* What;
    void (*Change)(TRestructureFieldDefs&, TRestructureIndexDefs&);
    int Index;
    uint8_t Expected;
  };
  const Case cases[] = {
      {"unchanged", [](TRestructureFieldDefs&, TRestructureIndexDefs&) {}, 1, csUnchanged},
      {"its field renamed",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs& i) {
         // The field is renamed and the index lists follow the new name. The index stays
         // unchanged.
         f.Items(1).Name = "Title";
         i.Items(1).Fields = "Title";
         i.Items(1).CaseInsFields = "Title";
       },
       1, csUnchanged},
      {"field and index renamed",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs& i) {
         f.Items(1).Name = "Title";
         i.Items(1).Fields = "Title";
         i.Items(1).CaseInsFields = "Title";
         // Renaming the index itself as well makes it definition-only.
         i.Items(1).Name = "ixTitle";
       },
       1, csDefinitionOnly},
      {"its field changed type",
       [](TRestructureFieldDefs& f, TRestructureIndexDefs&) { f.Items(0).DataType = ftFloat; }, 0,
       csDataRequirementsChanged},
      {"options changed",
       [](TRestructureFieldDefs&, TRestructureIndexDefs& i) { i.Items(0).Options = 0; }, 0,
       csDataRequirementsChanged},
      {"fields changed",
       [](TRestructureFieldDefs&, TRestructureIndexDefs& i) { i.Items(0).Fields = "ID;Qty"; }, 0,
       csDataRequirementsChanged},
      {"new index",
       [](TRestructureFieldDefs&, TRestructureIndexDefs& i) { i.AddIndexDef("ixQty", "Qty", 0); },
       2, csNewItem},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    Current current;
    TRestructureFieldDefs fields;
    TRestructureIndexDefs indexes;
    fields.Assign(current.Fields);
    indexes.Assign(current.Indexes);
    // The edit happens before validation. Fields are validated first, because index validation
    // takes the validated field definitions.
    c.Change(fields, indexes);
    fields.Validate(&current.Fields);
    indexes.Validate(&current.Indexes, fields);
    EXPECT_EQ(indexes.Items(c.Index).ChangeStatus, c.Expected);
  }
}

TEST(RestructureIndexDefs, DroppedIndexIsLogged) {
  Current current;
  TStringList log;
  TRestructureFieldDefs fields;
  TRestructureIndexDefs indexes;
  indexes.SetLog(&log);
  fields.Assign(current.Fields);
  indexes.Assign(current.Indexes);
  // Drops ixName, the second index.
  indexes.Delete(1);
  fields.Validate(&current.Fields);
  indexes.Validate(&current.Indexes, fields);
  EXPECT_EQ(indexes.ChangeStatus(), csDataRequirementsChanged);
  EXPECT_TRUE(LogHas(log, "Prior Index Def: ixName status: Deleted Item"));
  EXPECT_TRUE(LogHas(log, "IndexDefs: Validation OK"));
}

TEST(RestructureIndexDefs, KeyLimits) {
  struct Case {
    std::vector<int> StringSizes;
    TIndexOptions Options;
    bool Passes;
  };
  // From the totals in the comments, each string key costs its size plus 2. For example, 498 + 2 =
  // 500 passes, while two of 249 + 2 = 502 fails.
  const Case cases[] = {
      {{250, 250}, 0, false},  // 504 bytes
      {{249, 249}, 0, false},  // 502
      {{498}, 0, true},        // 500
      // Each field counts once, whatever lists name it.
      {{240, 240}, ixCaseInsensitive | ixDescending, true},
  };
  for (const Case& c : cases) {
    TRestructureFieldDefs fields;
    std::string list;
    // Builds fields S0, S1 and so on, and a key list such as "S0;S1".
    for (size_t i = 0; i < c.StringSizes.size(); ++i) {
      const std::string name = "S" + std::to_string(i);
      fields.AddFieldDef(name, ftString, c.StringSizes[i]);
      list += (list.empty() ? "" : ";") + name;
    }
    TRestructureIndexDefs indexes;
    indexes.AddIndexDef("ix", list, c.Options);
    if (c.Passes) {
      EXPECT_NO_THROW(indexes.ValidateKeys(fields)) << list;
    } else {
      EXPECT_THROW(indexes.ValidateKeys(fields), Exception) << list;
    }
  }
  TRestructureFieldDefs many;
  std::string list;
  // Builds 33 boolean fields, one more than the key field count limit in the message.
  for (int i = 0; i < 33; ++i) {
    many.AddFieldDef("F" + std::to_string(i), ftBoolean, 0);
    list += (i ? ";F" : "F") + std::to_string(i);
  }
  TRestructureIndexDefs indexes;
  indexes.AddIndexDef("ixMany", list, 0);
  try {
    indexes.ValidateKeys(many);
    ADD_FAILURE();
  } catch (const Exception& e) {
    EXPECT_NE(e.Message().find("maximum key field count of 32"), std::string::npos);
  }
  // A key list that names a field not in the definitions is refused.
  indexes.Items(0).Fields = "F0;Missing";
  EXPECT_THROW(indexes.ValidateKeys(many), Exception);
}

}  // namespace

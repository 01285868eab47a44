/*
 * Tests result sets, the in-memory kind and the file-backed kind, through one parameterised
 * fixture, plus file-only growth and clean-up. Fields are added first, each at an offset in a
 * fixed-size row. Insert then appends a row and makes it current, and field accessors read and
 * write that row, converting among string, float, integer and boolean. Each row carries a source
 * bookmark that goes back through the source dataset when replaced, released, deleted, cleared or
 * destroyed. SortByList reorders rows by a sorted list that must name each row once.
 */
#include "engine/sql/ResultSet.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "engine/sql/MiraError.h"
#include "engine/sql/SortList.h"
#include "platform/Exception.h"
#include "platform/File.h"
#include "platform/TempFile.h"

namespace {

// A source dataset that records the bookmarks freed through it.
class TFreedBookmarks : public TResultSourceDataSet {
 public:
  // Records each bookmark handed back, so tests can check which values come back and in what
  // order.
  void FreeBookmark(int32_t bookmark) override { Freed.push_back(bookmark); }
  std::vector<int32_t> Freed;
};

// A source field with fixed sizes, used to check which size ColWidth takes.
class TSourceField : public TResultSourceField {
 public:
  TSourceField(bool character, int32_t size, int32_t dataSize)
      : FCharacter(character), FSize(size), FDataSize(dataSize) {}
  bool IsCharacterField() const override { return FCharacter; }
  int32_t Size() const override { return FSize; }
  int32_t DataSize() const override { return FDataSize; }

 private:
  bool FCharacter;
  int32_t FSize, FDataSize;
};

// Catches the Exception base type, so errors raised under it are compared by their message.
template <typename F>
std::string MessageOf(F f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no error)";
}

// Every TEST_P runs once for "memory" and once for "file".
class ResultSetTest : public ::testing::TestWithParam<const char*> {
 protected:
  // A small first mapping, so that file sets grow while the tests run.
  std::unique_ptr<TResultSet> Make() {
    if (std::string(GetParam()) == "file") return std::make_unique<TFileResultSet>(4096);
    return std::make_unique<TMemResultSet>();
  }
  // Sets only name, type and size; the expression is "expr_" + name, so lookups by name and by
  // expression differ.
  static TmrField* Add(TResultSet& rs, const std::string& name, TExprType type, uint16_t size = 0) {
    return rs.AddField(name, "expr_" + name, false, 0, 0, false, nullptr, size, type);
  }
};

INSTANTIATE_TEST_SUITE_P(Variants, ResultSetTest, ::testing::Values("memory", "file"));

}  // namespace

TEST_P(ResultSetTest, RowLayoutAndNulls) {
  auto rs = Make();
  TmrField* s = Add(*rs, "s", ttString, 5);
  TmrField* f = Add(*rs, "f", ttFloat, 99);  // fixed types ignore the size given
  TmrField* i = Add(*rs, "i", ttInteger);
  TmrField* b = Add(*rs, "b", ttBoolean);
  // Offsets build up from a 4-byte row start: s takes 8 bytes, f 10 for its 8 data bytes, i 6, and
  // b 4, ending the row at 32.
  EXPECT_EQ(s->Offset, 4);
  EXPECT_EQ(f->Offset, 12);  // 2 + 5 + 1 pad byte
  EXPECT_EQ(i->Offset, 22);
  EXPECT_EQ(b->Offset, 28);
  EXPECT_EQ(rs->RecordSize(), 32);
  EXPECT_EQ(f->DataSize, 8);
  // FieldNo counts from 1 in order of adding, so i, added third, is 3.
  EXPECT_EQ(i->FieldNo, 3);

  EXPECT_FALSE(s->IsNull()) << "no current row";
  rs->Insert();
  // A new row starts with every field null, and null fields read as empty text, 0 or false.
  for (TmrField* x : {s, f, i, b}) EXPECT_TRUE(x->IsNull()) << x->FieldName;
  EXPECT_EQ(s->AsString(), "");
  EXPECT_EQ(f->AsString(), "");
  EXPECT_EQ(f->AsFloat(), 0);
  EXPECT_EQ(i->AsString(), "");
  EXPECT_FALSE(b->AsBoolean());
  EXPECT_EQ(b->AsString(), "");
  // Clear makes a field non-null with a zero value, which formats as "0" or "F" instead of empty
  // text.
  for (TmrField* x : {s, f, i, b}) x->Clear();
  for (TmrField* x : {s, f, i, b}) EXPECT_FALSE(x->IsNull()) << x->FieldName;
  EXPECT_EQ(f->AsString(), "0");
  EXPECT_EQ(b->AsString(), "F");
  // A row whose bookmark was never set reads as 0.
  EXPECT_EQ(rs->GetSourceRecNo(), 0);
}

TEST_P(ResultSetTest, ConversionsOfEachType) {
  auto rs = Make();
  TmrField* s = Add(*rs, "s", ttString, 5);
  TmrField* f = Add(*rs, "f", ttFloat);
  TmrField* i = Add(*rs, "i", ttInteger);
  TmrField* b = Add(*rs, "b", ttBoolean);
  // after follows b in the row, so each case can check that a write stayed in its own slot: after
  // must still read 77.
  TmrField* after = Add(*rs, "after", ttInteger);
  rs->Insert();
  after->SetAsInteger(77);

  struct Case {
    std::function<void()> Write;
    std::function<std::string()> Read;
    std::string Expected;  // the text read, or the error message
  } cases[] = {
      // Strings: cut to DataSize, a full slot read back without running past it.
      {[&] { s->SetAsString("abcdefg"); }, [&] { return s->AsString(); }, "abcde"},
      {[&] { s->SetAsString("ab"); }, [&] { return s->AsString(); }, "ab"},
      {[&] { s->SetAsFloat(1.5); }, [&] { return s->AsString(); }, "1.5"},
      {[&] { s->SetAsInteger(-12); }, [&] { return s->AsString(); }, "-12"},
      {[&] { s->SetAsBoolean(true); }, [&] { return s->AsString(); }, "T"},
      {[&] { s->SetAsString("yes"); }, [&] { return std::to_string(s->AsBoolean()); }, "1"},
      {[&] { s->SetAsString("no"); }, [&] { return std::to_string(s->AsBoolean()); }, "0"},
      {[&] { s->SetAsString("2.5"); }, [&] { return std::to_string(s->AsFloat()); }, "2.500000"},
      {[&] { s->SetAsString("12"); }, [&] { return std::to_string(s->AsInteger()); }, "12"},
      {[&] { s->SetAsString("x"); }, [&] { return std::to_string(s->AsInteger()); },
       "'x' is not a valid integer value"},
      // Floats.
      {[&] { f->SetAsString(""); }, [&] { return f->AsString(); }, "0"},
      {[&] { f->SetAsString("1.25"); }, [&] { return f->AsString(); }, "1.25"},
      {[&] { f->SetAsString("1,25"); }, [] { return std::string(); },
       "Invalid floating point value 1,25"},
      {[&] { f->SetAsFloat(1e20); }, [&] { return f->AsString(); }, "1E20"},
      {[&] { f->SetAsFloat(2.5); }, [&] { return std::to_string(f->AsInteger()); }, "2"},
      {[&] { f->SetAsFloat(3.5); }, [&] { return std::to_string(f->AsInteger()); }, "4"},
      {[&] { f->SetAsFloat(-2.5); }, [&] { return std::to_string(f->AsInteger()); }, "-2"},
      {[&] { f->SetAsFloat(1e10); }, [&] { return std::to_string(f->AsInteger()); },
       "Invalid integer value 10000000000"},
      {[&] { f->SetAsInteger(7); }, [&] { return f->AsString(); }, "7"},
      {[] {}, [&] { return std::to_string(f->AsBoolean()); }, "Cannot read field as boolean"},
      {[&] { f->SetAsBoolean(true); }, [] { return std::string(); },
       "Cannot assign field as boolean"},
      // Integers.
      {[&] { i->SetAsString(" -7 "); }, [&] { return i->AsString(); }, "-7"},
      {[&] { i->SetAsString("4.5"); }, [] { return std::string(); }, "Invalid integer value 4.5"},
      {[&] { i->SetAsString(""); }, [] { return std::string(); }, "Invalid integer value "},
      {[&] { i->SetAsFloat(2.5); }, [&] { return i->AsString(); }, "2"},
      {[&] { i->SetAsInteger(42); }, [&] { return std::to_string(i->AsFloat()); }, "42.000000"},
      {[] {}, [&] { return std::to_string(i->AsBoolean()); }, "Cannot read field as boolean"},
      // Booleans.
      {[&] { b->SetAsString("t"); }, [&] { return b->AsString(); }, "T"},
      {[&] { b->SetAsString("TR"); }, [&] { return b->AsString(); }, "T"},
      {[&] { b->SetAsString("true"); }, [&] { return b->AsString(); }, "T"},
      {[&] { b->SetAsString("F"); }, [&] { return b->AsString(); }, "F"},
      {[&] { b->SetAsString(""); }, [&] { return b->AsString(); }, "F"},
      {[&] { b->SetAsString("yes"); }, [] { return std::string(); }, "Invalid boolean value yes"},
      {[&] { b->SetAsString("truer"); }, [] { return std::string(); },
       "Invalid boolean value truer"},
      {[] {}, [&] { return std::to_string(b->AsFloat()); }, "Cannot read field as float"},
      {[&] { b->SetAsInteger(1); }, [] { return std::string(); }, "Cannot assign field as integer"},
  };
  // Each case writes, then reads, and the message of an Exception stands in for the result.
  // Float-to-integer rounds half to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives -2. 1e10 is
  // refused. Boolean fields take "t", "TR", "true", "F" and empty text but refuse "yes" and
  // "truer", while a string field reads "yes" as true.
  for (size_t k = 0; k < std::size(cases); ++k) {
    std::string got;
    try {
      cases[k].Write();
      got = cases[k].Read();
    } catch (const Exception& e) {
      got = e.Message();
    }
    EXPECT_EQ(got, cases[k].Expected) << "case " << k;
    EXPECT_EQ(after->AsInteger(), 77) << "case " << k << " wrote into its neighbour";
  }
}

TEST_P(ResultSetTest, CastsDecideTheColumnType) {
  auto rs = Make();
  struct Case {
    uint16_t CastType;
    TExprType Given, Expected;
  } cases[] = {
      {kCastChar, ttFloat, ttString},
      {kCastInteger, ttString, ttInteger},
      {kCastBoolean, ttInteger, ttBoolean},
      {kCastDate, ttString, ttFloat},
      {kCastTime, ttString, ttFloat},
      {kCastDateTime, ttString, ttFloat},
      {kCastFloat, ttInteger, ttFloat},
      {kCastMoney, ttString, ttFloat},
      {354 /* SMALLINT */, ttInteger, ttInteger},
      {0, ttBoolean, ttBoolean},
  };
  // A known cast decides the type: char gives string, date, time and money give float. Other
  // values, such as 354 and 0, keep the given type.
  for (const Case& c : cases) {
    TmrField* f = rs->AddField("c", "c", false, 0, c.CastType, false, nullptr, 3, c.Given);
    EXPECT_EQ(f->DataType, c.Expected) << c.CastType;
  }
  // Repeated names are accepted, and each field's class follows its resolved type: item 0, from
  // the char cast, is a string field, and item 1 is an integer field.
  EXPECT_NE(dynamic_cast<TmrStringField*>(rs->Fields().Items(0)), nullptr);
  EXPECT_NE(dynamic_cast<TmrIntegerField*>(rs->Fields().Items(1)), nullptr);
}

// CHAR(n) over a number reaches the result set with no width of its own.
TEST_P(ResultSetTest, CharCastOfANumberHoldsItsText) {
  auto rs = Make();
  // The size argument is 0, so the 8 passed earlier sets the char cast's width, and DataSize
  // becomes 8.
  TmrField* c =
      rs->AddField("c", "CAST(x AS CHAR(8))", false, 8, kCastChar, false, nullptr, 0, ttFloat);
  TmrField* next = Add(*rs, "n", ttInteger);
  EXPECT_EQ(c->DataSize, 8);
  rs->Insert();
  next->SetAsInteger(-1);
  c->SetAsFloat(12345.678);
  // The float's text "12345.678" is cut to the 8-byte slot, giving "12345.67", and the neighbour
  // keeps its -1.
  EXPECT_EQ(c->AsString(), "12345.67");
  EXPECT_EQ(next->AsInteger(), -1);
  // Without a cast length the slot holds nothing, and still nothing spills over.
  auto bare = Make();
  TmrField* z = bare->AddField("z", "z", false, 0, kCastChar, false, nullptr, 0, ttFloat);
  TmrField* zn = Add(*bare, "n", ttInteger);
  bare->Insert();
  zn->SetAsInteger(5);
  z->SetAsString("spill");
  EXPECT_EQ(z->AsString(), "");
  EXPECT_EQ(zn->AsInteger(), 5);
}

TEST_P(ResultSetTest, RecNoAndDelete) {
  auto rs = Make();
  TmrField* i = Add(*rs, "i", ttInteger);
  // RecNo is -1 before any row exists, and setting it to its current value is accepted.
  EXPECT_EQ(rs->RecNo(), -1);
  rs->SetRecNo(-1);  // the same value never raises
  EXPECT_EQ(MessageOf([&] { rs->SetRecNo(0); }), "Recno out of range");
  for (int k = 1; k <= 4; ++k) {
    rs->Insert();
    EXPECT_EQ(rs->RecNo(), k);
    i->SetAsInteger(k * 10);
  }
  EXPECT_EQ(MessageOf([&] { rs->SetRecNo(5); }), "Recno out of range");
  EXPECT_EQ(MessageOf([&] { rs->SetRecNo(0); }), "Recno out of range");
  // Rows hold 10, 20, 30, 40. Deleting row 2 leaves 10, 30, 40 with 30 current. Deleting row 3,
  // the 40, leaves 10, 30 with row 2 current.
  rs->SetRecNo(2);
  rs->Delete();  // the next row becomes current
  EXPECT_EQ(rs->RecNo(), 2);
  EXPECT_EQ(i->AsInteger(), 30);
  rs->SetRecNo(3);
  rs->Delete();  // the last: the new last becomes current
  EXPECT_EQ(rs->RecNo(), 2);
  EXPECT_EQ(i->AsInteger(), 30);
  EXPECT_EQ(rs->RecordCount(), 2);
  rs->Delete();
  rs->Delete();
  EXPECT_EQ(rs->RecordCount(), 0);
  // With every row gone, RecNo becomes 0, and another Delete does nothing.
  EXPECT_EQ(rs->RecNo(), 0);
  rs->Delete();  // nothing to delete
  // Adding a field is allowed again once the set is empty, even after rows were deleted, and is
  // refused once a row exists.
  EXPECT_EQ(MessageOf([&] { Add(*rs, "late", ttFloat); }), "(no error)");
  rs->Insert();
  EXPECT_EQ(MessageOf([&] { Add(*rs, "later", ttFloat); }),
            "Cannot add a field to a result set that holds rows");
}

TEST_P(ResultSetTest, BookmarksAreFreedThroughTheSource) {
  TFreedBookmarks source;
  {
    auto rs = Make();
    rs->SourceDataSet = &source;
    Add(*rs, "i", ttInteger);
    // Rows 1 to 6 get bookmarks 5, -2, 7, 0, 9, 11.
    for (int32_t bookmark : {5, -2, 7, 0, 9, 11}) {
      rs->Insert();
      rs->SetSourceRecNo(bookmark);
    }
    EXPECT_EQ(rs->GetSourceRecNo(), 11);
    rs->SetSourceRecNo(12);  // replacing frees the old one
    EXPECT_EQ(source.Freed, std::vector<int32_t>{11});
    // Deleting row 3 frees its bookmark 7.
    rs->SetRecNo(3);
    rs->Delete();
    EXPECT_EQ(source.Freed, (std::vector<int32_t>{11, 7}));
    // Releasing frees row 1's bookmark 5 and resets it to 0. ClearRows then frees 9 and 12 in row
    // order, skipping the -2 and 0 rows.
    rs->SetRecNo(1);
    rs->ReleaseSourceBookmark();
    EXPECT_EQ(rs->GetSourceRecNo(), 0);
    rs->ClearRows();
    EXPECT_EQ(source.Freed, (std::vector<int32_t>{11, 7, 5, 9, 12}));  // not -2, not 0
    EXPECT_EQ(rs->RecordCount(), 0);
    rs->Insert();
    rs->SetSourceRecNo(3);
  }
  EXPECT_EQ(source.Freed.back(), 3);  // destruction frees too
}

TEST_P(ResultSetTest, FieldLookup) {
  auto rs = Make();
  TSourceField text(true, 30, 31), number(false, 0, 4);
  // Lookups by name and by expression both ignore case: "T.a" finds Alpha, whose expression t.a
  // comes before Beta's T.A.
  TmrField* a = rs->AddField("Alpha", "t.a", false, 0, 0, true, &text, 10, ttString);
  TmrField* b = rs->AddField("Beta", "T.A", false, 0, 0, true, &number, 0, ttInteger);
  TmrField* c = Add(*rs, "gamma", ttString, 12);
  EXPECT_EQ(rs->Fields().FindField("alpha"), a);
  EXPECT_EQ(rs->Fields().FindField("T.a"), a);  // by expression, the first in order
  EXPECT_EQ(rs->Fields().FindField("BETA"), b);
  EXPECT_EQ(rs->Fields().FindField("delta"), nullptr);
  EXPECT_EQ(MessageOf([&] { rs->Fields().FieldByName("delta"); }), "Field delta was not found");
  // A field with a source takes its width from it: Size 30 for the character source, DataSize 4
  // for the other. A plain field uses its own size, 12.
  EXPECT_EQ(a->ColWidth(), 30);
  EXPECT_EQ(b->ColWidth(), 4);
  EXPECT_EQ(c->ColWidth(), 12);
  // Items is bounds-checked: index 3 of three fields throws EListError.
  EXPECT_THROW(rs->Fields().Items(3), EListError);

  rs->Insert();
  c->SetAsString("kept");
  rs->Fields().Delete(0);  // the others keep their offsets and values
  EXPECT_EQ(rs->Fields().Count(), 2);
  EXPECT_EQ(rs->Fields().FieldByName("gamma")->AsString(), "kept");
}

TEST_P(ResultSetTest, SortByListFollowsTheList) {
  auto rs = Make();
  TmrField* i = Add(*rs, "i", ttInteger);
  const int values[] = {30, 10, 20};
  for (int v : values) {
    rs->Insert();
    i->SetAsInteger(v);
  }
  // The sort list holds each row's key with the row number as its source bookmark. After Sort, its
  // order tells SortByList where each row goes.
  TMemSortList list;
  TSrtField* key = list.AddField(ttInteger, 0, false);
  for (int r = 1; r <= 3; ++r) {
    rs->SetRecNo(r);
    list.Insert();
    list.SetSourceRecNo(r);
    key->SetAsInteger(i->AsInteger());
  }
  list.Sort();
  rs->SortByList(list);
  std::vector<int> got;
  for (int r = 1; r <= 3; ++r) {
    rs->SetRecNo(r);
    got.push_back(i->AsInteger());
  }
  EXPECT_EQ(got, (std::vector<int>{10, 20, 30}));

  // A list that does not name every row once leaves the rows alone.
  for (int32_t bad : {0, 4, 2}) {
    list.SetRecNo(3);
    const int32_t old = list.GetSourceRecNo();
    list.SetSourceRecNo(bad);
    EXPECT_EQ(MessageOf([&] { rs->SortByList(list); }), "Sort list does not name every row once")
        << bad;
    list.SetSourceRecNo(old);
  }
  // A fourth entry for three rows is refused too. Row 1 still holding 10 shows that the failed
  // calls left the sorted rows alone.
  list.Insert();
  list.SetSourceRecNo(2);
  EXPECT_THROW(rs->SortByList(list), EMiraError);
  rs->SetRecNo(1);
  EXPECT_EQ(i->AsInteger(), 10);
}

TEST(FileResultSetTest, GrowsPastItsFirstMappingAndRemovesItsFile) {
  std::string name;
  {
    TFileResultSet rs(4096);
    name = rs.FileName();
    // The backing file lives in the temporary directory, with a name beginning "~mr".
    EXPECT_EQ(name.rfind(platform::TempDirectory() + "~mr", 0), 0u);
    TmrField* s = rs.AddField("s", "s", false, 0, 0, false, nullptr, 40, ttString);
    TmrField* i = rs.AddField("i", "i", false, 0, 0, false, nullptr, 0, ttInteger);
    // 52 bytes is 4 for the row start, 42 for s and 6 for i.
    const int rows = 5000;  // 52 bytes each: far beyond 4096
    for (int r = 0; r < rows; ++r) {
      rs.Insert();
      s->SetAsString("row " + std::to_string(r));
      i->SetAsInteger(r);
    }
    // Samples every 397th row from 5000 down to 236, across the whole grown file. Row r holds the
    // values written on pass r - 1.
    for (int r = rows; r >= 1; r -= 397) {
      rs.SetRecNo(r);
      EXPECT_EQ(s->AsString(), "row " + std::to_string(r - 1));
      EXPECT_EQ(i->AsInteger(), r - 1);
    }
    EXPECT_TRUE(platform::FileExists(name));
    // Clear deletes the file and drops every field, leaving the bare 4-byte row, and Insert is
    // refused afterwards.
    rs.Clear();
    EXPECT_FALSE(platform::FileExists(name));
    EXPECT_EQ(rs.Fields().Count(), 0);
    EXPECT_EQ(rs.RecordSize(), 4);
    EXPECT_THROW(rs.Insert(), EMiraError);
  }
  {
    // Even with the default constructor the file exists at once, and destroying the set removes
    // it.
    TFileResultSet rs;
    name = rs.FileName();
    EXPECT_TRUE(platform::FileExists(name));
  }
  EXPECT_FALSE(platform::FileExists(name));
}

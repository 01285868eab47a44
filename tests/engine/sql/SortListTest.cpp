/*
 * Checks both sort-list variants, in memory and in a file, against plain C++ reference results.
 * Each test adds typed keys with AddField, then for each record calls Insert, SetSourceRecNo and
 * the key setters, since a key writes only into the current record. Sort reorders the records, and
 * SetRecNo plus GetSourceRecNo read the result by position. The random test also feeds the keys
 * from a result set, reorders that set with SortByList and compares both against std::stable_sort,
 * so tied records must keep their insertion order. Other tests pin the record layout, the key
 * conversion rules and how a file list reuses its file after Clear.
 */
#include "engine/sql/SortList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "engine/sql/MiraError.h"
#include "engine/sql/ResultSet.h"
#include "platform/NumberText.h"

namespace {

// Each test runs once per parameter: "file" selects the file-backed list and result set, and any
// other value selects the in-memory ones.
class SortListTest : public ::testing::TestWithParam<const char*> {
 protected:
  bool InFile() const { return std::string(GetParam()) == "file"; }
  std::unique_ptr<TmrSortList> MakeList() {
    if (InFile()) return std::make_unique<TFileSortList>(4096);
    return std::make_unique<TMemSortList>();
  }
  std::unique_ptr<TResultSet> MakeResult() {
    if (InFile()) return std::make_unique<TFileResultSet>(4096);
    return std::make_unique<TMemResultSet>();
  }
};

INSTANTIATE_TEST_SUITE_P(Variants, SortListTest, ::testing::Values("memory", "file"));

// One random result column: its values may be null, and few distinct ones make ties.
struct Column {
  TExprType Type;
  bool Descending;
  uint16_t Size;
};

struct Cell {
  bool Null = true;
  std::string Text;
  double Float = 0;
  int32_t Integer = 0;
  bool Boolean = false;
};

// The order every key compares in: strings by bytes, numbers by value, false below true;
// an earlier float key only tells records apart when they show different texts.
bool OracleLess(const std::vector<Column>& cols, const std::vector<Cell>& a,
                const std::vector<Cell>& b) {
  // Keys are compared in column order and the first unequal one decides. When every key is equal
  // it returns false, so std::stable_sort keeps those rows in their original order.
  for (size_t k = 0; k < cols.size(); ++k) {
    int c = 0;
    switch (cols[k].Type) {
      case ttString: {
        // Texts are cut to the column's Size before comparing, so bytes beyond it never order two
        // rows. std::string compares bytes as unsigned values, which puts high bytes after the
        // ASCII letters.
        std::string x = a[k].Text.substr(0, cols[k].Size), y = b[k].Text.substr(0, cols[k].Size);
        c = x < y ? -1 : (x > y ? 1 : 0);
        break;
      }
      case ttFloat:
        // Example: 0.1 + 0.2 and 0.3 differ in value. If FloatToStr shows them alike and a later
        // key exists, they tie here and the later key decides; as the last key, 0.3 sorts first.
        if (k + 1 < cols.size() &&
            platform::FloatToStr(a[k].Float) == platform::FloatToStr(b[k].Float)) {
          c = 0;
        } else {
          c = a[k].Float < b[k].Float ? -1 : (a[k].Float > b[k].Float ? 1 : 0);
        }
        break;
      case ttInteger:
        c = a[k].Integer < b[k].Integer ? -1 : (a[k].Integer > b[k].Integer ? 1 : 0);
        break;
      case ttBoolean:
        c = a[k].Boolean == b[k].Boolean ? 0 : (a[k].Boolean ? 1 : -1);
        break;
    }
    // Descending flips the result: it returns true when a is the greater one.
    if (c != 0) return cols[k].Descending ? c > 0 : c < 0;
  }
  return false;
}

}  // namespace

// Random result rows of every type, nulls and ties included, sorted through a sort list and
// put in order by it, against std::stable_sort of the same rows.
TEST_P(SortListTest, RandomRowsSortLikeAStableSort) {
  // Different seeds give the two variants different random rows.
  std::mt19937 rng(InFile() ? 2 : 1);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  // Pairs here test ties: 0.1 + 0.2 and 0.3 differ only in their last bits, while -0.0 and 0 are
  // equal in value.
  const double floats[] = {-1.5, 0, 0.1 + 0.2, 0.3, 2, 1e20, -0.0};
  for (int round = 0; round < 60; ++round) {
    std::vector<Column> cols;
    // One to four key columns, each with a type number from 0 to 3, a random direction and a size
    // from 1 to 24.
    for (int n = 1 + pick(4); n > 0; --n)
      cols.push_back(
          {static_cast<TExprType>(pick(4)), pick(2) == 1, static_cast<uint16_t>(1 + pick(24))});
    auto rs = MakeResult();
    std::vector<TmrField*> fields;
    for (const Column& c : cols)
      fields.push_back(rs->AddField("c", "c", false, 0, 0, false, nullptr, c.Size, c.Type));
    // From 0 to 199 rows, so sorting an empty list is covered too.
    const int rowCount = pick(200);
    std::vector<std::vector<Cell>> rows(rowCount);
    for (int r = 0; r < rowCount; ++r) {
      rs->Insert();
      for (size_t k = 0; k < cols.size(); ++k) {
        Cell& cell = rows[r].emplace_back();
        if (pick(5) == 0) continue;  // null: reads as empty text, 0 or false
        cell.Null = false;
        switch (cols[k].Type) {
          case ttString:
            // Long common starts too, so that texts differ only beyond 8 or 16 bytes.
            cell.Text = std::string(8 * pick(3), 'a');
            // Only four possible characters keep the distinct texts few, so equal keys and ties
            // are common.
            for (int n = pick(6); n > 0; --n) cell.Text += "aBb\xe9"[pick(4)];
            fields[k]->SetAsString(cell.Text);
            break;
          case ttFloat:
            cell.Float = floats[pick(7)];
            fields[k]->SetAsFloat(cell.Float);
            break;
          case ttInteger:
            // Values run from -2 to 2, so integer keys repeat often.
            cell.Integer = pick(5) - 2;
            fields[k]->SetAsInteger(cell.Integer);
            break;
          case ttBoolean:
            cell.Boolean = pick(2) == 1;
            fields[k]->SetAsBoolean(cell.Boolean);
            break;
        }
      }
    }

    auto list = MakeList();
    std::vector<TSrtField*> keys;
    for (const Column& c : cols) keys.push_back(list->AddField(c.Type, c.Size, c.Descending));
    // Records are numbered from 1 in both the result set and the sort list. The result row must be
    // current before its fields are read, and Insert must come before the key setters because keys
    // write only into the current record.
    for (int r = 1; r <= rowCount; ++r) {
      rs->SetRecNo(r);
      list->Insert();
      list->SetSourceRecNo(r);
      for (size_t k = 0; k < cols.size(); ++k) {
        switch (cols[k].Type) {
          case ttString:
            keys[k]->SetAsString(fields[k]->AsString());
            break;
          case ttFloat:
            keys[k]->SetAsFloat(fields[k]->AsFloat());
            break;
          case ttInteger:
            keys[k]->SetAsInteger(fields[k]->AsInteger());
            break;
          case ttBoolean:
            keys[k]->SetAsBoolean(fields[k]->AsBoolean());
            break;
        }
      }
    }
    list->Sort();
    // The result set is rearranged by the list's source record numbers, so its positions must
    // match the list's.
    rs->SortByList(*list);

    std::vector<int> expected(rowCount);
    for (int r = 0; r < rowCount; ++r) expected[r] = r;
    // expected holds zero-based row indexes in reference order; stable_sort leaves tied rows in
    // insertion order, and the list must do the same.
    std::stable_sort(expected.begin(), expected.end(),
                     [&](int a, int b) { return OracleLess(cols, rows[a], rows[b]); });
    for (int p = 0; p < rowCount; ++p) {
      list->SetRecNo(p + 1);
      // List positions and source record numbers are one-based, hence the +1 on both sides.
      ASSERT_EQ(list->GetSourceRecNo(), expected[p] + 1) << "round " << round << " pos " << p;
      rs->SetRecNo(p + 1);
      const std::vector<Cell>& want = rows[expected[p]];
      for (size_t k = 0; k < cols.size(); ++k) {
        // Only nulls and float values are checked in the moved rows; a null field must still be
        // null after the move.
        ASSERT_EQ(fields[k]->IsNull(), want[k].Null);
        if (cols[k].Type == ttFloat) {
          ASSERT_EQ(fields[k]->AsFloat(), want[k].Float);
        }
      }
    }
  }
}

TEST_P(SortListTest, KeysAndRecords) {
  auto list = MakeList();
  TSrtField* s = list->AddField(ttString, 3, false);
  TSrtField* f = list->AddField(ttFloat, 0, false);
  TSrtField* i = list->AddField(ttInteger, 0, true);
  TSrtField* b = list->AddField(ttBoolean, 0, false);
  // A string key of size 3 takes 4 bytes. With the float at offset 8, the string starts at offset
  // 4, after the 4 bytes every record has before its keys.
  EXPECT_EQ(s->DataSize, 4);
  EXPECT_EQ(f->Offset, 8);
  // 4 leading bytes + 4 string + 8 float + 4 integer + 2 boolean = 22 bytes per record.
  EXPECT_EQ(list->RecordSize(), 4 + 4 + 8 + 4 + 2);
  // Without a current record every key reads empty and writes go nowhere.
  EXPECT_EQ(s->AsString(), "");
  EXPECT_EQ(f->AsString(), "");
  f->SetAsFloat(3);
  EXPECT_EQ(list->GetSourceRecNo(), 0);
  // No record exists yet, so position 1 is out of range.
  EXPECT_THROW(list->SetRecNo(1), EMiraError);

  list->Insert();
  s->SetAsString("abcdef");  // one more character than the size fits without a terminator
  EXPECT_EQ(s->AsString(), "abcd");
  // An empty text sets a float key to zero.
  f->SetAsString("");
  EXPECT_EQ(f->AsString(), "0");
  // Texts that do not parse as the key's type raise EMiraError and are not stored.
  EXPECT_THROW(f->SetAsString("x"), EMiraError);
  EXPECT_THROW(i->SetAsString("1.5"), EMiraError);
  EXPECT_THROW(b->SetAsString("maybe"), EMiraError);
  b->SetAsString("tr");
  EXPECT_EQ(b->AsString(), "T");
  // A key reads and writes its own type and text only.
  f->SetAsInteger(5);
  EXPECT_EQ(f->AsInteger(), 0);
  EXPECT_EQ(f->AsFloat(), 0);
  EXPECT_FALSE(i->AsBoolean());
  s->SetAsFloat(2);
  EXPECT_EQ(s->AsString(), "abcd");

  list->SetSourceRecNo(1);
  list->Insert();
  list->SetSourceRecNo(2);
  s->SetAsString("abcd");
  b->SetAsBoolean(true);
  // Both records hold "abcd" and true, and neither integer key was set, so they compare equal even
  // though their source rows differ.
  EXPECT_TRUE(list->IsEqual(1, 2));  // equal keys, different rows
  i->SetAsInteger(1);
  EXPECT_FALSE(list->IsEqual(1, 2));
  // Only two records exist, so 3 is out of range.
  EXPECT_THROW(list->IsEqual(1, 3), EMiraError);
  // Exchange swaps whole records, source record number included: position 1 now holds row 2 with
  // integer 1.
  list->Exchange(1, 2);
  list->SetRecNo(1);
  EXPECT_EQ(list->GetSourceRecNo(), 2);
  EXPECT_EQ(i->AsInteger(), 1);
  // Adding a key once records exist raises EMiraError; after Clear, in the file test below,
  // AddField works again.
  EXPECT_THROW(list->AddField(ttInteger, 0, false), EMiraError);
}

TEST_P(SortListTest, LaterKeysOrderRunsOfEqualEarlierKeys) {
  auto list = MakeList();
  TSrtField* group = list->AddField(ttFloat, 0, false);
  TSrtField* order = list->AddField(ttInteger, 0, true);
  struct Rec {
    double Group;
    int Order;
  } recs[] = {{0.3, 1}, {0.1 + 0.2, 2}, {-1, 5}, {0.3, 3}, {-1, 9}};
  for (int r = 0; r < 5; ++r) {
    list->Insert();
    list->SetSourceRecNo(r + 1);
    group->SetAsFloat(recs[r].Group);
    order->SetAsInteger(recs[r].Order);
  }
  list->Sort();
  // 0.3 and 0.30000000000000004 show alike, so the descending second key orders them.
  std::vector<int> got;
  for (int p = 1; p <= 5; ++p) {
    list->SetRecNo(p);
    got.push_back(list->GetSourceRecNo());
  }
  EXPECT_EQ(got, (std::vector<int>{5, 3, 4, 2, 1}));
}

TEST(FileSortListTest, RecordsAfterClearGoBehindAllBytesWritten) {
  TFileSortList list(4096);
  list.AddField(ttInteger, 0, false);
  for (int r = 0; r < 3; ++r) list.Insert();
  const int64_t written = list.File().HighWater;
  // Each record is 4 leading bytes plus a 4-byte integer, so three records write 3 * 8 = 24 bytes.
  EXPECT_EQ(written, 3 * 8);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  // Clear drops the keys too, leaving only the 4 leading bytes per record.
  EXPECT_EQ(list.RecordSize(), 4);
  EXPECT_EQ(list.File().Position, 0);
  TSrtField* s = list.AddField(ttString, 10, false);
  list.Insert();
  s->SetAsString("after");
  // The new record takes 4 + 11 bytes for a size-10 string key. It is written after the 24 bytes
  // already there rather than from position 0, so the high-water mark reaches 24 + 15 = 39.
  EXPECT_EQ(list.File().HighWater, written + 15);
  list.SetRecNo(1);
  EXPECT_EQ(s->AsString(), "after");
}

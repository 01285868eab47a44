// Key order: one table of cases, each checked through all three ways a tree compares (entry
// against entry, and a prepared search key from a record and from a key entry against an
// entry), which must agree. Then key building, the key-field set-up checks, and the key-field
// collection.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "IndexTestSupport.h"
#include "engine/index/KeyLayout.h"

namespace {

using namespace index_test;

// The extreme values make the comparison give the right sign where subtracting one 32-bit value
// from the other would not fit in 32 bits.
constexpr int32_t IntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t IntMin = std::numeric_limits<int32_t>::min();

using TFill = std::function<void(TRecord&)>;

// One row of the comparison table. Q and P fill two records of the same layout, and Expected is
// the sign that a comparison of Q's key against P's key must give through every path the test
// tries.
struct TCompareCase {
  const char* Name;
  std::vector<TFieldSpec> Fields;
  TFill Q;       // the search key's record
  TFill P;       // the stored entry's record
  int Expected;  // sign of (Q - P)
  // One marker per key field, applied to the search key Q only. An empty list means no markers,
  // and the test then passes nullptr. The cases show that 1 compares the field's value, 0 sorts
  // below every value including null, and 2 sorts above every value.
  TKeyMarkers MarkersQ = {};
  TSortOrder Order = soASCII;
};

// Size is the string's data area as TRecordLayout stores it, so Str(21) reserves 21 bytes after
// the 2-byte size marker.
TFieldSpec Str(int32_t size, bool descending = false, bool caseInsensitive = false) {
  return {ftString, size, descending, caseInsensitive};
}
// The size is left at 0 because TRecordLayout replaces it with the type's own value size for every
// non-string field.
TFieldSpec Fix(TFieldType type, bool descending = false) {
  return {type, 0, descending};
}

// Windows-1250: "ą" is 0xB9, "Ł" 0xA3.
const std::string AOgonek = "\xB9";
// The AnsiCaseInsensitiveAccent case expects this byte and its counterpart 0xB3 to compare equal
// under case-insensitive soANSI.
const std::string LStroke = "\xA3";

// The table is a function-local static, so it is built once on the first call and stays alive for
// the suite. Rows with markers keep the stated rule: an earlier field that differs decides before
// a marker is looked at (MarkerAfterADifferentField), and a marker is not negated by a descending
// field (MarkerNotNegatedWhenDescending).
const std::vector<TCompareCase>& Cases() {
  static const std::vector<TCompareCase> cases = {
      {"IntegerLess",
       {Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, 1); },
       [](TRecord& r) { r.Int(0, 2); },
       -1},
      {"IntegerEqual",
       {Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, -7); },
       [](TRecord& r) { r.Int(0, -7); },
       0},
      {"IntegerExtremes",
       {Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, IntMax); },
       [](TRecord& r) { r.Int(0, IntMin); },
       1},
      {"IntegerExtremesReversed",
       {Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, IntMin); },
       [](TRecord& r) { r.Int(0, IntMax); },
       -1},
      {"AutoIncExtremes",
       {Fix(ftAutoInc)},
       [](TRecord& r) { r.Int(0, IntMax); },
       [](TRecord& r) { r.Int(0, IntMin); },
       1},
      {"SmallintIsSigned",
       {Fix(ftSmallint)},
       [](TRecord& r) { r.Int(0, -1); },
       [](TRecord& r) { r.Int(0, 1); },
       -1},
      {"WordIsUnsigned",
       {Fix(ftWord)},
       [](TRecord& r) { r.Int(0, 65535); },
       [](TRecord& r) { r.Int(0, 1); },
       1},
      {"Boolean",
       {Fix(ftBoolean)},
       [](TRecord& r) { r.Int(0, 1); },
       [](TRecord& r) { r.Int(0, 0); },
       1},
      {"Float",
       {Fix(ftFloat)},
       [](TRecord& r) { r.Float(0, -0.5); },
       [](TRecord& r) { r.Float(0, 0.25); },
       -1},
      {"Currency",
       {Fix(ftCurrency)},
       [](TRecord& r) { r.Float(0, 10.01); },
       [](TRecord& r) { r.Float(0, 10.0); },
       1},
      {"DateTime",
       {Fix(ftDateTime)},
       [](TRecord& r) { r.Float(0, 45000.75); },
       [](TRecord& r) { r.Float(0, 45000.75); },
       0},
      {"Date",
       {Fix(ftDate)},
       [](TRecord& r) { r.Float(0, 1.0); },
       [](TRecord& r) { r.Float(0, 2.0); },
       -1},
      {"Time",
       {Fix(ftTime)},
       [](TRecord& r) { r.Float(0, 0.5); },
       [](TRecord& r) { r.Float(0, 0.25); },
       1},
      {"NullSortsFirst",
       {Fix(ftInteger)},
       [](TRecord& r) { r.Null(0); },
       [](TRecord& r) { r.Int(0, IntMin); },
       -1},
      {"BothNull",
       {Fix(ftInteger)},
       [](TRecord& r) { r.Null(0); },
       [](TRecord& r) { r.Null(0); },
       0},
      {"DescendingNegates",
       {Fix(ftInteger, true)},
       [](TRecord& r) { r.Int(0, 2); },
       [](TRecord& r) { r.Int(0, 1); },
       -1},
      {"DescendingNullSortsLast",
       {Fix(ftInteger, true)},
       [](TRecord& r) { r.Null(0); },
       [](TRecord& r) { r.Int(0, 5); },
       1},
      {"PrefixFirst",
       {Str(21)},
       [](TRecord& r) { r.Str(0, "abc"); },
       [](TRecord& r) { r.Str(0, "abcd"); },
       -1},
      {"CaseMattersByDefault",
       {Str(21)},
       [](TRecord& r) { r.Str(0, "ABC"); },
       [](TRecord& r) { r.Str(0, "abc"); },
       -1},
      {"CaseInsensitive",
       {Str(21, false, true)},
       [](TRecord& r) { r.Str(0, "ABC"); },
       [](TRecord& r) { r.Str(0, "abc"); },
       0},
      {"EmptyStringHasAValue",
       {Str(21)},
       [](TRecord& r) { r.Str(0, ""); },
       [](TRecord& r) { r.Null(0); },
       1},
      {"EmptyStringBeforeText",
       {Str(21)},
       [](TRecord& r) { r.Str(0, ""); },
       [](TRecord& r) { r.Str(0, "a"); },
       -1},
      {"DescendingString",
       {Str(21, true)},
       [](TRecord& r) { r.Str(0, "b"); },
       [](TRecord& r) { r.Str(0, "a"); },
       -1},
      {"AsciiOrdersBytes",
       {Str(21)},
       [](TRecord& r) { r.Str(0, "a"); },
       [](TRecord& r) { r.Str(0, "B"); },
       1},
      {"AnsiOrdersLetters",
       {Str(21)},
       [](TRecord& r) { r.Str(0, "a"); },
       [](TRecord& r) { r.Str(0, "B"); },
       -1,
       {},
       soANSI},
      {"AsciiAccentAfterLetters",
       {Str(21)},
       [](TRecord& r) { r.Str(0, AOgonek); },
       [](TRecord& r) { r.Str(0, "b"); },
       1},
      {"AnsiAccentInTheAlphabet",
       {Str(21)},
       [](TRecord& r) { r.Str(0, AOgonek); },
       [](TRecord& r) { r.Str(0, "b"); },
       -1,
       {},
       soANSI},
      {"AnsiCaseInsensitiveAccent",
       {Str(21, false, true)},
       [](TRecord& r) { r.Str(0, LStroke); },
       [](TRecord& r) { r.Str(0, "\xB3"); },
       0,
       {},
       soANSI},
      {"SecondFieldDecides",
       {Fix(ftInteger), Str(11)},
       [](TRecord& r) { r.Int(0, 1).Str(1, "b"); },
       [](TRecord& r) { r.Int(0, 1).Str(1, "a"); },
       1},
      {"FirstFieldDecides",
       {Str(11), Fix(ftInteger)},
       [](TRecord& r) { r.Str(0, "ab").Int(1, 5); },
       [](TRecord& r) { r.Str(0, "abc").Int(1, 1); },
       -1},
      {"WalkPastStringsOfOtherLengths",
       {Str(11), Fix(ftInteger)},
       [](TRecord& r) { r.Str(0, "ab").Int(1, 5); },
       [](TRecord& r) { r.Str(0, "ab").Int(1, 7); },
       -1},
      {"WalkPastNullFields",
       {Fix(ftInteger), Fix(ftFloat), Fix(ftSmallint)},
       [](TRecord& r) { r.Null(0).Null(1).Int(2, 3); },
       [](TRecord& r) { r.Null(0).Null(1).Int(2, 4); },
       -1},
      {"MarkerBelowEveryValue",
       {Fix(ftInteger), Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, 5).Int(1, 0); },
       [](TRecord& r) { r.Int(0, 5).Int(1, IntMin); },
       -1,
       {1, 0}},
      {"MarkerBelowEvenNull",
       {Fix(ftInteger), Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, 5).Int(1, 0); },
       [](TRecord& r) { r.Int(0, 5).Null(1); },
       -1,
       {1, 0}},
      {"MarkerAboveEveryValue",
       {Fix(ftInteger), Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, 5).Int(1, 0); },
       [](TRecord& r) { r.Int(0, 5).Int(1, IntMax); },
       1,
       {1, 2}},
      {"MarkerAfterADifferentField",
       {Fix(ftInteger), Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, 4).Int(1, 0); },
       [](TRecord& r) { r.Int(0, 5).Int(1, 0); },
       -1,
       {1, 2}},
      {"MarkerOnFirstField",
       {Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, IntMax); },
       [](TRecord& r) { r.Int(0, IntMin); },
       -1,
       {0}},
      {"MarkerNotNegatedWhenDescending",
       {Fix(ftInteger, true)},
       [](TRecord& r) { r.Int(0, 0); },
       [](TRecord& r) { r.Int(0, 0); },
       1,
       {2}},
      {"MarkerValueCompares",
       {Fix(ftInteger)},
       [](TRecord& r) { r.Int(0, 3); },
       [](TRecord& r) { r.Int(0, 3); },
       0,
       {1}},
  };
  return cases;
}

// gtest calls this to print a parameter in failure messages, so a failing case is shown by its
// name rather than as raw bytes.
void PrintTo(const TCompareCase& c, std::ostream* os) {
  *os << c.Name;
}

class KeyCompareTest : public testing::TestWithParam<TCompareCase> {};

// Both entries are built without markers, so markers affect only the comparisons below. Three
// paths must give c.Expected: comparing two entries, a search key prepared from the record, and a
// search key prepared from Q's entry.
TEST_P(KeyCompareTest, AllComparisonsAgree) {
  const TCompareCase& c = GetParam();
  TRecordLayout layout(c.Fields);
  TKeyFields keys;
  layout.AddKeyFields(keys, false);
  TBTree tree;
  tree.SetKeyFields(keys);
  tree.SetSortOrder(c.Order);
  tree.AllocateKeyBuffers(KeyEntrySize(keys) + keys.KeyDataOffset);
  // Every entry buffer is sized to the maximum key size that AllocateKeyBuffers set up.
  const int32_t m = tree.MaxKeySize();

  TRecord q(layout);
  TRecord p(layout);
  c.Q(q);
  c.P(p);
  std::vector<uint8_t> entryQ(static_cast<size_t>(m));
  std::vector<uint8_t> entryP(static_cast<size_t>(m));
  tree.BuildKeyToBuffer(entryQ, q.Bytes(), nullptr);
  tree.BuildKeyToBuffer(entryP, p.Bytes(), nullptr);
  const TKeyMarkers* markers = c.MarkersQ.empty() ? nullptr : &c.MarkersQ;

  // The first argument 0 compares all fields. The result is the sign of the second entry against
  // the first, and the markers belong to that second entry, so entryQ goes second.
  EXPECT_EQ(tree.CompareKeys(0, markers, entryP.data(), entryQ.data()), c.Expected);
  tree.SetSearchKeyFromRecord(q.Bytes(), markers);
  EXPECT_EQ(tree.CompareToOptimizedKey(0, entryP.data()), c.Expected);
  // This re-prepares the search key from Q's built entry instead of Q's record, and it must
  // compare exactly as the record-based key did.
  tree.SetSearchKeyFromKeyBuf(entryQ, markers);
  EXPECT_EQ(tree.CompareToOptimizedKey(0, entryP.data()), c.Expected);
  // Markers are checked only on the search side, so swapping the operands would not negate a
  // marked comparison. Antisymmetry is therefore tested only when there are none.
  if (markers == nullptr) {
    EXPECT_EQ(tree.CompareKeys(0, nullptr, entryQ.data(), entryP.data()), -c.Expected)
        << "the order is antisymmetric";
  }
}

// Names come from TCompareCase::Name, so every name in a table must be unique and contain only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, KeyCompareTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<TCompareCase>& info) {
                           return std::string(info.param.Name);
                         });

// Without regard to case the locale order still tells accented letters of Windows-1250 that
// Polish does not have from their base letters (é, č, ü, ř), while it folds their case.
TCompareCase AnsiNoCase(const char* name, const std::string& q, const std::string& p,
                        int expected) {
  // q and p are captured by value because the lambdas are stored in a static vector that outlives
  // the strings passed to this call.
  return {name,
          {Str(21, false, true)},
          [q](TRecord& r) { r.Str(0, q); },
          [p](TRecord& r) { r.Str(0, p); },
          expected,
          {},
          soANSI};
}

// Each "IsNot" case expects the accented text to sort after its plain form (result 1). Each
// "FoldsItsCase" case expects the upper- and lower-case accented texts to compare equal.
const std::vector<TCompareCase>& AccentCases() {
  // Windows-1250: é 0xE9, É 0xC9, č 0xE8, Č 0xC8, ü 0xFC, Ü 0xDC, ř 0xF8, Ř 0xD8.
  const std::string e = "\xE9", E = "\xC9", c = "\xE8", C = "\xC8";
  const std::string u = "\xFC", U = "\xDC", r = "\xF8", R = "\xD8";
  static const std::vector<TCompareCase> cases = {
      AnsiNoCase("EAcuteIsNotE", "caf" + e, "cafe", 1),
      AnsiNoCase("EAcuteFoldsItsCase", "CAF" + E, "caf" + e, 0),
      AnsiNoCase("CCaronIsNotC", c + "aj", "caj", 1),
      AnsiNoCase("CCaronFoldsItsCase", C + "AJ", c + "aj", 0),
      AnsiNoCase("UUmlautIsNotU", "m" + u + "sli", "musli", 1),
      AnsiNoCase("UUmlautFoldsItsCase", "M" + U + "SLI", "m" + u + "sli", 0),
      AnsiNoCase("RCaronIsNotR", r + "eka", "reka", 1),
      AnsiNoCase("RCaronFoldsItsCase", R + "EKA", r + "eka", 0),
  };
  return cases;
}

// The same fixture runs a second table, and gtest prefixes these tests with Accents to keep them
// apart from the first table's.
INSTANTIATE_TEST_SUITE_P(Accents, KeyCompareTest, testing::ValuesIn(AccentCases()),
                         [](const testing::TestParamInfo<TCompareCase>& info) {
                           return std::string(info.param.Name);
                         });

// A tree with the fields of layout as its keys.
struct TKeyTree {
  // No store is attached, so this tree is used only to build and compare keys. The index is unique
  // unless hidden is true.
  explicit TKeyTree(const TRecordLayout& layout, bool hidden = false) {
    layout.AddKeyFields(Keys, hidden);
    Tree.SetKeyFields(Keys);
    Tree.SetSortOrder(soASCII);
    Tree.AllocateKeyBuffers(KeyEntrySize(Keys) + Keys.KeyDataOffset);
  }
  // The buffer is exactly MaxKeySize bytes long, and BuildKeyToBuffer zero-fills whatever the key
  // does not use.
  std::vector<uint8_t> Entry(const TRecord& r) {
    std::vector<uint8_t> e(static_cast<size_t>(Tree.MaxKeySize()));
    Tree.BuildKeyToBuffer(e, r.Bytes(), nullptr);
    return e;
  }
  TKeyFields Keys;
  TBTree Tree;
};

// With three fields the flag area is 3 / 8 + 1 = 1 byte. The maximum key size is the 10-byte
// header, plus that byte, plus the full sizes of the fields, which gives 25.
TEST(KeyBuildTest, KeyEntryLayout) {
  TRecordLayout layout({Fix(ftInteger), Str(6), Fix(ftSmallint)});
  TKeyTree t(layout);
  ASSERT_EQ(t.Tree.MaxKeySize(), 10 + 1 + 4 + (2 + 6) + 2);
  TRecord r(layout);
  r.Null(0).Str(1, "xyz").Int(2, -2);
  const std::vector<uint8_t> e = t.Entry(r);
  // The flag byte's high bit stands for field 0, so 0x60 marks fields 1 and 2. The null field 0
  // takes no data bytes. The string takes its 2-byte length plus three characters, and the small
  // integer is stored little-endian. That makes 18 bytes used and 7 left zero.
  const std::vector<uint8_t> expected = {
      25,   0,                          // EntryLength
      0,    0,    0,   0,               // Count
      0,    0,    0,   0,               // Address
      0x60,                             // fields 1 and 2 have values
      3,    0,    'x', 'y', 'z',        // string: length, characters
      0xFE, 0xFF,                       // small integer -2
      0,    0,    0,   0,   0,   0, 0,  // unused tail
  };
  EXPECT_EQ(e, expected);
}

TEST(KeyBuildTest, PartialKeyComparesOnlyLeadingFields) {
  TRecordLayout layout({Fix(ftInteger), Fix(ftInteger)});
  TKeyTree t(layout);
  TRecord a(layout);
  TRecord b(layout);
  a.Int(0, 1).Int(1, 1);
  b.Int(0, 1).Int(1, 9);
  const auto ea = t.Entry(a);
  const auto eb = t.Entry(b);
  // A first argument of n compares only the first n fields. With 1, the entries agree on field 0
  // and compare equal. With 2, field 1 decides: 9 is greater than 1.
  EXPECT_EQ(t.Tree.CompareKeys(1, nullptr, ea.data(), eb.data()), 0);
  EXPECT_EQ(t.Tree.CompareKeys(2, nullptr, ea.data(), eb.data()), 1);
  t.Tree.SetSearchKeyFromRecord(b.Bytes(), nullptr);
  EXPECT_EQ(t.Tree.CompareToOptimizedKey(1, ea.data()), 0);
  // Here too, 0 means all fields: b's search key has 9 in field 1 against a's 1.
  EXPECT_EQ(t.Tree.CompareToOptimizedKey(0, ea.data()), 1);
}

TEST(KeyBuildTest, MarkersOfBothSides) {
  TRecordLayout layout({Fix(ftInteger)});
  TKeyTree t(layout);
  TRecord r(layout);
  r.Int(0, 4);
  const auto e = t.Entry(r);
  const TKeyMarkers below{0};
  const TKeyMarkers above{2};
  // The fifth argument gives the first entry's markers. Above against below gives 1 even though
  // the two entries are identical.
  EXPECT_EQ(t.Tree.CompareKeys(0, &above, e.data(), e.data(), &below), 1);
  EXPECT_EQ(t.Tree.CompareKeys(0, &below, e.data(), e.data(), &above), -1);
  EXPECT_EQ(t.Tree.CompareKeys(0, &above, e.data(), e.data(), &above), 0);
  // The markers of the other side count only when the search key's are given.
  EXPECT_EQ(t.Tree.CompareKeys(0, nullptr, e.data(), e.data(), &above), 0);
}

// Each bad input must raise the engine code the test expects, rather than reading past a buffer.
TEST(KeyBuildTest, BadInputIsRefused) {
  TRecordLayout layout({Str(6), Fix(ftInteger)});
  TKeyTree t(layout);
  TRecord r(layout);
  r.Str(0, "abc").Int(1, 1);
  // A size marker longer than the field.
  TRecord longer = r;
  // A size marker of 7 exceeds this string's 6-byte data area.
  le::PutU16(longer.Raw().data() + layout.MarkerOffset(0), 7);
  EXPECT_EQ(ErrorOf([&] { t.Tree.SetSearchKeyFromRecord(longer.Bytes(), nullptr); }), 8581);
  // A record buffer shorter than the layout.
  const std::vector<uint8_t> cut(r.Bytes().begin(), r.Bytes().begin() + layout.DataOffset(1));
  EXPECT_EQ(ErrorOf([&] { t.Tree.SetSearchKeyFromRecord(cut, nullptr); }), 8581);
  // Entries longer than the key size, or too short for one, and a string running past it.
  std::vector<uint8_t> entry = t.Entry(r);
  std::vector<uint8_t> tooLong = entry;
  // The maximum key size here is 10 + 1 + (2 + 6) + 4 = 23, so the length byte claims 24.
  tooLong[0] = static_cast<uint8_t>(t.Tree.MaxKeySize() + 1);
  EXPECT_EQ(ErrorOf([&] { t.Tree.CompareKeys(0, nullptr, entry.data(), tooLong.data()); }), 8581);
  EXPECT_EQ(ErrorOf([&] { t.Tree.CompareToOptimizedKey(0, tooLong.data()); }), 8581);
  EXPECT_EQ(ErrorOf([&] { t.Tree.SetSearchKeyFromKeyBuf(tooLong, nullptr); }), 8581);
  EXPECT_EQ(ErrorOf([&] { t.Tree.SetSearchKeyFromKeyBuf({}, nullptr); }), 8581);
  std::vector<uint8_t> overrun = entry;
  // Offset 11 holds the string's 2-byte length, right after the 10-byte header and the single flag
  // byte. A length of 200 runs far past the 23-byte entry, and the test expects a different code
  // (8965) for this.
  le::PutU16(overrun.data() + 11, 200);
  EXPECT_EQ(ErrorOf([&] { t.Tree.CompareKeys(0, nullptr, entry.data(), overrun.data()); }), 8965);
  // A valid search key is prepared first, so the error below comes from the overrunning entry
  // alone.
  t.Tree.SetSearchKeyFromRecord(r.Bytes(), nullptr);
  EXPECT_EQ(ErrorOf([&] { t.Tree.CompareToOptimizedKey(0, overrun.data()); }), 8965);
  EXPECT_EQ(ErrorOf([&] { t.Tree.SetSearchKeyFromKeyBuf(overrun, nullptr); }), 8965);
  // Four bytes are shorter than the maximum key size, so the key cannot be built into this buffer.
  std::vector<uint8_t> small(4);
  EXPECT_EQ(ErrorOf([&] { t.Tree.BuildKeyToBuffer(small, r.Bytes(), nullptr); }), 8581);
}

// ---- key-field set-up ----

TEST(KeyFieldsTest, ThirtyTwoFieldsAreTheLimit) {
  // 32 small integers give a flag area of 32 / 8 + 1 = 5 bytes.
  std::vector<TFieldSpec> fields(32, Fix(ftSmallint));
  TRecordLayout layout(fields);
  TKeyFields unique;
  layout.AddKeyFields(unique, false);
  TBTree tree;
  tree.SetKeyFields(unique);
  tree.SetSortOrder(soASCII);
  tree.AllocateKeyBuffers(KeyEntrySize(unique) + unique.KeyDataOffset);
  TRecord r(layout);
  for (int i = 0; i < 32; ++i) r.Int(i, i);
  TRecord s = r;
  // Only the last field differs, 40 against 31, so the comparison gives 1 only if field 32 is
  // reached.
  s.Int(31, 40);
  std::vector<uint8_t> er(static_cast<size_t>(tree.MaxKeySize()));
  tree.BuildKeyToBuffer(er, r.Bytes(), nullptr);
  tree.SetSearchKeyFromRecord(s.Bytes(), nullptr);
  EXPECT_EQ(tree.CompareToOptimizedKey(0, er.data()), 1) << "the 32nd field still counts";

  // A non-unique index on 32 fields gets a hidden 33rd.
  TKeyFields nonUnique;
  // The hidden record id raises the count to 33. SetKeyFields refuses it with the same code that
  // CheckKeyFieldCount gives for 33, while CheckKeyFieldCount accepts 32.
  layout.AddKeyFields(nonUnique, true);
  ASSERT_EQ(nonUnique.Count(), 33);
  TBTree other;
  EXPECT_EQ(ErrorOf([&] { other.SetKeyFields(nonUnique); }), 9603);
  EXPECT_EQ(ErrorOf([&] { CheckKeyFieldCount(33, "Idx", "TIndexManager.AssignKeyFields"); }), 9603);
  EXPECT_EQ(ErrorOf([&] { CheckKeyFieldCount(32, "Idx", "TIndexManager.AssignKeyFields"); }), 0);
}

TEST(KeyFieldsTest, UnusableSetUpsAreRefused) {
  TRecordLayout layout({Fix(ftInteger)});
  struct {
    const char* Name;
    std::function<void(TKeyFields&)> Change;
  } cases[] = {
      {"blob", [](TKeyFields& k) { k.Items(0).DataType = ftBlob; }},
      {"bcd", [](TKeyFields& k) { k.Items(0).DataType = ftBCD; }},
      {"integer of 8 bytes", [](TKeyFields& k) { k.Items(0).FieldSize = 8; }},
      {"negative offset", [](TKeyFields& k) { k.Items(0).RecBufOffset = -1; }},
      {"no null-flag byte", [](TKeyFields& k) { k.KeyDataOffset = 0; }},
  };
  // Each case starts from a fresh, valid set-up, so exactly one change is in force when
  // SetKeyFields refuses it.
  for (const auto& c : cases) {
    TKeyFields keys;
    layout.AddKeyFields(keys, false);
    c.Change(keys);
    TBTree tree;
    EXPECT_EQ(ErrorOf([&] { tree.SetKeyFields(keys); }), 8581) << c.Name;
  }
  TKeyFields keys;
  layout.AddKeyFields(keys, false);
  // This is the smallest key buffer size that holds the key data. The test expects one byte less,
  // and also 501, to be refused.
  const int32_t m = KeyEntrySize(keys) + keys.KeyDataOffset;
  TBTree tree;
  tree.SetKeyFields(keys);
  EXPECT_EQ(ErrorOf([&] { tree.AllocateKeyBuffers(m - 1); }), 8581) << "key data would not fit";
  EXPECT_EQ(ErrorOf([&] { tree.AllocateKeyBuffers(501); }), 8581);
  EXPECT_EQ(ErrorOf([&] { tree.AllocateKeyBuffers(m); }), 0);
  // Open is refused because SetSortOrder was never called on this tree.
  EXPECT_EQ(ErrorOf([&] { tree.Open(); }), 8581) << "no sort order";
}

TEST(KeyFieldsTest, EntrySizeOfANonUniqueStringIndex) {
  // One string field of size 20 and the hidden record id: K = 1, M = 10 + 1 + (2 + 20) + 4.
  TKeyFields keys;
  TKeyFieldItem& s = keys.Add();
  s.IndexName = "ByName";
  s.FieldName = "Name";
  s.DataType = ftString;
  s.FieldSize = 20;
  s.SizeMarkerOffset = 15;
  TKeyFieldItem& h = keys.Add();
  h.IndexName = "ByName";
  h.Hidden = true;
  h.DataType = ftInteger;
  h.FieldSize = 4;
  TKeyFieldItem& other = keys.Add();
  other.IndexName = "Other";
  other.DataType = ftFloat;
  other.FieldSize = 8;
  // KeyEntrySize with an index name counts only that index's items, matched without regard to
  // case: 10 + (2 + 20) + 4 = 36. Adding 2 / 8 + 1 = 1 flag byte gives 37.
  EXPECT_EQ(KeyEntrySize(keys, "byname") + 2 / 8 + 1, 37);
  // Without a name all three items count, including the float of the other index, and the flag
  // bytes are not included.
  EXPECT_EQ(KeyEntrySize(keys), 10 + 22 + 4 + 8);
  keys.Items(2).DataType = ftBlob;
  // Only the base Exception type is checked here, not an engine error code.
  EXPECT_THROW(KeyEntrySize(keys), Exception);
}

TEST(KeyFieldsTest, CollectionOperations) {
  TKeyFields keys;
  TKeyFieldItem& a = keys.Add();
  a.FieldName = "Kalorie";
  a.IndexName = "ByKcal";
  a.DataType = ftFloat;
  a.FieldSize = 8;
  a.Descending = true;
  a.CaseInsensitive = true;
  a.IsVariable = false;
  a.RecBufOffset = 30;
  a.NullFlagOffset = 15;
  a.PhysicalFieldNo = 1;
  a.SizeMarkerOffset = 0;
  a.KeyIndex = 0;
  TKeyFieldItem& b = keys.Add();
  b.IndexName = "bykcal";
  b.Hidden = true;
  keys.KeyDataOffset = 1;

  // Field names are found without regard to case, and a name not present gives nullptr.
  EXPECT_EQ(keys.FindByFieldName("KALORIE"), &keys.Items(0));
  EXPECT_EQ(keys.FindByFieldName("Bialko"), nullptr);
  // Index names are counted without regard to case, so "ByKcal" and "bykcal" both count.
  EXPECT_EQ(keys.CountForIndex("BYKCAL"), 2);
  EXPECT_EQ(keys.CountForIndex("none"), 0);

  TKeyFields copy;
  copy.Add();
  // The count of 2 shows that Assign replaces the item added beforehand rather than appending to
  // it, and it also copies KeyDataOffset.
  copy.Assign(keys);
  ASSERT_EQ(copy.Count(), 2);
  EXPECT_EQ(copy.KeyDataOffset, 1);
  const TKeyFieldItem& c = copy.Items(0);
  EXPECT_EQ(c.FieldName, "Kalorie");
  EXPECT_EQ(c.IndexName, "ByKcal");
  EXPECT_EQ(c.DataType, ftFloat);
  EXPECT_EQ(c.FieldSize, 8);
  EXPECT_TRUE(c.Descending);
  EXPECT_TRUE(c.CaseInsensitive);
  EXPECT_EQ(c.RecBufOffset, 30);
  EXPECT_EQ(c.NullFlagOffset, 15);
  EXPECT_EQ(c.PhysicalFieldNo, 1);
  EXPECT_TRUE(copy.Items(1).Hidden);

  // A string item whose size marker offset is 0 is rejected by Assign with an assertion failure,
  // which ErrorOf reports as -1.
  TKeyFieldItem broken;
  broken.DataType = ftString;
  broken.SizeMarkerOffset = 0;
  TKeyFieldItem target;
  EXPECT_EQ(ErrorOf([&] { target.Assign(broken); }), -1);
}

}  // namespace

// Names compared the SQL way (case and one pair of brackets ignored, Windows-1250 letters
// included), aliases of tables named by paths, and field markers in canonical texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/sql/SqlNames.h"
#include "engine/sql/SqlTextMarkers.h"

namespace {

TEST(SqlNames, SameName) {
  struct Case {
    std::string A, B;
    bool Same;
  };
  const std::vector<Case> cases = {
      {"Dania", "DANIA", true},
      {"dania", "[Dania]", true},
      {"[a b]", "A B", true},
      {"[[x]]", "[x]", false},  // one pair goes on each side: "[x]" against "x"
      {"[x", "x", false},
      {"Dania", "Dani", false},
      {"", "", true},
      {"[]", "", true},
      {"a_1", "A_1", true},
      {"a", "b", false},
      // Windows-1250: ą/Ą B9/A5, ł/Ł B3/A3, ś/Ś 9C/8C, ż/Ż BF/AF, ź/Ź 9F/8F, é/É E9/C9
      {"\xB9\xB3\x9C\xBF\x9F\xE9", "\xA5\xA3\x8C\xAF\x8F\xC9", true},
      {"\xB9", "a", false},
      {"\xF7", "\xD7", false},  // division and multiplication signs are no letters
      {"\xDF", "\xFF", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameSqlName(c.A, c.B), c.Same) << c.A << " / " << c.B;
    EXPECT_EQ(SameSqlName(c.B, c.A), c.Same) << c.B << " / " << c.A;
  }
  EXPECT_EQ(UpperSqlName("Sk\xB3"
                         "ad_dania1"),
            "SK\xA3"
            "AD_DANIA1");
  EXPECT_EQ(StripNameBrackets("[Opis]"), "Opis");
  EXPECT_EQ(StripNameBrackets("Opis"), "Opis");
}

TEST(SqlNames, FileAliases) {
  struct Case {
    std::string Path, Alias;
  };
  const std::vector<Case> cases = {
      {"C:\\data\\Produkty.db", "Produkty"},
      {"/tmp/x.y/Temp", "Temp"},
      {"Dania.vor", "Dania"},
      {"archive.tar.gz", "archive.tar"},
      {"D:Temp.db", "Temp"},
      {"noext", "noext"},
      {"dir\\", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FileAliasOf(c.Path), c.Alias) << c.Path;
}

TEST(SqlFieldMarkers, MarkersAndCaptions) {
  EXPECT_EQ(FieldMarkerText("Opis"), "\\f\"Opis\"");
  EXPECT_EQ(FieldMarkerText("d.Opis"), "\\f\"d.Opis\"");
  EXPECT_EQ(AggregatePlaceholder(0), "{Aggregate 0}");
  EXPECT_EQ(SubqueryPlaceholder(12), "{Subquery 12}");
  EXPECT_EQ(SubqueryReference(3), "(subquery 3)");
  struct Case {
    std::string Text, Caption;
  };
  const std::vector<Case> cases = {
      {"\\f\"a\"", "a"},
      {"\\f\"t.a\" + \\f\"b\" * 2", "t.a + b * 2"},
      {"SQLLIKE(\\f\"Opis\", 'A%', '')", "SQLLIKE(Opis, 'A%', '')"},
      {"no markers \"kept\"", "no markers \"kept\""},
      {"\\f\"unclosed", "unclosed"},
      {"\\f\"", ""},
      {"x \\f\"\"", "x "},
      {"", ""},
      {"\\f\"a\"\\f\"b\"", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripFieldMarkers(c.Text), c.Caption) << c.Text;
}

}  // namespace

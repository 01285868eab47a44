/*
 * Exercises TStringList: name=value lookup and replacement; adding, inserting, deleting and exact
 * search; splitting text at any line end; and saving to and loading from files. It also covers the
 * EInOutError raised when a file cannot be read or written. The helpers read and write files in
 * binary mode, so line ends reach the checks unchanged.
 */
#include "platform/StringList.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Exception.h"
#include "support/TestDir.h"

namespace {

using TempDir = test_support::ScratchDir;

// Binary mode keeps CR and LF bytes exactly as given.
void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(StringListTest, NameValueLookUpIgnoresCaseAndSplitsAtFirstEquals) {
  TStringList list;
  list.Add("Caption=Dania");
  list.Add("no equals sign");
  list.Add("Formula=a=b+c");
  list.Add("=empty name");
  list.Add("Empty=");

  EXPECT_EQ(list.IndexOfName("CAPTION"), 0);
  EXPECT_EQ(list.Values("caption"), "Dania");
  // The name ends at the first '=', so the rest, further '=' signs included, is the value.
  EXPECT_EQ(list.Values("formula"), "a=b+c");
  EXPECT_EQ(list.Names(2), "Formula");
  EXPECT_EQ(list.ValueFromIndex(2), "a=b+c");
  EXPECT_EQ(list.Names(1), "");
  EXPECT_EQ(list.ValueFromIndex(1), "");
  EXPECT_EQ(list.IndexOfName("no equals sign"), -1);
  // Index 1 also has an empty name, yet IndexOfName("") skips it and finds index 3: only lines
  // holding '=' take part in name lookup.
  EXPECT_EQ(list.IndexOfName(""), 3);
  EXPECT_EQ(list.Values(""), "empty name");
  EXPECT_EQ(list.IndexOfName("Empty"), 4);
  EXPECT_EQ(list.Values("Empty"), "");
  // An absent name and an empty value both give an empty string; IndexOfName tells them apart.
  EXPECT_EQ(list.Values("absent"), "");
  EXPECT_EQ(list.IndexOfName("absent"), -1);
}

TEST(StringListTest, SetValueReplacesInPlaceOrAppends) {
  TStringList list;
  list.Add("a=1");
  list.Add("B=2");
  // The matching "B=2" is replaced in place, and the expected result shows the name written as
  // passed here.
  list.SetValue("b", "20");
  list.SetValue("c", "3");
  // An empty value keeps the entry as "a=" rather than removing it.
  list.SetValue("a", "");
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"a=", "b=20", "c=3"}));
}

TEST(StringListTest, EditingAndExactSearch) {
  TStringList list;
  EXPECT_EQ(list.Add("one"), 0);
  EXPECT_EQ(list.Add("three"), 1);
  list.Insert(1, "two");
  // Inserting at the count, here 3, appends.
  list.Insert(3, "four");
  EXPECT_EQ(list.IndexOf("two"), 1);
  EXPECT_EQ(list.IndexOf("TWO"), -1);
  list.Delete(0);
  EXPECT_EQ(list.Items(), (std::vector<std::string>{"two", "three", "four"}));
  // With three items left, index 3 is one past the end for Delete, and Insert fails above the
  // count.
  EXPECT_THROW(list.Delete(3), Exception);
  EXPECT_THROW(list.Insert(5, "x"), Exception);
  EXPECT_THROW(list[3], std::out_of_range);
}

TEST(StringListTest, SetTextAcceptsEveryLineEnd) {
  struct Case {
    std::string Text;
    std::vector<std::string> Lines;
  };
  // CR LF, LF and CR each end a line. A line end at the very end adds no empty line, while LF
  // followed by CR counts as two ends with an empty line between.
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\n\rb", {"a", "", "b"}},
      {"x\r\ny\nz\rw", {"x", "y", "z", "w"}},
  };
  for (const Case& c : cases) {
    TStringList list;
    list.SetText(c.Text);
    EXPECT_EQ(list.Items(), c.Lines) << "text of " << c.Text.size() << " bytes";
  }
}

TEST(StringListTest, SavesWithCrLfAndLoadsAnyLineEnd) {
  TempDir dir;
  TStringList list;
  list.Add("Nazwa=Zupa \xB9\xE6");  // Windows-1250 bytes pass through untouched
  list.Add("");
  list.Add("last");
  list.SaveToFile(dir.File("out.txt"));
  // Every line is followed by CR LF, the last one included.
  EXPECT_EQ(ReadBytes(dir.File("out.txt")), "Nazwa=Zupa \xB9\xE6\r\n\r\nlast\r\n");

  for (const char* eol : {"\r\n", "\n", "\r"}) {
    std::string e(eol);
    WriteBytes(dir.File("in.txt"), "Nazwa=Zupa \xB9\xE6" + e + e + "last" + e);
    TStringList loaded;
    // LoadFromFile must replace this stale entry, not append after it.
    loaded.Add("stale");
    loaded.LoadFromFile(dir.File("in.txt"));
    EXPECT_EQ(loaded.Items(), list.Items()) << "line end of " << e.size() << " bytes";
  }
}

TEST(StringListTest, MissingOrUnwritableFileRaisesInOutError) {
  TempDir dir;
  TStringList list;
  try {
    list.LoadFromFile(dir.File("missing.txt"));
    FAIL() << "no exception";
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.ErrorCode, ENOENT);
    // The message names the file that could not be opened.
    EXPECT_NE(e.Message().find("missing.txt"), std::string::npos);
  }
  // A missing parent directory makes the save fail with the same exception type.
  EXPECT_THROW(list.SaveToFile(dir.File("no-such-dir/out.txt")), EInOutError);
}

}  // namespace

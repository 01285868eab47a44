// A unique index under the locale sort order over thousands of random texts with both cases,
// Polish letters and accents: every text is found, and walking the whole tree either way
// gives the collator's order of the distinct texts, within a bounded number of steps.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "IndexTestSupport.h"
#include "platform/Collation.h"

namespace {

using namespace index_test;

class AnsiIndexOrderTest : public testing::TestWithParam<bool> {};

TEST_P(AnsiIndexOrderTest, WalksInTheCollatorsOrder) {
  const bool ci = GetParam();
  // The collator's order of whole texts, which the key order keeps on such text.
  auto less = [ci](const std::string& a, const std::string& b) {
    return platform::CollateAnsi(a.data(), static_cast<int>(a.size()), b.data(),
                                 static_cast<int>(b.size()), ci) < 0;
  };
  const std::string alphabet =
      "aAbBcClLzZ01 -.,"
      "\xB9\xA5\xB3\xA3\xBF\xAF\xF3\xD3\xE4\xC4";
  std::mt19937 rng(ci ? 11 : 12);
  std::set<std::string, decltype(less)> distinct(less);
  std::vector<std::string> texts;  // by record address - 1
  const TRecordLayout layout({{ftString, 13, false, ci}});
  TTestTree tree(TStore::Memory, layout, false, 512, soANSI);
  for (int i = 0; i < 4000; ++i) {
    std::string s(std::uniform_int_distribution<size_t>(0, 12)(rng), ' ');
    for (char& c : s)
      c = alphabet[std::uniform_int_distribution<size_t>(0, alphabet.size() - 1)(rng)];
    const bool added = distinct.insert(s).second;
    TRecord record(layout);
    record.Str(0, s);
    ASSERT_EQ(tree.Insert(record, static_cast<uint32_t>(texts.size() + 1)), added) << s;
    if (added) texts.push_back(s);
  }
  ASSERT_GE(tree.Depth, 3);
  for (size_t i = 0; i < texts.size(); ++i) {
    TRecord record(layout);
    record.Str(0, texts[i]);
    EXPECT_EQ(tree.FindAddress(record, fmExact), i + 1) << texts[i];
  }
  const std::vector<std::string> expected(distinct.begin(), distinct.end());
  const size_t bound = expected.size() + 1;
  std::vector<std::string> forward, backward;
  for (bool on = tree.Tree().First(); on && forward.size() < bound; on = tree.Tree().Next())
    forward.push_back(texts.at(tree.Tree().GetRecordAddress() - 1));
  for (bool on = tree.Tree().Last(); on && backward.size() < bound; on = tree.Tree().Prior())
    backward.push_back(texts.at(tree.Tree().GetRecordAddress() - 1));
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, std::vector<std::string>(expected.rbegin(), expected.rend()));
  TTreeChecker checker(tree);
  EXPECT_EQ(checker.Check().LeafAddresses.size(), expected.size());
}

INSTANTIATE_TEST_SUITE_P(CaseRules, AnsiIndexOrderTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? "CaseInsensitive" : "CaseSensitive";
                         });

}  // namespace

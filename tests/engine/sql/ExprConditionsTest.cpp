// IF, CASE, BETWEEN and IN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExprTestSupport.h"

using expr_test::DescribeText;

// IF needs exactly three arguments with a Boolean first, and its result takes the type of the
// branch taken, so IF(FALSE, 1, 2.5) + 1 is Float 3.5. A CASE with no matching WHEN and no ELSE
// yields the empty value of its THEN type: 0, empty text or FALSE.
TEST(ExprConditionsTest, IfAndCase) {
  // The first THEN fixes the CASE type, and later THEN or ELSE values must be readable as it.
  // Integer 2 fits a Float CASE and TRUE reads as Integer 1, but 2.5 after an Integer THEN fails,
  // and so does 'a'.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"IF(TRUE, 1, 2)", "Integer 1"},
      {"IF(1 > 2, 1, 'a')", "String a"},  // typed by the branch taken
      {"IF(1, 2, 3)", "EExpression: IF: Invalid parameters"},
      {"IF(TRUE, 1)", "EExpression: IF: Invalid parameters"},
      {"IF", "EExpression: IF: Invalid parameters"},
      {"IF(FALSE, 1, 2.5) + 1", "Float 3.5"},
      {"CASE WHEN 1 > 0 THEN 1 END", "Integer 1"},
      {"CASE WHEN -1 > 0 THEN 1 END", "Integer 0"},
      {"CASE WHEN FALSE THEN 'a' END", "String "},
      {"CASE WHEN FALSE THEN TRUE END", "Boolean FALSE"},
      {"CASE WHEN FALSE THEN 1.5 END", "Float 0"},
      {"CASE WHEN FALSE THEN 'a' ELSE 'b' END", "String b"},
      {"CASE WHEN FALSE THEN 1 WHEN TRUE THEN 2 WHEN TRUE THEN 3 END", "Integer 2"},
      {"CASE WHEN FALSE THEN 1.5 WHEN TRUE THEN 2 END", "Float 2"},
      {"CASE WHEN FALSE THEN 1 ELSE TRUE END", "Integer 1"},
      {"CASE WHEN TRUE THEN 1 ELSE 'a' END",
       "EExpression: Expressions in THEN section must be all of same type"},
      {"CASE WHEN FALSE THEN 1 WHEN TRUE THEN 2.5 END",
       "EExpression: Expressions in THEN section must be all of same type"},
      {"CASE WHEN 1 THEN 1 END", "EExpression: Expression in Case must be boolean"},
      {"CASE WHEN TRUE THEN 1 WHEN 'x' THEN 2 END",
       "EExpression: Expression in Case must be boolean"},
      // A CASE inside a CASE.
      {"CASE WHEN CASE WHEN TRUE THEN 2 END = 2 THEN 'inner' ELSE 'outer' END", "String inner"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(DescribeText(text), expected) << text;
}

// BETWEEN includes both ends. Strings compare case-sensitively, so 'B' falls outside 'a' to 'c'.
// IN compares numbers by value, so 1.0 matches 1. An empty list is FALSE for IN and TRUE for NOT
// IN.
TEST(ExprConditionsTest, BetweenAndIn) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"5 BETWEEN 1 AND 10", "Boolean TRUE"},
      {"10 BETWEEN 1 AND 10", "Boolean TRUE"},
      {"11 BETWEEN 1 AND 10", "Boolean FALSE"},
      {"5 NOT BETWEEN 1 AND 4", "Boolean TRUE"},
      {"'b' BETWEEN 'a' AND 'c'", "Boolean TRUE"},
      {"'B' BETWEEN 'a' AND 'c'", "Boolean FALSE"},
      {"2.5 BETWEEN 2 AND 3", "Boolean TRUE"},
      {"2 IN (1, 2, 3)", "Boolean TRUE"},
      {"'b' IN ('a', 'c')", "Boolean FALSE"},
      {"'b' NOT IN ('a', 'c')", "Boolean TRUE"},
      {"1.0 IN (1)", "Boolean TRUE"},
      {"5 IN ()", "Boolean FALSE"},
      {"5 NOT IN ()", "Boolean TRUE"},
      {"1 IN (1) AND 1 BETWEEN 0 AND 2", "Boolean TRUE"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(DescribeText(text), expected) << text;
}

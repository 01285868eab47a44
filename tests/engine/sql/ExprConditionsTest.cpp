// IF, CASE, BETWEEN and IN.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ExprTestSupport.h"

using expr_test::Describe;

TEST(ExprConditionsTest, IfAndCase) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"(IF TRUE 1 2)", "Integer 1"},
      {"(IF (> 1 2) 1 'a')", "String a"},  // typed by the branch taken
      {"(IF 1 2 3)", "EExpression: IF: Invalid parameters"},
      {"(IF TRUE 1)", "EExpression: IF: Invalid parameters"},
      {"IF", "EExpression: IF: Invalid parameters"},
      {"(+ (IF FALSE 1 2.5) 1)", "Float 3.5"},
      {"(case (when (> 1 0) 1))", "Integer 1"},
      {"(case (when (> -1 0) 1))", "Integer 0"},
      {"(case (when FALSE 'a'))", "String "},
      {"(case (when FALSE TRUE))", "Boolean FALSE"},
      {"(case (when FALSE 1.5))", "Float 0"},
      {"(case (when FALSE 'a') (else 'b'))", "String b"},
      {"(case (when FALSE 1) (when TRUE 2) (when TRUE 3))", "Integer 2"},
      {"(case (when FALSE 1.5) (when TRUE 2))", "Float 2"},
      {"(case (when FALSE 1) (else TRUE))", "Integer 1"},
      {"(case (when TRUE 1) (else 'a'))",
       "EExpression: Expressions in THEN section must be all of same type"},
      {"(case (when FALSE 1) (when TRUE 2.5))",
       "EExpression: Expressions in THEN section must be all of same type"},
      {"(case (when 1 1))", "EExpression: Expression in Case must be boolean"},
      {"(case (when TRUE 1) (when 'x' 2))", "EExpression: Expression in Case must be boolean"},
      // A CASE inside a CASE.
      {"(case (when (= (case (when TRUE 2)) 2) 'inner') (else 'outer'))", "String inner"},
  };
  for (const auto& [notation, expected] : cases)
    EXPECT_EQ(Describe(notation), expected) << notation;
}

TEST(ExprConditionsTest, BetweenAndIn) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"(between 5 1 10)", "Boolean TRUE"},
      {"(between 10 1 10)", "Boolean TRUE"},
      {"(between 11 1 10)", "Boolean FALSE"},
      {"(notbetween 5 1 4)", "Boolean TRUE"},
      {"(between 'b' 'a' 'c')", "Boolean TRUE"},
      {"(between 'B' 'a' 'c')", "Boolean FALSE"},
      {"(between 2.5 2 3)", "Boolean TRUE"},
      {"(in 2 1 2 3)", "Boolean TRUE"},
      {"(in 'b' 'a' 'c')", "Boolean FALSE"},
      {"(notin 'b' 'a' 'c')", "Boolean TRUE"},
      {"(in 1.0 1)", "Boolean TRUE"},
      {"(in 5)", "Boolean FALSE"},
      {"(notin 5)", "Boolean TRUE"},
      {"(and (in 1 1) (between 1 0 2))", "Boolean TRUE"},
  };
  for (const auto& [notation, expected] : cases)
    EXPECT_EQ(Describe(notation), expected) << notation;
}

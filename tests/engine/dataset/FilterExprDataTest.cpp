// Expression data that does not hold together: node offsets inside or beyond the literal
// area, literals outside the data, truncated buffers, cycles and shared subtrees, unknown
// node kinds. Each gives the assertion failure or engine error meant for it, never a read
// outside the buffer.
#include <gtest/gtest.h>

#include <random>

#include "FilterTestSupport.h"
#include "engine/dataset/FilterTextParser.h"
#include "engine/storage/LittleEndian.h"
#include "engine/storage/VorErrors.h"

namespace {

using namespace filter_test;
using namespace exprdata;

// "X = 1 AND Name = 'a'": AND at node offset 0, EQ at 12 (field 24, constant 36), then the
// second EQ.
constexpr int AndNode = 0, LeftEq = 12, FieldX = 24, ConstOne = 36;

class FilterExprDataTest : public testing::Test {
 protected:
  FilterExprDataTest() : FDataSet(StandardFields()) {
    SetRow();
    FData = TFilterTextParser(FDataSet, IdentityFieldTypeMap(), 0).Parse("X = 1 AND Name = 'a'");
  }

  void SetRow() {
    FDataSet.Set("X", N(1));
    FDataSet.Set("Name", S("a"));
  }
  int LiteralStart() const { return le::GetU16(&FData[LiteralStartOffset]); }
  // The 16-bit number at byte `at` of the node at node offset `node`.
  void PatchNode(int node, int at, uint16_t value) {
    le::PutU16(&FData[HeaderSize + node + at], value);
  }
  // Reads and evaluates the data as it stands now.
  bool Run(std::span<const uint8_t> data) {
    auto p = TVorExprParser::FromExprData(FDataSet, 0, data);
    p->SetCompareFunc(&CompareAsciiKeys);
    p->BuildNodeTree();
    return p->EvaluateTree();
  }
  bool Run() { return Run(FData); }

  void ExpectEngineError(int code, const std::string& detail = "") {
    try {
      Run();
      ADD_FAILURE() << "read";
    } catch (const EVorDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode, code);
      EXPECT_NE(e.Message().find(detail), std::string::npos) << e.Message();
    }
  }
  void ExpectAssertion() {
    try {
      Run();
      ADD_FAILURE() << "read";
    } catch (const EAssertionFailed& e) {
      EXPECT_NE(e.Message().find("vorparsers"), std::string::npos) << e.Message();
    }
  }

  TFakeDataSet FDataSet;
  std::vector<uint8_t> FData;
};

TEST_F(FilterExprDataTest, TheUntouchedDataEvaluates) {
  EXPECT_TRUE(Run());
  FDataSet.Set("X", N(2));
  EXPECT_FALSE(Run());
}

TEST_F(FilterExprDataTest, NodeOffsetsInsideOrBeyondTheLiteralAreaAreAssertionFailures) {
  const int nodeArea = LiteralStart() - HeaderSize;
  for (int offset : {nodeArea, nodeArea - 4, nodeArea - MinNodeSize + 1, nodeArea + 3, 0xFFFF}) {
    SCOPED_TRACE(offset);
    FData = TFilterTextParser(FDataSet, IdentityFieldTypeMap(), 0).Parse("X = 1 AND Name = 'a'");
    PatchNode(AndNode, 8, static_cast<uint16_t>(offset));
    ExpectAssertion();
  }
  // A literal start of 10 leaves no room for any node, not even the root.
  le::PutU16(&FData[LiteralStartOffset], HeaderSize);
  ExpectAssertion();
}

TEST_F(FilterExprDataTest, LiteralsOutsideTheDataAreEngineErrors) {
  const auto original = FData;
  PatchNode(FieldX, 10, 200);  // the field name's literal offset
  ExpectEngineError(10051, "literal lies outside");

  FData = original;
  PatchNode(ConstOne, 12, static_cast<uint16_t>(FData.size() - LiteralStart() - 1));
  ExpectEngineError(10051, "constant lies outside");  // 2 bytes wanted, 1 left

  FData = original;
  FData.back() = 'z';  // the last text loses its terminating zero
  ExpectEngineError(10051, "not terminated");

  FData = original;
  PatchNode(ConstOne, 10, 3);  // an integer of 3 bytes
  ExpectEngineError(10051, "invalid size");

  FData = original;
  PatchNode(ConstOne, 8, ftBlob);
  ExpectEngineError(10115, "ftBlob");

  FData = original;
  FData[LiteralStart()] = 'Q';  // the field name "X" becomes "Q"
  EXPECT_THROW(Run(), EDatabaseError);
}

TEST_F(FilterExprDataTest, TruncatedOrInconsistentHeadersAreEngineErrors) {
  for (size_t length = 0; length < FData.size(); ++length) {
    SCOPED_TRACE(length);
    try {
      Run(std::span<const uint8_t>(FData.data(), length));
      ADD_FAILURE() << "read";
    } catch (const EVorDatabaseError& e) {
      EXPECT_EQ(e.ErrorCode, 10051);
    }
  }
  const auto original = FData;
  for (int literalStart : {0, HeaderSize - 1, static_cast<int>(FData.size()) + 1}) {
    FData = original;
    le::PutU16(&FData[LiteralStartOffset], static_cast<uint16_t>(literalStart));
    ExpectEngineError(10051, "literal area");
  }
  FData = original;
  le::PutU16(&FData[TotalSizeOffset], HeaderSize - 1);
  ExpectEngineError(10051, "truncated");
}

TEST_F(FilterExprDataTest, LinksThatRevisitNodesAreEngineErrors) {
  const auto original = FData;
  PatchNode(LeftEq, 8, LeftEq);  // a node that is its own left operand
  ExpectEngineError(10051, "linked more than once");

  FData = original;
  PatchNode(AndNode, 10, 0);  // 0 is "none": AND loses its right operand
  ExpectEngineError(10051, "lacks an operand");

  FData = original;
  PatchNode(AndNode, 10, LeftEq);  // both sides of AND share one subtree: still a tree to read
  EXPECT_TRUE(Run());

  // Forty binary nodes whose two operands both name the next one would unfold into 2^40
  // nodes; reading stops when more nodes appear than the data can hold.
  const int levels = 40;
  std::vector<uint8_t> data(HeaderSize + levels * 12 + 10 + 4, 0);
  const int literalStart = HeaderSize + levels * 12 + 10;
  le::PutU16(&data[TotalSizeOffset], static_cast<uint16_t>(data.size()));
  le::PutU16(&data[LiteralStartOffset], static_cast<uint16_t>(literalStart));
  for (int i = 0; i < levels; ++i) {
    uint8_t* node = &data[HeaderSize + 12 * i];
    le::PutU32(node, nodeBINARY);
    le::PutU32(node + 4, coAND);
    le::PutU16(node + 8, static_cast<uint16_t>(12 * (i + 1)));
    le::PutU16(node + 10, static_cast<uint16_t>(12 * (i + 1)));
  }
  uint8_t* last = &data[HeaderSize + 12 * levels];
  le::PutU32(last, nodeUNARY);
  le::PutU32(last + 4, coNOTDEFINED);
  FData = data;
  ExpectEngineError(10051, "linked more than once");
}

TEST_F(FilterExprDataTest, UnknownNodeClassesAndOperatorsAreEngineErrors) {
  const auto original = FData;
  le::PutU32(&FData[HeaderSize + LeftEq], NodeClassCount);
  ExpectEngineError(10051, "Unknown node");
  FData = original;
  le::PutU32(&FData[HeaderSize + LeftEq + 4], 0x100 + coEQ);  // must not pass as coEQ
  ExpectEngineError(10051, "Unknown node");
}

// Random damage to valid data: every outcome is an answer or one of the engine's own
// exceptions (a sanitizer build also proves that nothing is read outside the buffer).
TEST_F(FilterExprDataTest, RandomDamageNeverCrashes) {
  const char* texts[] = {"X = 1 AND Name = 'a'", "Name LIKE 'A_c%' OR X IN (1, 2, 3)",
                         "NOT (Stamp > '2024-02-29 10:00') AND Name = 'ab*'",
                         "Price + 1 > 2 OR Born IS NULL"};
  std::mt19937 rng(1414);
  for (const char* text : texts) {
    const auto valid =
        TFilterTextParser(FDataSet, IdentityFieldTypeMap(), foCaseInsensitive).Parse(text);
    for (int i = 0; i < 3000; ++i) {
      FData = valid;
      const int flips = 1 + static_cast<int>(rng() % 4);
      for (int k = 0; k < flips; ++k) FData[rng() % FData.size()] = static_cast<uint8_t>(rng());
      if (rng() % 8 == 0) FData.resize(rng() % FData.size());
      try {
        Run();
      } catch (const Exception&) {
      }
    }
  }
}

}  // namespace

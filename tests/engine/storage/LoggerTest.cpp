/*
 * Tests TDBLogger: the timestamped line format with its padded name column, the line cap that
 * drops the oldest lines, named counters, concurrent use, the shared engine logger and saving to a
 * file. Lines are read back through Lines, or through LinesSnapshot where a copy is wanted, and
 * counters through Counters or Counter.
 */
#include "engine/storage/DBLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/TestDir.h"

namespace {

TEST(LoggerTest, LineFormat) {
  TDBLogger logger;
  logger.Log("BTree", "node split");
  ASSERT_EQ(logger.Lines.Count(), 1);
  const std::string& line = logger.Lines[0];
  const std::string stamp = "dddd-dd-dd dd:dd:dd";  // d: a digit
  ASSERT_GE(line.size(), stamp.size()) << line;
  for (size_t i = 0; i < stamp.size(); ++i) {
    EXPECT_TRUE(stamp[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0
                                : line[i] == stamp[i])
        << line;
  }
  // After the 19-character timestamp comes ';', then the name padded on the left: 26 spaces sit
  // before the five letters of "BTree", and then come " : " and the message.
  EXPECT_EQ(line.substr(stamp.size()), ";" + std::string(26, ' ') + "BTree : node split");
  // Names longer than the column are kept whole.
  logger.Log(std::string(40, 'n'), "");
  EXPECT_NE(logger.Lines[1].find("; " + std::string(40, 'n') + " : "), std::string::npos);
}

TEST(LoggerTest, KeepsAtMostOneLineAboveMaxLinesDroppingTheOldest) {
  TDBLogger logger;
  EXPECT_EQ(logger.MaxLines, 500);
  // 502 lines against a cap of 500 leave 501, so only "message 1" is dropped, and the oldest line
  // kept is "message 2".
  for (int i = 1; i <= 502; ++i) logger.Log("DiskInterface", "message " + std::to_string(i));
  std::vector<std::string> lines = logger.LinesSnapshot();
  ASSERT_EQ(lines.size(), 501u);
  auto endsWith = [](const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_TRUE(endsWith(lines.front(), " : message 2")) << lines.front();
  EXPECT_TRUE(endsWith(lines.back(), " : message 502")) << lines.back();

  // Lines added as they are share the bound.
  logger.AddLine("FieldDefs: Change status is - New Item");
  lines = logger.LinesSnapshot();
  ASSERT_EQ(lines.size(), 501u);
  EXPECT_TRUE(endsWith(lines.front(), " : message 3")) << lines.front();
  EXPECT_EQ(lines.back(), "FieldDefs: Change status is - New Item");

  TDBLogger unbounded;
  // A cap of zero turns the bound off, so all 600 lines stay.
  unbounded.MaxLines = 0;
  for (int i = 0; i < 600; ++i) unbounded.Log("VorFile", "x");
  EXPECT_EQ(unbounded.Lines.Count(), 600);
}

// Values that are not wholly decimal count as 0 before the delta is added: "abc" plus 7 gives 7
// and "12abc" plus 1 gives 1. Names match without regard to case, so WRITELOCK gets 1 + 2 = 3.
TEST(LoggerTest, CountersAddDeltasToDecimalValues) {
  TDBLogger logger;
  logger.Counters.Add("Broken=abc");
  logger.Counters.Add("Partly=12abc");
  logger.IncCounter("WRITELOCK", 1);
  logger.IncCounter("writelock", 2);
  logger.IncCounter("READLOCK", -5);
  logger.IncCounter("Broken", 7);
  logger.IncCounter("Partly", 1);
  EXPECT_EQ(logger.Counters.Values("WRITELOCK"), "3");
  EXPECT_EQ(logger.Counters.Values("READLOCK"), "-5");
  EXPECT_EQ(logger.Counter("Broken"), 7);
  EXPECT_EQ(logger.Counter("Partly"), 1);
  EXPECT_EQ(logger.Counter("absent"), 0);
  // Four entries: Broken, Partly, WRITELOCK and READLOCK; reading the absent name adds none.
  EXPECT_EQ(logger.Counters.Count(), 4);
}

TEST(LoggerTest, ThreadsLoseNeitherLinesNorCounts) {
  TDBLogger logger;
  constexpr int Threads = 4;
  constexpr int PerThread = 100;  // 400 lines stay below the cap
  std::vector<std::thread> workers;
  for (int t = 0; t < Threads; ++t) {
    workers.emplace_back([&logger, t] {
      for (int i = 0; i < PerThread; ++i) {
        logger.Log("T" + std::to_string(t), std::to_string(i));
        logger.IncCounter("READLOCK", 1);
      }
    });
  }
  for (std::thread& w : workers) w.join();
  std::vector<std::string> lines = logger.LinesSnapshot();
  ASSERT_EQ(lines.size(), static_cast<size_t>(Threads * PerThread));
  std::set<std::string> unique;
  // Cutting at "; " drops the timestamp, which repeats within a second, so the lines differ only
  // by thread name and index, 400 distinct pairs.
  for (const std::string& line : lines) unique.insert(line.substr(line.find("; ")));
  EXPECT_EQ(unique.size(), lines.size());
  EXPECT_EQ(logger.Counter("READLOCK"), Threads * PerThread);
}

TEST(LoggerTest, EngineLoggerIsOneInstance) {
  // The same address on each call shows one shared instance; other tests may write to it too, so
  // only the last line is checked.
  EXPECT_EQ(&EngineLogger(), &EngineLogger());
  EngineLogger().Log("LoggerTest", "reached");
  std::vector<std::string> lines = EngineLogger().LinesSnapshot();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("LoggerTest : reached"), std::string::npos);
}

TEST(LoggerTest, SaveToFileWritesCrLfLines) {
  test_support::ScratchDir dir;
  ASSERT_TRUE(dir.Valid());
  TDBLogger logger;
  logger.Log("a", "1");
  logger.Log("b", "2");
  std::string file = dir / "dblog.txt";
  logger.SaveToFile(file);
  logger.SaveToFile("");  // nothing to do, no error
  std::ifstream in(file, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Read in binary so that each "\r\n" arrives whole; an empty file name wrote nothing and raised
  // nothing.
  EXPECT_EQ(text, logger.Lines[0] + "\r\n" + logger.Lines[1] + "\r\n");
}

}  // namespace

/*
 * Registers a gtest global environment that builds one application object offscreen before the
 * first test and destroys it after the last, and lets tests reach it through TestApp. It also
 * holds the helpers the tests share: a scratch directory that is the working directory while it
 * lives, whole-file byte reads and writes, CR LF line splitting, and masking of log timestamps so
 * log texts can be compared.
 */
#include "AppTestSupport.h"

#include <gtest/gtest.h>

#include <QtGlobal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "app/OxApplication.h"

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // A platform the caller chose is kept; otherwise offscreen, so no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    App = std::make_unique<TOxApplication>(Argc, Argv);
  }
  void TearDown() override { App.reset(); }

  std::unique_ptr<TOxApplication> App;

 private:
  // The arguments are members so that they live as long as App, which is built from them.
  int Argc = 1;
  // Nine bytes hold the eight characters and the terminator.
  char Name[9] = "test_app";
  char* Argv[2] = {Name, nullptr};
};

// gtest owns registered environments.
QtEnvironment* const Environment =
    static_cast<QtEnvironment*>(::testing::AddGlobalTestEnvironment(new QtEnvironment));

}  // namespace

TOxApplication& TestApp() {
  // No check is made: this is valid only between the environment's SetUp and TearDown, that is,
  // inside tests.
  return *Environment->App;
}

TempDir::TempDir() {
  // The check comes before the directory change, so a failed creation leaves the current directory
  // as it was.
  if (!FDir.Valid()) throw std::runtime_error("mkdtemp failed");
  FPrevious = std::filesystem::current_path().string();
  std::filesystem::current_path(FDir.Path());
}

TempDir::~TempDir() {
  // Back out before FDir removes the directory.
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing if the old directory is gone.
  std::filesystem::current_path(FPrevious, ignored);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // A missing file streams no characters, so the result is an empty string.
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  // Binary mode writes CR LF pairs unchanged, and trunc drops any earlier content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // For "a\r\nb\r\n" the result is {"a","b"}, because the loop stops once start reaches the end.
  // For "a\r\n\r\nb" it is {"a","","b"}, and empty text gives no lines.
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::string WithoutTimes(const std::string& text) {
  // Static, so each pattern is compiled once. The date pattern runs first; the line pattern needs
  // its brackets and so never matches inside it.
  static const std::regex startTime(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
  static const std::regex lineTime(R"(\[\d\d:\d\d:\d\d\])");
  return std::regex_replace(std::regex_replace(text, startTime, "DATE TIME"), lineTime, "[TIME]");
}

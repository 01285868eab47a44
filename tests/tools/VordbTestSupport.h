// Runs the built vordb program as a real process on scratch files, and reads and changes the
// raw bytes of the database files it makes (to damage them on purpose).
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/TestDir.h"

namespace vordb_test {

struct TRun {
  int Status = -1;
  std::string Out;
  std::string Err;
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// vordb with the arguments, in the scratch directory; stdout and stderr captured apart.
inline TRun RunVordb(const test_support::ScratchDir& dir, const std::vector<std::string>& args) {
  const std::string out = dir / "stdout.txt", err = dir / "stderr.txt";
  TRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = ::open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0 || ::chdir(dir.Path().c_str()) != 0) ::_exit(97);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::dup2(in, 0);
    std::vector<char*> argv;
    std::string program = VORDB_PROGRAM;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(96);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return run;
  }
  run.Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.Out = ReadFile(out);
  run.Err = ReadFile(err);
  return run;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

inline uint32_t GetU32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
}
inline uint16_t GetU16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
inline void PutU32(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (8 * i));
}
inline void PutU16(std::string& b, size_t at, uint16_t v) {
  b[at] = static_cast<char>(v);
  b[at + 1] = static_cast<char>(v >> 8);
}

// The page numbers the first map page gives to owner with usage (a small file has one map
// page: entries at 20 + 2i of page 5).
inline std::vector<size_t> PagesOf(const std::string& file, uint32_t owner, uint32_t usage) {
  constexpr size_t P = 4096, MapPage = 5 * P, Entries = (P - 20) / 2;
  std::vector<size_t> pages;
  for (size_t i = 0; i < Entries && (i + 1) * P <= file.size(); ++i) {
    const uint16_t entry = GetU16(file, MapPage + 20 + 2 * i);
    if (entry != 0 && !(entry & 0x8000) && entry >> 4 == owner && (entry & 0xF) == usage) {
      pages.push_back(i);
    }
  }
  return pages;
}

}  // namespace vordb_test

// Index trees of unique integer keys with 4096-byte nodes, over a database file (index
// interface through the page cache) and over memory blocks: inserts in random order at 10^5
// and 10^6 keys, then 100k random finds of present keys at 10^4, 10^5 and 10^6 keys. Prints
// the cost per operation and the ratio of a find at 10^6 keys to one at 10^4 (the goal is
// at most 1.5: a search should cost little more than one block per level).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchTree.h"

namespace {

using bench_tree::TBenchTree;
using bench_tree::TScratchFile;

constexpr int FindCount = 100000;

using TClock = std::chrono::steady_clock;

double NanosecondsPer(TClock::time_point start, int64_t count) {
  return std::chrono::duration<double, std::nano>(TClock::now() - start).count() /
         static_cast<double>(count);
}

struct TResult {
  double InsertNs = 0;
  double FindNs = 0;
  int32_t Depth = 0;
};

TResult Measure(bool disk, const TScratchFile& dir, int count, std::mt19937& random) {
  TBenchTree tree(disk, dir, "bench" + std::to_string(count) + ".vor");
  std::vector<int32_t> values(static_cast<size_t>(count));
  std::iota(values.begin(), values.end(), 0);
  for (int32_t& v : values) v *= 2;
  std::shuffle(values.begin(), values.end(), random);

  TResult result;
  auto start = TClock::now();
  for (int32_t v : values) tree.Insert(v);
  result.InsertNs = NanosecondsPer(start, count);

  std::vector<int32_t> probes(FindCount);
  std::uniform_int_distribution<size_t> pick(0, values.size() - 1);
  for (int32_t& p : probes) p = values[pick(random)];
  int found = 0;
  start = TClock::now();
  for (int32_t p : probes) found += tree.Find(p) ? 1 : 0;
  result.FindNs = NanosecondsPer(start, FindCount);
  if (found != FindCount) std::fprintf(stderr, "only %d of %d found\n", found, FindCount);
  result.Depth = tree.Depth();
  return result;
}

}  // namespace

int main() {
  TScratchFile dir;
  std::mt19937 random(12345);
  std::printf("%-8s %9s %6s %14s %14s\n", "store", "keys", "depth", "insert ns/op", "find ns/op");
  for (bool disk : {true, false}) {
    double find4 = 0;
    double find6 = 0;
    for (int count : {10000, 100000, 1000000}) {
      const TResult r = Measure(disk, dir, count, random);
      std::printf("%-8s %9d %6d %14.0f %14.0f\n", disk ? "file" : "memory", count, r.Depth,
                  r.InsertNs, r.FindNs);
      if (count == 10000) find4 = r.FindNs;
      if (count == 1000000) find6 = r.FindNs;
    }
    std::printf("%-8s find at 10^6 / find at 10^4 = %.2f\n", disk ? "file" : "memory",
                find6 / find4);
  }
  return 0;
}

// One comparison of two string keys by the collations of the two sort orders, as an index
// search makes it: product-like names of 10 to 40 Windows-1250 characters with Polish
// letters, compared either with a random other name (the first characters mostly decide) or
// with a name that differs only in its last character (the whole key is read, as between
// neighbouring keys of a leaf).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/index/KeyCollation.h"

namespace {

constexpr size_t PairCount = 1024;

std::string RandomName(std::mt19937& rng) {
  // Lower and upper case, Polish letters (Windows-1250), digits, space and a few signs.
  static const std::string alphabet =
      "abcdefghijklmnoprstuwyzABCDEFGHIJKLMNOPRSTUWYZ"
      "\xB9\xE6\xEA\xB3\xF1\xF3\x9C\x9F\xBF\xA5\xC6\xCA\xA3\xD1\xD3\x8C\x8F\xAF"
      "0123456789   .,-%";
  std::uniform_int_distribution<size_t> length(10, 40);
  std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
  std::string s(length(rng), ' ');
  for (char& c : s) c = alphabet[pick(rng)];
  return s;
}

struct TPair {
  std::string A, B;
};

// args: 0 random pairs, 1 pairs that differ in the last character only.
std::vector<TPair> MakePairs(bool lastOnly) {
  std::mt19937 rng(1250);
  std::vector<TPair> pairs;
  for (size_t i = 0; i < PairCount; ++i) {
    TPair p{RandomName(rng), {}};
    if (lastOnly) {
      p.B = p.A;
      p.B.back() = p.B.back() == 'a' ? 'b' : 'a';
    } else {
      p.B = RandomName(rng);
    }
    pairs.push_back(std::move(p));
  }
  return pairs;
}

void Run(benchmark::State& state, TCompareKeysFunc compare, const char* name) {
  const bool lastOnly = state.range(0) != 0;
  const bool caseInsensitive = state.range(1) != 0;
  const std::vector<TPair> pairs = MakePairs(lastOnly);
  size_t i = 0;
  for (auto _ : state) {
    const TPair& p = pairs[i];
    i = (i + 1) % PairCount;
    benchmark::DoNotOptimize(compare(p.A.data(), p.B.data(), static_cast<int>(p.A.size()),
                                     static_cast<int>(p.B.size()), caseInsensitive, false));
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(std::string(name) + (lastOnly ? " last char differs" : " random pairs") +
                 (caseInsensitive ? ", case-insensitive" : ", case-sensitive"));
}

void BM_CompareAnsiKeys(benchmark::State& state) {
  Run(state, &CompareAnsiKeys, "soANSI");
}

void BM_CompareAsciiKeys(benchmark::State& state) {
  Run(state, &CompareAsciiKeys, "soASCII");
}

BENCHMARK(BM_CompareAnsiKeys)
    ->ArgNames({"lastOnly", "ci"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});
BENCHMARK(BM_CompareAsciiKeys)
    ->ArgNames({"lastOnly", "ci"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1});

}  // namespace

BENCHMARK_MAIN();

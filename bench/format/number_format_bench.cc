// Cost per number of the exponent form and of integers, against the
// standard library's std::to_chars that they replace. One number per
// iteration, so the reported time is nanoseconds per number.
//
//   build/bin/number_format_bench [--benchmark_repetitions=3]

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "common/expform.h"

namespace {

constexpr std::size_t kCount = 1 << 16;  // a power of two: the index wraps with a mask

// What a detail job writes: mostly emission quantities, products of rates
// and activity read from decimal text, which need 15 to 17 digits (e.g.
// 1.2345678901234e-05); then rates passed through as read (6 to 9 digits);
// then activity such as hours and counts, integral or with a few decimals.
std::vector<double> DetailValues() {
  std::mt19937_64 random(20261216);
  std::uniform_int_distribution<std::int64_t> rate_digits(100000, 999999999);
  std::uniform_int_distribution<int> rate_scale(3, 12);
  std::uniform_int_distribution<std::int64_t> activity(1, 2000000);
  std::uniform_int_distribution<int> kind(0, 99);
  std::vector<double> values;
  values.reserve(kCount);
  while (values.size() < kCount) {
    const double rate =
        static_cast<double>(rate_digits(random)) / std::pow(10.0, rate_scale(random));
    const double hours = static_cast<double>(activity(random)) / 100.0;
    const int k = kind(random);
    if (k < 60) {
      values.push_back(rate * hours * 0.8765);
    } else if (k < 85) {
      values.push_back(rate);
    } else {
      values.push_back(k < 95 ? hours : std::round(hours));
    }
  }
  return values;
}

// The integer columns of a detail line: fuel subtype and formulation
// identifiers, with model years and counts of a few digits.
std::vector<std::int64_t> DetailIntegers() {
  std::mt19937_64 random(20261217);
  std::uniform_int_distribution<std::int64_t> subtype(10, 99);
  std::uniform_int_distribution<std::int64_t> formulation(100, 99999);
  std::uniform_int_distribution<std::int64_t> year(1990, 2060);
  std::uniform_int_distribution<std::int64_t> count(0, 9);
  std::vector<std::int64_t> values;
  values.reserve(kCount);
  while (values.size() < kCount) {
    values.push_back(subtype(random));
    values.push_back(formulation(random));
    values.push_back(year(random));
    values.push_back(count(random));
  }
  return values;
}

// The formatters being replaced, as the programs called them.
char* DoubleToChars(char* out, double v) {
  return std::to_chars(out, out + common::kMaxNumberText, v, std::chars_format::scientific).ptr;
}

char* IntToChars(char* out, std::int64_t v) {
  return std::to_chars(out, out + common::kMaxNumberText, v).ptr;
}

// Writes the numbers of `MakeValues` one per iteration, through `Write`
// called directly (no function pointer), as the programs call it.
template <auto MakeValues, auto Write>
void BM_Format(benchmark::State& state) {
  const auto values = MakeValues();
  char text[common::kMaxNumberText];
  std::size_t i = 0;
  for (auto _ : state) {
    char* end = Write(text, values[i++ & (kCount - 1)]);
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
  }
}
BENCHMARK_TEMPLATE2(BM_Format, DetailValues, DoubleToChars);
BENCHMARK_TEMPLATE2(BM_Format, DetailValues, common::WriteExpForm);
BENCHMARK_TEMPLATE2(BM_Format, DetailIntegers, IntToChars);
BENCHMARK_TEMPLATE2(BM_Format, DetailIntegers, common::WriteInt);

}  // namespace

BENCHMARK_MAIN();

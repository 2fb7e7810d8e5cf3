#ifndef CALC_TESTS_MUTATOR_H_
#define CALC_TESTS_MUTATOR_H_

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Test support: seeded random mutation of tab-separated flat files, biased
// towards what breaks readers of them: identifiers at and past the 64-bit
// limits, odd numbers, NULL markers, stray tabs, line ends, carriage returns,
// NUL and non-ASCII bytes, cut and repeated lines. The same seed gives the
// same mutations on every run.
namespace tallier_testing {

class Mutator {
 public:
  explicit Mutator(std::uint64_t seed) : random_(seed) {}

  // `text` with 1 to 8 random mutations applied.
  std::string Mutate(std::string text);

  // A number in [0, bound).
  std::size_t Below(std::size_t bound) { return static_cast<std::size_t>(random_() % bound); }

 private:
  void replaceField(std::string& text);
  void insertBytes(std::string& text);
  void eraseBytes(std::string& text);
  void repeatLine(std::string& text);

  std::mt19937_64 random_;
};

// The fields of every line a flat-file reader must hand over for `content`:
// lines end at a line feed (a last line may lack it), one carriage return
// before the line end belongs to it, empty lines are skipped, fields are cut
// at every tab.
std::vector<std::vector<std::string>> ExpectedLines(const std::string& content);

}  // namespace tallier_testing

#endif  // CALC_TESTS_MUTATOR_H_

// SPREAD: a shared read-only source spread along a seed-dependent dimension.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/fixture.hpp"
#include "concurrency/row.hpp"

namespace spread_row_unit {

extern "C" void __f_spread_a2(fixture::word_t*, const fixture::word_t*, fixture::word_t,
                              std::int32_t, std::int32_t);

namespace {

using fixture::word_t;

std::vector<unsigned char> spread_row(int seed) {
  static fixture::darray source = [] {
    fixture::darray a(8, {{37, 11}});
    a.fill<double>([](std::size_t k) { return 0.5 * static_cast<double>(k); });
    return a;
  }();
  word_t r[10] = {};
  __f_spread_a2(r, source.words(), 8, 1 + seed % 3, 2 + seed);
  std::vector<unsigned char> bytes;
  concurrency::take_result(bytes, r, 3, 8);
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("spread", spread_row);

}  // namespace spread_row_unit

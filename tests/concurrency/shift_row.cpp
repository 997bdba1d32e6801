// CSHIFT and EOSHIFT: a shared read-only array shifted along a seed-dependent dimension, with
// a per-line SHIFT (CSHIFT) or one SHIFT and a per-line BOUNDARY (EOSHIFT) by seed parity.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/fixture.hpp"
#include "concurrency/row.hpp"

namespace shift_row_unit {

using fixture::word_t;

extern "C" {
void __f_cshift_a3_i2(word_t*, const word_t*, std::int32_t, const word_t*, std::int32_t);
void __f_eoshift_sa_a3_i8(word_t*, const word_t*, std::int32_t, std::int64_t, const word_t*,
                          std::int32_t);
}

namespace {

std::vector<unsigned char> shift_row(int seed) {
  static fixture::darray array = [] {
    fixture::darray a(8, {{37, 11, 5}});
    a.fill<double>([](std::size_t k) { return 0.5 * static_cast<double>(k); });
    return a;
  }();
  // One SHIFT and one BOUNDARY element per line for each DIM: shapes (11, 5), (37, 5), (37, 11).
  static fixture::darray shifts[3] = {fixture::darray(2, {{11, 5}}), fixture::darray(2, {{37, 5}}),
                                      fixture::darray(2, {{37, 11}})};
  static fixture::darray fills[3] = {fixture::darray(8, {{11, 5}}), fixture::darray(8, {{37, 5}}),
                                     fixture::darray(8, {{37, 11}})};
  static const bool ready = [] {
    for (int d = 0; d < 3; ++d) {
      shifts[d].fill<std::int16_t>([](std::size_t k) { return static_cast<int>(k % 9) - 4; });
      fills[d].fill<double>([](std::size_t k) { return -1.0 - static_cast<double>(k); });
    }
    return true;
  }();
  (void)ready;
  const int d = seed % 3;
  word_t r[11] = {};
  if (seed % 2 == 0)
    __f_cshift_a3_i2(r, array.words(), 8, shifts[d].words(), d + 1);
  else
    __f_eoshift_sa_a3_i8(r, array.words(), 8, seed % 7 - 3, fills[d].words(), d + 1);
  std::vector<unsigned char> bytes;
  concurrency::take_result(bytes, r, 3, 8);
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("shift", shift_row);

}  // namespace shift_row_unit

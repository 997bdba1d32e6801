// RESHAPE: a shared read-only SOURCE and PAD reshaped with a seed-dependent ORDER.
#include <cstdint>
#include <cstdlib>

#include "common/fixture.hpp"
#include "concurrency/row.hpp"

namespace reshape_row_unit {

extern "C" void __f_reshape_po_a23(fixture::word_t*, const fixture::word_t*, fixture::word_t,
                                   const fixture::word_t*, const fixture::word_t*,
                                   const fixture::word_t*, std::int32_t);

namespace {

using fixture::word_t;

std::vector<unsigned char> reshape_row(int seed) {
  static fixture::darray source = [] {
    fixture::darray a(8, {{37, 11}, {}, {16, -37 * 16}});
    a.fill<double>([](std::size_t k) { return 0.5 * static_cast<double>(k); });
    return a;
  }();
  static fixture::darray pad = [] {
    fixture::darray a(8, {{3, 5}});
    a.fill<double>([](std::size_t k) { return -1.0 - static_cast<double>(k); });
    return a;
  }();
  static const std::int32_t orders[6][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3},
                                            {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
  const std::int32_t shape[3] = {9 + seed % 4, 7, 8};
  const word_t shape_desc[5] = {reinterpret_cast<word_t>(shape), 3, 4, 0, 1};
  const word_t order_desc[5] = {reinterpret_cast<word_t>(orders[seed % 6]), 3, 4, 0, 1};
  word_t r[11] = {};
  __f_reshape_po_a23(r, source.words(), 8, shape_desc, order_desc, pad.words(), 2);
  const auto* first = reinterpret_cast<const unsigned char*>(r[0]);
  std::vector<unsigned char> bytes(first, first + r[1] * r[2] * r[3] * 8);
  std::free(reinterpret_cast<void*>(r[0]));
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("reshape", reshape_row);

}  // namespace reshape_row_unit

// DOT_PRODUCT and MATMUL: a shared read-only matrix times a seed-dependent column of itself
// (a21, INTEGER(4) by REAL(8)), followed by the COMPLEX(8) by REAL(4) DOT_PRODUCT of two of its
// columns.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/fixture.hpp"
#include "concurrency/row.hpp"

namespace products_row_unit {

extern "C" void __f_matmul_a21_i4r8(fixture::word_t*, const fixture::word_t*,
                                    const fixture::word_t*);
extern "C" void __f_dotprod_s1_c16r4(void*, const fixture::word_t*, const fixture::word_t*);

namespace {

using fixture::word_t;

std::vector<unsigned char> products_row(int seed) {
  constexpr word_t m = 53, k = 29;
  static fixture::darray a = [] {
    fixture::darray d(4, {{m, k}});
    d.fill<std::int32_t>([](std::size_t i) { return static_cast<int>(i % 17) - 8; });
    return d;
  }();
  static fixture::darray b = [] {
    fixture::darray d(8, {{k, 6}});
    d.fill<double>([](std::size_t i) { return 1.0 / static_cast<double>(i + 1); });
    return d;
  }();
  static fixture::darray c = [] {
    fixture::darray d(16, {{k}});
    d.fill<double>([](std::size_t i) { return 0.25 * static_cast<double>(i); });
    return d;
  }();
  static fixture::darray f = [] {
    fixture::darray d(4, {{k}});
    d.fill<float>([](std::size_t i) { return 3.0f - static_cast<float>(i); });
    return d;
  }();
  // Column seed of b as a vector.
  const word_t column[3] = {reinterpret_cast<word_t>(b.at({0, static_cast<word_t>(seed)})), k, 8};
  word_t r[5] = {};
  __f_matmul_a21_i4r8(r, a.words(), column);
  std::vector<unsigned char> bytes(m * 8 + 16);
  std::memcpy(bytes.data(), reinterpret_cast<const void*>(r[0]), m * 8);
  std::free(reinterpret_cast<void*>(r[0]));
  __f_dotprod_s1_c16r4(bytes.data() + m * 8, c.words(), f.words());
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("products", products_row);

}  // namespace products_row_unit

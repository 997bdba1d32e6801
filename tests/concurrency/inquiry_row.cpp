// Inquiry: bounds and sizes of a shared read-only rank-3 descriptor and of one of the call's own,
// the array forms into result blocks of the call's own.
#include <cstdint>

#include "common/fixture.hpp"
#include "concurrency/row.hpp"

namespace inquiry_row_unit {

using fixture::sword_t;
using fixture::word_t;

extern "C" {
std::int32_t __f_allocated_s3(const word_t*);
void __f_lbound_a3(word_t*, const word_t*);
void __f_ubound_a3_i8(word_t*, const word_t*);
std::int64_t __f_lbound_s3_i8(const word_t*, std::int32_t);
std::int32_t __f_ubound_s3(const word_t*, std::int32_t);
std::int32_t __f_size_d_s3(const word_t*, std::int32_t);
std::int64_t __f_sizei8_s3_i8(const word_t*);
}

namespace {

std::vector<unsigned char> inquiry_row(int seed) {
  // Lower bounds -3, 0, 7; extents 4, 0 (an empty dimension) and 5; strided.
  static fixture::darray shared(8, {{4, 0, 5}, {-3, 0, 7}, {8, 64, 96}});
  const word_t* d = shared.words();
  const std::int32_t dim = 1 + seed % 3;
  std::vector<unsigned char> bytes;
  const std::int64_t scalars[] = {__f_allocated_s3(d), __f_lbound_s3_i8(d, dim),
                                  __f_ubound_s3(d, dim), __f_size_d_s3(d, dim),
                                  __f_sizei8_s3_i8(d)};
  concurrency::append(bytes, scalars, sizeof scalars);
  word_t lb[5] = {}, ub[5] = {};
  __f_lbound_a3(lb, d);
  __f_ubound_a3_i8(ub, d);
  concurrency::take_result(bytes, lb, 1, 4);
  concurrency::take_result(bytes, ub, 1, 8);

  // A descriptor of the call's own, its bounds taken from the seed.
  static char cell;
  const sword_t s = seed;
  const sword_t extent[3] = {s + 1, 2, 7 - s}, lower[3] = {s - 2, -s, 3};
  word_t own[11] = {reinterpret_cast<word_t>(&cell)};
  for (int k = 0; k < 3; ++k) {
    own[1 + k] = static_cast<word_t>(extent[k]);
    own[8 + k] = static_cast<word_t>(lower[k]);
  }
  __f_ubound_a3_i8(ub, own);
  concurrency::take_result(bytes, ub, 1, 8);
  const std::int32_t size = __f_size_d_s3(own, dim);
  concurrency::append(bytes, &size, sizeof size);
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("inquiry", inquiry_row);

}  // namespace inquiry_row_unit

// ALL, ANY and COUNT: a shared read-only strided mask reduced whole and along a seed-dependent
// dimension, into results of the call's own.
#include <cstdint>

#include "common/fixture.hpp"
#include "concurrency/row.hpp"

namespace reductions_row_unit {

using fixture::word_t;

extern "C" {
std::int32_t __f_all_s3_l2(const word_t*);
std::int32_t __f_any_s3_l2(const word_t*);
fixture::sword_t __f_count_s3_l2(const word_t*);
void __f_all_a3_l2(word_t*, const word_t*, std::int32_t);
void __f_any_a3_l2(word_t*, const word_t*, std::int32_t);
void __f_count_a3_l2(word_t*, const word_t*, std::int32_t);
}

namespace {

std::vector<unsigned char> reductions_row(int seed) {
  // LOGICAL(2), 9 by 7 by 5, every other element along the first dimension, the third reversed;
  // the values follow no pattern that one dimension would repeat.
  static fixture::darray mask = [] {
    fixture::darray a(2, {{9, 7, 5}, {}, {4, 40, -300}});
    a.fill<std::uint16_t>([](std::size_t k) { return (k * k * 7 + k / 3) % 5 != 0 ? 1 : 0; });
    return a;
  }();
  const std::int32_t dim = 1 + seed % 3;
  std::vector<unsigned char> bytes;
  const std::int64_t whole[] = {__f_all_s3_l2(mask.words()), __f_any_s3_l2(mask.words()),
                                static_cast<std::int32_t>(__f_count_s3_l2(mask.words()))};
  concurrency::append(bytes, whole, sizeof whole);
  for (auto along : {__f_all_a3_l2, __f_any_a3_l2, __f_count_a3_l2}) {
    word_t r[8] = {};
    along(r, mask.words(), dim);
    concurrency::take_result(bytes, r, 2, r[3]);  // dense: the first stride is the element length
  }
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("reductions", reductions_row);

}  // namespace reductions_row_unit

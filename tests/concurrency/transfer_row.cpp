// TRANSFER: the bytes of a shared read-only strided source (its columns reversed) into results of
// seed-dependent element lengths and sizes, and into a scalar result of the call's own.
#include <cstdint>
#include <cstring>

#include "common/fixture.hpp"
#include "concurrency/row.hpp"

namespace transfer_row_unit {

using fixture::word_t;

extern "C" {
void __f_transfer_s2(void*, const word_t*, word_t, word_t);
void __f_transfer_a2(word_t*, const word_t*, word_t, word_t);
void __f_transfer_sz_a2(word_t*, const word_t*, word_t, word_t, std::int32_t);
}

namespace {

std::vector<unsigned char> transfer_row(int seed) {
  // 6 by 5 elements of 3 bytes, 4 bytes apart along a column, columns 32 bytes apart backwards.
  static fixture::darray source = [] {
    fixture::darray a(3, {{6, 5}, {}, {4, -32}});
    for (std::size_t k = 0; k < a.count(); ++k)
      for (int b = 0; b < 3; ++b) a.at_position(k)[b] = static_cast<char>(k * 7 + b + 1);
    return a;
  }();
  // Result elements that divide the source's 90 bytes: a partly covered last element would
  // hold bytes that no call wrote.
  const word_t molds[] = {1, 2, 3, 5, 6, 9};
  const word_t mold = molds[seed % 6];
  std::vector<unsigned char> bytes;

  word_t r[5] = {};
  __f_transfer_a2(r, source.words(), 3, mold);
  concurrency::take_result(bytes, r, 1, mold);
  __f_transfer_sz_a2(r, source.words(), 3, mold, 2 + seed);  // within the source
  concurrency::take_result(bytes, r, 1, mold);

  unsigned char scalar[40];
  std::memset(scalar, '#', sizeof scalar);
  __f_transfer_s2(scalar, source.words(), 3, 17 + 4 * static_cast<word_t>(seed));
  concurrency::append(bytes, scalar, sizeof scalar);
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("transfer", transfer_row);

}  // namespace transfer_row_unit

// MERGE, PACK and UNPACK: shared read-only operands under a seed-dependent MASK, each call's
// three results concatenated.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/fixture.hpp"
#include "concurrency/row.hpp"

namespace masked_row_unit {

using fixture::word_t;

extern "C" {
// Each entry takes a result descriptor first. r is then read as base, extents and so on.
void __f_merge_a2_l4(word_t*, const word_t*, const word_t*, word_t, const word_t*);
void __f_pack_v_a2_l4(word_t*, const word_t*, word_t, const word_t*, const word_t*);
void __f_unpack_a2_l4(word_t*, const word_t*, word_t, const word_t*, const word_t*);
}

namespace {

// Built once through the static in masked_row and only read afterwards, so concurrent calls share
// it. t and f are 23×9 arrays of 8-byte elements, v is a vector of 211, and there are six 4-byte
// masks.
struct operands {
  fixture::darray t{8, {{23, 9}}}, f{8, {{23, 9}}}, v{8, {{23 * 9 + 4}}};
  fixture::darray masks[6] = {{4, {{23, 9}}}, {4, {{23, 9}}}, {4, {{23, 9}}},
                              {4, {{23, 9}}}, {4, {{23, 9}}}, {4, {{23, 9}}}};
  operands() {
    t.fill<double>([](std::size_t k) { return 0.5 * static_cast<double>(k); });
    f.fill<double>([](std::size_t k) { return -1.0 - static_cast<double>(k); });
    v.fill<double>([](std::size_t k) { return 100.0 + static_cast<double>(k); });
    for (int s = 0; s < 6; ++s)
      masks[s].fill<std::uint32_t>([s](std::size_t k) { return (k * (s + 3)) % 5 < 2 ? 0u : k; });
  }
};

// Copies n 8-byte elements from the result block and frees it before r is reused by the next call.
void append(std::vector<unsigned char>& out, word_t* r, std::size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(r[0]);
  out.insert(out.end(), p, p + n * 8);
  std::free(reinterpret_cast<void*>(r[0]));
}

std::vector<unsigned char> masked_row(int seed) {
  static operands o;
  fixture::darray& m = o.masks[seed % 6];
  std::vector<unsigned char> bytes;
  // Eight words hold a rank-2 descriptor (3·2+2). PACK's rank-1 result uses only its first five.
  word_t r[8] = {};
  __f_merge_a2_l4(r, o.t.words(), o.f.words(), 8, m.words());
  append(bytes, r, r[1] * r[2]);
  __f_pack_v_a2_l4(r, o.t.words(), 8, m.words(), o.v.words());
  append(bytes, r, r[1]);
  __f_unpack_a2_l4(r, o.v.words(), 8, m.words(), o.f.words());
  append(bytes, r, r[1] * r[2]);
  return bytes;
}

}  // namespace

YLA_CONCURRENCY_ROW("masked", masked_row);

}  // namespace masked_row_unit

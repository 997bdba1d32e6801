// Shared by the MERGE, PACK and UNPACK tests: MASK contents with true elements other than 1,
// element contents, strided layouts, element addresses by position, unreadable operands and
// the check of a dense result descriptor.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "common/fixture.hpp"

// Entry-point tables: [rank][kind] of the member name macro F(N, k), and [rank] of F(N).
#define KINDS_OF(F, N) \
  { F(N, l1), F(N, l2), F(N, l4), F(N, l8) }
#define RANKS_OF(F)                                                                     \
  {                                                                                     \
    {}, KINDS_OF(F, 1), KINDS_OF(F, 2), KINDS_OF(F, 3), KINDS_OF(F, 4), KINDS_OF(F, 5), \
        KINDS_OF(F, 6), KINDS_OF(F, 7)                                                  \
  }
#define SCALAR_RANKS_OF(F) \
  { nullptr, F(1), F(2), F(3), F(4), F(5), F(6), F(7) }

namespace masked {

using fixture::sword_t;
using fixture::word_t;

// MASK kinds by index: l1, l2, l4, l8.
constexpr std::size_t kMaskLen[4] = {1, 2, 4, 8};
constexpr int kKinds = 4;

// A MASK element: false is all zero bytes; true is one nonzero byte, placed by k so that the
// first, the last and middle bytes all occur (an l2 of 256, an l4 of 65536, an l8 whose only
// nonzero byte is its top one).
inline void put_mask(char* p, std::size_t len, bool v, std::size_t k) {
  std::memset(p, 0, len);
  if (v) p[k % len] = static_cast<char>(1 + (k * 37) % 255);
}

// kRuns alternates long true and false runs with short random stretches, so that long lines
// have groups of every kind: all true, all false and mixed.
enum pattern { kRandom, kAllTrue, kAllFalse, kRuns };
constexpr pattern kPatterns[] = {kRandom, kAllTrue, kAllFalse, kRuns};

inline std::vector<bool> truth(pattern p, std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<bool> v(n);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t phase = (k + seed) % 96;
    v[k] = p == kAllTrue || (p == kRandom && rng() % 3 != 0) ||
           (p == kRuns && (phase < 40 || (phase >= 80 && rng() % 2 != 0)));
  }
  return v;
}

// Strides given as factors of the dense column-major ones (-1 reverses a dimension, 2 skips
// every other element, 0 repeats one element); empty means dense.
inline fixture::shape layout(const std::vector<word_t>& extent, std::size_t len,
                             const std::vector<int>& factor = {}) {
  fixture::shape s{extent};
  sword_t dense = static_cast<sword_t>(len);
  for (std::size_t d = 0; d < extent.size(); ++d) {
    s.stride.push_back((factor.empty() ? 1 : factor[d]) * dense);
    dense *= static_cast<sword_t>(extent[d] == 0 ? 1 : extent[d]);
  }
  return s;
}

// Every element of a gets distinct bytes (as far as its positions are distinct).
inline void fill_elements(fixture::darray& a, int seed) {
  for (std::size_t k = 0; k < a.count(); ++k)
    for (std::size_t b = 0; b < a.elem_len(); ++b)
      a.at_position(k)[b] = static_cast<char>(seed * 31 + k * 7 + b + 1);
}

inline void fill_mask(fixture::darray& m, const std::vector<bool>& v) {
  for (std::size_t k = 0; k < m.count(); ++k) put_mask(m.at_position(k), m.elem_len(), v[k], k);
}

// The element of the array described by desc (rank words of extents and strides after the
// base) at position k of array element order over the extents ext.
inline const char* element(const word_t* desc, const std::vector<word_t>& ext, std::size_t k) {
  const int n = static_cast<int>(ext.size());
  const char* p = reinterpret_cast<const char*>(desc[0]);
  for (int d = 0; d < n; ++d) {
    p += static_cast<sword_t>(k % ext[d]) * static_cast<sword_t>(desc[1 + n + d]);
    k /= ext[d];
  }
  return p;
}

inline bool is_true(const char* p, std::size_t len) {
  for (std::size_t b = 0; b < len; ++b)
    if (p[b] != 0) return true;
  return false;
}

// Memory that faults when read: a descriptor whose base points here has unreadable elements.
inline const fixture::guarded& unreadable_page() {
  static const fixture::guarded page(0);
  return page;
}
inline void make_unreadable(fixture::darray& a) {
  a.set_base(unreadable_page().data());
}

inline std::size_t product(const std::vector<word_t>& ext) {
  std::size_t n = 1;
  for (word_t e : ext) n *= e;
  return n;
}

// A dense result with extents ext: the extents, the strides (those after a zero extent 0), a
// base and the reserved word and lower bounds left alone.
inline void expect_dense(const fixture::result& r, const std::vector<word_t>& ext,
                         std::size_t len) {
  ASSERT_NE(r.base(), nullptr);
  EXPECT_TRUE(r.untouched_tail());
  word_t stride = len;
  for (std::size_t d = 0; d < ext.size(); ++d) {
    EXPECT_EQ(r.extent(static_cast<int>(d)), ext[d]) << "extent " << d + 1;
    EXPECT_EQ(r.stride(static_cast<int>(d)), static_cast<sword_t>(stride)) << "stride " << d + 1;
    stride *= ext[d];
  }
}

}  // namespace masked

#include "masked_oracle.h"

namespace masked {

using oracle_fn = void (*)(std::int32_t, const std::int32_t*, const void*, const double*,
                           const double*, std::int32_t, const double*, double*, std::int32_t*);
inline const oracle_fn kOracle[4] = {oracle_masked3_l1, oracle_masked3_l2, oracle_masked3_l4,
                                     oracle_masked3_l8};
enum oracle_op { kMerge = 0, kPack = 1, kPackVector = 2, kUnpack = 3 };

// Dense rank-3 operands for a comparison with gfortran: REAL(8) arrays a and b, a 0/1 MASK of
// kind index `kind`, a vector v of nv elements, each with a descriptor.
struct oracle_operands {
  std::vector<word_t> ext{3, 4, 2};
  fixture::darray a{8, layout(ext, 8)}, b{8, layout(ext, 8)};
  fixture::darray m;
  fixture::darray v;
  oracle_operands(int kind, std::size_t nv, unsigned seed)
      : m(kMaskLen[kind], layout(ext, kMaskLen[kind])), v(8, layout({nv}, 8)) {
    a.fill<double>([](std::size_t k) { return 1.5 + static_cast<double>(k); });
    b.fill<double>([](std::size_t k) { return -0.25 * static_cast<double>(k); });
    v.fill<double>([](std::size_t k) { return 1000.0 + static_cast<double>(k); });
    const std::vector<bool> t = truth(kRandom, m.count(), seed);
    for (std::size_t k = 0; k < m.count(); ++k) {
      std::memset(m.at_position(k), 0, kMaskLen[kind]);
      m.at_position(k)[0] = t[k] ? 1 : 0;  // gfortran's own .TRUE.
    }
  }
  // gfortran's answer for op.
  std::vector<double> oracle(int kind, oracle_op op) {
    const std::int32_t e[3] = {3, 4, 2};
    std::vector<double> r(64);
    std::int32_t n = 0;
    kOracle[kind](op, e, m.at_position(0), reinterpret_cast<const double*>(a.at_position(0)),
                  reinterpret_cast<const double*>(b.at_position(0)),
                  static_cast<std::int32_t>(v.count()),
                  reinterpret_cast<const double*>(v.count() ? v.at_position(0) : a.at_position(0)),
                  r.data(), &n);
    r.resize(static_cast<std::size_t>(n));
    return r;
  }
};

inline void expect_values(const fixture::result& r, std::size_t n,
                          const std::vector<double>& expected) {
  ASSERT_EQ(n, expected.size());
  for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(r.get<double>(k), expected[k]) << "element " << k;
}

}  // namespace masked

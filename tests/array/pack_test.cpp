// PACK with and without VECTOR, under scalar and array MASKs of every kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "array/pack_members.hpp"
#include "common/death.hpp"
#include "masked_test.hpp"

namespace pack_test_unit {

using masked::sword_t;
using masked::word_t;

using scalar_fn = void (*)(word_t*, const word_t*, word_t, std::int32_t);
using array_fn = void (*)(word_t*, const word_t*, word_t, const word_t*);
using scalar_v_fn = void (*)(word_t*, const word_t*, word_t, std::int32_t, const word_t*);
using array_v_fn = void (*)(word_t*, const word_t*, word_t, const word_t*, const word_t*);

extern "C" {
#define DECLARE_SCALAR_MASK(N)                                    \
  void YLA_PACK(N)(word_t*, const word_t*, word_t, std::int32_t); \
  void YLA_PACK_V(N)(word_t*, const word_t*, word_t, std::int32_t, const word_t*);
YLA_RANKS_1_7(DECLARE_SCALAR_MASK)
#define DECLARE_ARRAY_MASK(N, k)                                        \
  void YLA_PACK_L(N, k)(word_t*, const word_t*, word_t, const word_t*); \
  void YLA_PACK_V_L(N, k)(word_t*, const word_t*, word_t, const word_t*, const word_t*);
YLA_PACK_ARRAY_MASK(DECLARE_ARRAY_MASK)
}

namespace {

using masked::kKinds;
using masked::kMaskLen;

const scalar_fn kPack[8] = SCALAR_RANKS_OF(YLA_PACK);
const scalar_v_fn kPackV[8] = SCALAR_RANKS_OF(YLA_PACK_V);
const array_fn kPackL[8][4] = RANKS_OF(YLA_PACK_L);
const array_v_fn kPackVL[8][4] = RANKS_OF(YLA_PACK_V_L);

struct pack_case {
  const char* name;
  std::size_t len;
  std::vector<word_t> ext;
  std::vector<int> af, mf;  // stride factors of ARRAY and MASK
  int vf;                   // VECTOR's stride factor
};

const pack_case kCases[] = {
    {"LongLines", 8, {150, 2}, {}, {}, 1},
    {"LongLinesStridedMask", 4, {131, 2}, {}, {2, 1}, 1},
    {"LongLinesLength3", 3, {140}, {}, {-1}, 1},
    {"Vector", 8, {9}, {}, {}, 1},
    {"VectorReversed", 4, {7}, {-1}, {2}, -1},
    {"OddLength", 3, {6}, {2}, {-1}, 2},
    {"Matrix", 8, {2, 3}, {1, -1}, {-1, 1}, 0},
    {"MatrixRepeatedRow", 16, {3, 4}, {0, 1}, {1, 1}, -1},
    {"Rank3Length24", 24, {3, 2, 2}, {1, -1, 2}, {2, 1, -1}, 1},
    {"Rank4Length5", 5, {2, 1, 3, 2}, {}, {-1, 1, 1, 1}, 2},
    {"Rank5Length2", 2, {1, 2, 3, 1, 2}, {1, 1, -1, 1, 1}, {}, 1},
    {"Rank6Length32", 32, {2, 1, 1, 2, 2, 1}, {-1, 1, 1, 1, 1, 1}, {1, 1, 1, -1, 2, 1}, -1},
    {"Rank7Length1", 1, {2, 1, 2, 1, 2, 1, 2}, {}, {1, 1, -1, 1, 1, 1, 2}, 1},
};

class Pack : public ::testing::TestWithParam<pack_case> {};

std::vector<char> bytes_of(const char* p, std::size_t len) {
  return std::vector<char>(p, p + len);
}

// Array MASKs of every kind and pattern, without VECTOR and with a VECTOR three elements longer
// than the count (its tail follows the packed elements) or exactly as long. ARRAY is unreadable
// under the all-false MASK, an exactly fitting VECTOR always.
TEST_P(Pack, ArrayMaskSelectsInOrder) {
  const pack_case& c = GetParam();
  const int n = static_cast<int>(c.ext.size());
  const std::size_t total = masked::product(c.ext);
  for (int kind = 0; kind < kKinds; ++kind) {
    for (masked::pattern p : masked::kPatterns) {
      SCOPED_TRACE(testing::Message() << "l" << kMaskLen[kind] << " pattern " << p);
      fixture::darray a(c.len, masked::layout(c.ext, c.len, c.af));
      fixture::darray m(kMaskLen[kind], masked::layout(c.ext, kMaskLen[kind], c.mf));
      masked::fill_elements(a, 1);
      masked::fill_mask(m, masked::truth(p, m.count(), static_cast<unsigned>(kind)));
      std::vector<char> packed;
      for (std::size_t k = 0; k < total; ++k) {
        if (!masked::is_true(masked::element(m.words(), c.ext, k), kMaskLen[kind])) continue;
        const char* e = masked::element(a.words(), c.ext, k);
        packed.insert(packed.end(), e, e + c.len);
      }
      const word_t count = packed.size() / c.len;
      fixture::darray v(c.len, masked::layout({count + 3}, c.len, {c.vf}));
      masked::fill_elements(v, 2);
      std::vector<char> with_tail = packed;
      for (word_t j = count; j < count + 3; ++j) {
        const auto e = bytes_of(v.at_position(j), c.len);
        with_tail.insert(with_tail.end(), e.begin(), e.end());
      }
      fixture::darray exact(c.len, masked::layout({count}, c.len, {c.vf}));
      masked::make_unreadable(exact);
      if (p == masked::kAllFalse) masked::make_unreadable(a);
      {
        fixture::result r(1);
        kPackL[n][kind](r.desc<word_t>(), a.words(), c.len, m.words());
        masked::expect_dense(r, {count}, c.len);
        EXPECT_TRUE(packed.empty() || std::memcmp(r.base(), packed.data(), packed.size()) == 0);
      }
      {
        fixture::result r(1);
        kPackVL[n][kind](r.desc<word_t>(), a.words(), c.len, m.words(), v.words());
        masked::expect_dense(r, {count + 3}, c.len);
        EXPECT_TRUE(with_tail.empty() ||
                    std::memcmp(r.base(), with_tail.data(), with_tail.size()) == 0);
      }
      {
        fixture::result r(1);
        kPackVL[n][kind](r.desc<word_t>(), a.words(), c.len, m.words(), exact.words());
        masked::expect_dense(r, {count}, c.len);
        EXPECT_TRUE(packed.empty() || std::memcmp(r.base(), packed.data(), packed.size()) == 0);
      }
    }
  }
}

// A scalar MASK takes all of ARRAY for any nonzero value and nothing for 0; with VECTOR the
// rest of VECTOR follows, so MASK 0 gives a dense copy of VECTOR.
TEST_P(Pack, ScalarMaskTakesAllOrNothing) {
  const pack_case& c = GetParam();
  const int n = static_cast<int>(c.ext.size());
  const std::size_t total = masked::product(c.ext);
  fixture::darray a(c.len, masked::layout(c.ext, c.len, c.af));
  masked::fill_elements(a, 1);
  fixture::darray v(c.len, masked::layout({total + 2}, c.len, {c.vf}));
  masked::fill_elements(v, 2);
  for (std::int32_t mask : {2, -1, 0}) {
    SCOPED_TRACE(testing::Message() << "MASK " << mask);
    std::vector<char> all, with_tail;
    for (std::size_t k = 0; mask != 0 && k < total; ++k) {
      const auto e = bytes_of(masked::element(a.words(), c.ext, k), c.len);
      all.insert(all.end(), e.begin(), e.end());
    }
    with_tail = all;
    for (word_t j = all.size() / c.len; j < total + 2; ++j) {
      const auto e = bytes_of(v.at_position(j), c.len);
      with_tail.insert(with_tail.end(), e.begin(), e.end());
    }
    fixture::result r(1), rv(1);
    kPack[n](r.desc<word_t>(), a.words(), c.len, mask);
    masked::expect_dense(r, {all.size() / c.len}, c.len);
    EXPECT_TRUE(all.empty() || std::memcmp(r.base(), all.data(), all.size()) == 0);
    kPackV[n](rv.desc<word_t>(), a.words(), c.len, mask, v.words());
    masked::expect_dense(rv, {total + 2}, c.len);
    EXPECT_TRUE(with_tail.empty() ||
                std::memcmp(rv.base(), with_tail.data(), with_tail.size()) == 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Pack, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The example: a..f in a 2 by 3 ARRAY, true at (2,1), (1,2) and (2,3), gives (b, c, f).
TEST(PackExample, Rank2) {
  fixture::darray a(1, {{2, 3}});
  a.fill<char>([](std::size_t k) { return 'a' + k; });
  for (int kind = 0; kind < kKinds; ++kind) {
    fixture::darray m(kMaskLen[kind], {{2, 3}});
    masked::fill_mask(m, {false, true, true, false, false, true});
    fixture::result r(1);
    kPackL[2][kind](r.desc<word_t>(), a.words(), 1, m.words());
    masked::expect_dense(r, {3}, 1);
    EXPECT_EQ(std::string(r.base(), 3), "bcf");
  }
}

// An empty ARRAY, or (without VECTOR) an empty MASK, gives the empty result without reading an
// element; an empty VECTOR gives the empty result whatever MASK selects, without a report.
TEST(PackEmpty, EmptyOperands) {
  fixture::darray a(8, {{0, 3}}), m(4, {{0, 3}}), full(8, {{2, 3}}), full_m(4, {{2, 3}});
  fixture::darray v(8, {{4}}), no_v(8, {{0}});
  masked::fill_elements(v, 2);
  masked::fill_mask(full_m, masked::truth(masked::kAllTrue, 6, 0));
  masked::make_unreadable(a);
  masked::make_unreadable(m);
  {
    fixture::result r(1);
    YLA_PACK_L(2, l4)(r.desc<word_t>(), a.words(), 8, m.words());
    masked::expect_dense(r, {0}, 8);
  }
  {
    fixture::darray empty_m(4, {{2, 0}});
    masked::make_unreadable(empty_m);
    fixture::result r(1);
    YLA_PACK_L(2, l4)(r.desc<word_t>(), full.words(), 8, empty_m.words());
    masked::expect_dense(r, {0}, 8);
  }
  {
    fixture::result r(1);
    YLA_PACK(2)(r.desc<word_t>(), a.words(), 8, 1);
    masked::expect_dense(r, {0}, 8);
  }
  for (int form = 0; form < 2; ++form) {  // an empty ARRAY with VECTOR: a copy of VECTOR
    fixture::result r(1);
    if (form == 0)
      YLA_PACK_V_L(2, l4)(r.desc<word_t>(), a.words(), 8, m.words(), v.words());
    else
      YLA_PACK_V(2)(r.desc<word_t>(), a.words(), 8, 1, v.words());
    masked::expect_dense(r, {4}, 8);
    EXPECT_EQ(std::memcmp(r.base(), v.at_position(0), 32), 0);
  }
  masked::make_unreadable(no_v);
  masked::make_unreadable(full);
  for (int form = 0; form < 2; ++form) {
    fixture::result r(1);
    if (form == 0)
      YLA_PACK_V_L(2, l4)(r.desc<word_t>(), full.words(), 8, full_m.words(), no_v.words());
    else
      YLA_PACK_V(2)(r.desc<word_t>(), full.words(), 8, 1, no_v.words());
    masked::expect_dense(r, {0}, 8);
  }
}

// gfortran's PACK, without and with VECTOR, on REAL(8) data under 0/1 masks of each kind.
TEST(PackOracle, AgreesWithGfortran) {
  for (int kind = 0; kind < kKinds; ++kind) {
    masked::oracle_operands o(kind, 30, 11 + kind);
    const std::vector<double> packed = o.oracle(kind, masked::kPack);
    fixture::result r(1), rv(1);
    kPackL[3][kind](r.desc<word_t>(), o.a.words(), 8, o.m.words());
    masked::expect_values(r, r.extent(0), packed);
    kPackVL[3][kind](rv.desc<word_t>(), o.a.words(), 8, o.m.words(), o.v.words());
    masked::expect_values(rv, rv.extent(0), o.oracle(kind, masked::kPackVector));
  }
}

TEST(PackDeath, NullBase) {
  for (word_t e : {word_t{3}, word_t{0}}) {
    for (int which = 0; which < 3; ++which) {  // ARRAY, MASK, VECTOR
      fixture::darray a(8, {{e}}), m(1, {{e}}), v(8, {{e}});
      (which == 0 ? a : which == 1 ? m : v).set_base(nullptr);
      if (which != 2) {
        EXPECT_FATAL(YLA_PACK_L(1, l1)(fixture::result(1).desc<word_t>(), a.words(), 8, m.words()),
                     1191);
      }
      EXPECT_FATAL(YLA_PACK_V_L(1, l1)(fixture::result(1).desc<word_t>(), a.words(), 8, m.words(),
                                       v.words()),
                   1191);
      if (which == 1) continue;
      for (std::int32_t mask : {0, 1}) {
        if (which == 0)
          EXPECT_FATAL(YLA_PACK(1)(fixture::result(1).desc<word_t>(), a.words(), 8, mask), 1191);
        EXPECT_FATAL(
            YLA_PACK_V(1)(fixture::result(1).desc<word_t>(), a.words(), 8, mask, v.words()), 1191);
      }
    }
  }
}

// A MASK selecting one element more than VECTOR holds is reported before anything is allocated.
TEST(PackDeath, VectorTooShort) {
  fixture::darray a(8, {{2, 3}}), m(2, {{2, 3}}), v(8, {{3}});
  masked::fill_mask(m, {true, false, true, true, false, true});
  EXPECT_FATAL(
      YLA_PACK_V_L(2, l2)(fixture::result(1).desc<word_t>(), a.words(), 8, m.words(), v.words()),
      1193);
  fixture::darray v5(8, {{5}});
  EXPECT_FATAL(YLA_PACK_V(2)(fixture::result(1).desc<word_t>(), a.words(), 8, 1, v5.words()), 1193);
}

// A MASK shorter than ARRAY along some dimension would be read beyond its end: reported. With
// VECTOR that includes an empty MASK beside a non-empty ARRAY, since its elements are counted.
TEST(PackDeath, ShortMaskIsNonconformable) {
  fixture::darray a(8, {{3, 2}}), v(8, {{8}});
  for (const std::vector<word_t>& ext : std::vector<std::vector<word_t>>{{2, 2}, {3, 1}, {0, 2}}) {
    fixture::darray m(8, {ext});
    if (ext[0] != 0)
      EXPECT_FATAL(YLA_PACK_L(2, l8)(fixture::result(1).desc<word_t>(), a.words(), 8, m.words()),
                   1197);
    EXPECT_FATAL(
        YLA_PACK_V_L(2, l8)(fixture::result(1).desc<word_t>(), a.words(), 8, m.words(), v.words()),
        1197);
  }
}

// A result whose byte count does not fit in a word is out of space, not a short block.
TEST(PackDeath, ByteCountOverflow) {
  const word_t huge = ~word_t{0} / 4;
  fixture::darray a(8, {{2}});
  const word_t v[5] = {reinterpret_cast<word_t>(masked::unreadable_page().data()), 8, 0, 0, 1};
  EXPECT_FATAL(YLA_PACK_V(1)(fixture::result(1).desc<word_t>(), a.words(), huge, 0, v), 12);
}

}  // namespace

}  // namespace pack_test_unit

#undef DECLARE_SCALAR_MASK
#undef DECLARE_ARRAY_MASK

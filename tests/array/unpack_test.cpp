// UNPACK with an array FIELD and with a scalar FIELD, under MASKs of every rank and kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "array/unpack_members.hpp"
#include "common/death.hpp"
#include "masked_test.hpp"

namespace unpack_test_unit {

using masked::sword_t;
using masked::word_t;

using unpack_fn = void (*)(word_t*, const word_t*, word_t, const word_t*, const void*);

extern "C" {
#define DECLARE_UNPACK(N, k)                                                         \
  void YLA_UNPACK(N, k)(word_t*, const word_t*, word_t, const word_t*, const void*); \
  void YLA_UNPACK_S(N, k)(word_t*, const word_t*, word_t, const word_t*, const void*);
YLA_UNPACK_MEMBERS(DECLARE_UNPACK)
}

namespace {

using masked::kKinds;
using masked::kMaskLen;

// [0]: array FIELD, [1]: scalar FIELD.
const unpack_fn kUnpack[2][8][4] = {RANKS_OF(YLA_UNPACK), RANKS_OF(YLA_UNPACK_S)};

struct unpack_case {
  const char* name;
  std::size_t len;
  std::vector<word_t> ext;
  std::vector<int> mf, ff;  // stride factors of MASK and FIELD
  int vf;                   // VECTOR's stride factor
};

const unpack_case kCases[] = {
    {"LongLines", 8, {150, 2}, {}, {}, 1},
    {"LongLinesStridedMask", 4, {131, 2}, {2, 1}, {}, 1},
    {"LongLinesLength3", 3, {140}, {-1}, {}, 1},
    {"LongLinesLength1", 1, {70}, {}, {}, 1},
    {"LongLinesLength16", 16, {70}, {}, {}, 1},
    {"Vector", 8, {9}, {}, {}, 1},
    {"VectorReversed", 4, {7}, {-1}, {2}, -1},
    {"OddLength", 3, {6}, {2}, {-1}, 2},
    {"Matrix", 8, {2, 3}, {1, -1}, {-1, 1}, 0},
    {"FieldRepeatedRow", 16, {3, 4}, {1, 1}, {0, 1}, -1},
    {"Rank3Length24", 24, {3, 2, 2}, {1, -1, 2}, {2, 1, -1}, 1},
    {"Rank4Length5", 5, {2, 1, 3, 2}, {-1, 1, 1, 1}, {}, 2},
    {"Rank5Length2", 2, {1, 2, 3, 1, 2}, {}, {1, 1, -1, 1, 1}, 1},
    {"Rank6Length32", 32, {2, 1, 1, 2, 2, 1}, {1, 1, 1, -1, 2, 1}, {-1, 1, 1, 1, 1, 1}, -1},
    {"Rank7Length1", 1, {2, 1, 2, 1, 2, 1, 2}, {1, 1, -1, 1, 1, 1, 2}, {}, 1},
};

class Unpack : public ::testing::TestWithParam<unpack_case> {};

// Both FIELD forms, every kind and pattern, with a VECTOR shorter than the true count (the rest
// of the true positions take FIELD), exactly as long, and longer (the surplus is not read).
// Under the all-false MASK VECTOR is unreadable; under the all-true MASK with VECTOR long enough,
// FIELD is.
TEST_P(Unpack, ScattersVectorIntoTruePositions) {
  const unpack_case& c = GetParam();
  const int n = static_cast<int>(c.ext.size());
  const std::size_t total = masked::product(c.ext);
  const char scalar[32] = "0123456789abcdefghijklmnopqrstu";
  for (int sf = 0; sf < 2; ++sf) {
    for (int kind = 0; kind < kKinds; ++kind) {
      for (masked::pattern p : masked::kPatterns) {
        fixture::darray m(kMaskLen[kind], masked::layout(c.ext, kMaskLen[kind], c.mf));
        masked::fill_mask(m, masked::truth(p, m.count(), static_cast<unsigned>(kind + 4 * sf)));
        std::size_t trues = 0;
        for (std::size_t k = 0; k < total; ++k)
          trues += masked::is_true(masked::element(m.words(), c.ext, k), kMaskLen[kind]);
        for (std::size_t nv : {trues / 2, trues, trues + 2}) {
          SCOPED_TRACE(testing::Message() << (sf ? "scalar" : "array") << " FIELD l"
                                          << kMaskLen[kind] << " pattern " << p << " nv " << nv);
          fixture::darray f(c.len, masked::layout(c.ext, c.len, c.ff));
          fixture::darray v(c.len, masked::layout({nv}, c.len, {c.vf}));
          masked::fill_elements(f, 1);
          masked::fill_elements(v, 2);
          std::vector<char> expected;
          std::size_t used = 0;
          for (std::size_t k = 0; k < total; ++k) {
            const bool t = masked::is_true(masked::element(m.words(), c.ext, k), kMaskLen[kind]);
            const char* src = t && used < nv ? v.at_position(used++)
                              : sf           ? scalar
                                             : masked::element(f.words(), c.ext, k);
            expected.insert(expected.end(), src, src + c.len);
          }
          const void* field = sf ? static_cast<const void*>(scalar) : f.words();
          if (used == 0) masked::make_unreadable(v);
          if (p == masked::kAllTrue && nv >= trues) {
            if (sf)
              field = masked::unreadable_page().data();
            else
              masked::make_unreadable(f);
          }
          fixture::result r(n);
          kUnpack[sf][n][kind](r.desc<word_t>(), v.words(), c.len, m.words(), field);
          masked::expect_dense(r, c.ext, c.len);
          ASSERT_TRUE(expected.empty() ||
                      std::memcmp(r.base(), expected.data(), expected.size()) == 0);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Unpack, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// VECTOR exactly as long as the true count, its last 15 elements taken by a group of 16 MASK
// elements whose last is false, and nothing true after it: VECTOR is used up before that false
// position, so nothing there may be read from it. VECTOR ends at a guard page in both runs;
// FIELD is dense, so whole groups go the grouped way, at every length with a fixed-width move.
TEST(UnpackVectorEnd, LastGroupFifteenTruesThenFalse) {
  for (const std::vector<word_t>& ext : std::vector<std::vector<word_t>>{{16}, {37, 2}}) {
    const int n = static_cast<int>(ext.size());
    const std::size_t total = masked::product(ext);
    const std::size_t last_group = total - ext[0] + (ext[0] / 16 - 1) * 16;
    std::vector<bool> t = masked::truth(masked::kRandom, total, 7);
    std::size_t trues = 0;
    for (std::size_t k = 0; k < total; ++k) {
      if (k >= last_group) t[k] = k < last_group + 15;
      trues += t[k];
    }
    for (std::size_t len : {1, 2, 4, 8, 16}) {
      const fixture::guarded vmem(trues * len, fixture::side::after);
      for (std::size_t b = 0; b < trues * len; ++b) vmem.data()[b] = static_cast<char>(b * 7 + 3);
      const word_t v[5] = {reinterpret_cast<word_t>(vmem.data()), static_cast<word_t>(trues),
                           static_cast<word_t>(len), 0, 1};
      fixture::darray f(len, masked::layout(ext, len));
      masked::fill_elements(f, 1);
      std::vector<char> expected;
      for (std::size_t k = 0, used = 0; k < total; ++k) {
        const char* src = t[k] ? vmem.data() + len * used++ : masked::element(f.words(), ext, k);
        expected.insert(expected.end(), src, src + len);
      }
      for (int kind = 0; kind < kKinds; ++kind) {
        fixture::darray m(kMaskLen[kind], masked::layout(ext, kMaskLen[kind]));
        masked::fill_mask(m, t);
        fixture::result r(n);
        kUnpack[0][n][kind](r.desc<word_t>(), v, len, m.words(), f.words());
        masked::expect_dense(r, ext, len);
        EXPECT_EQ(std::memcmp(r.base(), expected.data(), expected.size()), 0)
            << "rank " << n << " length " << len << " MASK l" << kMaskLen[kind];
      }
    }
  }
}

// The example: MASK (F, T, T, F, T), VECTOR (a, b), FIELD (p, q, r, s, t) give (p, a, b, s, t);
// the scalar FIELD z gives (z, a, b, z, z).
TEST(UnpackExample, Rank1) {
  fixture::darray v(1, {{2}}), f(1, {{5}});
  v.fill<char>([](std::size_t k) { return 'a' + k; });
  f.fill<char>([](std::size_t k) { return 'p' + k; });
  const char z = 'z';
  for (int kind = 0; kind < kKinds; ++kind) {
    fixture::darray m(kMaskLen[kind], {{5}});
    masked::fill_mask(m, {false, true, true, false, true});
    fixture::result r(1), rs(1);
    kUnpack[0][1][kind](r.desc<word_t>(), v.words(), 1, m.words(), f.words());
    kUnpack[1][1][kind](rs.desc<word_t>(), v.words(), 1, m.words(), &z);
    EXPECT_EQ(std::string(r.base(), 5), "pabst");
    EXPECT_EQ(std::string(rs.base(), 5), "zabzz");
  }
}

// An empty MASK: MASK's extents with the zero, a fresh block, nothing read.
TEST(UnpackEmpty, EmptyMask) {
  fixture::darray m(4, {{2, 0, 3}}), v(8, {{4}}), f(8, {{2, 0, 3}});
  masked::make_unreadable(m);
  masked::make_unreadable(v);
  masked::make_unreadable(f);
  for (int sf = 0; sf < 2; ++sf) {
    fixture::result r(3);
    kUnpack[sf][3][2](r.desc<word_t>(), v.words(), 8, m.words(),
                      sf ? static_cast<const void*>(masked::unreadable_page().data()) : f.words());
    masked::expect_dense(r, {2, 0, 3}, 8);
  }
}

// gfortran's UNPACK on REAL(8) data under 0/1 masks of each kind.
TEST(UnpackOracle, AgreesWithGfortran) {
  for (int kind = 0; kind < kKinds; ++kind) {
    masked::oracle_operands o(kind, 24, 21 + kind);
    fixture::result r(3);
    kUnpack[0][3][kind](r.desc<word_t>(), o.v.words(), 8, o.m.words(), o.b.words());
    masked::expect_values(r, 24, o.oracle(kind, masked::kUnpack));
  }
}

TEST(UnpackDeath, NullBase) {
  const char z[8] = {};
  for (word_t e : {word_t{3}, word_t{0}}) {
    for (int which = 0; which < 3; ++which) {  // VECTOR, MASK, FIELD
      fixture::darray v(8, {{e}}), m(1, {{e, 2}}), f(8, {{e, 2}});
      (which == 0 ? v : which == 1 ? m : f).set_base(nullptr);
      EXPECT_FATAL(
          YLA_UNPACK(2, l1)(fixture::result(2).desc<word_t>(), v.words(), 8, m.words(), f.words()),
          1191);
      if (which == 2) continue;
      EXPECT_FATAL(
          YLA_UNPACK_S(2, l1)(fixture::result(2).desc<word_t>(), v.words(), 8, m.words(), z), 1191);
    }
  }
}

// An array FIELD shorter than MASK along some dimension (an empty one included) would be read
// beyond its end, or leave a result describing more than its block: reported.
TEST(UnpackDeath, ShortFieldIsNonconformable) {
  fixture::darray v(8, {{8}}), m(2, {{3, 2}});
  for (const std::vector<word_t>& ext : std::vector<std::vector<word_t>>{{2, 2}, {3, 1}, {0, 2}}) {
    fixture::darray f(8, {ext});
    EXPECT_FATAL(
        YLA_UNPACK(2, l2)(fixture::result(2).desc<word_t>(), v.words(), 8, m.words(), f.words()),
        1197);
  }
}

// A result whose byte count does not fit in a word is out of space, not a short block.
TEST(UnpackDeath, ByteCountOverflow) {
  const word_t huge = ~word_t{0} / 4;
  const char z = 0;
  const word_t v[5] = {reinterpret_cast<word_t>(&z), 0, 1, 0, 1};
  const word_t m[5] = {reinterpret_cast<word_t>(masked::unreadable_page().data()), 8, 0, 0, 1};
  EXPECT_FATAL(YLA_UNPACK_S(1, l1)(fixture::result(1).desc<word_t>(), v, huge, m, &z), 12);
}

}  // namespace

}  // namespace unpack_test_unit

#undef DECLARE_UNPACK

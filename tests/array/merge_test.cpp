// MERGE in every form: two array sources, one array and one scalar source, two scalar sources,
// under scalar and array MASKs of every kind.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "array/merge_members.hpp"
#include "common/death.hpp"
#include "masked_test.hpp"

namespace merge_test_unit {

using masked::sword_t;
using masked::word_t;

using array_mask_fn = void (*)(word_t*, const void*, const void*, word_t, const word_t*);
using scalar_mask_fn = void (*)(word_t*, const void*, const void*, word_t, std::int32_t);

extern "C" {
void YLA_MERGE_S(void*, const void*, const void*, word_t, std::int32_t);
#define DECLARE_SCALAR_MASK(N)                                                   \
  void YLA_MERGE_A(N)(word_t*, const void*, const void*, word_t, std::int32_t);  \
  void YLA_MERGE_AS(N)(word_t*, const void*, const void*, word_t, std::int32_t); \
  void YLA_MERGE_SA(N)(word_t*, const void*, const void*, word_t, std::int32_t);
YLA_MERGE_SCALAR_MASK(DECLARE_SCALAR_MASK)
#define DECLARE_ARRAY_MASK(N, k)                                                       \
  void YLA_MERGE_A_L(N, k)(word_t*, const void*, const void*, word_t, const word_t*);  \
  void YLA_MERGE_AS_L(N, k)(word_t*, const void*, const void*, word_t, const word_t*); \
  void YLA_MERGE_SA_L(N, k)(word_t*, const void*, const void*, word_t, const word_t*); \
  void YLA_MERGE_SS_L(N, k)(word_t*, const void*, const void*, word_t, const word_t*);
YLA_MERGE_ARRAY_MASK(DECLARE_ARRAY_MASK)
}

namespace {

using masked::kKinds;
using masked::kMaskLen;

// Which of TSOURCE and FSOURCE are arrays, by form.
enum form { kAA, kAS, kSA, kSS };
constexpr const char* kFormName[] = {"a", "as", "sa", "ss"};
constexpr bool kTArray[] = {true, true, false, false};
constexpr bool kFArray[] = {true, false, true, false};

const array_mask_fn kArrayMask[4][8][4] = {RANKS_OF(YLA_MERGE_A_L), RANKS_OF(YLA_MERGE_AS_L),
                                           RANKS_OF(YLA_MERGE_SA_L), RANKS_OF(YLA_MERGE_SS_L)};
// Forms a, as and sa under a scalar MASK.
const scalar_mask_fn kScalarMask[3][8] = {
    SCALAR_RANKS_OF(YLA_MERGE_A), SCALAR_RANKS_OF(YLA_MERGE_AS), SCALAR_RANKS_OF(YLA_MERGE_SA)};

struct merge_case {
  const char* name;
  std::size_t len;
  std::vector<word_t> ext;      // the result's extents
  std::vector<int> tf, ff, mf;  // stride factors of TSOURCE, FSOURCE and MASK
};

const merge_case kCases[] = {
    {"LongLines", 8, {150, 2}, {}, {}, {}},
    {"LongLinesStridedMask", 4, {131, 2}, {}, {}, {2, 1}},
    {"LongLinesLength3", 3, {140}, {}, {}, {-1}},
    {"LongLinesLength1", 1, {70}, {}, {}, {}},
    {"LongLinesLength16", 16, {70}, {}, {}, {}},
    {"Vector", 8, {5}, {}, {}, {}},
    {"VectorReversedAndStrided", 4, {6}, {-1}, {2}, {-1}},
    {"OddLength", 3, {7}, {2}, {-1}, {2}},
    {"Matrix", 8, {2, 3}, {1, 1}, {-1, -1}, {2, 1}},
    {"MaskRepeatedAlongRows", 16, {3, 4}, {1, -1}, {1, 1}, {0, 1}},
    {"Rank3", 16, {3, 2, 2}, {1, -1, 1}, {2, 1, -1}, {1, 1, -1}},
    {"Rank4Length24", 24, {2, 2, 1, 3}, {}, {-1, 1, 1, 2}, {}},
    {"Rank5Length5", 5, {1, 2, 3, 1, 2}, {1, 1, -1, 1, 1}, {}, {1, 2, 1, 1, -1}},
    {"Rank6Length2", 2, {2, 1, 1, 2, 2, 1}, {}, {}, {-1, 1, 1, -1, 2, 1}},
    {"Rank7Length1", 1, {2, 1, 2, 1, 2, 1, 2}, {-1, 1, 1, 1, 1, 1, -1}, {}, {}},
    {"Length32", 32, {3, 3}, {2, 1}, {1, 2}, {-1, -1}},
};

// Operands of one call: arrays for the array sources, a buffer for each scalar source.
struct operands {
  fixture::darray t, f, m;
  std::vector<char> ts, fs;
  operands(const merge_case& c, int kind, masked::pattern p, unsigned seed)
      : t(c.len, masked::layout(c.ext, c.len, c.tf)),
        f(c.len, masked::layout(c.ext, c.len, c.ff)),
        m(kMaskLen[kind], masked::layout(c.ext, kMaskLen[kind], c.mf)),
        ts(c.len, 't'),
        fs(c.len, 'f') {
    masked::fill_elements(t, 1);
    masked::fill_elements(f, 2);
    masked::fill_mask(m, masked::truth(p, m.count(), seed));
    for (std::size_t b = 0; b < c.len; ++b) fs[b] = static_cast<char>(0x40 + b);
  }
  const void* tsource(form fm) { return kTArray[fm] ? static_cast<void*>(t.words()) : ts.data(); }
  const void* fsource(form fm) { return kFArray[fm] ? static_cast<void*>(f.words()) : fs.data(); }
  // The source element that position k takes.
  const char* chosen(form fm, const std::vector<word_t>& ext, std::size_t k, bool take_t) {
    if (take_t) return kTArray[fm] ? masked::element(t.words(), ext, k) : ts.data();
    return kFArray[fm] ? masked::element(f.words(), ext, k) : fs.data();
  }
};

class Merge : public ::testing::TestWithParam<merge_case> {};

// Every array-MASK form, every kind and every pattern: each result element is the source
// element that its MASK element picks. The source that a pattern never picks is made
// unreadable, so a read of it would fault.
TEST_P(Merge, ArrayMaskPicksElementByElement) {
  const merge_case& c = GetParam();
  const int n = static_cast<int>(c.ext.size());
  const std::size_t count = masked::product(c.ext);
  for (int fm = kAA; fm <= kSS; ++fm) {
    for (int kind = 0; kind < kKinds; ++kind) {
      for (masked::pattern p : masked::kPatterns) {
        SCOPED_TRACE(testing::Message()
                     << kFormName[fm] << " l" << kMaskLen[kind] << " pattern " << p);
        operands o(c, kind, p, static_cast<unsigned>(fm * 8 + kind));
        std::vector<char> expected;
        for (std::size_t k = 0; k < count; ++k) {
          const bool take_t =
              masked::is_true(masked::element(o.m.words(), c.ext, k), kMaskLen[kind]);
          const char* src = o.chosen(form(fm), c.ext, k, take_t);
          expected.insert(expected.end(), src, src + c.len);
        }
        const char* never = masked::unreadable_page().data();
        if (p == masked::kAllTrue) {
          if (kFArray[fm])
            masked::make_unreadable(o.f);
          else
            o.fs.clear();
        }
        if (p == masked::kAllFalse) {
          if (kTArray[fm])
            masked::make_unreadable(o.t);
          else
            o.ts.clear();
        }
        const void* tsrc = kTArray[fm] || !o.ts.empty() ? o.tsource(form(fm)) : never;
        const void* fsrc = kFArray[fm] || !o.fs.empty() ? o.fsource(form(fm)) : never;
        fixture::result r(n);
        kArrayMask[fm][n][kind](r.desc<word_t>(), tsrc, fsrc, c.len, o.m.words());
        masked::expect_dense(r, c.ext, c.len);
        ASSERT_TRUE(expected.empty() ||
                    std::memcmp(r.base(), expected.data(), expected.size()) == 0);
      }
    }
  }
}

// A scalar MASK decides once: any nonzero value takes TSOURCE, 0 takes FSOURCE; the array source
// supplies the shape either way.
TEST_P(Merge, ScalarMaskTakesOneSourceWhole) {
  const merge_case& c = GetParam();
  const int n = static_cast<int>(c.ext.size());
  const std::size_t count = masked::product(c.ext);
  for (int fm = kAA; fm <= kSA; ++fm) {
    for (std::int32_t mask : {0, 1, -1, 65536, 2}) {
      SCOPED_TRACE(testing::Message() << kFormName[fm] << " MASK " << mask);
      operands o(c, 0, masked::kRandom, 1);
      std::vector<char> expected;
      for (std::size_t k = 0; k < count; ++k) {
        const char* src = o.chosen(form(fm), c.ext, k, mask != 0);
        expected.insert(expected.end(), src, src + c.len);
      }
      fixture::result r(n);
      kScalarMask[fm][n](r.desc<word_t>(), o.tsource(form(fm)), o.fsource(form(fm)), c.len, mask);
      masked::expect_dense(r, c.ext, c.len);
      ASSERT_TRUE(expected.empty() || std::memcmp(r.base(), expected.data(), expected.size()) == 0);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Merge, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The example: (1, 2, 3), (7, 8, 9) under (true, false, true) give (1, 8, 3) for every kind.
TEST(MergeExample, Rank1) {
  fixture::darray t(4, {{3}}), f(4, {{3}});
  t.fill<std::int32_t>([](std::size_t k) { return 1 + k; });
  f.fill<std::int32_t>([](std::size_t k) { return 7 + k; });
  for (int kind = 0; kind < kKinds; ++kind) {
    fixture::darray m(kMaskLen[kind], {{3}});
    masked::fill_mask(m, {true, false, true});
    fixture::result r(1);
    kArrayMask[kAA][1][kind](r.desc<word_t>(), t.words(), f.words(), 4, m.words());
    EXPECT_EQ(r.get<std::int32_t>(0), 1);
    EXPECT_EQ(r.get<std::int32_t>(1), 8);
    EXPECT_EQ(r.get<std::int32_t>(2), 3);
  }
}

// All three scalars: one element from the chosen address; the other is not read.
TEST(MergeScalars, CopiesTheChosenElement) {
  const char t[5] = {'t', 'r', 'u', 'e', '!'}, f[5] = {'f', 'a', 'l', 's', 'e'};
  const char* never = masked::unreadable_page().data();
  for (std::int32_t mask : {1, -1, 65536, 0}) {
    char r[5] = {};
    YLA_MERGE_S(r, mask ? t : never, mask ? never : f, 5, mask);
    EXPECT_EQ(std::memcmp(r, mask ? t : f, 5), 0) << mask;
  }
}

// Under a scalar MASK only the chosen source's descriptor is used: the other's base may be null
// and its extents differ; the result takes the chosen extents.
TEST(MergeScalarMask, OtherSourceIgnored) {
  fixture::darray t(8, {{2, 3}}), f(8, {{4}});
  masked::fill_elements(t, 1);
  masked::fill_elements(f, 2);
  fixture::darray t1(8, {{2, 3}});
  fixture::darray null_t(8, {{5}});
  null_t.set_base(nullptr);
  {
    fixture::result r(1);
    YLA_MERGE_A(1)(r.desc<word_t>(), null_t.words(), f.words(), 8, 0);
    masked::expect_dense(r, {4}, 8);
    EXPECT_EQ(std::memcmp(r.base(), f.at_position(0), 32), 0);
  }
  {
    fixture::darray null_f(8, {{2, 3}});
    null_f.set_base(nullptr);
    fixture::result r(2);
    YLA_MERGE_A(2)(r.desc<word_t>(), t.words(), null_f.words(), 8, 7);
    masked::expect_dense(r, {2, 3}, 8);
    EXPECT_EQ(std::memcmp(r.base(), t.at_position(0), 48), 0);
  }
}

// Empty results: the shape-giving array's extents with the zero, dense strides (0 after the
// zero extent), a fresh block, and no element of any operand read.
TEST(MergeEmpty, ZeroExtentGivesEmptyResult) {
  const char* never = masked::unreadable_page().data();
  for (int kind = 0; kind < kKinds; ++kind) {
    for (int fm = kAA; fm <= kSS; ++fm) {
      fixture::darray t(8, {{3, 0, 2}}), f(8, {{3, 0, 2}}), m(kMaskLen[kind], {{3, 0, 2}});
      masked::make_unreadable(t);
      masked::make_unreadable(f);
      masked::make_unreadable(m);
      fixture::result r(3);
      kArrayMask[fm][3][kind](
          r.desc<word_t>(), kTArray[fm] ? t.words() : static_cast<const void*>(never),
          kFArray[fm] ? f.words() : static_cast<const void*>(never), 8, m.words());
      masked::expect_dense(r, {3, 0, 2}, 8);
      EXPECT_EQ(r.stride(2), 0);
    }
  }
  for (int fm = 0; fm < 3; ++fm) {
    fixture::darray a(4, {{0, 5}});
    masked::make_unreadable(a);
    fixture::result r(2);
    kScalarMask[fm][2](r.desc<word_t>(), fm == kSA ? never : static_cast<const void*>(a.words()),
                       fm == kAS ? never : static_cast<const void*>(a.words()), 4, 1);
    masked::expect_dense(r, {0, 5}, 4);
  }
}

// A MASK with an extent 0 beside non-empty sources takes TSOURCE everywhere; neither MASK nor
// FSOURCE is read (an empty FSOURCE included).
TEST(MergeEmptyMask, TakesTsourceEverywhere) {
  const char z[3] = {'z', 'y', 'x'};
  const char* never = masked::unreadable_page().data();
  for (int kind = 0; kind < kKinds; ++kind) {
    fixture::darray t(3, masked::layout({4, 2}, 3, {-1, 2}));
    masked::fill_elements(t, 3);
    fixture::darray f(3, {{0, 2}}), m(kMaskLen[kind], {{4, 0}});
    masked::make_unreadable(m);
    std::vector<char> copy;
    for (std::size_t k = 0; k < 8; ++k)
      copy.insert(copy.end(), t.at_position(k), t.at_position(k) + 3);
    {
      fixture::result r(2);
      kArrayMask[kAA][2][kind](r.desc<word_t>(), t.words(), f.words(), 3, m.words());
      masked::expect_dense(r, {4, 2}, 3);
      EXPECT_TRUE(copy.empty() || std::memcmp(r.base(), copy.data(), copy.size()) == 0);
    }
    {
      fixture::result r(2);
      kArrayMask[kAS][2][kind](r.desc<word_t>(), t.words(), never, 3, m.words());
      EXPECT_TRUE(copy.empty() || std::memcmp(r.base(), copy.data(), copy.size()) == 0);
    }
    {
      fixture::result r(2);
      kArrayMask[kSA][2][kind](r.desc<word_t>(), z, t.words(), 3, m.words());
      masked::expect_dense(r, {4, 2}, 3);
      for (std::size_t k = 0; k < 8; ++k) EXPECT_EQ(std::memcmp(r.base() + 3 * k, z, 3), 0);
    }
  }
}

// gfortran's MERGE on REAL(8) data under 0/1 masks of each kind.
TEST(MergeOracle, AgreesWithGfortran) {
  for (int kind = 0; kind < kKinds; ++kind) {
    masked::oracle_operands o(kind, 0, 5 + kind);
    fixture::result r(3);
    kArrayMask[kAA][3][kind](r.desc<word_t>(), o.a.words(), o.b.words(), 8, o.m.words());
    masked::expect_values(r, 24, o.oracle(kind, masked::kMerge));
  }
}

// Null bases: every array that a form tests, also when the arrays are empty.
TEST(MergeDeath, NullBase) {
  const char z[8] = {};
  for (word_t e : {word_t{3}, word_t{0}}) {
    for (int fm = kAA; fm <= kSS; ++fm) {
      for (int which = 0; which < 3; ++which) {  // TSOURCE, FSOURCE, MASK
        if ((which == 0 && !kTArray[fm]) || (which == 1 && !kFArray[fm])) continue;
        fixture::darray t(8, {{e, 2}}), f(8, {{e, 2}}), m(4, {{e, 2}});
        (which == 0 ? t : which == 1 ? f : m).set_base(nullptr);
        EXPECT_FATAL(kArrayMask[fm][2][2](fixture::result(2).desc<word_t>(),
                                          kTArray[fm] ? static_cast<const void*>(t.words()) : z,
                                          kFArray[fm] ? static_cast<const void*>(f.words()) : z, 8,
                                          m.words()),
                     1191)
            << kFormName[fm] << " argument " << which << " extent " << e;
      }
    }
    // Scalar MASK: the array source is tested even when the scalar is taken everywhere.
    fixture::darray a(8, {{e}});
    a.set_base(nullptr);
    EXPECT_FATAL(YLA_MERGE_A(1)(fixture::result(1).desc<word_t>(), a.words(), z, 8, 1), 1191);
    EXPECT_FATAL(YLA_MERGE_AS(1)(fixture::result(1).desc<word_t>(), a.words(), z, 8, 0), 1191);
    EXPECT_FATAL(YLA_MERGE_SA(1)(fixture::result(1).desc<word_t>(), z, a.words(), 8, 1), 1191);
  }
}

// An array walked with the result's extents must hold them: a shorter FSOURCE or MASK (an empty
// FSOURCE beside a non-empty MASK included) is reported, not read beyond its end.
TEST(MergeDeath, ShortOperandIsNonconformable) {
  const char z[8] = {};
  fixture::darray t(8, {{3, 2}}), m(4, {{3, 2}});
  for (const std::vector<word_t>& ext : std::vector<std::vector<word_t>>{{3, 0}, {2, 2}, {3, 1}}) {
    fixture::darray short_f(8, {ext}), short_m(4, {ext});
    EXPECT_FATAL(YLA_MERGE_A_L(2, l4)(fixture::result(2).desc<word_t>(), t.words(), short_f.words(),
                                      8, m.words()),
                 1197);
    if (ext[1] == 0) continue;  // an empty MASK is "TSOURCE everywhere"
    EXPECT_FATAL(YLA_MERGE_A_L(2, l4)(fixture::result(2).desc<word_t>(), t.words(), t.words(), 8,
                                      short_m.words()),
                 1197);
    EXPECT_FATAL(
        YLA_MERGE_AS_L(2, l4)(fixture::result(2).desc<word_t>(), t.words(), z, 8, short_m.words()),
        1197);
    EXPECT_FATAL(
        YLA_MERGE_SA_L(2, l4)(fixture::result(2).desc<word_t>(), z, t.words(), 8, short_m.words()),
        1197);
  }
}

// A result whose byte count does not fit in a word is out of space, not a short block.
TEST(MergeDeath, ByteCountOverflow) {
  const word_t huge = ~word_t{0} / 4;
  const word_t d[5] = {reinterpret_cast<word_t>(masked::unreadable_page().data()), 8, 0, 0, 1};
  EXPECT_FATAL(YLA_MERGE_A(1)(fixture::result(1).desc<word_t>(), d, d, huge, 1), 12);
}

}  // namespace

}  // namespace merge_test_unit

#undef DECLARE_SCALAR_MASK
#undef DECLARE_ARRAY_MASK

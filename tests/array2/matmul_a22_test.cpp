// MATMUL of two matrices (a22): every column equals the matrix-by-vector result with that column
// of MATRIX_B, bit for bit; the empty paths; the fatal paths; every pair against gfortran.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <utility>
#include <vector>

#include "common/death.hpp"
#include "common/hidden.hpp"
#include "common/isa_cap.hpp"
#include "products_cases.hpp"

namespace matmul_a22_test_unit {

namespace {

using namespace products_test;
using fixture::darray;

struct a22_pair {
  std::string a, b;
  vec_fn a21, a22;
  oracle_fn oracle;
};
#define A22_ROW(a, b) \
  {#a, #b, __f_matmul_a21_##a##b, __f_matmul_a22_##a##b, oracle_products_##a##b},
const a22_pair kPairs[] = {YLA_PAIRS_GENERIC(A22_ROW)};

// Fills every element of d with random bits (integers, logicals) or random values of several
// magnitudes with many significant bits (reals and complex parts).
void scramble(darray& d, const kind& k, std::mt19937& rng) {
  std::uniform_real_distribution<double> frac(-1, 1);
  for (std::size_t i = 0; i < d.count(); ++i) {
    char* p = d.at_position(i);
    if (k.cls == 'i' || k.cls == 'l') {
      const std::uint64_t v = (std::uint64_t{rng()} << 32) | rng();
      std::memcpy(p, &v, k.size);
      continue;
    }
    const std::size_t part = k.cls == 'c' ? k.size / 2 : k.size;
    for (std::size_t q = 0; q < k.size; q += part) {
      const double v = std::ldexp(frac(rng), static_cast<int>(rng() % 40) - 20);
      if (part == 4) yla::store<float>(p + q, static_cast<float>(v));
      if (part == 8) yla::store<double>(p + q, v);
      if (part == 16) yla::store<r16>(p + q, static_cast<r16>(v) / 3);
    }
  }
}

// A copy of the rows x cols matrix d (elements of `size` bytes) with a gap after every element
// and every column: the operands the one-element-at-a-time loops take.
darray with_gaps(darray& d, std::size_t size, word_t rows, word_t cols) {
  const sword_t e = static_cast<sword_t>(size);
  darray g(size, {{rows, cols}, {}, {2 * e, static_cast<sword_t>(2 * rows) * e}});
  for (std::size_t i = 0; i < d.count(); ++i) std::memcpy(g.at_position(i), d.at_position(i), size);
  return g;
}

// Fills every element of d with small integers (logicals: 0 or 1), whose products and sums are
// exact in every kind, and returns the same values densely in array element order.
std::vector<char> exact(darray& d, const kind& k, std::mt19937& rng) {
  auto value = [&] {
    return k.cls == 'l' ? static_cast<int>(rng() % 4 == 0) : static_cast<int>(rng() % 13) - 6;
  };
  std::vector<char> dense(d.count() * k.size);
  for (std::size_t i = 0; i < d.count(); ++i) {
    const int re = value(), im = value();
    put(k, d.at_position(i), re, im);
    put(k, dense.data() + i * k.size, re, im);
  }
  return dense;
}

// The m by n result r of kind kr against gfortran's for the dense operands da and db.
void expect_gfortran(const a22_pair& p, const fixture::result& r, const kind& kr, word_t m,
                     word_t k, word_t n, const std::vector<char>& da, const std::vector<char>& db) {
  std::vector<char> theirs(m * n * kr.size);
  p.oracle(3, static_cast<std::int32_t>(m), static_cast<std::int32_t>(k),
           static_cast<std::int32_t>(n), da.data(), db.data(), theirs.data());
  for (word_t e = 0; e < m * n; ++e)
    for (int part = 0; part < 2; ++part)
      ASSERT_EQ(get(kr, r.base() + e * kr.size, part), get(kr, theirs.data() + e * kr.size, part))
          << p.a << p.b << " m=" << m << " element " << e;
}

// Each column j of the result r of MATMUL(a, b) equals MATMUL(a, b(:, j)), bit for bit.
void expect_columns(const a22_pair& p, darray& a, darray& b, const fixture::result& r,
                    const kind& kr, const std::string& what) {
  const word_t m = a.words()[1], k = b.words()[1], n = b.words()[2];
  for (word_t j = 0; j < n; ++j) {
    const word_t column[3] = {reinterpret_cast<word_t>(b.at({0, j})), k, b.words()[3]};
    fixture::result v(1);
    p.a21(v.desc<word_t>(), a.words(), column);
    EXPECT_EQ(std::memcmp(v.base(), r.base() + j * m * kr.size, m * kr.size), 0)
        << p.a << p.b << what << " column " << j;
  }
}

// The instruction-set levels of the product loops that this processor runs (scalar and SSE2 run
// the same plain build of them, so SSE2 is left out).
std::vector<int> product_levels() {
  std::vector<int> out;
  for (int l : isa::levels(YLA_LIB_PATH))
    if (l != isa::sse2) out.push_back(l);
  return out;
}

TEST(MatmulA22, EachColumnIsTheMatrixByVectorProductBitForBit) {
  std::mt19937 rng(41);
  constexpr word_t m = 5, k = 7, n = 3;
  for (const a22_pair& p : kPairs) {
    const kind ka = kind_of(p.a), kb = kind_of(p.b), kr = kind_of(matmul_code(p.a, p.b));
    const sword_t ea = static_cast<sword_t>(ka.size), eb = static_cast<sword_t>(kb.size);
    // MATRIX_A with rows walked backwards and gaps between columns; MATRIX_B with its columns
    // in reverse order and its elements two apart.
    darray a(ka.size, {{m, k}, {}, {-ea, static_cast<sword_t>(m + 3) * ea}});
    darray b(kb.size, {{k, n}, {}, {2 * eb, -static_cast<sword_t>(2 * k + 1) * eb}});
    scramble(a, ka, rng);
    scramble(b, kb, rng);
    fixture::result r(2);
    p.a22(r.desc<word_t>(), a.words(), b.words());
    ASSERT_EQ(r.extent(0), m);
    ASSERT_EQ(r.extent(1), n);
    ASSERT_EQ(r.stride(0), static_cast<sword_t>(kr.size)) << p.a << p.b;
    ASSERT_EQ(r.stride(1), static_cast<sword_t>(m * kr.size));
    EXPECT_TRUE(r.untouched_tail());
    expect_columns(p, a, b, r, kr, "");
  }
}

TEST(MatmulA22, AgreesWithGfortranOnExactData) {
  std::mt19937 rng(43);
  for (const a22_pair& p : kPairs) {
    const kind ka = kind_of(p.a), kb = kind_of(p.b), kr = kind_of(matmul_code(p.a, p.b));
    for (const word_t m : {1, 4}) {
      const word_t k = m + 2, n = 3;
      darray a(
          ka.size,
          {{m, k}, {}, {static_cast<sword_t>(ka.size), -static_cast<sword_t>((m + 1) * ka.size)}});
      darray b(kb.size,
               {{k, n}, {}, {-static_cast<sword_t>(kb.size), static_cast<sword_t>(k * kb.size)}});
      const std::vector<char> da = exact(a, ka, rng), db = exact(b, kb, rng);
      fixture::result r(2);
      p.a22(r.desc<word_t>(), a.words(), b.words());
      expect_gfortran(p, r, kr, m, k, n, da, db);
    }
  }
}

TEST(MatmulA22, EmptyPaths) {
  // Operands whose base points into the guard page: any read would fault.
  fixture::guarded guard(16);
  const word_t g = reinterpret_cast<word_t>(guard.data() + guard.size());
  struct empty_case {
    word_t m, k, kb, n;
    bool zeros;  // m*n zero elements in a block of exactly that size
  };
  const empty_case cases[] = {
      {3, 0, 0, 2, true},   // no inner terms: six zero elements
      {0, 0, 0, 5, true},   // a request for 0 bytes
      {0, 4, 4, 2, false},  // no rows: a one-element block
      {3, 4, 4, 0, false},  // no columns
      {0, 0, 3, 2, false},  // inner extents differ, but the result has no elements
  };
  for (const empty_case& c : cases) {
    const word_t a[5] = {g, c.m, c.k, 32, 96};
    const word_t b[5] = {g, c.kb, c.n, 8, 64};
    fixture::result r(2);
    __f_matmul_a22_c32i8(r.desc<word_t>(), a, b);
    EXPECT_TRUE(c.zeros || r.base() != nullptr);
    EXPECT_EQ(r.extent(0), c.m);
    EXPECT_EQ(r.extent(1), c.n);
    EXPECT_EQ(r.stride(0), 32);
    EXPECT_EQ(r.stride(1), static_cast<sword_t>(32 * c.m));
    EXPECT_TRUE(r.untouched_tail());
    if (c.zeros)
      for (word_t i = 0; i < c.m * c.n * 32; ++i) EXPECT_EQ(r.base()[i], 0);
  }
}

TEST(MatmulA22DeathTest, NullBasesNonconformingOperandsAndOversizedResultsAreFatal) {
  darray a = mat(2, 3, std::vector<std::int32_t>(6, 1)), b = mat(2, 2, std::vector<float>(4, 1));
  const word_t null_m[5] = {0, 0, 0, 4, 0};
  fixture::result r(2);
  EXPECT_FATAL(__f_matmul_a22_i4r4(r.desc<word_t>(), a.words(), null_m), 1191);
  EXPECT_FATAL(__f_matmul_a22_i4r4(r.desc<word_t>(), null_m, b.words()), 1191);
  // MATRIX_B has 2 rows for 3 terms.
  EXPECT_FATAL(__f_matmul_a22_i4r4(r.desc<word_t>(), a.words(), b.words()), 1197);
  // No inner terms in MATRIX_A but 2 rows in MATRIX_B: a 2 by 2 result would lie over a
  // one-element block.
  word_t empty_inner[5] = {a.words()[0], 2, 0, 4, 8};
  EXPECT_FATAL(__f_matmul_a22_i4r4(r.desc<word_t>(), empty_inner, b.words()), 1197);
  word_t huge[5] = {b.words()[0], 0, ~word_t{0} / 2, 4, 0};
  empty_inner[1] = 4;
  EXPECT_EXIT(__f_matmul_a22_i4r4(r.desc<word_t>(), empty_inner, huge),
              testing::KilledBySignal(SIGABRT), death::message(12));
}

}  // namespace

namespace {

// The vector loops run compiled for each instruction-set level that the processor has, and the
// plain build of them runs everywhere: every level gives the same bits in every product form,
// and the bits of the one-element-at-a-time loops that operands with gaps between their elements
// take (MATRIX_A of the matrix forms, MATRIX_B of MATMUL(vector, matrix)). The values carry many
// significant bits, so that a product fused with the sum it enters (or with the other product of a
// complex part) changes the result.
TEST(MatmulA22, EveryInstructionSetLevelGivesTheSameBits) {
  // Scalar and SSE2 run the same plain build of the loops.
  std::vector<int> levels;
  for (int l : isa::levels(YLA_LIB_PATH))
    if (l != isa::sse2) levels.push_back(l);
  std::mt19937 rng(47);
  const word_t m = 37, k = 45, n = 19;
  for (const a22_pair& p : kPairs) {
    const kind ka = kind_of(p.a), kb = kind_of(p.b), kr = kind_of(matmul_code(p.a, p.b));
    darray a(ka.size, {{m, k}}), b(kb.size, {{k, n}}), v(kb.size, {{k}});
    darray dot_a(ka.size, {{k}});
    scramble(a, ka, rng);
    scramble(b, kb, rng);
    scramble(v, kb, rng);
    darray gaps = with_gaps(a, ka.size, m, k), b_gaps = with_gaps(b, kb.size, k, n);
    const word_t column[3] = {a.words()[0], k, static_cast<word_t>(ka.size)};
    const auto& row = all_pairs()[static_cast<std::size_t>(&p - kPairs)];
    fixture::result g22(2), g21(1), g12(1);
    p.a22(g22.desc<word_t>(), gaps.words(), b.words());
    p.a21(g21.desc<word_t>(), gaps.words(), v.words());
    row.a12(g12.desc<word_t>(), column, b_gaps.words());
    std::vector<std::vector<char>> results;
    for (int level : levels) {
      isa::cap at(YLA_LIB_PATH, level);
      std::vector<char> bytes;
      fixture::result r22(2), r21(1), r12(1);
      p.a22(r22.desc<word_t>(), a.words(), b.words());
      bytes.insert(bytes.end(), r22.base(), r22.base() + m * n * kr.size);
      EXPECT_EQ(std::memcmp(r22.base(), g22.base(), m * n * kr.size), 0)
          << p.a << p.b << " level " << level;
      p.a21(r21.desc<word_t>(), a.words(), v.words());
      bytes.insert(bytes.end(), r21.base(), r21.base() + m * kr.size);
      EXPECT_EQ(std::memcmp(r21.base(), g21.base(), m * kr.size), 0)
          << p.a << p.b << " level " << level;
      // MATRIX_A's first column as the vector of MATMUL(vector, MATRIX_B).
      row.a12(r12.desc<word_t>(), column, b.words());
      bytes.insert(bytes.end(), r12.base(), r12.base() + n * kr.size);
      EXPECT_EQ(std::memcmp(r12.base(), g12.base(), n * kr.size), 0)
          << p.a << p.b << " level " << level;
      alignas(16) char dot[32] = {};
      row.dot(dot, column, v.words());
      bytes.insert(bytes.end(), dot, dot + sizeof dot);
      results.push_back(bytes);
    }
    for (std::size_t i = 1; i < results.size(); ++i)
      EXPECT_EQ(results[0], results[i]) << p.a << p.b << " at " << isa::name(levels[i]);
  }
}

// MATMUL(vector, matrix) of the same-kind pairs (r4r4, r8r8, c8c8, c16c16) runs the same vector
// loops as the mixed pairs: every level gives the bits of the one-element-at-a-time loop that a
// MATRIX_B with gaps between its elements takes.
TEST(MatmulA22, SameKindVectorByMatrixGivesTheSameBitsAtEveryLevel) {
  std::vector<int> levels;
  for (int l : isa::levels(YLA_LIB_PATH))
    if (l != isa::sse2) levels.push_back(l);
  std::mt19937 rng(53);
  const word_t k = 45, n = 19;
  for (std::size_t i = std::size(kPairs); i < all_pairs().size(); ++i) {
    const pair& row = all_pairs()[i];
    const kind ka = kind_of(row.a), kb = kind_of(row.b);
    darray v(ka.size, {{k}}), b(kb.size, {{k, n}});
    scramble(v, ka, rng);
    scramble(b, kb, rng);
    darray b_gaps = with_gaps(b, kb.size, k, n);
    fixture::result want(1);
    row.a12(want.desc<word_t>(), v.words(), b_gaps.words());
    for (int level : levels) {
      isa::cap at(YLA_LIB_PATH, level);
      fixture::result got(1);
      row.a12(got.desc<word_t>(), v.words(), b.words());
      EXPECT_EQ(std::memcmp(got.base(), want.base(), n * ka.size), 0)
          << row.a << row.b << " at " << isa::name(level);
    }
  }
}

// Every level gives the same bits in every product form also with every operand on boundaries
// of 4 bytes only (so elements of 8 bytes or more are never where a vector load would like them).
TEST(MatmulA22, EveryLevelGivesTheSameBitsOnFourByteBoundaries) {
  const word_t m = 37, k = 45, n = 19;
  for (const a22_pair& p : kPairs) {
    const kind ka = kind_of(p.a), kb = kind_of(p.b), kr = kind_of(matmul_code(p.a, p.b));
    std::vector<std::vector<char>> results;
    std::vector<std::string> runs;
    for (const std::size_t offset : {0, 4}) {
      std::mt19937 rng(47);  // the same values at both offsets
      darray a(ka.size, {{m, k}, {}, {}, offset}), b(kb.size, {{k, n}, {}, {}, offset});
      darray v(kb.size, {{k}, {}, {}, offset});
      if (ka.size % 8 == 0) ASSERT_EQ(a.words()[0] % 8, offset);
      scramble(a, ka, rng);
      scramble(b, kb, rng);
      scramble(v, kb, rng);
      for (const int level : product_levels()) {
        const isa::cap at(YLA_LIB_PATH, level);
        runs.push_back("level " + std::to_string(level) + ", offset " + std::to_string(offset));
        std::vector<char> bytes;
        fixture::result r22(2), r21(1), r12(1);
        p.a22(r22.desc<word_t>(), a.words(), b.words());
        bytes.insert(bytes.end(), r22.base(), r22.base() + m * n * kr.size);
        p.a21(r21.desc<word_t>(), a.words(), v.words());
        bytes.insert(bytes.end(), r21.base(), r21.base() + m * kr.size);
        // MATRIX_A's first column as the vector of MATMUL(vector, MATRIX_B).
        const word_t column[3] = {a.words()[0], k, static_cast<word_t>(ka.size)};
        const auto& row = all_pairs()[static_cast<std::size_t>(&p - kPairs)];
        row.a12(r12.desc<word_t>(), column, b.words());
        bytes.insert(bytes.end(), r12.base(), r12.base() + n * kr.size);
        alignas(16) char dot[32] = {};
        row.dot(dot, column, v.words());
        bytes.insert(bytes.end(), dot, dot + sizeof dot);
        results.push_back(bytes);
      }
    }
    for (std::size_t run = 1; run < results.size(); ++run)
      EXPECT_EQ(results[0], results[run]) << p.a << p.b << " " << runs[run];
  }
}

// MATRIX_A taller than 8 KiB per column and more than 32 terms deep: the depth is cut into
// blocks, each continuing the sums that the block before it left in the result, and the columns
// go through the wide tiles and then one at a time. On random data every column equals the
// matrix-by-vector product (which sums each row in one pass), bit for bit, at every
// instruction-set level; on exact data the result equals gfortran's. One pair per class of
// sum, each with its MATRIX_A elements of a different size.
TEST(MatmulA22, DepthBlocksAndWideTilesAgreeWithOnePassAndGfortran) {
  // Rows 0 take 8 KiB of MATRIX_A's column and three more. The complex MATRIX_A of the two pairs
  // of 133 rows spans bands of rows (the last one with rows left over from the split tiles) and
  // blocks of the depth, both of them copied for the tiles. The INTEGER(8) pair, whose sums run
  // in 64-bit lanes, spans bands of rows, two blocks of the depth and a group of wide tiles.
  struct shape {
    const char *a, *b;
    word_t m, k, n;
  };
  const shape chosen[] = {{"i1", "i8", 0, 71, 11},    {"i2", "i4", 0, 71, 11},
                          {"r4", "i8", 0, 71, 11},    {"r8", "i2", 0, 71, 11},
                          {"c8", "r4", 0, 71, 11},    {"c16", "c8", 0, 71, 11},
                          {"r4", "c16", 0, 71, 11},   {"c8", "c16", 133, 300, 5},
                          {"c16", "c8", 133, 300, 5}, {"i8", "i8", 0, 300, 11}};
  std::mt19937 rng(53);
  for (const shape& c : chosen) {
    const a22_pair& p = *std::find_if(std::begin(kPairs), std::end(kPairs),
                                      [&](const a22_pair& q) { return q.a == c.a && q.b == c.b; });
    const kind ka = kind_of(p.a), kb = kind_of(p.b), kr = kind_of(matmul_code(p.a, p.b));
    const word_t m = c.m != 0 ? c.m : 8192 / ka.size + 3, k = c.k, n = c.n;
    const sword_t ea = static_cast<sword_t>(ka.size), eb = static_cast<sword_t>(kb.size);
    // MATRIX_A dense down its columns, with a gap between them; MATRIX_B with its columns in
    // reverse order and its elements two apart.
    darray a(ka.size, {{m, k}, {}, {ea, static_cast<sword_t>(m + 1) * ea}});
    darray b(kb.size, {{k, n}, {}, {2 * eb, -static_cast<sword_t>(2 * k + 1) * eb}});
    scramble(a, ka, rng);
    scramble(b, kb, rng);
    for (const int level : product_levels()) {
      const isa::cap at(YLA_LIB_PATH, level);
      fixture::result r(2);
      p.a22(r.desc<word_t>(), a.words(), b.words());
      expect_columns(p, a, b, r, kr, " level " + std::to_string(level));
    }
    const std::vector<char> da = exact(a, ka, rng), db = exact(b, kb, rng);
    fixture::result r(2);
    p.a22(r.desc<word_t>(), a.words(), b.words());
    expect_gfortran(p, r, kr, m, k, n, da, db);
  }
}

// Dense operands against the guard page (after their last element, or in the second run before
// their first), with every row count from 1 to 33: for each tile width of every kind pair, some
// shape ends a full tile, a half or quarter tile or a single row exactly at MATRIX_A's last
// element (or at the vector's, or at the last column of MATRIX_B in MATMUL(vector, matrix)).
// Every level reads only the described elements and gives the bits of the plain loops.
TEST(MatmulA22, TilesEndingAtTheOperandsEndReadNothingBeyondIt) {
  const std::vector<int> levels = product_levels();
  std::mt19937 rng(59);
  const word_t k = 3, n = 9;  // a group of eight columns and a single one
  for (const a22_pair& p : kPairs) {
    const kind ka = kind_of(p.a), kb = kind_of(p.b), kr = kind_of(matmul_code(p.a, p.b));
    const auto& row = all_pairs()[static_cast<std::size_t>(&p - kPairs)];
    for (word_t m = 1; m <= 33; ++m) {
      darray a(ka.size, {{m, k}}), b(kb.size, {{k, n}}), v(kb.size, {{k}});
      darray x(ka.size, {{k}}), bm(kb.size, {{k, m}});
      scramble(a, ka, rng);
      scramble(b, kb, rng);
      scramble(v, kb, rng);
      scramble(x, ka, rng);
      scramble(bm, kb, rng);
      std::vector<std::vector<char>> results;
      for (const int level : levels) {
        const isa::cap at(YLA_LIB_PATH, level);
        fixture::result r22(2), r21(1), r12(1);
        p.a22(r22.desc<word_t>(), a.words(), b.words());
        p.a21(r21.desc<word_t>(), a.words(), v.words());
        row.a12(r12.desc<word_t>(), x.words(), bm.words());
        std::vector<char> bytes(r22.base(), r22.base() + m * n * kr.size);
        bytes.insert(bytes.end(), r21.base(), r21.base() + m * kr.size);
        bytes.insert(bytes.end(), r12.base(), r12.base() + m * kr.size);
        results.push_back(bytes);
      }
      for (std::size_t i = 1; i < results.size(); ++i)
        EXPECT_EQ(results[0], results[i])
            << p.a << p.b << " m=" << m << " at " << isa::name(levels[i]);
    }
  }
}

// Logical elements in every form and tile at every level: each is 1 exactly when some pair of
// its row and column has a non-zero AND of the two elements sign-extended to 32 bits (64 with a
// LOGICAL(8)), else 0. The elements are mostly zero, with values whose AND may be zero (1 and 2)
// or non-zero only after the extension (-128 and 256), so that most walks run long; one MATRIX_A
// is tall enough that the depth is cut into blocks, one deep enough for several blocks.
TEST(MatmulA22, LogicalElementsAreTheWalksAnswerInEveryForm) {
  const std::int64_t values[] = {1, 2, -1, -128, 256, 0x10000, -0x80000000LL, 0x100000000LL};
  std::mt19937 rng(61);
  const auto fill = [&](darray& d, const kind& k, int sparse) {
    for (std::size_t i = 0; i < d.count(); ++i) {
      const std::int64_t v = rng() % sparse == 0 ? values[rng() % std::size(values)] : 0;
      std::memcpy(d.at_position(i), &v, k.size);
    }
  };
  // The element at p of kind k, sign-extended as the walk extends it.
  const auto wide = [](const char* p, const kind& k) {
    std::int64_t v = 0;
    std::memcpy(&v, p, k.size);
    const int shift = 64 - 8 * static_cast<int>(k.size);
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(v) << shift) >> shift;
  };
  for (const a22_pair& p : kPairs) {
    if (p.a[0] != 'l') continue;
    const kind ka = kind_of(p.a), kb = kind_of(p.b), kr = kind_of(matmul_code(p.a, p.b));
    const bool narrow = ka.size < 8 && kb.size < 8;
    for (const auto& [m, k, sparse] : {std::tuple<word_t, word_t, int>{37, 45, 16},
                                       {37, 45, 2},
                                       {8192 / ka.size + 3, 71, 40},
                                       {40, 600, 150}}) {
      const word_t n = 11;
      darray a(ka.size, {{m, k}}), b(kb.size, {{k, n}}), x(ka.size, {{k}});
      fill(a, ka, sparse);
      fill(b, kb, sparse);
      fill(x, ka, sparse);
      const auto test = [&](const char* pa, sword_t sa, const char* pb, sword_t sb) {
        for (word_t q = 0; q < k; ++q) {
          const std::int64_t u = wide(pa + q * sa, ka), v = wide(pb + q * sb, kb);
          if (narrow ? (static_cast<std::int32_t>(u) & static_cast<std::int32_t>(v)) != 0
                     : (u & v) != 0)
            return 1;
        }
        return 0;
      };
      const sword_t col_a = static_cast<sword_t>(m * ka.size);
      // The answers, element by element: MATRIX_A by MATRIX_B, then the vector by MATRIX_B.
      std::vector<int> want22(m * n), want12(n);
      for (word_t j = 0; j < n; ++j) {
        const char* bj = b.at({0, j});
        want12[j] = test(x.at({0}), ka.size, bj, kb.size);
        for (word_t i = 0; i < m; ++i) want22[j * m + i] = test(a.at({i, 0}), col_a, bj, kb.size);
      }
      for (const int level : product_levels()) {
        const isa::cap at(YLA_LIB_PATH, level);
        fixture::result r22(2), r21(1), r12(1);
        p.a22(r22.desc<word_t>(), a.words(), b.words());
        const word_t column[3] = {b.words()[0], k, kb.size};
        p.a21(r21.desc<word_t>(), a.words(), column);
        all_pairs()[static_cast<std::size_t>(&p - kPairs)].a12(r12.desc<word_t>(), x.words(),
                                                               b.words());
        for (word_t j = 0; j < n; ++j) {
          ASSERT_EQ(get(kr, r12.base() + j * kr.size), want12[j])
              << p.a << p.b << " a12 m=" << m << " level " << level << " column " << j;
          for (word_t i = 0; i < m; ++i) {
            const int want = want22[j * m + i];
            ASSERT_EQ(get(kr, r22.base() + (j * m + i) * kr.size), want)
                << p.a << p.b << " a22 m=" << m << " level " << level << " (" << i << ", " << j
                << ")";
            if (j == 0) ASSERT_EQ(get(kr, r21.base() + i * kr.size), want) << p.a << p.b << " a21";
          }
        }
      }
    }
  }
}

// Pages of memory, any of which can be made inaccessible.
class pages {
 public:
  explicit pages(std::size_t count)
      : size_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))), bytes_(count * size_) {
    void* p = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
  }
  ~pages() {
    if (base_ != nullptr) munmap(base_, bytes_);
  }
  pages(const pages&) = delete;
  pages& operator=(const pages&) = delete;
  char* page(std::size_t i) const { return base_ + i * size_; }
  sword_t size() const { return static_cast<sword_t>(size_); }
  // Pages first .. first+count-1 inaccessible.
  void seal(std::size_t first, std::size_t count = 1) const {
    ASSERT_EQ(mprotect(page(first), count * size_, PROT_NONE), 0);
  }

 private:
  std::size_t size_, bytes_;
  char* base_;
};

// A MATMUL operand of `lines` lines (rows of MATRIX_A, columns of MATRIX_B; one for a vector)
// of k terms each, with a dense copy in array element order for gfortran. Its layout:
// - by_term: term p of every line on page p, the lines side by side;
// - by_line: line i on pages 2i and 2i+1, its first term the last element of page 2i, so that
//   sealing page 2i+1 leaves only the first term readable;
// - split: term p of every line on pages 2p and 2p+1, the lines side by side, those before the
//   first line in `first_true` at the end of page 2p and the others on page 2p+1, so that
//   sealing the odd pages after the first leaves the later terms of those lines alone readable.
// The first term of the lines in `first_true` is true; every other term is true about one time
// in five. With `sealed`, the terms after the first of those lines (by_term: of every line) are
// then made inaccessible.
struct paged_operand {
  enum layout { by_term, by_line, split };
  layout how;
  kind k;
  word_t lines, terms;
  bool rows;  // lines are rows (MATRIX_A) or columns (MATRIX_B, a vector)
  pages mem;
  std::vector<char> dense;
  std::vector<bool> first_true;
  word_t keep;  // split: the lines on the even pages

  paged_operand(layout l, const kind& kk, word_t n, word_t kt, bool is_rows,
                std::vector<bool> first, bool sealed, std::mt19937& rng)
      : how(l),
        k(kk),
        lines(n),
        terms(kt),
        rows(is_rows),
        mem(l == by_term   ? kt
            : l == by_line ? 2 * n
                           : 2 * kt),
        dense(n * kt * kk.size),
        first_true(std::move(first)),
        keep(static_cast<word_t>(std::find(first_true.begin(), first_true.end(), true) -
                                 first_true.begin())) {
    for (word_t i = 0; i < lines; ++i)
      for (word_t p = 0; p < terms; ++p) {
        const int v = p == 0 ? static_cast<int>(first_true[i]) : static_cast<int>(rng() % 5 == 0);
        put(k, at(i, p), v);
        // A term that is sealed reads as false in the copy: the element is true before it.
        const bool hidden = sealed && p != 0 && (how == by_term || first_true[i]);
        put(k, dense.data() + (rows ? i + p * lines : p + i * terms) * k.size, hidden ? 0 : v);
      }
    if (sealed) seal();
  }
  char* at(word_t i, word_t p) const {
    if (how == by_term) return mem.page(p) + i * k.size;
    if (how == split) return mem.page(2 * p + 1) + (i - keep) * k.size;
    return mem.page(2 * i + 1) - k.size + p * k.size;
  }
  sword_t line_stride() const { return how == by_line ? 2 * mem.size() : sword_t(k.size); }
  sword_t term_stride() const {
    return how == by_term ? mem.size() : how == split ? 2 * mem.size() : sword_t(k.size);
  }
  void seal() const {
    if (how == by_term && terms > 1) mem.seal(1, terms - 1);
    for (word_t i = 0; how == by_line && i < lines; ++i)
      if (first_true[i]) mem.seal(2 * i + 1);
    for (word_t p = 1; how == split && p < terms; ++p) mem.seal(2 * p + 1);
  }
  // The descriptor: rank 2 (rows by terms or terms by columns) or, with one line, rank 1.
  std::vector<word_t> desc(bool vector) const {
    const word_t base = reinterpret_cast<word_t>(at(0, 0));
    if (vector) return {base, terms, static_cast<word_t>(term_stride()), 0, 1};
    if (rows)
      return {base,
              lines,
              terms,
              static_cast<word_t>(line_stride()),
              static_cast<word_t>(term_stride()),
              0,
              1,
              1};
    return {
        base, terms, lines, static_cast<word_t>(term_stride()), static_cast<word_t>(line_stride()),
        0,    1,     1};
  }
};

// A logical element reads nothing after its first true pair. MATRIX_A, MATRIX_B or the vector
// lie in pages (paged_operand above) where every term that no element still needs after the
// first is inaccessible: once where every element is true at the first term, once where only
// some rows (or columns) are, the other elements reading on to their own answers. The results
// are gfortran's, at every level.
TEST(MatmulA22, LogicalElementsReadNothingAfterTheirFirstTruePair) {
  using layout = paged_operand::layout;
  struct form_case {
    const char* name;
    int op;  // as the oracle numbers them: 1 a12, 2 a21, 3 a22
    layout la, lb;
    bool some_rows, some_columns;  // only some rows (columns) true at the first term
  };
  const form_case cases[] = {
      {"a22 all", 3, layout::by_term, layout::by_term, false, false},
      {"a21 all", 2, layout::by_term, layout::by_term, false, false},
      {"a12 all", 1, layout::by_term, layout::by_term, false, false},
      {"a22 some rows", 3, layout::by_line, layout::by_term, true, false},
      {"a21 some rows", 2, layout::by_line, layout::by_term, true, false},
      {"a22 last rows", 3, layout::split, layout::by_term, true, false},
      {"a21 last rows", 2, layout::split, layout::by_term, true, false},
      {"a22 some columns", 3, layout::by_term, layout::by_line, false, true},
      {"a12 some columns", 1, layout::by_term, layout::by_line, false, true},
  };
  std::mt19937 rng(37);
  for (const a22_pair& p : kPairs) {
    if (p.a[0] != 'l') continue;
    const vec_fn a12 = all_pairs()[static_cast<std::size_t>(&p - kPairs)].a12;
    const kind ka = kind_of(p.a), kb = kind_of(p.b), kr = kind_of(matmul_code(p.a, p.b));
    for (const auto& [m0, n0, k] :
         {std::tuple<word_t, word_t, word_t>{2, 2, 20}, {16, 8, 20}, {33, 5, 20}, {33, 9, 300}})
      for (const form_case& c : cases) {
        const word_t m = c.op == 1 ? 1 : m0, n = c.op == 2 ? 1 : n0;
        // Where only some are true at the first term: rows i % 3 != 1 (split: the last half,
        // from the middle of a tile of rows on), columns j % 2 == 0.
        std::vector<bool> rows_true(m), columns_true(n);
        for (word_t i = 0; i < m; ++i)
          rows_true[i] = !c.some_rows || (c.la == layout::split ? i >= (m + 1) / 2 : i % 3 != 1);
        for (word_t j = 0; j < n; ++j) columns_true[j] = !c.some_columns || j % 2 == 0;
        // The operand whose lines are not all true at the first term keeps its later terms.
        const paged_operand a(c.la, ka, m, k, true, rows_true, !c.some_columns, rng);
        const paged_operand b(c.lb, kb, n, k, false, columns_true, !c.some_rows, rng);
        std::vector<char> theirs(m * n * kr.size);
        p.oracle(c.op, static_cast<std::int32_t>(m), static_cast<std::int32_t>(k),
                 static_cast<std::int32_t>(n), a.dense.data(), b.dense.data(), theirs.data());
        for (const int level : product_levels()) {
          const isa::cap at(YLA_LIB_PATH, level);
          fixture::result r(c.op == 3 ? 2 : 1);
          const std::vector<word_t> da = a.desc(c.op == 1), db = b.desc(c.op == 2);
          (c.op == 1 ? a12 : c.op == 2 ? p.a21 : p.a22)(r.desc<word_t>(), da.data(), db.data());
          for (word_t e = 0; e < m * n; ++e)
            ASSERT_EQ(get(kr, r.base() + e * kr.size), get(kr, theirs.data() + e * kr.size))
                << p.a << p.b << " " << c.name << " " << m << "x" << n << "x" << k << " level "
                << level << " element " << e;
        }
      }
  }
}

}  // namespace

}  // namespace matmul_a22_test_unit

#undef A22_ROW

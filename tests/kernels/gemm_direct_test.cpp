// The unstaged GEMM path that the entry points take for products the blocked driver covers with
// its main part alone. Every instruction-set level this processor has runs the exported entry on
// the same data and must give the bits of the scalar level (the blocked driver with its scalar
// kernels), and those the bits of the blocked drivers' per-element model (gemm_model.hpp), across
// both sides of every tile and depth chunk, every transposition case and the alpha and beta forms
// (the model for each size and case with one alpha and beta, in turn). Each operand ends right
// before a guard page, or in the program's other run starts right after one, and its rows between
// m and the leading dimension hold NaN, so a read past either end faults and a read of those rows
// shows in the result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "common/fixture.hpp"
#include "common/hidden.hpp"
#include "common/isa_cap.hpp"
#include "kernels/blas_types.hpp"
#include "kernels/gemm_model.hpp"
#include "kernels/ktest.hpp"

namespace gemm_direct_test_unit {

namespace {

using blas_test::i32;
using yla::c16;
using yla::c8;

// A rows by cols column-major matrix of E with leading dimension ld whose last element ends at a
// guard page (or, in the run that guards the other side, whose first element starts at one); the
// rows past `rows` hold NaN.
template <class E>
struct matrix {
  using part = typename blas_test::precision<E>::part;
  static constexpr int parts = sizeof(E) / sizeof(part);
  i32 rows, cols, ld;
  fixture::guarded mem;
  matrix(i32 r, i32 c, i32 l, unsigned seed)
      : rows(r),
        cols(c),
        ld(l),
        mem(sizeof(E) * (std::size_t(l) * (c - 1) + r), fixture::guard_side()) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    part* d = reinterpret_cast<part*>(mem.data());
    for (std::size_t i = 0; i < count() * parts; ++i)
      d[i] =
          i / parts % ld < std::size_t(r) ? part(u(rng)) : std::numeric_limits<part>::quiet_NaN();
  }
  E* data() const { return reinterpret_cast<E*>(mem.data()); }
  std::size_t count() const { return mem.size() / sizeof(E); }
};

struct product_case {
  i32 m, n, k;
  bool large = false;  // one alpha and one beta (past the unstaged path's sizes, or at a bound)
};

template <class E>
struct runs;
// Both sides of the AVX-512 strip of 24 rows and the AVX2 strip of 8, of the tiles of 8, 6 and 4
// columns (four rows: of the 4 columns past which AVX-512 computes them with B as stored from B's
// columns turned four steps at a time, in tiles of 16 and 8 columns, whole and in part, after a
// depth fringe or not; of the 16 columns from which its tiles of 8 and 4 otherwise take two to a
// vector), of the depth chunk of 128, of the 64 steps of op(A)
// transposed that one strip copies in its entry's frame, of the 4096 elements of alpha.op(B) that a
// small scaled product stages first (64 by 64, 68 by 64; and of the 16 rows with B as stored, 8
// with B transposed and 32 computed swapped, up to which its tiles form it instead) and of the
// column group (192 columns 128 deep, also where B transposed computes C transposed: with A
// transposed, or with fewer rows than columns), depths 1, 2 and 3 past a multiple of 4 (the alpha
// classes take them differently), also on products large enough that the driver takes the rest;
// the other fringe sizes stay on the blocked driver and must agree all the same.
template <>
struct runs<double> {
  static constexpr product_case cases[] = {{4, 4, 4},
                                           {8, 8, 8},
                                           {12, 4, 8},
                                           {16, 12, 4},
                                           {20, 8, 12},
                                           {24, 16, 8},
                                           {28, 20, 16},
                                           {36, 4, 4},
                                           {48, 24, 32},
                                           {52, 28, 124},
                                           {4, 8, 128},
                                           {24, 8, 132},
                                           {12, 12, 260},
                                           {64, 64, 64},
                                           {68, 64, 68},
                                           {5, 8, 8},
                                           {8, 9, 8},
                                           {8, 8, 9},
                                           {27, 13, 11},
                                           {8, 200, 132},
                                           {28, 196, 128},
                                           {200, 8, 132},
                                           {196, 28, 128},
                                           {4, 4, 5},
                                           {24, 8, 133},
                                           {28, 12, 130},
                                           {12, 200, 131},
                                           {8, 4, 6},
                                           {16, 12, 7},
                                           {24, 8, 64},
                                           {20, 12, 68},
                                           {8, 12, 64},
                                           {8, 4, 68},
                                           {4, 12, 8},
                                           {4, 16, 8},
                                           {4, 12, 9},
                                           {4, 28, 13},
                                           {4, 32, 8},
                                           {4, 44, 131},
                                           {4, 200, 66},
                                           {32, 40, 12},
                                           {36, 40, 12},
                                           {132, 136, 1001, true},
                                           {132, 132, 1003, true}};
  static constexpr const char* forms[] = {"NN", "NT", "TN", "TT", "tc", "CN"};
  static std::vector<double> alphas() { return {1.0, -1.0, 0.6875}; }
  static std::vector<double> betas() {
    return {0.0, 1.0, -0.375, std::numeric_limits<double>::quiet_NaN()};
  }
};
// REAL(4) rounds its sums where the driver's depth blocks end (192 or 256 deep): both sides of
// those, of the strips and tiles, of the 64 steps of op(A) transposed copied in one frame, of the
// one strip whose operands are widened in its tiles (24 rows, 8 with AVX2; B of up to 192 KiB as
// doubles), of the strip of A widened into a buffer (over 256 columns) and of the column group (192
// columns 256 deep), the same with rows and columns exchanged where both operands are transposed
// (computed transposed); other sizes stay on the blocked driver.
template <>
struct runs<float> {
  static constexpr product_case cases[] = {
      {4, 4, 4},    {8, 12, 8},   {20, 8, 12},   {24, 16, 188}, {28, 20, 192}, {12, 8, 196},
      {8, 8, 256},  {36, 4, 260}, {52, 28, 400}, {8, 196, 260}, {20, 96, 256}, {20, 100, 256},
      {28, 256, 8}, {28, 260, 8}, {64, 64, 64},  {196, 8, 260}, {256, 28, 8},  {260, 28, 8},
      {5, 8, 8},    {8, 8, 9},    {24, 8, 64},   {8, 12, 68}};
  static constexpr const char* forms[] = {"NN", "NT", "TN", "TT"};
  static std::vector<float> alphas() { return {1.0f, -1.0f, 0.6875f}; }
  static std::vector<float> betas() { return {0.0f, 1.0f, -0.375f}; }
};
// Both sides of the AVX-512 strip of 12 rows (4 to a vector) and the AVX2 strip of 4, of the
// tiles of 4, 3, 2 and 1 columns, of the depth chunk and of the column group (96 columns 128
// deep), odd depths (the last step taken first, then the rest unstaged or, for a large product
// or a case of its own, by the driver), and of the products past which AVX2 leaves it to the
// driver: 2^17 with A as stored (16 by 64 by 128, and 131: the last step, then 130 deep by the
// driver), 2^14 otherwise (12 by 4 by 130, 6 by 12 by 258); odd rows or columns stay on the
// blocked driver.
template <>
struct runs<c16> {
  static constexpr product_case cases[] = {
      {4, 4, 4},     {6, 6, 6},           {10, 4, 8},          {12, 6, 4},
      {14, 8, 10},   {16, 10, 6},         {26, 14, 12},        {4, 4, 128},
      {12, 4, 130},  {6, 12, 258},        {32, 32, 32},        {4, 100, 130},
      {14, 98, 128}, {5, 6, 6},           {6, 7, 6},           {6, 6, 7},
      {13, 9, 11},   {4, 4, 5},           {12, 6, 9},          {26, 14, 131},
      {4, 100, 129}, {16, 64, 128, true}, {16, 64, 131, true}, {130, 130, 1001, true}};
  static constexpr const char* forms[] = {"NN", "NT", "TN", "TT", "CN", "CT",
                                          "NC", "TC", "CC", "cn", "tc"};
  static std::vector<c16> alphas() { return {{1.0, 0.0}, {-1.0, 0.0}, {0.5, -0.8125}}; }
  static std::vector<c16> betas() {
    return {{0.0, 0.0}, {1.0, 0.0}, {-0.375, 0.625}, {0.0, -0.0}, {0.75, 0.0}};
  }
};

// COMPLEX(4) rounds its sums where the driver's depth blocks end (120 or 192 deep, by whether B
// is as stored): both sides of those, of the strip of 12 rows (4 with AVX2), of the tiles and of
// the column group; odd sizes and depths stay on the blocked driver.
template <>
struct runs<c8> {
  static constexpr product_case cases[] = {
      {4, 4, 4},      {12, 6, 8},   {14, 8, 10},  {6, 12, 120},  {12, 4, 122},
      {14, 6, 192},   {10, 4, 194}, {26, 14, 12}, {24, 10, 388}, {4, 104, 120},
      {14, 100, 130}, {32, 32, 32}, {5, 6, 6},    {6, 6, 7},     {13, 9, 11}};
  static constexpr const char* forms[] = {"NN", "NT", "TN", "TT", "CN", "CT",
                                          "NC", "TC", "CC", "cn", "tc"};
  static std::vector<c8> alphas() { return {{1.0f, 0.0f}, {-1.0f, 0.0f}, {0.5f, -0.8125f}}; }
  static std::vector<c8> betas() {
    return {{0.0f, 0.0f}, {1.0f, 0.0f}, {-0.375f, 0.625f}, {0.0f, -0.0f}, {0.75f, 0.0f}};
  }
};

template <class E>
class GemmDirect : public ::testing::Test {};
TYPED_TEST_SUITE(GemmDirect, blas_test::precisions);

TYPED_TEST(GemmDirect, EveryLevelGivesTheScalarBits) {
  using E = TypeParam;
  using P = runs<E>;
  const std::vector<int> have = isa::levels(YLA_LIB_PATH);
  ASSERT_FALSE(have.empty());
  std::size_t turn = 0, large = 0;
  for (const product_case& pc : P::cases)
    for (const char* t : P::forms) {
      const bool ta = t[0] != 'N' && t[0] != 'n', tb = t[1] != 'N' && t[1] != 'n';
      // The forms of op(A) and op(B) as the model takes them (a real 'c' transposes).
      const auto form = [](char l) {
        l = char(l | 0x20);
        return l == 'c' && !blas_test::is_complex<E> ? 't' : l;
      };
      const i32 m = pc.m, n = pc.n, k = pc.k;
      const i32 lda = (ta ? k : m) + 3, ldb = (tb ? n : k) + 1, ldc = m + 2;
      const matrix<E> a(ta ? k : m, ta ? m : k, lda, 1), b(tb ? n : k, tb ? k : n, ldb, 2);
      const matrix<E> c(m, n, ldc, 3);
      const std::vector<E> c0(c.data(), c.data() + c.count());
      std::vector<E> alphas = P::alphas(), betas = P::betas();
      if (pc.large) alphas = {alphas.back()}, betas = {betas[2]};
      // The scalar level against the model once for each size and form, with the alpha and beta
      // forms in turn; a large size (one alpha and beta) in one form, the forms in turn.
      const std::size_t runs = alphas.size() * betas.size();
      std::size_t modelled = runs;  // none
      if (!pc.large)
        modelled = turn++ % runs;
      else if (large++ % (std::size(P::forms) + 1) == 0)
        modelled = 0;
      for (std::size_t ia = 0; ia < alphas.size(); ++ia)
        for (std::size_t ib = 0; ib < betas.size(); ++ib) {
          const E alpha = alphas[ia], beta = betas[ib];
          std::vector<E> want;
          for (int l : have) {
            std::memcpy(static_cast<void*>(c.data()), c0.data(), c0.size() * sizeof(E));
            {
              const kt::simd_level cap(l);
              blas_test::precision<E>::gemm(t, t + 1, &m, &n, &k, &alpha, a.data(), &lda, b.data(),
                                            &ldb, &beta, c.data(), &ldc, 1, 1);
            }
            if (l == have.front()) {
              want.assign(c.data(), c.data() + c.count());
              if (ia * betas.size() + ib != modelled) continue;
              const gemm_model::product<E> pr(form(t[0]), form(t[1]), m, n, k, alpha, beta,
                                              a.data(), lda, b.data(), ldb, c0.data(), ldc);
              ASSERT_TRUE(kt::same_bits(want, gemm_model::whole_c(pr)))
                  << "model " << t << " " << m << "x" << n << "x" << k << " case " << ia << " "
                  << ib;
              continue;
            }
            ASSERT_TRUE(kt::same_bits(c.data(), want.data(), want.size()))
                << isa::name(l) << " " << t << " " << m << "x" << n << "x" << k << " case " << ia
                << " " << ib;
          }
        }
    }
}

}  // namespace

}  // namespace gemm_direct_test_unit

// The tiled transposition and copy kernels, reached directly: out of place (plain and scaled),
// in place (square and by cycles, with the bookkeeping allocated through the Fortran run-time and
// cleared in parallel when large), and the strided copies.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/death.hpp"
#include "common/hidden.hpp"
#include "common/platform.hpp"
#include "oracle/transpose_oracle.h"

namespace trans_kernels_test_unit {

using yla::sword_t;
using yla::word_t;

// The run-time services that the in-place path imports, interposed to record the calls and then
// passed on to the support library.
namespace {
struct calls {
  int allocations = 0, releases = 0, regions = 0;
  word_t allocated = 0, released = 0;
  sword_t lower = -1, upper = -1, step = 0;
};
calls seen;

template <class F>
F next(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}
}  // namespace

extern "C" {
void __f90_allocate2(void** ptr, word_t nbytes, int flags, const void* where) {
  ++seen.allocations;
  seen.allocated = nbytes;
  next<decltype(&__f90_allocate2)>("__f90_allocate2")(ptr, nbytes, flags, where);
}
void __f90_deallocate(void** ptr, word_t nbytes, int flags, const void* where) {
  ++seen.releases;
  seen.released = nbytes;
  next<decltype(&__f90_deallocate)>("__f90_deallocate")(ptr, nbytes, flags, where);
}
void __mt_MasterFunction_(const yla_mt_loop* loop, yla_mt_body body, void* shared, int a, int b,
                          int c) {
  ++seen.regions;
  seen.lower = loop->lower;
  seen.upper = loop->upper;
  seen.step = loop->step;
  next<decltype(&__mt_MasterFunction_)>("__mt_MasterFunction_")(loop, body, shared, a, b, c);
}
}

namespace {

template <class T>
using trans_fn = void (*)(const char*, const T*, T*, const sword_t*, const sword_t*, T*);
template <class T>
using copy_fn = void (*)(const sword_t*, const T*, const sword_t*, T*, const sword_t*);

#if UINTPTR_MAX == 0xFFFFFFFFu
constexpr const char* kDcopy = "__f___qv_dcopy_";
constexpr const char* kScopy = "__f___qv_scopy_";
#else
constexpr const char* kDcopy = "__f___qv_dcopy_64_";
constexpr const char* kScopy = "__f___qv_scopy_64_";
#endif

template <class T>
trans_fn<T> trans() {
  auto f = hidden::function<trans_fn<T>>(YLA_LIB_PATH,
                                         sizeof(T) == 8 ? "__f___qv_dtrans_" : "__f___qv_strans_");
  EXPECT_NE(f, nullptr);
  return f;
}

template <class T>
copy_fn<T> copier() {
  auto f = hidden::function<copy_fn<T>>(YLA_LIB_PATH, sizeof(T) == 8 ? kDcopy : kScopy);
  EXPECT_NE(f, nullptr);
  return f;
}

template <class T>
using bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;

template <class T>
bits<T> bits_of(T v) {
  return yla::load<bits<T>>(&v);
}

// Values whose products with the test's alphas are exact in either precision, so that the
// expected scaled results need no rounding of their own.
template <class T>
std::vector<T> matrix(std::size_t count) {
  std::vector<T> a(count);
  for (std::size_t k = 0; k < count; ++k)
    a[k] = static_cast<T>(static_cast<int>(k % 1000) - 300) + static_cast<T>(0.5);
  return a;
}

template <class T>
class TransKernels : public ::testing::Test {};
using Elements = ::testing::Types<double, float>;
TYPED_TEST_SUITE(TransKernels, Elements);

// Out of place, alpha 1: the transpose, bit for bit as gfortran gives it (full tiles, edge
// tiles and a single row or column), nothing written around B, A unchanged.
TYPED_TEST(TransKernels, OutOfPlaceCopiesTheTranspose) {
  using T = TypeParam;
  const struct { sword_t m, n; } shapes[] = {{40, 70}, {64, 96}, {1, 45}, {45, 1}, {33, 31}};
  for (const auto& s : shapes) {
    SCOPED_TRACE(std::to_string(s.m) + "x" + std::to_string(s.n));
    std::vector<T> a = matrix<T>(s.m * s.n);
    const std::vector<T> a0 = a;
    const std::size_t pad = 40, count = static_cast<std::size_t>(s.m * s.n);
    std::vector<T> b(count + 2 * pad, static_cast<T>(-99.0)), want(count);
    const T one = 1;
    trans<T>()("O", &one, a.data(), &s.m, &s.n, b.data() + pad);
    if constexpr (sizeof(T) == 8)
      oracle_transpose_r8(static_cast<int>(s.m), static_cast<int>(s.n), a.data(), want.data());
    else
      oracle_transpose_r4(static_cast<int>(s.m), static_cast<int>(s.n), a.data(), want.data());
    EXPECT_EQ(std::memcmp(b.data() + pad, want.data(), count * sizeof(T)), 0);
    for (std::size_t k = 0; k < pad; ++k) {
      EXPECT_EQ(b[k], static_cast<T>(-99.0));
      EXPECT_EQ(b[pad + count + k], static_cast<T>(-99.0));
    }
    EXPECT_EQ(std::memcmp(a.data(), a0.data(), count * sizeof(T)), 0);
  }
}

// Signalling NaNs with payloads pass unchanged with alpha 1, in the tiles and at the edges.
TYPED_TEST(TransKernels, OutOfPlaceKeepsNanBits) {
  using T = TypeParam;
  const sword_t m = 37, n = 66;
  std::vector<bits<T>> a(m * n), b(m * n);
  const bits<T> snan = sizeof(T) == 8 ? static_cast<bits<T>>(0x7ff0000000000001ull)
                                      : static_cast<bits<T>>(0x7f800001u);
  for (sword_t k = 0; k < m * n; ++k) a[k] = snan + static_cast<bits<T>>(k);
  const T one = 1;
  trans<T>()("o", &one, reinterpret_cast<T*>(a.data()), &m, &n, reinterpret_cast<T*>(b.data()));
  for (sword_t i = 0; i < m; ++i)
    for (sword_t j = 0; j < n; ++j) ASSERT_EQ(b[j + i * n], a[i + j * m]) << i << "," << j;
}

// Scaled: every element multiplied once; a NaN alpha takes the scaled path and every result is
// a NaN.
TYPED_TEST(TransKernels, OutOfPlaceScaled) {
  using T = TypeParam;
  const sword_t m = 41, n = 35;
  std::vector<T> a = matrix<T>(m * n), b(m * n);
  for (T alpha : {static_cast<T>(2.5), static_cast<T>(-3.0)}) {
    trans<T>()("O", &alpha, a.data(), &m, &n, b.data());
    for (sword_t i = 0; i < m; ++i)
      for (sword_t j = 0; j < n; ++j) ASSERT_EQ(b[j + i * n], alpha * a[i + j * m]);
  }
  const T nan = std::numeric_limits<T>::quiet_NaN();
  trans<T>()("O", &nan, a.data(), &m, &n, b.data());
  for (T v : b) ASSERT_TRUE(std::isnan(v));
}

// Nothing at all: an empty or negative shape, or a job letter other than O and I (then not even
// the other arguments are read, so they may be null).
TYPED_TEST(TransKernels, NothingToDo) {
  using T = TypeParam;
  std::vector<T> a = matrix<T>(12), b(12, static_cast<T>(7));
  const std::vector<T> a0 = a, b0 = b;
  const T one = 1, two = 2;
  const sword_t shapes[][2] = {{0, 4}, {4, 0}, {-3, 4}, {4, -3}, {-3, -4}, {-2, -2}};
  for (const auto& s : shapes) {
    for (const char* job : {"O", "I"}) {
      for (const T* alpha : {&one, &two}) {
        const calls before = seen;
        trans<T>()(job, alpha, a.data(), &s[0], &s[1], b.data());
        EXPECT_EQ(a, a0);
        EXPECT_EQ(b, b0);
        // In place, only an empty non-square shape with alpha other than 1 asks for bookkeeping.
        const bool books = *job == 'I' && *alpha != one && s[0] >= 0 && s[1] >= 0;
        EXPECT_EQ(seen.allocations - before.allocations, books ? 1 : 0) << s[0] << "x" << s[1];
        EXPECT_EQ(seen.releases - before.releases, books ? 1 : 0);
        if (books) EXPECT_EQ(seen.allocated, 1u);
      }
    }
  }
  for (const char* job : {"T", "N", " ", "x"})
    trans<T>()(job, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// In place: A read afterwards as n by m is alpha times the transpose; every element multiplied
// exactly once; the bookkeeping (m*n + 1 bytes) requested and released for non-square shapes
// only, and not at all for a single row or column with alpha 1.
TYPED_TEST(TransKernels, InPlace) {
  using T = TypeParam;
  const struct {
    sword_t m, n;
    double alpha;
    word_t flags;  // bytes of bookkeeping requested, 0 for none
  } cases[] = {{3, 4, 1.0, 13},  {4, 3, 2.0, 13},  {7, 7, 2.0, 0},      {7, 7, 1.0, 0},
               {8, 8, -3.0, 0},  {1, 1, 2.5, 0},   {1, 17, 1.0, 0},     {17, 1, 1.0, 0},
               {1, 17, 2.5, 18}, {17, 1, 2.5, 18}, {40, 70, 1.0, 2801}, {33, 2, 0.5, 67}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.m) + "x" + std::to_string(c.n) + " alpha " +
                 std::to_string(c.alpha));
    std::vector<T> a = matrix<T>(c.m * c.n);
    const std::vector<T> a0 = a;
    const T alpha = static_cast<T>(c.alpha);
    const calls before = seen;
    trans<T>()("I", &alpha, a.data(), &c.m, &c.n, nullptr);
    for (sword_t i = 0; i < c.m; ++i)
      for (sword_t j = 0; j < c.n; ++j)
        ASSERT_EQ(bits_of(a[j + i * c.n]),
                  bits_of(c.alpha == 1.0 ? a0[i + j * c.m] : alpha * a0[i + j * c.m]))
            << i << "," << j;
    EXPECT_EQ(seen.allocations - before.allocations, c.flags ? 1 : 0);
    EXPECT_EQ(seen.releases - before.releases, c.flags ? 1 : 0);
    if (c.flags) {
      EXPECT_EQ(seen.allocated, c.flags);
      EXPECT_EQ(seen.released, c.flags);
    }
  }
}

// With alpha 1 the cycles move bits: signalling NaNs survive the in-place transposition.
TYPED_TEST(TransKernels, InPlaceKeepsNanBits) {
  using T = TypeParam;
  for (sword_t m : {5, 6}) {  // by cycles, then square
    const sword_t n = 6;
    std::vector<bits<T>> a(m * n);
    for (sword_t k = 0; k < m * n; ++k)
      a[k] = (sizeof(T) == 8 ? static_cast<bits<T>>(0x7ff0000000000100ull)
                             : static_cast<bits<T>>(0x7f800100u)) +
             static_cast<bits<T>>(k);
    const std::vector<bits<T>> a0 = a;
    const T one = 1;
    trans<T>()("i", &one, reinterpret_cast<T*>(a.data()), &m, &n, nullptr);
    for (sword_t i = 0; i < m; ++i)
      for (sword_t j = 0; j < n; ++j) ASSERT_EQ(a[j + i * n], a0[i + j * m]);
  }
}

// The bookkeeping of 6011 or more flags is cleared by a parallel loop over 0 .. m*n-1 (the
// threaded builds: the library under test is one); 6010 flags are cleared on the calling thread.
TYPED_TEST(TransKernels, LargeBookkeepingClearedInParallel) {
  using T = TypeParam;
  const struct {
    sword_t m, n;
    double alpha;
    bool parallel;
  } cases[] = {
      {2, 3005, 1.0, false}, {2, 3006, 1.0, true}, {3006, 2, 2.0, true}, {97, 131, 1.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.m) + "x" + std::to_string(c.n));
    std::vector<T> a = matrix<T>(c.m * c.n);
    const std::vector<T> a0 = a;
    const T alpha = static_cast<T>(c.alpha);
    const calls before = seen;
    trans<T>()("I", &alpha, a.data(), &c.m, &c.n, nullptr);
    EXPECT_EQ(seen.regions - before.regions, c.parallel ? 1 : 0);
    if (c.parallel) {
      EXPECT_EQ(seen.lower, 0);
      EXPECT_EQ(seen.upper, c.m * c.n - 1);
      EXPECT_EQ(seen.step, 1);
    }
    for (sword_t i = 0; i < c.m; ++i)
      for (sword_t j = 0; j < c.n; ++j) ASSERT_EQ(a[j + i * c.n], alpha * a0[i + j * c.m]);
  }
}

// A bookkeeping count m*n (+1) beyond the integer width is refused, never wrapped into a short
// block.
TYPED_TEST(TransKernels, OversizedBookkeepingIsOutOfSpace) {
  using T = TypeParam;
  const sword_t m = sword_t{1} << (8 * sizeof(sword_t) - 3), n = 5;
  const T one = 1;
  T a[1] = {};
  EXPECT_FATAL(trans<T>()("I", &one, a, &m, &n, nullptr), 12);
}

// The copy kernels as the level-1 COPY: forward for unit increments (overlap included), from
// the far end for negative increments, one element over and over for a zero increment.
TYPED_TEST(TransKernels, Copy) {
  using T = TypeParam;
  const struct {
    sword_t count, incx, incy;
    int y_offset;  // y inside the x vector when nonzero (overlapping unit copy)
    std::vector<double> want;
  } cases[] = {
      {5, 1, 1, 0, {1, 2, 3, 4, 5, 0, 0, 0, 0, 0}},
      {3, -1, 1, 0, {3, 2, 1, 0, 0, 0, 0, 0, 0, 0}},
      {3, 1, -1, 0, {3, 2, 1, 0, 0, 0, 0, 0, 0, 0}},
      {4, 0, 1, 0, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
      {3, 2, 3, 0, {1, 0, 0, 3, 0, 0, 5, 0, 0, 0}},
      {3, -2, -3, 0, {1, 0, 0, 3, 0, 0, 5, 0, 0, 0}},
      {3, 1, 0, 0, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {0, 1, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {-4, 1, 1, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {4, 1, 1, 1, {1, 1, 1, 1, 1, 6, 7, 8, 9, 10}},  // y = x + 1: element 1 carried forward
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + " incx " + std::to_string(c.incx) + " incy " +
                 std::to_string(c.incy));
    std::vector<T> x = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, y(10, 0);
    T* to = c.y_offset ? x.data() + c.y_offset : y.data();
    copier<T>()(&c.count, x.data(), &c.incx, to, &c.incy);
    const std::vector<T>& got = c.y_offset ? x : y;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(got[k], static_cast<T>(c.want[k])) << "element " << k;
  }
}

}  // namespace

}  // namespace trans_kernels_test_unit

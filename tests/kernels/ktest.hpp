// Shared helpers of the kernel tests: the internal routines found by name, the chip mode and the
// SIMD path set for a scope, reference BLAS opened by path, data that exposes summation order and
// the comparison of results bit for bit.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <type_traits>
#include <vector>

#include "common/fixture.hpp"
#include "common/hidden.hpp"
#include "common/isa_cap.hpp"
#include "common/kinds.hpp"
#include "kernels/level12/level12.hpp"

namespace kt {

using c8 = yla::c8;
using c16 = yla::c16;
using i32 = std::int32_t;
using index_t = std::ptrdiff_t;

// An internal routine of libyla2_isa, typed by its declaration.
#define YLA_KERNEL(name) ::hidden::function<decltype(&name)>(YLA_LIB_PATH, #name)

inline std::int32_t* chip_mode_word() {
  static auto* p = static_cast<std::int32_t*>(hidden::find(YLA_LIB_PATH, "__f___qv_zhr_chip_mode"));
  return p;
}

// Sets the chip mode for the life of the object, then restores it.
class chip_mode {
 public:
  explicit chip_mode(std::int32_t mode) : saved_(*chip_mode_word()) { *chip_mode_word() = mode; }
  ~chip_mode() { *chip_mode_word() = saved_; }

 private:
  std::int32_t saved_;
};

// The three chip parameters (mode, external-cache size, clock) as they are on construction,
// restored when the object goes, whatever a test set them to in between.
inline std::int32_t* chip_word(const char* name) {
  return static_cast<std::int32_t*>(hidden::find(YLA_LIB_PATH, name));
}
class chip_params {
 public:
  chip_params()
      : mode_(*chip_mode_word()),
        cache_(*chip_word("__f___qv_zhr_chip_cache")),
        speed_(*chip_word("__f___qv_zhr_chip_speed")) {}
  ~chip_params() {
    *chip_mode_word() = mode_;
    *chip_word("__f___qv_zhr_chip_cache") = cache_;
    *chip_word("__f___qv_zhr_chip_speed") = speed_;
  }
  chip_params(const chip_params&) = delete;
  chip_params& operator=(const chip_params&) = delete;

 private:
  std::int32_t mode_, cache_, speed_;
};

// The SIMD paths of the level-1/2 kernels this processor can run: scalar, SSE2 and, where
// present, AVX2 and AVX-512 (isa_cap.hpp levels).
inline std::vector<int> simd_levels() {
  return isa::levels(YLA_LIB_PATH);
}
// Runs the kernels on one path for the life of the object, then restores the level.
class simd_level : public isa::cap {
 public:
  explicit simd_level(int level) : isa::cap(YLA_LIB_PATH, level) {}
};

// Runs f() once for every combination of chip mode (1, 2) and SIMD path, with a trace naming it.
template <class F>
void each_path(F f) {
  for (int mode : {1, 2})
    for (int level : simd_levels()) {
      SCOPED_TRACE(testing::Message() << "chip mode " << mode << ", simd " << level);
      chip_mode cm(mode);
      simd_level sl(level);
      f();
    }
}

// Runs f() once on every instruction-set level this processor has, so that every path of the
// level-1/2, clean-up, small-dimension and register-block kernels runs; the cap is lifted when
// the run ends, however it ends.
template <class F>
void each_kernel_path(F f) {
  for (int level : isa::levels(YLA_LIB_PATH)) {
    SCOPED_TRACE(testing::Message() << "level " << isa::name(level));
    isa::cap at(YLA_LIB_PATH, level);
    f();
  }
}

// Reference BLAS (Debian's reference build of this program's width, by path); null where it is
// not installed.
inline void* reference_blas() {
  static void* h = dlopen(sizeof(void*) == 8 ? "/usr/lib/x86_64-linux-gnu/blas/libblas.so.3"
                                             : "/usr/lib/i386-linux-gnu/blas/libblas.so.3",
                          RTLD_NOW | RTLD_LOCAL);
  return h;
}
template <class F>
F reference(const char* name) {
  void* h = reference_blas();
  return h ? reinterpret_cast<F>(dlsym(h, name)) : nullptr;
}

// Values of widely spread magnitudes and both signs, so that a change in the order or grouping
// of a sum changes its rounding.
template <class T>
std::vector<T> spread_values(std::size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> mant(1.0, 2.0);
  std::uniform_int_distribution<int> ex(-20, 20), sign(0, 1);
  std::vector<T> v(n);
  for (auto& e : v) {
    const double x = std::ldexp(mant(g), ex(g)) * (sign(g) ? -1.0 : 1.0);
    if constexpr (std::is_same_v<T, c8>) {
      e = {static_cast<float>(x), static_cast<float>(std::ldexp(mant(g), ex(g)))};
    } else if constexpr (std::is_same_v<T, c16>) {
      e = {x, std::ldexp(mant(g), ex(g)) * (sign(g) ? -1.0 : 1.0)};
    } else {
      e = static_cast<T>(x);
    }
  }
  return v;
}

// Whether n elements at x and at y, two values, or two vectors hold the same bits.
template <class T>
bool same_bits(const T* x, const T* y, std::size_t n) {
  return n == 0 || std::memcmp(x, y, n * sizeof(T)) == 0;
}
template <class T>
bool same_bits(const T& x, const T& y) {
  static_assert(std::is_trivially_copyable_v<T> && !std::is_pointer_v<T>);
  if constexpr (sizeof(T) % sizeof(std::uint32_t) == 0) {
    // Word by word, with no call per element: the element-wise checks make millions of them.
    std::uint32_t a[sizeof(T) / sizeof(std::uint32_t)], b[std::size(a)];
    std::memcpy(a, &x, sizeof(T));
    std::memcpy(b, &y, sizeof(T));
    for (std::size_t i = 0; i < std::size(a); ++i)
      if (a[i] != b[i]) return false;
    return true;
  } else {
    return std::memcmp(&x, &y, sizeof(T)) == 0;
  }
}
template <class T>
bool same_bits(const std::vector<T>& x, const std::vector<T>& y) {
  return x.size() == y.size() && same_bits(x.data(), y.data(), x.size());
}
// The same for real values where any NaN matches any other.
template <class T>
bool same_bits_or_nan(T x, T y) {
  static_assert(std::is_floating_point_v<T>);
  return same_bits(x, y) || (std::isnan(x) && std::isnan(y));
}

// A vector of len elements with increment inc laid out as a BLAS caller does: the storage
// holds 1 + (len-1)*|inc| elements; element k of the walk is at origin + k*inc.
inline std::size_t span(index_t len, index_t inc) {
  return len <= 0 ? 1 : static_cast<std::size_t>(1 + (len - 1) * (inc < 0 ? -inc : inc));
}
inline index_t first(index_t len, index_t inc) {
  return inc >= 0 ? 0 : (1 - len) * inc;
}

// An operand of a BLAS-style call placed against a guard page: a column-major matrix of rows
// by cols with leading dimension ld, or a vector of len elements with increment inc. On the
// side guard_side() names (or the side given) its storage ends with its last described element
// right before the guard page, or starts with its first right after it, so that a read or
// write one element beyond it faults; under AddressSanitizer every element it does not
// describe (rows ld-rows below each column, the elements an increment skips, the element
// before the first) is poisoned, so a read there fails too. data() is the address the call
// receives (for a vector, its lowest element, as a BLAS caller passes it).
template <class E>
class placed {
 public:
  static placed matrix(index_t rows, index_t cols, index_t ld,
                       fixture::side s = fixture::guard_side()) {
    return placed(rows, cols, 1, ld, s);
  }
  static placed vector(index_t len, index_t inc, fixture::side s = fixture::guard_side()) {
    return placed(len, 1, inc, 0, s);
  }
  E* data() const { return low_; }
  index_t rows() const { return rows_; }
  index_t cols() const { return cols_; }
  // Described element (i, j), zero-based; a vector's element i of its walk (j = 0).
  E& operator()(index_t i, index_t j = 0) const { return origin_[i * s1_ + j * s2_]; }
  // The described elements in column-major (walk) order, read or written at once.
  std::vector<E> values() const {
    std::vector<E> v;
    v.reserve(static_cast<std::size_t>(rows_ * cols_));
    for (index_t j = 0; j < cols_; ++j)
      for (index_t i = 0; i < rows_; ++i) v.push_back((*this)(i, j));
    return v;
  }
  void assign(const std::vector<E>& v) const {
    std::size_t e = 0;
    for (index_t j = 0; j < cols_; ++j)
      for (index_t i = 0; i < rows_; ++i) (*this)(i, j) = v[e++];
  }

 private:
  placed(index_t rows, index_t cols, index_t s1, index_t s2, fixture::side side)
      : rows_(rows < 0 ? 0 : rows), cols_(cols < 0 ? 0 : cols), s1_(s1), s2_(s2) {
    const bool empty = rows_ == 0 || cols_ == 0;
    // Offsets of the lowest and highest described element from element (0, 0).
    index_t lo = 0, hi = 0;
    if (!empty) {
      const index_t r = (rows_ - 1) * s1_, c = (cols_ - 1) * s2_;
      (r < 0 ? lo : hi) += r;
      (c < 0 ? lo : hi) += c;
    }
    const std::size_t count = empty ? 0 : static_cast<std::size_t>(hi - lo + 1);
    // Guarded after, one element more lies before the first, poisoned with the gaps: a read
    // just before the operand fails under AddressSanitizer on that side too.
    const std::size_t lead = side == fixture::side::after ? 1 : 0;
    mem_ = std::make_shared<fixture::guarded>((count + lead) * sizeof(E), side);
    low_ = reinterpret_cast<E*>(mem_->data()) + lead;
    origin_ = low_ - lo;
    mem_->poison();
    for (index_t j = 0; j < cols_; ++j)
      for (index_t i = 0; i < rows_; ++i)
        mem_->unpoison(reinterpret_cast<const char*>(&(*this)(i, j)), sizeof(E));
  }
  index_t rows_, cols_, s1_, s2_;
  std::shared_ptr<fixture::guarded> mem_;
  E* low_ = nullptr;
  E* origin_ = nullptr;
};

}  // namespace kt

// Template cores of the dense transposition and copy kernels, shared by the REAL(8) and REAL(4)
// variants. The out-of-place transposition works in tiles of 32 by 32 elements; the in-place one
// exchanges mirror elements of a square matrix and follows permutation cycles otherwise.
#pragma once

#include <immintrin.h>

#include "array/kernels/trans.hpp"
#include "common/fatal.hpp"
#include "common/isa.hpp"
#include "common/platform.hpp"

// The scaled paths multiply in the element's own precision. The 32-bit build's default x87
// arithmetic would round a double product twice (to 64 bits of mantissa, then to 53), so the
// routines that multiply use SSE2 there.
#if defined(__i386__)
#define YLA_ELEMENT_MATH __attribute__((target("sse2,fpmath=sse")))
#else
#define YLA_ELEMENT_MATH
#endif

namespace yla::trans {

using index_t = sword_t;  // the kernels' integer: pointer-wide

constexpr index_t kTile = 32;
// From this many flags on, the threaded builds clear the in-place bookkeeping in parallel.
constexpr index_t kParallelFlags = 6011;

// Source position handed to the Fortran run-time's allocator with the bookkeeping block.
struct where {
  const char* file;
  int line;
};

// Copies move bit patterns through integers of the element's width: a signalling NaN is never
// loaded into a floating-point register (the x87 unit would quiet it).
template <class T>
using bits_t = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;

template <class T>
inline void move(T* dst, const T* src) {
  store<bits_t<T>>(dst, load<bits_t<T>>(src));
}

// How one element is taken and put back: unchanged bits for alpha 1, alpha times the element
// (one rounded multiplication) otherwise.
template <class T>
struct unit_elem {
  using value = bits_t<T>;
  YLA_ELEMENT_MATH static value take(const T* p, T) { return load<value>(p); }
  YLA_ELEMENT_MATH static void put(T* p, value v) { store<value>(p, v); }
};
template <class T>
struct scaled_elem {
  using value = T;
  YLA_ELEMENT_MATH static value take(const T* p, T alpha) { return alpha * *p; }
  YLA_ELEMENT_MATH static void put(T* p, value v) { *p = v; }
};

// ---------------------------------------------------------------------------------------------
// Copy: y := x for count elements with element increments incx and incy. A negative increment
// walks its vector from the far end; an increment of 0 reads or writes one element each time.
template <class T>
inline void copy(const index_t* count, const T* x, const index_t* incx, T* y, const index_t* incy) {
  const index_t n = *count;
  if (n < 1) return;
  const index_t sx = *incx, sy = *incy;
  if (sx == 1 && sy == 1) {
    const word_t bytes = static_cast<word_t>(n) * sizeof(T);
    const word_t px = reinterpret_cast<word_t>(x), py = reinterpret_cast<word_t>(y);
    if (px + bytes <= py || py + bytes <= px) {
      std::memcpy(y, x, bytes);
      return;
    }
    for (index_t i = 0; i < n; ++i) move(y + i, x + i);  // overlapping: strictly forward
    return;
  }
  const T* px = x + (sx >= 0 ? 0 : (1 - n) * sx);
  T* py = y + (sy >= 0 ? 0 : (1 - n) * sy);
  for (index_t i = 0; i < n; ++i, px += sx, py += sy) move(py, px);
}

// ---------------------------------------------------------------------------------------------
// Run-time choice of the vector tile: the library dispatcher's level (common/isa.hpp).
inline bool have_avx2() {
  return isa::current() >= isa::avx2;
}

// One full 32 by 32 tile with AVX2 registers: a is A(ib, jb) with leading dimension lda, b is
// B(jb, ib) with leading dimension ldb. Register blocks of 4 by 4 doubles or 8 by 8 singles are
// transposed with shuffles, which move bits and never touch values. Each group of B columns is
// finished (32 contiguous elements each) before the next starts.
__attribute__((target("avx2"))) inline void tile_avx2(const double* a, index_t lda, double* b,
                                                      index_t ldb) {
  for (index_t p = 0; p < kTile; p += 4) {
    for (index_t q = 0; q < kTile; q += 4) {
      const double* s = a + p + q * lda;
      const __m256d r0 = _mm256_loadu_pd(s);
      const __m256d r1 = _mm256_loadu_pd(s + lda);
      const __m256d r2 = _mm256_loadu_pd(s + 2 * lda);
      const __m256d r3 = _mm256_loadu_pd(s + 3 * lda);
      const __m256d t0 = _mm256_unpacklo_pd(r0, r1), t1 = _mm256_unpackhi_pd(r0, r1);
      const __m256d t2 = _mm256_unpacklo_pd(r2, r3), t3 = _mm256_unpackhi_pd(r2, r3);
      double* d = b + q + p * ldb;
      _mm256_storeu_pd(d, _mm256_permute2f128_pd(t0, t2, 0x20));
      _mm256_storeu_pd(d + ldb, _mm256_permute2f128_pd(t1, t3, 0x20));
      _mm256_storeu_pd(d + 2 * ldb, _mm256_permute2f128_pd(t0, t2, 0x31));
      _mm256_storeu_pd(d + 3 * ldb, _mm256_permute2f128_pd(t1, t3, 0x31));
    }
  }
}

__attribute__((target("avx2"))) inline void tile_avx2(const float* a, index_t lda, float* b,
                                                      index_t ldb) {
  for (index_t p = 0; p < kTile; p += 8) {
    for (index_t q = 0; q < kTile; q += 8) {
      const float* s = a + p + q * lda;
      const __m256 r0 = _mm256_loadu_ps(s), r1 = _mm256_loadu_ps(s + lda);
      const __m256 r2 = _mm256_loadu_ps(s + 2 * lda), r3 = _mm256_loadu_ps(s + 3 * lda);
      const __m256 r4 = _mm256_loadu_ps(s + 4 * lda), r5 = _mm256_loadu_ps(s + 5 * lda);
      const __m256 r6 = _mm256_loadu_ps(s + 6 * lda), r7 = _mm256_loadu_ps(s + 7 * lda);
      // Pairs of columns interleaved, then quadruples, then the 128-bit halves exchanged.
      const __m256 t0 = _mm256_unpacklo_ps(r0, r1), t1 = _mm256_unpackhi_ps(r0, r1);
      const __m256 t2 = _mm256_unpacklo_ps(r2, r3), t3 = _mm256_unpackhi_ps(r2, r3);
      const __m256 t4 = _mm256_unpacklo_ps(r4, r5), t5 = _mm256_unpackhi_ps(r4, r5);
      const __m256 t6 = _mm256_unpacklo_ps(r6, r7), t7 = _mm256_unpackhi_ps(r6, r7);
      const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
      const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
      const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
      const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
      float* d = b + q + p * ldb;
      _mm256_storeu_ps(d, _mm256_permute2f128_ps(u0, u4, 0x20));
      _mm256_storeu_ps(d + ldb, _mm256_permute2f128_ps(u1, u5, 0x20));
      _mm256_storeu_ps(d + 2 * ldb, _mm256_permute2f128_ps(u2, u6, 0x20));
      _mm256_storeu_ps(d + 3 * ldb, _mm256_permute2f128_ps(u3, u7, 0x20));
      _mm256_storeu_ps(d + 4 * ldb, _mm256_permute2f128_ps(u0, u4, 0x31));
      _mm256_storeu_ps(d + 5 * ldb, _mm256_permute2f128_ps(u1, u5, 0x31));
      _mm256_storeu_ps(d + 6 * ldb, _mm256_permute2f128_ps(u2, u6, 0x31));
      _mm256_storeu_ps(d + 7 * ldb, _mm256_permute2f128_ps(u3, u7, 0x31));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Out of place: B (n by m) := alpha * transpose(A (m by n)), in tiles of 32 by 32.
//
//   DO jb = 0, n-1, 32                    columns of A, rows of B
//     DO ib = 0, m-1, 32                  rows of A, columns of B
//       DO j = jb, MIN(jb+31, n-1)
//         B(j, ib:ie) = alpha * A(ib:ie, j)     ie = MIN(ib+31, m-1)
//
// With alpha 1 each column piece is one call of the copy kernel (increments 1 and n), or, for a
// full tile on a processor with AVX2, the whole tile is moved in vector registers; both write
// the same bits.
template <class T, auto Copy>
YLA_ELEMENT_MATH inline void out_of_place(const T* alpha, const T* a, const index_t* m,
                                          const index_t* n, T* b) {
  const index_t rows = *m, cols = *n;
  if (rows < 1 || cols < 1) return;
  const T al = *alpha;
  const bool unit = al == T(1);  // IEEE equality: a NaN alpha scales
  const bool vector = unit && have_avx2();
  const index_t one = 1;
  for (index_t jb = 0; jb <= cols - 1; jb += kTile) {
    const index_t jend = jb + (kTile - 1) < cols - 1 ? jb + (kTile - 1) : cols - 1;
    for (index_t ib = 0; ib <= rows - 1; ib += kTile) {
      const index_t iend = ib + (kTile - 1) < rows - 1 ? ib + (kTile - 1) : rows - 1;
      const index_t len = iend - ib + 1;
      if (vector && len == kTile && jend - jb + 1 == kTile) {
        tile_avx2(a + ib + jb * rows, rows, b + jb + ib * cols, cols);
        continue;
      }
      for (index_t j = jb; j <= jend; ++j) {
        const T* x = a + ib + j * rows;
        T* y = b + j + ib * cols;
        if (unit) {
          Copy(&len, x, &one, y, n);
        } else {
          for (index_t k = 0; k < len; ++k) scaled_elem<T>::put(y + k * cols, al * x[k]);
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// In place, square: every off-diagonal element is exchanged with its mirror; with alpha other
// than 1 every element, the diagonal included, is multiplied exactly once.
template <class E, class T>
YLA_ELEMENT_MATH inline void square_in_place(T* a, index_t n, T alpha) {
  for (index_t j = 0; j < n; ++j) {
    if constexpr (!std::is_same_v<E, unit_elem<T>>)
      E::put(a + j + j * n, E::take(a + j + j * n, alpha));
    for (index_t i = j + 1; i < n; ++i) {
      const auto lower = E::take(a + i + j * n, alpha);
      const auto upper = E::take(a + j + i * n, alpha);
      E::put(a + i + j * n, upper);
      E::put(a + j + i * n, lower);
    }
  }
}

// In place, general: follow each permutation cycle from its lowest index. The element at index
// h of the m by n matrix belongs at (h mod m) * n + h div m of the n by m result.
template <class E, class T>
YLA_ELEMENT_MATH inline void follow_cycles(T* a, index_t m, index_t n, index_t cnt, char* flag,
                                           T alpha) {
  for (index_t i = 0; i < cnt; ++i) {
    if (flag[i]) continue;
    auto carry = E::take(a + i, alpha);
    index_t h = i;
    for (;;) {
      const index_t k = (h % m) * n + h / m;
      if (k == i) break;
      flag[h] = 1;
      const auto next = E::take(a + k, alpha);
      E::put(a + k, carry);
      carry = next;
      h = k;
    }
    E::put(a + i, carry);
    flag[h] = 1;
  }
}

// The shared-variable block of the parallel clearing: the body finds the kernel's pointer to
// flag 0 through it.
struct clear_block {
  void** visited;
};

// Clear flags lo..hi (the body of the parallel loop, and the serial clearing).
inline void clear_flags(void* shared, index_t lo, index_t hi) {
  char* flag = static_cast<char*>(*static_cast<clear_block*>(shared)->visited);
  if (hi >= lo) std::memset(flag + lo, 0, static_cast<word_t>(hi - lo) + 1);
}

template <class T, yla_mt_body ClearUnit, yla_mt_body ClearScaled>
YLA_ELEMENT_MATH inline void in_place(const T* alpha, T* a, index_t m, index_t n,
                                      const where* at_alloc, const where* at_free) {
  if (m < 0 || n < 0) return;  // no such matrix
  const T al = *alpha;
  const bool unit = al == T(1);
  if (unit && (m <= 1 || n <= 1)) return;  // a single row or column is its own transpose
  if (m == n) {
    if (unit)
      square_in_place<unit_elem<T>>(a, n, al);
    else
      square_in_place<scaled_elem<T>>(a, n, al);
    return;
  }
  // One flag per element, and one more that is never touched. A count that does not fit the
  // integer width cannot describe a matrix in memory; it is refused rather than wrapped into a
  // short block.
  index_t cnt, bytes;
  if (__builtin_mul_overflow(m, n, &cnt) || __builtin_add_overflow(cnt, index_t{1}, &bytes))
    __f_out_of_space(~word_t{0});
  void* visited = nullptr;
  __f90_allocate2(&visited, static_cast<word_t>(bytes), 0, at_alloc);
  if (cnt >= 1) {
    clear_block shared{&visited};
#if YLA_THREADED
    if (cnt >= kParallelFlags) {
      const yla_mt_loop loop{{0, 0, 0, 0}, 0, cnt - 1, 1};
      __mt_MasterFunction_(&loop, unit ? ClearUnit : ClearScaled, &shared, 0, 1, 0);
    } else
#endif
    {
      clear_flags(&shared, 0, cnt - 1);
    }
  }
  char* flag = static_cast<char*>(visited);
  if (unit)
    follow_cycles<unit_elem<T>>(a, m, n, cnt, flag, al);
  else
    follow_cycles<scaled_elem<T>>(a, m, n, cnt, flag, al);
  __f90_deallocate(&visited, static_cast<word_t>(bytes), 0, at_free);
}

// The transposition kernel: job "O" out of place, "I" in place, anything else nothing (no other
// argument is read then).
template <class T, auto Copy, yla_mt_body ClearUnit, yla_mt_body ClearScaled>
inline void transpose(const char* job, const T* alpha, T* a, const index_t* m, const index_t* n,
                      T* b, const where* at_alloc, const where* at_free) {
  switch (*job) {
    case 'O':
    case 'o':
      out_of_place<T, Copy>(alpha, a, m, n, b);
      return;
    case 'I':
    case 'i':
      in_place<T, ClearUnit, ClearScaled>(alpha, a, *m, *n, at_alloc, at_free);
      return;
    default:
      return;
  }
}

}  // namespace yla::trans

// Stamps one transposition kernel NAME for elements of type T, copying through COPY, with the two
// bodies of its parallel clearing (alpha 1 and scaled; the same code) and the source positions it
// hands to the run-time's allocator.
#define YLA_TRANS_KERNEL(NAME, T, COPY, FILE)                                                    \
  YLA_INTERNAL void NAME##clear_visited_unit(void* shared, yla::sword_t lo, yla::sword_t hi) {   \
    yla::trans::clear_flags(shared, lo, hi);                                                     \
  }                                                                                              \
  YLA_INTERNAL void NAME##clear_visited_scaled(void* shared, yla::sword_t lo, yla::sword_t hi) { \
    yla::trans::clear_flags(shared, lo, hi);                                                     \
  }                                                                                              \
  YLA_INTERNAL void NAME(const char* job, const T* alpha, T* a, const yla::sword_t* m,           \
                         const yla::sword_t* n, T* b) {                                          \
    static constexpr yla::trans::where allocated{FILE, __LINE__}, released{FILE, __LINE__};      \
    yla::trans::transpose<T, COPY, NAME##clear_visited_unit, NAME##clear_visited_scaled>(        \
        job, alpha, a, m, n, b, &allocated, &released);                                          \
  }

// The AVX-512 register-block kernels (512-bit vectors of eight doubles).
//
// The register-block kernels on 512-bit vectors of eight doubles: REAL tiles of 24 by 8,
// COMPLEX tiles of 16 by 4 (see simd_blocks.hpp). Compiled with AVX-512 enabled for this file
// only; called only after the processor and the system have been found to support it.
#if defined(__x86_64__)
#include <immintrin.h>

#include <cstddef>

// GCC 12 reads the undefined upper half of a widened register in its own headers.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include "kernels/blocked/simd_blocks.hpp"
#include "kernels/blocked/simd_tables.hpp"

namespace yla::blocked {
namespace {

struct v512 : fast::complex_parts<v512> {
  using vec = __m512d;
  static constexpr int W = 8;
  static constexpr int kRealMRV = 3, kRealNR = 8;            // tiles of the blocked path
  static constexpr int kRealDepth = fast::kAvx512RealDepth;  // block_sizes.hpp
  static constexpr int kComplexMRV = 2, kComplexNR = 4;
  static constexpr int kDirectMRV = 3, kDirectNR = 8;  // tiles of the unstaged path
  static constexpr int kDirectComplexMRV = 3, kDirectComplexNR = 4;
  // The unstaged path's strips of four rows take two columns to a vector, lane 2r+s holding row
  // r of column s: the four values at p, each twice; *p0 and *p1 in turn; columns c0 and c1 (four
  // rows each) into that order and out of it.
  static vec four_twice(const double* p) {
    return _mm512_permutexvar_pd(_mm512_setr_epi64(0, 0, 1, 1, 2, 2, 3, 3),
                                 _mm512_castpd256_pd512(_mm256_loadu_pd(p)));
  }
  static vec pair_of(const double* p0, const double* p1) {
    return _mm512_mask_broadcastsd_pd(_mm512_set1_pd(*p0), 0xaa, _mm_load_sd(p1));
  }
  static vec load_columns(const double* c0, const double* c1) {
    return _mm512_permutexvar_pd(_mm512_setr_epi64(0, 4, 1, 5, 2, 6, 3, 7), halves(c0, c1, 4));
  }
  static void store_columns(double* c0, double* c1, vec x) {
    const vec y = _mm512_permutexvar_pd(_mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7), x);
    _mm256_storeu_pd(c0, _mm512_castpd512_pd256(y));
    _mm256_storeu_pd(c1, _mm512_extractf64x4_pd(y, 1));
  }
  // Runs of four steps turned (kTurned tiles): the first cnt (1..4) steps of runs lo and hi in
  // the low and high halves of a vector (half: lo alone, the high half zero), nothing past them
  // read; x[r] holding runs r and r+4 so, x[q] then holds step q of runs 0..7.
  static __m256d steps(const double* p, int cnt) {
    if (cnt == 4) return _mm256_loadu_pd(p);
    const __m256i lanes =
        _mm256_cmpgt_epi64(_mm256_set1_epi64x(cnt), _mm256_setr_epi64x(0, 1, 2, 3));
    return _mm256_maskload_pd(p, lanes);
  }
  static vec halves(const double* lo, const double* hi, int cnt) {
    return _mm512_insertf64x4(_mm512_castpd256_pd512(steps(lo, cnt)), steps(hi, cnt), 1);
  }
  static vec half(const double* lo, int cnt) { return _mm512_zextpd256_pd512(steps(lo, cnt)); }
  // The two shuffles a vector of both turns below: the lanes of x[0], x[1] and of x[2], x[3]
  // interleaved (t0..t3), then picked from t0 and t2, t1 and t3 by index i, and again by j.
  [[gnu::always_inline]] static void pick_pairs(vec (&x)[4], __m512i i, __m512i j) {
    const vec t0 = _mm512_unpacklo_pd(x[0], x[1]), t1 = _mm512_unpackhi_pd(x[0], x[1]);
    const vec t2 = _mm512_unpacklo_pd(x[2], x[3]), t3 = _mm512_unpackhi_pd(x[2], x[3]);
    x[0] = _mm512_permutex2var_pd(t0, i, t2);
    x[1] = _mm512_permutex2var_pd(t1, i, t3);
    x[2] = _mm512_permutex2var_pd(t0, j, t2);
    x[3] = _mm512_permutex2var_pd(t1, j, t3);
  }
  static void turn_halves(vec (&x)[4]) {
    pick_pairs(x, _mm512_setr_epi64(0, 1, 8, 9, 4, 5, 12, 13),
               _mm512_setr_epi64(2, 3, 10, 11, 6, 7, 14, 15));
  }
  // A block of four rows by eight columns, x[r] holding row r (cnt columns), stored into the
  // columns of c (leading dimension ld), four values each, the columns from cnt on left alone.
  // (Inline into the tiles: called, the tile's sums would go through memory.)
  [[gnu::always_inline]] static void store_four_rows(double* c, std::ptrdiff_t ld, int cnt,
                                                     const vec (&x)[4]) {
    // Columns (0, 2), (1, 3), (4, 6), (5, 7) in the halves of u.
    vec u[4] = {x[0], x[1], x[2], x[3]};
    pick_pairs(u, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11),
               _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15));
    // Column j from the low half of y, column j + 2 from its high half.
    auto put = [&](int j, vec y) __attribute__((always_inline)) {
      if (j < cnt) _mm256_storeu_pd(c + j * ld, _mm512_castpd512_pd256(y));
      if (j + 2 < cnt) _mm256_storeu_pd(c + (j + 2) * ld, _mm512_extractf64x4_pd(y, 1));
    };
    put(0, u[0]);
    put(4, u[2]);
    put(1, u[1]);
    put(5, u[3]);
  }
  static vec load(const double* p) { return _mm512_load_pd(p); }
  static void store(double* p, vec v) { _mm512_store_pd(p, v); }
  static vec loadu(const double* p) { return _mm512_loadu_pd(p); }
  // Each lane rounded to single precision and widened again.
  static vec round_single(vec v) { return _mm512_cvtps_pd(_mm512_cvtpd_ps(v)); }
  // (lo, hi) repeated across the vector; the pairs of lanes swapped; v with the sign bits of m
  // flipped.
  static vec set2(double lo, double hi) { return _mm512_setr_pd(lo, hi, lo, hi, lo, hi, lo, hi); }
  static vec swap_pairs(vec v) { return _mm512_permute_pd(v, 0x55); }
  static vec flip(vec v, vec m) {
    return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(v), _mm512_castpd_si512(m)));
  }
  // The 4 by 4 matrix of pairs in x[0..3] transposed (pair j of x[q] to pair q of x[j]).
  static void transpose_pairs(vec* x) {
    const vec t0 = _mm512_shuffle_f64x2(x[0], x[1], 0x44),
              t1 = _mm512_shuffle_f64x2(x[0], x[1], 0xee);
    const vec t2 = _mm512_shuffle_f64x2(x[2], x[3], 0x44),
              t3 = _mm512_shuffle_f64x2(x[2], x[3], 0xee);
    x[0] = _mm512_shuffle_f64x2(t0, t2, 0x88);
    x[1] = _mm512_shuffle_f64x2(t0, t2, 0xdd);
    x[2] = _mm512_shuffle_f64x2(t1, t3, 0x88);
    x[3] = _mm512_shuffle_f64x2(t1, t3, 0xdd);
  }
  static vec zero() { return _mm512_setzero_pd(); }
  static vec set1(double x) { return _mm512_set1_pd(x); }
  // *p widened into every lane (one conversion, after a broadcast load).
  static vec set1(const float* p) { return _mm512_cvtps_pd(_mm256_broadcast_ss(p)); }
  static vec mul(vec a, vec b) { return _mm512_mul_pd(a, b); }
  static vec add(vec a, vec b) { return _mm512_add_pd(a, b); }
  static vec sub(vec a, vec b) { return _mm512_sub_pd(a, b); }
  static vec fmadd(vec a, vec b, vec c) { return _mm512_fmadd_pd(a, b, c); }
  static vec fmsub(vec a, vec b, vec c) { return _mm512_fmsub_pd(a, b, c); }

  // The first cnt (1..8) elements of a column, widened; the lanes past cnt are zero and
  // nothing past them is read or written. Whole vectors go without a mask: a masked load or
  // store costs more than a plain one on some processors.
  static __mmask16 lanes(int cnt) { return __mmask16((1u << cnt) - 1); }
  static vec load_part(const double* p, int cnt) {
    return cnt == W ? _mm512_loadu_pd(p) : _mm512_maskz_loadu_pd(__mmask8(lanes(cnt)), p);
  }
  static vec load_part(const float* p, int cnt) {
    if (cnt == W) return _mm512_cvtps_pd(_mm256_loadu_ps(p));
    return _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_maskz_loadu_ps(lanes(cnt), p)));
  }
  static void store_part(double* p, int cnt, vec v) {
    if (cnt == W)
      _mm512_storeu_pd(p, v);
    else
      _mm512_mask_storeu_pd(p, __mmask8(lanes(cnt)), v);
  }
  static void store_part(float* p, int cnt, vec v) {
    if (cnt == W)
      _mm256_storeu_ps(p, _mm512_cvtpd_ps(v));
    else
      _mm512_mask_storeu_ps(p, lanes(cnt), _mm512_castps256_ps512(_mm512_cvtpd_ps(v)));
  }
  // Complex: cnt elements, split into real and imaginary parts and joined again.
  static void split(vec lo, vec hi, vec& re, vec& im) {
    re = _mm512_permutex2var_pd(lo, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), hi);
    im = _mm512_permutex2var_pd(lo, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), hi);
  }
  static void join(vec re, vec im, vec& lo, vec& hi) {
    lo = _mm512_permutex2var_pd(re, _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11), im);
    hi = _mm512_permutex2var_pd(re, _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15), im);
  }
  using complex_parts::load_part;
  static void load_part(const complex_of<float>* p, int cnt, vec& re, vec& im) {
    const __m512 v = _mm512_maskz_loadu_ps(lanes(2 * cnt), &p->re);
    const vec lo = _mm512_cvtps_pd(_mm512_castps512_ps256(v));
    const vec hi =
        _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(v), 1)));
    split(lo, hi, re, im);
  }
  using complex_parts::store_part;
  static void store_part(complex_of<float>* p, int cnt, vec re, vec im) {
    vec lo, hi;
    join(re, im, lo, hi);
    const __m512d both =
        _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_castps_pd(_mm512_cvtpd_ps(lo))),
                           _mm256_castps_pd(_mm512_cvtpd_ps(hi)), 1);
    _mm512_mask_storeu_ps(&p->re, lanes(2 * cnt), _mm512_castpd_ps(both));
  }
};

}  // namespace

const variant_table avx512_variants = YLA_FAST_TABLE(v512);

}  // namespace yla::blocked
#endif

// The panel copies of the blocked GEMM drivers, one pair per precision.
//
// Panel copies between a caller's column-major matrix and a blocked driver's work array: staging
// times a factor (ram_to_cache) and write-back (cache_to_ram), one member per precision. A column
// is moved in increasing row order; whole runs go through the compiler's vector moves, which write
// the same values as element-by-element moves and read nothing outside the source block.
#include "kernels/blocked/panel_copies.hpp"
#include "kernels/blocked/scalar_blocks.hpp"

using yla::c16;
using yla::c8;
using yla::blocked::i32;

namespace {

// Complex staging with both parts of an element in one vector of doubles (COMPLEX(4) parts
// widened, exactly, and rounded back once): the bits of ram_to_cache (scalar_blocks.hpp), which
// stays the reference and takes a zero factor. Each part is the same two rounded products, their
// operands in the same order, and the same rounded sum or difference, both formed for the pair
// and the one the part needs kept.
using pair = double __attribute__((vector_size(16)));
using pair_single = float __attribute__((vector_size(8)));
using lanes = long long __attribute__((vector_size(16)));

template <class R>
void stage_pairs(yla::complex_of<R>* dst, i32 lddst, const yla::complex_of<R>* src, i32 ldsrc,
                 i32 rows, i32 cols, const yla::complex_of<R>* factor, i32 conj_flag) {
  const yla::complex_of<R> f = *factor;
  if (rows <= 0 || cols <= 0 || yla::cplx::is_zero(f)) {
    yla::blocked::ram_to_cache(dst, lddst, src, ldsrc, rows, cols, factor, conj_flag);
    return;
  }
  const bool one = yla::cplx::is_one(f);
  const double re = f.re, im = f.im;
  const pair fr = {re, re}, fi = {im, im}, f_ri = {re, im}, f_ir = {im, re};
  // The first lane of x and the second of y.
  const auto first_second = [](pair x, pair y) { return __builtin_shuffle(x, y, lanes{0, 3}); };
  // Each column asks for the one two columns on: the columns of a block are short runs far
  // apart, which the hardware does not fetch ahead of the copy by itself.
  const auto columns = [&](auto part) __attribute__((always_inline)) {
    for (i32 c = 0; c < cols; ++c, dst += lddst, src += ldsrc) {
      if (c + 2 < cols) {
        const char* next = reinterpret_cast<const char*>(src + yla::blocked::at(0, 2, ldsrc));
        for (ptrdiff_t o = 0; o < ptrdiff_t(rows) * ptrdiff_t(sizeof *src); o += 64)
          __builtin_prefetch(next + o);
      }
      for (i32 r = 0; r < rows; ++r) {
        if constexpr (sizeof(R) == 8) {
          pair v;
          __builtin_memcpy(&v, &src[r], sizeof v);
          v = part(v);
          __builtin_memcpy(&dst[r], &v, sizeof v);
        } else {
          pair_single v;
          __builtin_memcpy(&v, &src[r], sizeof v);
          v = __builtin_convertvector(part(__builtin_convertvector(v, pair)), pair_single);
          __builtin_memcpy(&dst[r], &v, sizeof v);
        }
      }
    }
  };
  if (one && !conj_flag) {
    columns([](pair v) { return v; });
  } else if (one) {
    // (re, 0 - im): a zero imaginary part gives +0.
    columns([&](pair v) { return first_second(v, pair{0.0, 0.0} - v); });
  } else if (!conj_flag) {
    // f * s: (fr*sr - fi*si, fr*si + fi*sr).
    columns([&](pair v) {
      const pair x = fr * v, y = fi * __builtin_shuffle(v, lanes{1, 0});
      return first_second(x - y, x + y);
    });
  } else {
    // conj(s) * f: (sr*fr + si*fi, sr*fi - si*fr).
    columns([&](pair v) {
      const pair x = __builtin_shuffle(v, lanes{0, 0}) * f_ri;
      const pair y = __builtin_shuffle(v, lanes{1, 1}) * f_ir;
      return first_second(x + y, x - y);
    });
  }
}

}  // namespace

YLA_INTERNAL void __f___qv_dram_to_cache_(double* dst, i32 lddst, const double* src, i32 ldsrc,
                                          i32 rows, i32 cols, const double* factor) {
  yla::blocked::ram_to_cache(dst, lddst, src, ldsrc, rows, cols, factor);
}
YLA_INTERNAL void __f___qv_sram_to_cache_(float* dst, i32 lddst, const float* src, i32 ldsrc,
                                          i32 rows, i32 cols, const float* factor) {
  yla::blocked::ram_to_cache(dst, lddst, src, ldsrc, rows, cols, factor);
}
YLA_INTERNAL void __f___qv_zram_to_cache_(c16* dst, i32 lddst, const c16* src, i32 ldsrc, i32 rows,
                                          i32 cols, const c16* factor, i32 conj_flag) {
  stage_pairs(dst, lddst, src, ldsrc, rows, cols, factor, conj_flag);
}
YLA_INTERNAL void __f___qv_cram_to_cache_(c8* dst, i32 lddst, const c8* src, i32 ldsrc, i32 rows,
                                          i32 cols, const c8* factor, i32 conj_flag) {
  stage_pairs(dst, lddst, src, ldsrc, rows, cols, factor, conj_flag);
}
YLA_INTERNAL void __f___qv_dcache_to_ram_(double* dst, i32 lddst, const double* src, i32 ldsrc,
                                          i32 rows, i32 cols) {
  yla::blocked::cache_to_ram(dst, lddst, src, ldsrc, rows, cols);
}
YLA_INTERNAL void __f___qv_scache_to_ram_(float* dst, i32 lddst, const float* src, i32 ldsrc,
                                          i32 rows, i32 cols) {
  yla::blocked::cache_to_ram(dst, lddst, src, ldsrc, rows, cols);
}
YLA_INTERNAL void __f___qv_zcache_to_ram_(c16* dst, i32 lddst, const c16* src, i32 ldsrc, i32 rows,
                                          i32 cols) {
  yla::blocked::cache_to_ram(dst, lddst, src, ldsrc, rows, cols);
}
YLA_INTERNAL void __f___qv_ccache_to_ram_(c8* dst, i32 lddst, const c8* src, i32 ldsrc, i32 rows,
                                          i32 cols) {
  yla::blocked::cache_to_ram(dst, lddst, src, ldsrc, rows, cols);
}

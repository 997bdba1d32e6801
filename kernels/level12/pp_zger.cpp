// Complex rank-1 updates in COMPLEX(4) and COMPLEX(8).
//
// Complex rank-1 updates, A := alpha*x*conj(y)' + A (..gerc) and A := alpha*x*y' + A (..geru), in
// COMPLEX(4) and COMPLEX(8), one core. COMPLEX(4) forms every product of two single-precision
// parts exactly in double and rounds each part to double and then to single (sgl() below); for
// COMPLEX(8) sgl() is nothing.
//
// Columns in blocks of 4, then the left-over columns one at a time (the blocks change no result):
//     w(j) = sgl(alpha*conj(y(j)))   or   sgl(alpha*y(j)),  once per column
//     DO i = 1, M:  A(i,j) = A(i,j) + sgl(x(i)*w(j))
// With a chip mode above 1 the row loops of the blocks prefetch for writing, in the step on row
// i < M, D bytes beyond A(i, j + mod(i-1, 4)) (D = 80 for COMPLEX(8), 68 for COMPLEX(4)).
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla;
using namespace yla::kern;

template <class T, bool Conj>
void ger(const std::int32_t* m, const std::int32_t* n, const complex_of<T>* alpha,
         const complex_of<T>* x, const std::int32_t* incx, const complex_of<T>* y,
         const std::int32_t* incy, complex_of<T>* a, const std::int32_t* lda) {
  const bool prefetch = __f___qv_zhr_get_chip_() > 1;
  if (*m <= 0 || *n <= 0) return;
  const complex_of<T> al = *alpha;
  if (is_zero(al)) return;
  const index_t rows = *m, cols = *n, ix = *incx, iy = *incy, ld = *lda;
  x = origin(x, rows, ix);
  y = origin(y, cols, iy);
  const index_t distance = sizeof(T) == 8 ? 80 : 68;
  const index_t blocked = cols - cols % 4;
  for (index_t j = 0; j < cols; ++j) {
    const complex_of<T> yj = y[j * iy];
    const complex_of<T> w = narrow<T>(Conj ? mulc<double>(yj, al) : mul<double>(yj, al));
    complex_of<T>* col = a + j * ld;
    const bool fetch = prefetch && j < blocked && j % 4 == 0;
    for (index_t i = 0; i < rows; ++i) {
      if (fetch && i < rows - 1) prefetch_write(a + i + (j + i % 4) * ld, distance);
      const complex_of<T> p = product(x[i * ix], w);
      col[i].re = col[i].re + p.re;
      col[i].im = col[i].im + p.im;
    }
  }
}

}  // namespace

#define YLA_ZGER(name, T, conj)                                                                    \
  YLA_INTERNAL void name(const std::int32_t* m, const std::int32_t* n, const T* alpha, const T* x, \
                         const std::int32_t* incx, const T* y, const std::int32_t* incy, T* a,     \
                         const std::int32_t* lda) {                                                \
    ger<decltype(T::re), conj>(m, n, alpha, x, incx, y, incy, a, lda);                             \
  }
YLA_ZGER(__f___qv_pp_cgerc_, c8, true)
YLA_ZGER(__f___qv_pp_cgeru_, c8, false)
YLA_ZGER(__f___qv_pp_zgerc_, c16, true)
YLA_ZGER(__f___qv_pp_zgeru_, c16, false)

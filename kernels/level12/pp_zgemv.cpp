// Complex matrix-vector products in COMPLEX(8) and COMPLEX(4).
//
// Complex matrix-vector products, y := alpha*op(A)*x + beta*y, op(A) = A, its transpose or its
// conjugate transpose: __f___qv_pp_zgemv_ (COMPLEX(8)) and __f___qv_pp_cgemv_ (COMPLEX(4)), one
// core. COMPLEX(4) forms every product of two single-precision parts exactly in double, sums in
// double and rounds to single at the points marked sgl() below; for COMPLEX(8) sgl() is nothing.
//
// Beta pass first: (1,0) nothing, (0,0) stores (+0,+0) without reading, else y = sgl(y*beta).
// Plain form, columns in blocks of B (COMPLEX(8): 4; COMPLEX(4): 6 when A lies on a multiple of
// 8 bytes, 4 otherwise), then the left-over columns one at a time:
//     ax(c) = sgl(alpha*x(j+c));  DO i: t = y(i); t = t + A(i,j+c)*ax(c), c = 0..B-1; y(i) = sgl(t)
//     left-over j: ax = sgl(alpha*x(j)); DO i: y(i) = y(i) + sgl(A(i,j)*ax)
// Transposed and conjugated forms, for each output j:
//     s = 0; DO i: s = s + A(i,j)*x(i) (or conj(A(i,j))*x(i)); y(j) = y(j) + sgl(alpha*s)
// With a chip mode above 1 the row loops of the blocks prefetch, in the step on row i < M,
// D bytes beyond A(i+1, j + mod(i-1, B)); the results are the same.
#include "kernels/level12/simd_toolkit.hpp"
#include "kernels/level12/level12.hpp"

namespace {

using namespace yla;
using namespace yla::kern;

using cd = complex_of<double>;

template <class T>
struct zgemv : gemv_operands<complex_of<T>> {
  complex_of<T> alpha;
  index_t block;
  index_t distance;  // prefetch distance in bytes
};

template <class T>
inline void add_to(complex_of<T>& y, const complex_of<T>& v) {
  y.re = y.re + v.re;
  y.im = y.im + v.im;
}

template <class T, bool Prefetch>
inline void prefetch_row(const zgemv<T>& g, const complex_of<T>* a, index_t i) {
  if constexpr (Prefetch) {
    if (i < g.m - 1) prefetch_read(a + (i + 1) + (i % g.block) * g.lda, g.distance);
  }
}

template <class T, bool Prefetch>
void plain(const zgemv<T>& g) {
  const index_t b = g.block;
  index_t j = 0;
  for (; j + b <= g.n; j += b) {
    complex_of<T> ax[6];
    for (index_t c = 0; c < b; ++c) ax[c] = cplx::product(g.x[(j + c) * g.incx], g.alpha);
    const complex_of<T>* a = g.a + j * g.lda;
    for (index_t i = 0; i < g.m; ++i) {
      prefetch_row<T, Prefetch>(g, a, i);
      complex_of<T>& y = g.y[i * g.incy];
      cd t = {y.re, y.im};
      for (index_t c = 0; c < b; ++c) add_to(t, mul<double>(a[i + c * g.lda], ax[c]));
      y = narrow<T>(t);
    }
  }
  for (; j < g.n; ++j) {
    const complex_of<T> ax = cplx::product(g.x[j * g.incx], g.alpha);
    const complex_of<T>* a = g.a + j * g.lda;
    for (index_t i = 0; i < g.m; ++i) add_to(g.y[i * g.incy], cplx::product(a[i], ax));
  }
}

template <class T, bool Prefetch, bool Conj>
void dots(const zgemv<T>& g) {
  const index_t b = g.block;
  index_t j = 0;
  auto finish = [&](index_t col, const cd& s) {
    const cd alpha = {g.alpha.re, g.alpha.im};
    add_to(g.y[col * g.incy], narrow<T>(mul<double>(s, alpha)));
  };
  auto term = [](const complex_of<T>& a, const complex_of<T>& x) {
    return Conj ? mulc<double>(a, x) : mul<double>(a, x);
  };
  for (; j + b <= g.n; j += b) {
    cd s[6] = {};
    const complex_of<T>* a = g.a + j * g.lda;
    for (index_t i = 0; i < g.m; ++i) {
      prefetch_row<T, Prefetch>(g, a, i);
      const complex_of<T> x = g.x[i * g.incx];
      for (index_t c = 0; c < b; ++c) add_to(s[c], term(a[i + c * g.lda], x));
    }
    for (index_t c = 0; c < b; ++c) finish(j + c, s[c]);
  }
  for (; j < g.n; ++j) {
    cd s = {0.0, 0.0};
    const complex_of<T>* a = g.a + j * g.lda;
    for (index_t i = 0; i < g.m; ++i) add_to(s, term(a[i], g.x[i * g.incx]));
    finish(j, s);
  }
}

template <class T, bool Prefetch>
void product(const zgemv<T>& g, char form) {
  if (form == 'n') {
    plain<T, Prefetch>(g);
  } else if (form == 't') {
    dots<T, Prefetch, false>(g);
  } else {
    dots<T, Prefetch, true>(g);
  }
}

template <class T>
void gemv(const char* trans, const std::int32_t* m, const std::int32_t* n,
          const complex_of<T>* alpha, const complex_of<T>* a, const std::int32_t* lda,
          const complex_of<T>* x, const std::int32_t* incx, const complex_of<T>* beta,
          complex_of<T>* y, const std::int32_t* incy) {
  const bool prefetch = __f___qv_zhr_get_chip_() > 1;
  if (*m <= 0 || *n <= 0) return;
  zgemv<T> g;
  g.alpha = *alpha;
  const complex_of<T> be = *beta;
  if (is_zero(g.alpha) && is_one(be)) return;
  const char c = static_cast<char>(trans[0] | 0x20);
  const char form = c == 'n' || c == 't' ? c : 'c';
  g.set(form == 'n', m, n, a, lda, x, incx, y, incy);
  const index_t leny = g.leny(form == 'n');
  if (is_zero(be)) {
    for (index_t k = 0; k < leny; ++k) g.y[k * g.incy] = {0, 0};
  } else if (!is_one(be)) {
    for (index_t k = 0; k < leny; ++k) g.y[k * g.incy] = cplx::product(g.y[k * g.incy], be);
  }
  if (is_zero(g.alpha)) return;
  if constexpr (sizeof(T) == 8) {
    g.block = 4;
    g.distance = 72;
  } else if (aligned(a, 8)) {
    g.block = 6;
    g.distance = 52;
  } else {
    g.block = 4;
    g.distance = 36;
  }
  prefetch ? product<T, true>(g, form) : product<T, false>(g, form);
}

}  // namespace

YLA_INTERNAL void __f___qv_pp_cgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const c8* alpha, const c8* a,
                                     const std::int32_t* lda, const c8* x, const std::int32_t* incx,
                                     const c8* beta, c8* y, const std::int32_t* incy, std::size_t) {
  gemv(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}
YLA_INTERNAL void __f___qv_pp_zgemv_(const char* trans, const std::int32_t* m,
                                     const std::int32_t* n, const c16* alpha, const c16* a,
                                     const std::int32_t* lda, const c16* x,
                                     const std::int32_t* incx, const c16* beta, c16* y,
                                     const std::int32_t* incy, std::size_t) {
  gemv(trans, m, n, alpha, a, lda, x, incx, beta, y, incy);
}

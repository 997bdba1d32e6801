// The BLAS-style entry points: GEMM and GEMV in the four precisions (s, d, c, z).
#define YLA_BLAS_PRECISIONS(X) X(s) X(d) X(c) X(z)
#define YLA_GEMM_NAME(p) __f95_##p##gemm_
#define YLA_GEMV_NAME(p) __f95_##p##gemv_

#define YLA_BLAS_EXPORT(p) YLA_V12(YLA_GEMM_NAME(p)) YLA_V12(YLA_GEMV_NAME(p))

#ifdef YLA_EXPORT_LIST
YLA_BLAS_PRECISIONS(YLA_BLAS_EXPORT)
#endif

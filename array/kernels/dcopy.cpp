// Copy of REAL(8) vectors with any increments.
#include "array/kernels/trans_core.hpp"

YLA_INTERNAL void YLA_QV_DCOPY(const yla::sword_t* count, const double* x, const yla::sword_t* incx,
                               double* y, const yla::sword_t* incy) {
  yla::trans::copy(count, x, incx, y, incy);
}

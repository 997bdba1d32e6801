// Copy of REAL(4) vectors with any increments.
#include "array/kernels/trans_core.hpp"

YLA_INTERNAL void YLA_QV_SCOPY(const yla::sword_t* count, const float* x, const yla::sword_t* incx,
                               float* y, const yla::sword_t* incy) {
  yla::trans::copy(count, x, incx, y, incy);
}

// The instruction-set level of the product loops (array2/products_isa.hpp).
#include "array2/products_isa.hpp"

#include <cstdint>

namespace yla::products {

isa_level product_isa() {
#if UINTPTR_MAX == 0xFFFFFFFFu
  // The 32-bit build runs the plain loops: its AVX2 build of the matrix tiles was seen reading
  // past the end of MATRIX_A (INTEGER(4) by REAL(8), one-row tiles), which the 64-bit build of
  // the same source does not do on the same tests.
  return isa_base;
#else
  switch (isa::current()) {
    case isa::avx512:
      return isa_avx512;
    case isa::avx2:
      return isa_avx2;
    default:
      return isa_base;
  }
#endif
}

}  // namespace yla::products

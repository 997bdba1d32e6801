// The instruction-set level of the product loops (array2/products_isa.hpp).
#include "array2/products_isa.hpp"

namespace yla::products {

isa_level product_isa() {
  switch (isa::current()) {
    case isa::avx512:
      return isa_avx512;
    case isa::avx2:
      return isa_avx2;
    default:
      return isa_base;
  }
}

}  // namespace yla::products

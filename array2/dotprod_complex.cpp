// DOT_PRODUCT with a complex operand: the result is stored through the caller's result address.
#include "array2/dotprod.hpp"

YLA_PAIRS_COMPLEX(YLA_DOTPROD_COMPLEX_ENTRY)

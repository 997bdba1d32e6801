// DOT_PRODUCT of integer, real and logical vectors (the complex members are in
// dotprod_complex.cpp): each member is the frame of array2/dotprod.hpp on its kind pair.
#include "array2/dotprod.hpp"

YLA_PAIRS_INTEGER(YLA_DOTPROD_VALUE_ENTRY)
YLA_PAIRS_REAL(YLA_DOTPROD_VALUE_ENTRY)
YLA_PAIRS_LOGICAL(YLA_DOTPROD_VALUE_ENTRY)

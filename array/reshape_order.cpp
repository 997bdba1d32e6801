// The 49 RESHAPE members with ORDER.
#include "array/reshape.hpp"

YLA_RESHAPE_PAIRS(YLA_RESHAPE_O_ENTRY)

// The 49 RESHAPE members with PAD.
#include "array/reshape.hpp"

YLA_RESHAPE_PAIRS(YLA_RESHAPE_P_ENTRY)

// The 49 RESHAPE members without ORDER or PAD.
#include "array/reshape.hpp"

YLA_RESHAPE_PAIRS(YLA_RESHAPE_ENTRY)

// The 49 RESHAPE members with PAD and ORDER.
#include "array/reshape.hpp"

YLA_RESHAPE_PAIRS(YLA_RESHAPE_PO_ENTRY)

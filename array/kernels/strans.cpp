// Transposition of REAL(4) matrices: out of place, scaled and in place.
#include "array/kernels/trans_core.hpp"

YLA_TRANS_KERNEL(__f___qv_strans_, float, YLA_QV_SCOPY, "strans.cpp")

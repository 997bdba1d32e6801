// Transposition of REAL(8) matrices: out of place, scaled and in place.
#include "array/kernels/trans_core.hpp"

YLA_TRANS_KERNEL(__f___qv_dtrans_, double, YLA_QV_DCOPY, "dtrans.cpp")

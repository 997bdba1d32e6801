! TRANSPOSE as gfortran computes it, for the element widths that have a Fortran type here:
! INTEGER(1), INTEGER(2), REAL(4), REAL(8) and COMPLEX(8) (1, 2, 4, 8 and 16 bytes).
#define ORACLE_NAME oracle_transpose_i1
#define ORACLE_TYPE integer(c_int8_t)
#include "transpose.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_transpose_i2
#define ORACLE_TYPE integer(c_int16_t)
#include "transpose.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_transpose_r4
#define ORACLE_TYPE real(c_float)
#include "transpose.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_transpose_r8
#define ORACLE_TYPE real(c_double)
#include "transpose.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_transpose_c16
#define ORACLE_TYPE complex(c_double_complex)
#include "transpose.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

! A fresh result, as an expression TRANSPOSE(A(1:m:step, :)) gives it: allocated with malloc
! and handed to the caller, who frees it. a is the whole lda by n parent array; step 1 and
! lda = m is the contiguous case.
#define ORACLE_NAME oracle_transpose_new_r8
#define ORACLE_TYPE real(c_double)
#include "transpose_new.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_transpose_new_r4
#define ORACLE_TYPE real(c_float)
#include "transpose_new.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

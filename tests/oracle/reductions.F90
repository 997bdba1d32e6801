! ALL, ANY and COUNT as gfortran computes them, on a dense rank-3 LOGICAL(k) array of extents
! e(1:3). op selects the intrinsic (0 ALL, 1 ANY, 2 COUNT) and dim the form (0 for the whole
! array, else the dimension). ALL and ANY write to l, COUNT to c; results along a dimension come
! back densely in array element order.

#define ORACLE_NAME oracle_reduce3_l1
#define ORACLE_TYPE logical(1)
#include "reduce3.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_reduce3_l2
#define ORACLE_TYPE logical(2)
#include "reduce3.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_reduce3_l4
#define ORACLE_TYPE logical(4)
#include "reduce3.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_reduce3_l8
#define ORACLE_TYPE logical(8)
#include "reduce3.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

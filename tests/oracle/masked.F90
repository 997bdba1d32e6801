! MERGE, PACK and UNPACK as gfortran computes them, on dense rank-3 REAL(8) arrays of extents
! e(1:3) under a LOGICAL(k) MASK of the same shape. op selects the intrinsic: 0 MERGE(a, b, mask),
! 1 PACK(a, mask), 2 PACK(a, mask, v), 3 UNPACK(v, mask, b). The result is written densely in
! array element order to r and its number of elements to n.

#define ORACLE_NAME oracle_masked3_l1
#define ORACLE_TYPE logical(1)
#include "masked.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_masked3_l2
#define ORACLE_TYPE logical(2)
#include "masked.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_masked3_l4
#define ORACLE_TYPE logical(4)
#include "masked.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

#define ORACLE_NAME oracle_masked3_l8
#define ORACLE_TYPE logical(8)
#include "masked.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE

! For timing: freshly allocated results, as the run-time's entries return them, under a
! LOGICAL(4) MASK; each hands back one element so that the work cannot be dropped.
function oracle_merge2_fresh(n1, n2, t, f, mask) result(last) bind(C, name="oracle_merge2_fresh")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: n1, n2
  real(c_double), intent(in) :: t(n1, n2), f(n1, n2)
  logical(4), intent(in) :: mask(n1, n2)
  real(c_double) :: last
  real(c_double), allocatable :: r(:, :)
  r = merge(t, f, mask)
  last = r(n1, n2)
end function oracle_merge2_fresh

function oracle_pack1_fresh(n, a, mask) result(last) bind(C, name="oracle_pack1_fresh")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: n
  real(c_double), intent(in) :: a(n)
  logical(4), intent(in) :: mask(n)
  real(c_double) :: last
  real(c_double), allocatable :: r(:)
  r = pack(a, mask)
  last = 0
  if (size(r) > 0) last = r(size(r))
end function oracle_pack1_fresh

function oracle_unpack1_fresh(n, nv, v, mask, f) result(last) &
    bind(C, name="oracle_unpack1_fresh")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: n, nv
  real(c_double), intent(in) :: v(nv), f(n)
  logical(4), intent(in) :: mask(n)
  real(c_double) :: last
  real(c_double), allocatable :: r(:)
  r = unpack(v, mask, f)
  last = r(n)
end function oracle_unpack1_fresh

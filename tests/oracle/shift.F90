! CSHIFT and EOSHIFT as gfortran computes them. form selects the intrinsic and the form of its
! arguments: 0 CSHIFT with an array SHIFT, 1 CSHIFT with a scalar SHIFT, 2 to 5 EOSHIFT with
! SHIFT and BOUNDARY an array (a) or a scalar (s) in the order aa, as, sa, ss. Array SHIFT and
! BOUNDARY arguments come densely in array element order, with ARRAY's shape without DIM;
! scalars come as sval and bval. The result goes densely to res, in array element order.

! A rank-3 REAL(8) ARRAY of n1 by n2 by n3.
subroutine oracle_shift3(form, n1, n2, n3, a, shift, sval, bnd, bval, dim, res) &
    bind(C, name="oracle_shift3")
  use, intrinsic :: iso_c_binding, only: c_int, c_int64_t, c_double
  implicit none
  integer(c_int), value :: form, n1, n2, n3, dim
  real(c_double), intent(in) :: a(n1, n2, n3), bnd(*)
  integer(c_int64_t), intent(in) :: shift(*)
  integer(c_int64_t), value :: sval
  real(c_double), value :: bval
  real(c_double), intent(out) :: res(n1, n2, n3)
  integer(c_int64_t), allocatable :: s(:, :)
  real(c_double), allocatable :: b(:, :)
  integer :: m(2)
  select case (dim)
  case (1)
    m = [n2, n3]
  case (2)
    m = [n1, n3]
  case default
    m = [n1, n2]
  end select
  s = reshape(shift(1:m(1) * m(2)), m)
  b = reshape(bnd(1:m(1) * m(2)), m)
  select case (form)
  case (0)
    res = cshift(a, s, dim)
  case (1)
    res = cshift(a, sval, dim)
  case (2)
    res = eoshift(a, s, b, dim)
  case (3)
    res = eoshift(a, s, bval, dim)
  case (4)
    res = eoshift(a, sval, b, dim)
  case default
    res = eoshift(a, sval, bval, dim)
  end select
end subroutine oracle_shift3

! A rank-1 REAL(8) ARRAY of n: the scalar forms 1 and 5 only.
subroutine oracle_shift1(form, n, a, sval, bval, res) bind(C, name="oracle_shift1")
  use, intrinsic :: iso_c_binding, only: c_int, c_int64_t, c_double
  implicit none
  integer(c_int), value :: form, n
  real(c_double), intent(in) :: a(n)
  integer(c_int64_t), value :: sval
  real(c_double), value :: bval
  real(c_double), intent(out) :: res(n)
  if (form == 1) then
    res = cshift(a, sval)
  else
    res = eoshift(a, sval, bval)
  end if
end subroutine oracle_shift1

! For timing: forms 0, 1, 2 and 5 into a freshly allocated result each call, as the run-time's
! entries return one; the last element is handed back so that the work cannot be dropped.
! The rank-2 REAL(8) ARRAY is n1 by n2 (DIM 1 or 2), the rank-3 INTEGER(4) one n1 by n2 by n3
! (DIM 3 only).
#define ORACLE_NAME oracle_shift2_fresh_r8
#define ORACLE_TYPE real(c_double)
#define ORACLE_RANK 2
#define ORACLE_WHOLE (:, :)
#include "shift_fresh.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE
#undef ORACLE_RANK
#undef ORACLE_WHOLE

#define ORACLE_NAME oracle_shift3_fresh_i4
#define ORACLE_TYPE integer(c_int32_t)
#define ORACLE_RANK 3
#define ORACLE_WHOLE (:, :, :)
#include "shift_fresh.inc"
#undef ORACLE_NAME
#undef ORACLE_TYPE
#undef ORACLE_RANK
#undef ORACLE_WHOLE

! SPREAD as gfortran computes it, on REAL(8) data; results come back densely in array element
! order.
subroutine oracle_spread1(src, n, dim, ncopies, res) bind(C, name="oracle_spread1")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: n, dim, ncopies
  real(c_double), intent(in) :: src(n)
  real(c_double), intent(inout) :: res(*)
  real(c_double), allocatable :: t(:, :)
  t = spread(src, dim, ncopies)
  res(1:size(t)) = reshape(t, [size(t)])
end subroutine oracle_spread1

subroutine oracle_spread2(src, n1, n2, dim, ncopies, res) bind(C, name="oracle_spread2")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: n1, n2, dim, ncopies
  real(c_double), intent(in) :: src(n1, n2)
  real(c_double), intent(inout) :: res(*)
  real(c_double), allocatable :: t(:, :, :)
  t = spread(src, dim, ncopies)
  res(1:size(t)) = reshape(t, [size(t)])
end subroutine oracle_spread2

! For timing: a freshly allocated result each call, as the run-time's entries return one; the
! last element is handed back so that the work cannot be dropped.
function oracle_spread1_fresh(src, n, dim, ncopies) result(last) &
    bind(C, name="oracle_spread1_fresh")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: n, dim, ncopies
  real(c_double), intent(in) :: src(n)
  real(c_double) :: last
  real(c_double), allocatable :: t(:, :)
  t = spread(src, dim, ncopies)
  last = t(size(t, 1), size(t, 2))
end function oracle_spread1_fresh

function oracle_spread2_fresh(src, n1, n2, dim, ncopies) result(last) &
    bind(C, name="oracle_spread2_fresh")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: n1, n2, dim, ncopies
  real(c_double), intent(in) :: src(n1, n2)
  real(c_double) :: last
  real(c_double), allocatable :: t(:, :, :)
  t = spread(src, dim, ncopies)
  last = t(size(t, 1), size(t, 2), size(t, 3))
end function oracle_spread2_fresh

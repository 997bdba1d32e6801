! LBOUND, UBOUND and SIZE as gfortran computes them.
subroutine oracle_bounds3(lo, ext, lb, ub, sz) bind(C, name="oracle_bounds3")
  use, intrinsic :: iso_c_binding, only: c_int64_t
  implicit none
  integer(c_int64_t), intent(in) :: lo(3), ext(3)
  integer(c_int64_t), intent(out) :: lb(3), ub(3), sz
  real, allocatable :: a(:, :, :)
  allocate (a(lo(1):lo(1) + ext(1) - 1, lo(2):lo(2) + ext(2) - 1, lo(3):lo(3) + ext(3) - 1))
  lb = lbound(a, kind=c_int64_t)
  ub = ubound(a, kind=c_int64_t)
  sz = size(a, kind=c_int64_t)
  deallocate (a)
end subroutine oracle_bounds3

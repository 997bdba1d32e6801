! RESHAPE as gfortran computes it, on REAL(8) data. The result's rank m (1..7) is chosen at run
! time; the result comes back densely in array element order. ORDER and PAD may be absent (a
! null pointer from C).
!
! gfortran passes an absent explicit-shape dummy on as present, so each combination of
! arguments has its own branch.
#define PLAIN(M) case (M); res(1:r) = reshape(reshape(src, shape(1:M)), [r])
#define WITH_PAD(M) case (M); res(1:r) = reshape(reshape(src, shape(1:M), pad), [r])
#define WITH_ORDER(M) case (M); res(1:r) = reshape(reshape(src, shape(1:M), order=order), [r])
#define WITH_BOTH(M) case (M); res(1:r) = reshape(reshape(src, shape(1:M), pad, order), [r])

subroutine oracle_reshape(ns, src, m, shape, order, np, pad, res) bind(C, name="oracle_reshape")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: ns, m, np
  real(c_double), intent(in) :: src(ns)
  integer(c_int), intent(in) :: shape(m)
  integer(c_int), intent(in), optional :: order(m)
  real(c_double), intent(in), optional :: pad(np)
  real(c_double), intent(inout) :: res(*)
  integer :: r
  r = product(shape)
  if (present(pad) .and. present(order)) then
    select case (m)
    WITH_BOTH(1)
    WITH_BOTH(2)
    WITH_BOTH(3)
    WITH_BOTH(4)
    WITH_BOTH(5)
    WITH_BOTH(6)
    WITH_BOTH(7)
    end select
  else if (present(pad)) then
    select case (m)
    WITH_PAD(1)
    WITH_PAD(2)
    WITH_PAD(3)
    WITH_PAD(4)
    WITH_PAD(5)
    WITH_PAD(6)
    WITH_PAD(7)
    end select
  else if (present(order)) then
    select case (m)
    WITH_ORDER(1)
    WITH_ORDER(2)
    WITH_ORDER(3)
    WITH_ORDER(4)
    WITH_ORDER(5)
    WITH_ORDER(6)
    WITH_ORDER(7)
    end select
  else
    select case (m)
    PLAIN(1)
    PLAIN(2)
    PLAIN(3)
    PLAIN(4)
    PLAIN(5)
    PLAIN(6)
    PLAIN(7)
    end select
  end if
end subroutine oracle_reshape

! For timing: a fresh rank-2 or rank-3 result from a dense n1 by n2 SOURCE, as an expression
! RESHAPE(a, shape[, ORDER=order]) gives it; the last element is handed back so that the work
! cannot be dropped. order is ignored when it is a null pointer.
function oracle_reshape2_fresh(n1, n2, src, shape, order) result(last) &
    bind(C, name="oracle_reshape2_fresh")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: n1, n2
  real(c_double), intent(in) :: src(n1, n2)
  integer(c_int), intent(in) :: shape(2)
  integer(c_int), intent(in), optional :: order(2)
  real(c_double) :: last
  real(c_double), allocatable :: t(:, :)
  if (present(order)) then
    t = reshape(src, shape, order=order)
  else
    t = reshape(src, shape)
  end if
  last = t(shape(1), shape(2))
end function oracle_reshape2_fresh

function oracle_reshape3_fresh(n1, n2, src, shape, order) result(last) &
    bind(C, name="oracle_reshape3_fresh")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: n1, n2
  real(c_double), intent(in) :: src(n1, n2)
  integer(c_int), intent(in) :: shape(3)
  integer(c_int), intent(in), optional :: order(3)
  real(c_double) :: last
  real(c_double), allocatable :: t(:, :, :)
  if (present(order)) then
    t = reshape(src, shape, order=order)
  else
    t = reshape(src, shape)
  end if
  last = t(shape(1), shape(2), shape(3))
end function oracle_reshape3_fresh

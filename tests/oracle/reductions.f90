! ALL, ANY and COUNT as gfortran computes them, on a dense rank-3 LOGICAL(k) array of extents
! e(1:3). op selects the intrinsic (0 ALL, 1 ANY, 2 COUNT) and dim the form (0 for the whole
! array, else the dimension). ALL and ANY write to l, COUNT to c; results along a dimension come
! back densely in array element order.

subroutine oracle_reduce3_l1(op, e, mask, dim, l, c) bind(C, name="oracle_reduce3_l1")
  use, intrinsic :: iso_c_binding, only: c_int
  implicit none
  integer(c_int), value :: op, dim
  integer(c_int), intent(in) :: e(3)
  logical(1), intent(in) :: mask(e(1), e(2), e(3))
  logical(1), intent(inout) :: l(*)
  integer(c_int), intent(inout) :: c(*)
  select case (dim)
  case (0)
    select case (op)
    case (0)
      l(1) = all(mask)
    case (1)
      l(1) = any(mask)
    case default
      c(1) = count(mask)
    end select
  case (1)
    call along(l, c, e(2), e(3))
  case (2)
    call along(l, c, e(1), e(3))
  case default
    call along(l, c, e(1), e(2))
  end select
contains
  subroutine along(lr, cr, r1, r2)
    integer(c_int), intent(in) :: r1, r2
    logical(1), intent(inout) :: lr(r1, r2)
    integer(c_int), intent(inout) :: cr(r1, r2)
    select case (op)
    case (0)
      lr = all(mask, dim)
    case (1)
      lr = any(mask, dim)
    case default
      cr = count(mask, dim)
    end select
  end subroutine along
end subroutine oracle_reduce3_l1

subroutine oracle_reduce3_l2(op, e, mask, dim, l, c) bind(C, name="oracle_reduce3_l2")
  use, intrinsic :: iso_c_binding, only: c_int
  implicit none
  integer(c_int), value :: op, dim
  integer(c_int), intent(in) :: e(3)
  logical(2), intent(in) :: mask(e(1), e(2), e(3))
  logical(2), intent(inout) :: l(*)
  integer(c_int), intent(inout) :: c(*)
  select case (dim)
  case (0)
    select case (op)
    case (0)
      l(1) = all(mask)
    case (1)
      l(1) = any(mask)
    case default
      c(1) = count(mask)
    end select
  case (1)
    call along(l, c, e(2), e(3))
  case (2)
    call along(l, c, e(1), e(3))
  case default
    call along(l, c, e(1), e(2))
  end select
contains
  subroutine along(lr, cr, r1, r2)
    integer(c_int), intent(in) :: r1, r2
    logical(2), intent(inout) :: lr(r1, r2)
    integer(c_int), intent(inout) :: cr(r1, r2)
    select case (op)
    case (0)
      lr = all(mask, dim)
    case (1)
      lr = any(mask, dim)
    case default
      cr = count(mask, dim)
    end select
  end subroutine along
end subroutine oracle_reduce3_l2

subroutine oracle_reduce3_l4(op, e, mask, dim, l, c) bind(C, name="oracle_reduce3_l4")
  use, intrinsic :: iso_c_binding, only: c_int
  implicit none
  integer(c_int), value :: op, dim
  integer(c_int), intent(in) :: e(3)
  logical(4), intent(in) :: mask(e(1), e(2), e(3))
  logical(4), intent(inout) :: l(*)
  integer(c_int), intent(inout) :: c(*)
  select case (dim)
  case (0)
    select case (op)
    case (0)
      l(1) = all(mask)
    case (1)
      l(1) = any(mask)
    case default
      c(1) = count(mask)
    end select
  case (1)
    call along(l, c, e(2), e(3))
  case (2)
    call along(l, c, e(1), e(3))
  case default
    call along(l, c, e(1), e(2))
  end select
contains
  subroutine along(lr, cr, r1, r2)
    integer(c_int), intent(in) :: r1, r2
    logical(4), intent(inout) :: lr(r1, r2)
    integer(c_int), intent(inout) :: cr(r1, r2)
    select case (op)
    case (0)
      lr = all(mask, dim)
    case (1)
      lr = any(mask, dim)
    case default
      cr = count(mask, dim)
    end select
  end subroutine along
end subroutine oracle_reduce3_l4

subroutine oracle_reduce3_l8(op, e, mask, dim, l, c) bind(C, name="oracle_reduce3_l8")
  use, intrinsic :: iso_c_binding, only: c_int
  implicit none
  integer(c_int), value :: op, dim
  integer(c_int), intent(in) :: e(3)
  logical(8), intent(in) :: mask(e(1), e(2), e(3))
  logical(8), intent(inout) :: l(*)
  integer(c_int), intent(inout) :: c(*)
  select case (dim)
  case (0)
    select case (op)
    case (0)
      l(1) = all(mask)
    case (1)
      l(1) = any(mask)
    case default
      c(1) = count(mask)
    end select
  case (1)
    call along(l, c, e(2), e(3))
  case (2)
    call along(l, c, e(1), e(3))
  case default
    call along(l, c, e(1), e(2))
  end select
contains
  subroutine along(lr, cr, r1, r2)
    integer(c_int), intent(in) :: r1, r2
    logical(8), intent(inout) :: lr(r1, r2)
    integer(c_int), intent(inout) :: cr(r1, r2)
    select case (op)
    case (0)
      lr = all(mask, dim)
    case (1)
      lr = any(mask, dim)
    case default
      cr = count(mask, dim)
    end select
  end subroutine along
end subroutine oracle_reduce3_l8

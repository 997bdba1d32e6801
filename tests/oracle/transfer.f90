! TRANSFER as gfortran computes it: a rank-2 INTEGER(2) SOURCE reread as CHARACTER elements of
! mlen bytes. Results come back as bytes, with their element count.

! Array MOLD; SIZE present when size >= 0.
subroutine oracle_transfer2_array(src, n1, n2, mlen, size, res, nres) &
    bind(C, name="oracle_transfer2_array")
  use, intrinsic :: iso_c_binding, only: c_int, c_int16_t, c_char
  implicit none
  integer(c_int), value :: n1, n2, mlen, size
  integer(c_int16_t), intent(in) :: src(n1, n2)
  character(kind=c_char), intent(inout) :: res(*)
  integer(c_int), intent(out) :: nres
  character(len=mlen, kind=c_char) :: mold(1)
  character(len=mlen, kind=c_char), allocatable :: r(:)
  integer :: k
  mold = ''
  if (size >= 0) then
    r = transfer(src, mold, size)
  else
    r = transfer(src, mold)
  end if
  nres = ubound(r, 1)
  do k = 1, nres
    res((k - 1) * mlen + 1:k * mlen) = transfer(r(k), res(1:mlen))
  end do
end subroutine oracle_transfer2_array

! Scalar MOLD: a scalar result of mlen bytes.
subroutine oracle_transfer2_scalar(src, n1, n2, mlen, res) bind(C, name="oracle_transfer2_scalar")
  use, intrinsic :: iso_c_binding, only: c_int, c_int16_t, c_char
  implicit none
  integer(c_int), value :: n1, n2, mlen
  integer(c_int16_t), intent(in) :: src(n1, n2)
  character(kind=c_char), intent(inout) :: res(*)
  character(len=mlen, kind=c_char) :: mold, r
  mold = ''
  r = transfer(src, mold)
  res(1:mlen) = transfer(r, res(1:mlen))
end subroutine oracle_transfer2_scalar

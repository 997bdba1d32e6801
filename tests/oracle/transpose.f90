! TRANSPOSE as gfortran computes it, for the element widths that have a Fortran type here:
! INTEGER(1), INTEGER(2), REAL(4), REAL(8) and COMPLEX(8) (1, 2, 4, 8 and 16 bytes).
subroutine oracle_transpose_i1(m, n, a, b) bind(C, name="oracle_transpose_i1")
  use, intrinsic :: iso_c_binding, only: c_int, c_int8_t
  implicit none
  integer(c_int), value :: m, n
  integer(c_int8_t), intent(in) :: a(m, n)
  integer(c_int8_t), intent(out) :: b(n, m)
  b = transpose(a)
end subroutine oracle_transpose_i1

subroutine oracle_transpose_i2(m, n, a, b) bind(C, name="oracle_transpose_i2")
  use, intrinsic :: iso_c_binding, only: c_int, c_int16_t
  implicit none
  integer(c_int), value :: m, n
  integer(c_int16_t), intent(in) :: a(m, n)
  integer(c_int16_t), intent(out) :: b(n, m)
  b = transpose(a)
end subroutine oracle_transpose_i2

subroutine oracle_transpose_r4(m, n, a, b) bind(C, name="oracle_transpose_r4")
  use, intrinsic :: iso_c_binding, only: c_int, c_float
  implicit none
  integer(c_int), value :: m, n
  real(c_float), intent(in) :: a(m, n)
  real(c_float), intent(out) :: b(n, m)
  b = transpose(a)
end subroutine oracle_transpose_r4

subroutine oracle_transpose_r8(m, n, a, b) bind(C, name="oracle_transpose_r8")
  use, intrinsic :: iso_c_binding, only: c_int, c_double
  implicit none
  integer(c_int), value :: m, n
  real(c_double), intent(in) :: a(m, n)
  real(c_double), intent(out) :: b(n, m)
  b = transpose(a)
end subroutine oracle_transpose_r8

subroutine oracle_transpose_c16(m, n, a, b) bind(C, name="oracle_transpose_c16")
  use, intrinsic :: iso_c_binding, only: c_int, c_double_complex
  implicit none
  integer(c_int), value :: m, n
  complex(c_double_complex), intent(in) :: a(m, n)
  complex(c_double_complex), intent(out) :: b(n, m)
  b = transpose(a)
end subroutine oracle_transpose_c16

! A fresh result, as an expression TRANSPOSE(A(1:m:step, :)) gives it: allocated with malloc
! and handed to the caller, who frees it. a is the whole lda by n parent array; step 1 and
! lda = m is the contiguous case.
function oracle_transpose_new_r8(m, n, lda, step, a) bind(C, name="oracle_transpose_new_r8") &
    result(p)
  use, intrinsic :: iso_c_binding, only: c_int, c_double, c_ptr, c_loc
  implicit none
  integer(c_int), value :: m, n, lda, step
  real(c_double), intent(in) :: a(lda, n)
  type(c_ptr) :: p
  real(c_double), pointer :: b(:, :)
  allocate (b(n, m))
  if (step == 1) then
    b = transpose(a(1:m, :))
  else
    b = transpose(a(1:(m - 1) * step + 1:step, :))
  end if
  p = c_loc(b)
end function oracle_transpose_new_r8

function oracle_transpose_new_r4(m, n, lda, step, a) bind(C, name="oracle_transpose_new_r4") &
    result(p)
  use, intrinsic :: iso_c_binding, only: c_int, c_float, c_ptr, c_loc
  implicit none
  integer(c_int), value :: m, n, lda, step
  real(c_float), intent(in) :: a(lda, n)
  type(c_ptr) :: p
  real(c_float), pointer :: b(:, :)
  allocate (b(n, m))
  if (step == 1) then
    b = transpose(a(1:m, :))
  else
    b = transpose(a(1:(m - 1) * step + 1:step, :))
  end if
  p = c_loc(b)
end function oracle_transpose_new_r4

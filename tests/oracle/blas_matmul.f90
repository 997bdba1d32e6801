! gfortran's MATMUL of REAL(8) and COMPLEX(8) matrices and vectors, for the kernel-backed
! members' benchmarks.
subroutine oracle_matmul_r8(m, k, n, a, b, c) bind(C)
  use iso_c_binding
  integer(c_int), value :: m, k, n
  real(c_double), intent(in) :: a(m, k), b(k, n)
  real(c_double), intent(out) :: c(m, n)
  c = matmul(a, b)
end subroutine

subroutine oracle_matmul_c16(m, k, n, a, b, c) bind(C)
  use iso_c_binding
  integer(c_int), value :: m, k, n
  complex(c_double_complex), intent(in) :: a(m, k), b(k, n)
  complex(c_double_complex), intent(out) :: c(m, n)
  c = matmul(a, b)
end subroutine

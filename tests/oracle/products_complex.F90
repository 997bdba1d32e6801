! DOT_PRODUCT and MATMUL as gfortran computes them, for the complex kind pairs: one routine
! oracle_products_<a><b> per pair (body in products.inc), its result in the kind that MATMUL
! gives the pair.

#define ORACLE_NAME oracle_products_c8i1
#define TA complex(4)
#define TB integer(1)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_c8i2
#define TA complex(4)
#define TB integer(2)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_c8i4
#define TA complex(4)
#define TB integer(4)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_c8i8
#define TA complex(4)
#define TB integer(8)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_c8r4
#define TA complex(4)
#define TB real(4)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_c8r8
#define TA complex(4)
#define TB real(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_c8r16
#define TA complex(4)
#define TB real(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c8c16
#define TA complex(4)
#define TB complex(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_c8c32
#define TA complex(4)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16i1
#define TA complex(8)
#define TB integer(1)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16i2
#define TA complex(8)
#define TB integer(2)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16i4
#define TA complex(8)
#define TB integer(4)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16i8
#define TA complex(8)
#define TB integer(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16r4
#define TA complex(8)
#define TB real(4)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16r8
#define TA complex(8)
#define TB real(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16r16
#define TA complex(8)
#define TB real(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16c8
#define TA complex(8)
#define TB complex(4)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16c32
#define TA complex(8)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32i1
#define TA complex(16)
#define TB integer(1)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32i2
#define TA complex(16)
#define TB integer(2)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32i4
#define TA complex(16)
#define TB integer(4)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32i8
#define TA complex(16)
#define TB integer(8)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32r4
#define TA complex(16)
#define TB real(4)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32r8
#define TA complex(16)
#define TB real(8)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32r16
#define TA complex(16)
#define TB real(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32c8
#define TA complex(16)
#define TB complex(4)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32c16
#define TA complex(16)
#define TB complex(8)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c32c32
#define TA complex(16)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_i1c8
#define TA integer(1)
#define TB complex(4)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2c8
#define TA integer(2)
#define TB complex(4)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4c8
#define TA integer(4)
#define TB complex(4)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8c8
#define TA integer(8)
#define TB complex(4)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4c8
#define TA real(4)
#define TB complex(4)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8c8
#define TA real(8)
#define TB complex(4)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16c8
#define TA real(16)
#define TB complex(4)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_i1c16
#define TA integer(1)
#define TB complex(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2c16
#define TA integer(2)
#define TB complex(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4c16
#define TA integer(4)
#define TB complex(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8c16
#define TA integer(8)
#define TB complex(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4c16
#define TA real(4)
#define TB complex(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8c16
#define TA real(8)
#define TB complex(8)
#define TR complex(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16c16
#define TA real(16)
#define TB complex(8)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_i1c32
#define TA integer(1)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_i2c32
#define TA integer(2)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_i4c32
#define TA integer(4)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_i8c32
#define TA integer(8)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r4c32
#define TA real(4)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r8c32
#define TA real(8)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_r16c32
#define TA real(16)
#define TB complex(16)
#define TR complex(16)
#include "products.inc"

#define ORACLE_NAME oracle_products_c8c8
#define TA complex(4)
#define TB complex(4)
#define TR complex(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_c16c16
#define TA complex(8)
#define TB complex(8)
#define TR complex(8)
#include "products.inc"

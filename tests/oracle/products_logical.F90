! DOT_PRODUCT and MATMUL as gfortran computes them, for the logical kind pairs: one routine
! oracle_products_<a><b> per pair (body in products.inc), its result in the kind that MATMUL
! gives the pair.

#define ORACLE_NAME oracle_products_l1l1
#define TA logical(1)
#define TB logical(1)
#define TR logical(1)
#include "products.inc"

#define ORACLE_NAME oracle_products_l1l2
#define TA logical(1)
#define TB logical(2)
#define TR logical(2)
#include "products.inc"

#define ORACLE_NAME oracle_products_l1l4
#define TA logical(1)
#define TB logical(4)
#define TR logical(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_l1l8
#define TA logical(1)
#define TB logical(8)
#define TR logical(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_l2l1
#define TA logical(2)
#define TB logical(1)
#define TR logical(2)
#include "products.inc"

#define ORACLE_NAME oracle_products_l2l2
#define TA logical(2)
#define TB logical(2)
#define TR logical(2)
#include "products.inc"

#define ORACLE_NAME oracle_products_l2l4
#define TA logical(2)
#define TB logical(4)
#define TR logical(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_l2l8
#define TA logical(2)
#define TB logical(8)
#define TR logical(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_l4l1
#define TA logical(4)
#define TB logical(1)
#define TR logical(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_l4l2
#define TA logical(4)
#define TB logical(2)
#define TR logical(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_l4l4
#define TA logical(4)
#define TB logical(4)
#define TR logical(4)
#include "products.inc"

#define ORACLE_NAME oracle_products_l4l8
#define TA logical(4)
#define TB logical(8)
#define TR logical(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_l8l1
#define TA logical(8)
#define TB logical(1)
#define TR logical(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_l8l2
#define TA logical(8)
#define TB logical(2)
#define TR logical(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_l8l4
#define TA logical(8)
#define TB logical(4)
#define TR logical(8)
#include "products.inc"

#define ORACLE_NAME oracle_products_l8l8
#define TA logical(8)
#define TB logical(8)
#define TR logical(8)
#include "products.inc"

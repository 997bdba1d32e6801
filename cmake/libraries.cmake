# How every delivered library is built: hidden by default, an exact version script, no needed
# library (only libgcc.a is linked; the C library and the Fortran support are bound at load),
# no start files (nothing runs at load or unload), no exceptions, RTTI or thread-safe statics,
# and no fused multiply-add.

set(YLA_LIB_CXX_FLAGS
    -fPIC -fvisibility=hidden -fvisibility-inlines-hidden -fno-exceptions -fno-rtti
    -fno-threadsafe-statics -fno-stack-protector -ffp-contract=off -fno-math-errno
    -Wall -Wextra)

# Sanitizer builds (YLA_SANITIZE, e.g. "address,undefined" or "thread"): every target of the
# tree, the libraries, the support library and the tests alike, is instrumented (GoogleTest too
# under ThreadSanitizer, see tests/CMakeLists.txt); a finding ends the program. Only there the
# libraries link as ordinary shared libraries do (the sanitizer and C++ run-times recorded as
# needed libraries, the start files linked), so the library checks do not apply to such a build.
set(YLA_SANITIZE "" CACHE STRING "Sanitizers to build everything with (empty: none)")
if(YLA_SANITIZE)
  # -O0: with the undefined-behaviour checks, the template-heavy kernel sources compile two to six
  # times faster than at -O1; every check stays, and the floating-point results do not depend on
  # the level (no contraction, no fast-math).
  # The gfortran reference routines are the compiler's own code, not ours: they stay plain.
  add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=${YLA_SANITIZE}>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-fno-sanitize-recover=all>"
                      "$<$<COMPILE_LANGUAGE:C,CXX>:-O0>" -fno-omit-frame-pointer -g1)
  add_link_options(-fsanitize=${YLA_SANITIZE})
  set(YLA_LIB_LINK_OPTIONS)
else()
  set(YLA_LIB_LINK_OPTIONS -nodefaultlibs -nostartfiles)
endif()

# yla_objects(<target> [PROFILED] SOURCES ...): sources compiled once, as a library compiles
# them, for several libraries to link. They must not read YLA_THREADED, which is left undefined
# here because the libraries that share them differ in it.
function(yla_objects target)
  cmake_parse_arguments(L "PROFILED" "" "SOURCES" ${ARGN})
  add_library(${target} OBJECT ${L_SOURCES})
  target_compile_options(${target} PRIVATE ${YLA_LIB_CXX_FLAGS} $<$<BOOL:${L_PROFILED}>:-pg>)
  target_compile_definitions(${target} PRIVATE YLA_PROFILED=$<BOOL:${L_PROFILED}>)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

# yla_library(<target> OUTPUT <name> SOVERSION <n> MAP <version script>
#             [PROFILED] [THREADED] [AUXILIARY <filtee>] [SOURCES ...] [OBJECTS <yla_objects>...]
#             [KERNELS ...])
function(yla_library target)
  cmake_parse_arguments(L "PROFILED;THREADED" "OUTPUT;SOVERSION;MAP;AUXILIARY"
                        "SOURCES;OBJECTS;KERNELS" ${ARGN})
  set(defs YLA_THREADED=$<BOOL:${L_THREADED}> YLA_PROFILED=$<BOOL:${L_PROFILED}>)
  set(objects)
  foreach(shared IN LISTS L_OBJECTS)
    list(APPEND objects $<TARGET_OBJECTS:${shared}>)
  endforeach()
  if(L_KERNELS)
    add_library(${target}_kernels OBJECT ${L_KERNELS})
    target_compile_options(${target}_kernels PRIVATE ${YLA_LIB_CXX_FLAGS})
    target_compile_definitions(${target}_kernels PRIVATE ${defs})
    target_include_directories(${target}_kernels PRIVATE ${PROJECT_SOURCE_DIR})
    list(APPEND objects $<TARGET_OBJECTS:${target}_kernels>)
  endif()
  add_library(${target} SHARED ${L_SOURCES} ${objects} ${L_MAP})
  target_compile_options(${target} PRIVATE ${YLA_LIB_CXX_FLAGS} $<$<BOOL:${L_PROFILED}>:-pg>)
  target_compile_definitions(${target} PRIVATE ${defs})
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${L_OUTPUT} SOVERSION ${L_SOVERSION}
                                             LINK_DEPENDS ${L_MAP})
  target_link_options(${target} PRIVATE ${YLA_LIB_LINK_OPTIONS} -Wl,--version-script=${L_MAP}
                      -Wl,-z,noexecstack)
  target_link_libraries(${target} PRIVATE gcc)
  if(L_AUXILIARY)
    # Passed through a response file so that no shell expands $ORIGIN or $ISALIST.
    set(rsp ${CMAKE_BINARY_DIR}/exports/${target}.auxiliary)
    file(WRITE ${rsp} "--auxiliary=${L_AUXILIARY}\n")
    target_link_options(${target} PRIVATE -Wl,@${rsp})
  endif()
endfunction()

# cmake -DBUILD=<build dir> -DSCRATCH=<scratch dir> -DWIDTH=<32|64> -DSUPPORT=<support library>
#       -DEXAMPLE=<example with a run path> -DBARE=<the same without one> [-DEMULATOR=<runner>]
#       -P install_test.cmake
# Installs the build into a scratch prefix, checks that exactly the delivered libraries are
# there (sonames, links, the filtee where the filter looks), and runs the example program on the
# installed tree alone: its output must equal the build tree's.
file(REMOVE_RECURSE ${SCRATCH})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${SCRATCH}/prefix
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)

if(WIDTH EQUAL 64)
  set(libdir lib)
  set(expected "lib/cpu/$ISALIST/libyla_isa_p.so.1"
               "lib/cpu/$ISALIST/libyla_isa_p.so.2 -> libyla_isa_p.so.1"
               "lib/libyla2_isa.so -> libyla2_isa.so.1" "lib/libyla2_isa.so.1"
               "lib/libyla_p.so -> libyla_p.so.2" "lib/libyla_p.so.2")
else()
  set(libdir lib32)
  set(expected "lib32/libyla2_isa.so -> libyla2_isa.so.1" "lib32/libyla2_isa.so.1"
               "lib32/libyla_isa.so -> libyla_isa.so.2" "lib32/libyla_isa.so.2")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${SCRATCH}/prefix ${SCRATCH}/prefix/*)
set(found)
foreach(f IN LISTS files)
  if(IS_SYMLINK ${SCRATCH}/prefix/${f})
    file(READ_SYMLINK ${SCRATCH}/prefix/${f} target)
    list(APPEND found "${f} -> ${target}")
  else()
    list(APPEND found "${f}")
  endif()
endforeach()
list(SORT found)
list(SORT expected)
if(NOT found STREQUAL expected)
  string(REPLACE ";" "\n  " found "${found}")
  string(REPLACE ";" "\n  " expected "${expected}")
  message(FATAL_ERROR "installed:\n  ${found}\nexpected:\n  ${expected}")
endif()

# The support library in a directory of its own, so that nothing else of the build is found.
file(COPY ${SUPPORT} DESTINATION ${SCRATCH}/support)
execute_process(COMMAND ${EMULATOR} ${EXAMPLE} OUTPUT_VARIABLE want COMMAND_ERROR_IS_FATAL ANY)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${SCRATCH}/prefix/${libdir}:${SCRATCH}/support"
          ${EMULATOR} ${BARE}
  OUTPUT_VARIABLE got RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the example failed on the installed tree (${rc}):\n${got}")
endif()
# The filter finds its filtee in the installed tree (the loader names it on LD_DEBUG=files).
if(WIDTH EQUAL 64)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${SCRATCH}/prefix/lib:${SCRATCH}/support"
            LD_DEBUG=files ${BARE}
    OUTPUT_QUIET ERROR_VARIABLE debug)
  string(FIND "${debug}" "file=${SCRATCH}/prefix/lib/cpu/$ISALIST/libyla_isa_p.so.2 " at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the filter did not load its filtee from the installed tree:\n${debug}")
  endif()
endif()
if(NOT got STREQUAL want)
  message(FATAL_ERROR "the example printed on the installed tree:\n${got}\ninstead of:\n${want}")
endif()

# Version scripts generated from the member tables, so that every exported name is written once.
#
# A family's member table lives in <dir>/<family>_members.hpp (no include guard, macros only)
# and ends with
#   #ifdef YLA_EXPORT_LIST
#   <FAMILY>_MEMBERS(<macro that expands each member to YLA_V11(name) or YLA_V12(name)>)
#   #endif
# The C preprocessor expands the tables once per version node (cmake/make_version_script.cmake).

function(yla_version_script out_var name with_v12)
  set(headers)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*_members.hpp")
    list(SORT found)
    list(APPEND headers ${found})
  endforeach()
  set(includes "")
  foreach(h IN LISTS headers)
    string(APPEND includes "#include \"${h}\"\n")
  endforeach()
  set(in "${CMAKE_BINARY_DIR}/exports/${name}.names.in")
  set(map "${CMAKE_BINARY_DIR}/exports/${name}.map")
  file(CONFIGURE OUTPUT "${in}" CONTENT "#define YLA_EXPORT_LIST 1\n${includes}")
  add_custom_command(
    OUTPUT "${map}"
    COMMAND ${CMAKE_COMMAND} -DCXX=${CMAKE_CXX_COMPILER} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DIN=${in} -DOUT=${map} -DWITH_V12=${with_v12}
            -P ${PROJECT_SOURCE_DIR}/cmake/make_version_script.cmake
    DEPENDS "${in}" ${headers} ${PROJECT_SOURCE_DIR}/cmake/make_version_script.cmake
    COMMENT "Generating ${name}.map"
    VERBATIM)
  set(${out_var} "${map}" PARENT_SCOPE)
endfunction()

# cmake -DCXX=<compiler> -DSOURCE_DIR=<dir> -DIN=<names.in> -DOUT=<map> -DWITH_V12=<bool> -P ...
# Expands the member tables into the names of each version node and writes the version script.
function(expand_names out v11 v12)
  execute_process(
    COMMAND ${CXX} -E -P -x c++ -I${SOURCE_DIR} "-DYLA_V11(n)=${v11}" "-DYLA_V12(n)=${v12}" ${IN}
    OUTPUT_VARIABLE text COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "[ \t\r\n]+" "\n  " text "${text}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

expand_names(v11 "n;" "")
set(map "QELMprivate_1.1 {\n")
if(v11)
  string(APPEND map "global:\n  ${v11}\n")
endif()
string(APPEND map "local:\n  *;\n};\n")
if(WITH_V12)
  expand_names(v12 "" "n;")
  string(APPEND map "QELMprivate_1.2 {\n  ${v12}\n} QELMprivate_1.1;\n")
endif()
file(WRITE ${OUT}.tmp "${map}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)

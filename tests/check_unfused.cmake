# cmake -DLIB=<file> [-DSCOPE=<regex>] [-DPATTERN=<regex> -DWHAT=<text>] -P check_unfused.cmake
# Fails when a function of the product loops (the yla::products templates and the generic
# DOT_PRODUCT and MATMUL entry points) holds a fused multiply-add instruction of any form: those
# loops round every product before it is added, at every instruction-set level. With PATTERN,
# fails on the instructions it matches instead (WHAT names them in the message). The listing,
# a million lines for the 64-bit library, is scanned by awk as it streams out of objdump.
find_program(OBJDUMP objdump REQUIRED)
find_program(AWK NAMES awk mawk gawk REQUIRED)
if(NOT DEFINED SCOPE)
  set(SCOPE "3yla8products|__f_matmul_|__f_dotprod_")
endif()
if(NOT DEFINED PATTERN)
  set(PATTERN "\tv?fn?m(add|sub)")
  set(WHAT "fused multiply-add in the product loops")
endif()
# awk treats backslashes in -v values as escapes: double them so the regexes arrive as written.
string(REPLACE "\\" "\\\\" scope_arg "${SCOPE}")
string(REPLACE "\\" "\\\\" pattern_arg "${PATTERN}")
# One line per offending function: its name and its first matching instruction.
set(scan [=[
/^[0-9a-f]+ <.*>:$/ { fn = $0; sub(/^[0-9a-f]+ </, "", fn); sub(/>:$/, "", fn); in_scope = (fn ~ scope); next }
in_scope && $0 ~ pattern { print fn ": " $0; in_scope = 0 }
]=])
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIB}
                COMMAND ${AWK} -v "scope=${scope_arg}" -v "pattern=${pattern_arg}" "${scan}"
                OUTPUT_VARIABLE problems RESULTS_VARIABLE results)
foreach(result IN LISTS results)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "objdump or awk failed on ${LIB}: ${results}")
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${WHAT}:\n${problems}")
endif()

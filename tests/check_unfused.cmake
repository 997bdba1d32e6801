# cmake -DLIB=<file> [-DSCOPE=<regex>] [-DPATTERN=<regex> -DWHAT=<text>] -P check_unfused.cmake
# Fails when a function of the product loops (the yla::products templates and the generic
# DOT_PRODUCT and MATMUL entry points) holds a fused multiply-add instruction of any form: those
# loops round every product before it is added, at every instruction-set level. With PATTERN,
# fails on the instructions it matches instead (WHAT names them in the message).
find_program(OBJDUMP objdump REQUIRED)
if(NOT DEFINED SCOPE)
  set(SCOPE "3yla8products|__f_matmul_|__f_dotprod_")
endif()
if(NOT DEFINED PATTERN)
  set(PATTERN "\tv?fn?m(add|sub)")
  set(WHAT "fused multiply-add in the product loops")
endif()
execute_process(COMMAND ${OBJDUMP} -d --no-show-raw-insn ${LIB} OUTPUT_VARIABLE dis
                COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE ";" "," dis "${dis}")
string(REPLACE "\n" ";" lines "${dis}")
set(function "")
set(in_scope FALSE)
set(problems "")
foreach(line IN LISTS lines)
  if(line MATCHES "^[0-9a-f]+ <(.*)>:$")
    set(function "${CMAKE_MATCH_1}")
    if(function MATCHES "${SCOPE}")
      set(in_scope TRUE)
    else()
      set(in_scope FALSE)
    endif()
  elseif(in_scope AND line MATCHES "${PATTERN}")
    string(APPEND problems "${function}: ${line}\n")
    set(in_scope FALSE)  # one line per function is enough
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "${WHAT}:\n${problems}")
endif()

# cmake -DLIB=<file> [-DSCOPE=<regex>] -P check_unfused.cmake
# Fails when a function of the product loops (the yla::products templates and the generic
# DOT_PRODUCT and MATMUL entry points) holds a fused multiply-add instruction of any form: those
# loops round every product before it is added, at every instruction-set level.
find_program(OBJDUMP objdump REQUIRED)
if(NOT DEFINED SCOPE)
  set(SCOPE "3yla8products|__f_matmul_|__f_dotprod_")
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
  elseif(in_scope AND line MATCHES "\tv?fn?m(add|sub)")
    string(APPEND problems "${function}: ${line}\n")
    set(in_scope FALSE)  # one line per function is enough
  endif()
endforeach()
if(problems)
  message(FATAL_ERROR "fused multiply-add in the product loops:\n${problems}")
endif()

# cmake -DPROGRAM=<xblat> -DINPUT=<stock .in file> -DROUTINE=<DGEMM> -DPRELOAD=<libs> -DWORK=<dir>
#       -P run_blat.cmake
# Runs one reference BLAS test program on ROUTINE alone, error-exit tests off (our entry points
# zero their output instead of calling an error handler), with PRELOAD routing the calls to us.
file(READ ${INPUT} text)
string(REPLACE "\nT        LOGICAL FLAG, T TO TEST ERROR EXITS."
               "\nF        LOGICAL FLAG, T TO TEST ERROR EXITS." text "${text}")
string(REGEX REPLACE "^'[a-z0-9]+\\.out'" "'${ROUTINE}.out'" text "${text}")
# Two larger sizes, so that the blocked drivers and their fringes are reached as well.
string(REGEX REPLACE "\n6( +NUMBER OF VALUES OF N)\n0 1 2 3 5 9   "
                     "\n8\\1\n0 1 2 3 5 9 17 35" text "${text}")
# The routine names are read in fixed columns: keep the padding, change the flag only.
string(REGEX REPLACE "\n([A-Z0-9]+ +)T PUT F" "\n\\1F PUT F" text "${text}")
string(REGEX REPLACE "\n(${ROUTINE} +)F PUT F" "\n\\1T PUT F" text "${text}")
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/${ROUTINE}.in "${text}")
execute_process(COMMAND env LD_PRELOAD=${PRELOAD} ${PROGRAM}
                INPUT_FILE ${WORK}/${ROUTINE}.in WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE console ERROR_VARIABLE err RESULT_VARIABLE rc)
file(READ ${WORK}/${ROUTINE}.out out)
message("${console}${err}${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} exited with ${rc}")
endif()
if(NOT out MATCHES "${ROUTINE} +PASSED THE COMPUTATIONAL TESTS")
  message(FATAL_ERROR "${ROUTINE} did not pass")
endif()
if(out MATCHES "FAIL|SUSPECT|FATAL")
  message(FATAL_ERROR "${ROUTINE}: failures reported")
endif()

# Runs the conformance driver from a prepared directory and compares its report, byte for byte,
# and its exit status with what is expected; the driver must write nothing to standard error.
# With -DVALGRIND=valgrind the driver runs under memcheck, which must find no error and no block
# left at exit.
#   cmake -DDRIVER=... -DDIR=... -DEXPECTED=report.txt -DSTATUS=0 [-DVALGRIND=...] -P run_driver.cmake
set(command "${DRIVER}")
if(VALGRIND)
  set(command "${VALGRIND}" -q --error-exitcode=99 --leak-check=full --show-leak-kinds=all
    --errors-for-leak-kinds=all "${DRIVER}")
endif()
execute_process(COMMAND ${command} WORKING_DIRECTORY "${DIR}"
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ "${EXPECTED}" want)
if(NOT out STREQUAL want)
  file(WRITE "${DIR}/report.txt" "${out}")
  message(FATAL_ERROR "the report differs from ${EXPECTED}; it is in ${DIR}/report.txt:\n${out}")
endif()
if(NOT status STREQUAL "${STATUS}")
  message(FATAL_ERROR "exit status ${status}, expected ${STATUS}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "the driver wrote to standard error:\n${err}")
endif()

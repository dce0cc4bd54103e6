# Runs the conformance driver from a prepared directory and compares its report, byte for byte,
# and its exit status with what is expected; the driver must write nothing to standard error.
#   cmake -DDRIVER=... -DDIR=... -DEXPECTED=report.txt -DSTATUS=0 -P run_driver.cmake
execute_process(COMMAND "${DRIVER}" WORKING_DIRECTORY "${DIR}"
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

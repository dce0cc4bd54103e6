# Rebuilds the shipped table from the pinned UnicodeData.txt and compares it byte for byte with
# out/props.bin. Elsewhere than in CI, a missing or different UnicodeData.txt skips the test with
# a plain reason; in CI it fails.
#   cmake -DTOOL=tavo-table -DUCD=UnicodeData.txt -DSHIPPED=out/props.bin -DSHA256=... -DWORK=dir
#         -P regenerate_table.cmake
set(fix "install Debian's unicode-data package (15.0.0), or regenerate the table: see README.md")
if(NOT EXISTS "${UCD}")
  set(problem "${UCD} does not exist: ${fix}")
else()
  file(SHA256 "${UCD}" actual)
  if(NOT actual STREQUAL SHA256)
    set(problem "${UCD} is not the pinned unicode-data 15.0.0 file (sha256 ${actual}, the table was built from ${SHA256}): ${fix}")
  endif()
endif()
if(DEFINED problem)
  if(DEFINED ENV{CI})
    message(FATAL_ERROR "${problem}")
  endif()
  message("SKIPPED: ${problem}")
  return()
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${TOOL}" build "${UCD}" "${WORK}/props.bin" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "tavo-table build failed with status ${status}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/props.bin" "${SHIPPED}"
  RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the rebuilt table ${WORK}/props.bin differs from ${SHIPPED}")
endif()
message("${SHIPPED} is the build of ${UCD}, byte for byte")

# The library's built-in tables are the shipped ones: out/NAME.inc is what
#   tavo-table embed out/NAME.bin ARRAY
# writes, byte for byte, for each NAME:ARRAY in TABLES.
#   cmake -DTOOL=tavo-table -DSOURCE=repo -DWORK=dir "-DTABLES=props:a;identifier:b"
#         -P builtin_sources.cmake
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")
file(MAKE_DIRECTORY "${WORK}")
foreach(pair IN LISTS TABLES)
  string(REPLACE ":" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 array)
  run_step("${TOOL}" embed "${SOURCE}/out/${name}.bin" ${array})
  file(WRITE "${WORK}/${name}.inc" "${out}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${name}.inc"
    "${SOURCE}/out/${name}.inc" RESULT_VARIABLE differ)
  if(NOT differ EQUAL 0)
    message(FATAL_ERROR "out/${name}.inc is not what 'tavo-table embed out/${name}.bin ${array}' "
      "writes: run it again")
  endif()
  message("out/${name}.inc is out/${name}.bin")
endforeach()

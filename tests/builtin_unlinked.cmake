# A static build that never calls a builtin function (builtinProperties, ...) links no table:
# the conformance driver uses only the two classification functions.
#   cmake -DNM=nm -DPROGRAM=test_tavo -P builtin_unlinked.cmake
execute_process(COMMAND "${NM}" -C --defined-only "${PROGRAM}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} cannot read ${PROGRAM}")
endif()
foreach(name IN ITEMS builtinProperties builtinIdentifiers builtinCategories builtinScripts
    builtinGraphemes builtinWords tavoBuiltinProperties tavoBuiltinIdentifiers
    tavoBuiltinCategories tavoBuiltinScripts tavoBuiltinGraphemes tavoBuiltinWords builtinWidths
    tavoBuiltinWidths builtinScriptExtensions tavoBuiltinScriptExtensions)
  if(symbols MATCHES "${name}")
    message(FATAL_ERROR "${PROGRAM} links ${name}, which it never calls")
  endif()
endforeach()
message("${PROGRAM} carries no built-in table")

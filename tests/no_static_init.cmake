# Fails when an object file of the library, or one that only includes its header, carries
# static initialisation (.init_array or .ctors): the library must construct nothing before main.
#   cmake -DOBJDUMP=objdump -DOBJECTS="a.o;b.o" -P no_static_init.cmake
foreach(object IN LISTS OBJECTS)
  execute_process(COMMAND "${OBJDUMP}" -h "${object}" OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} -h ${object} failed")
  endif()
  if(sections MATCHES "\\.(init_array|ctors)")
    message(FATAL_ERROR "${object} has static initialisation:\n${sections}")
  endif()
endforeach()
list(LENGTH OBJECTS n)
message("no static initialisation in ${n} object files")

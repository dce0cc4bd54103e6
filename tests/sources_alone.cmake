# The library's sources build alone, as a project that vendors them with another build system
# compiles them: each source with "c++ -std=c++17 -c" and library/ and library/internal/ on the
# include path, nothing generated.
#   cmake -DCXX=c++ -DSOURCE=repo -DWORK=dir -P sources_alone.cmake
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")
file(MAKE_DIRECTORY "${WORK}")
file(GLOB sources "${SOURCE}/library/*.cpp" "${SOURCE}/library/internal/*.cpp")
foreach(source IN LISTS sources)
  get_filename_component(name "${source}" NAME_WE)
  run_step("${CXX}" -std=c++17 -c "-I${SOURCE}/library" "-I${SOURCE}/library/internal" "${source}"
    -o "${WORK}/${name}.o")
endforeach()
list(LENGTH sources n)
message("${n} sources of the library compile alone")

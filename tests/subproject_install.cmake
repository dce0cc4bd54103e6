# Builds the consumer with tavo as a subdirectory, in an environment with CI=true, installs it,
# and checks that the consumer's install put nothing of tavo in its prefix.
#   cmake -DSOURCE=tests/consumer -DTAVO_SOURCE_DIR=. -DWORK=dir -DCXX=c++ -DGENERATOR=...
#         -P subproject_install.cmake
file(REMOVE_RECURSE "${WORK}")
set(ENV{CI} true)
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")
run_step(${CMAKE_COMMAND} -S "${SOURCE}" -B "${WORK}/build" -G "${GENERATOR}" -DTAVO_VIA=subdirectory
  "-DTAVO_SOURCE_DIR=${TAVO_SOURCE_DIR}" "-DCMAKE_CXX_COMPILER=${CXX}")
run_step(${CMAKE_COMMAND} --build "${WORK}/build")
run_step(${CMAKE_COMMAND} --install "${WORK}/build" --prefix "${WORK}/prefix")
file(GLOB_RECURSE installed RELATIVE "${WORK}/prefix" "${WORK}/prefix/*")
if(NOT installed STREQUAL "bin/consumer")
  message(FATAL_ERROR "the consumer's install holds more than its own program: ${installed}")
endif()
message("the consumer's install holds bin/consumer only")

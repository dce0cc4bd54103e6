# Builds and installs tavo as a shared library, with the options of the install preset and as if
# GoogleTest were missing, holds what it exports to EXPORTS (the public
# interface alone), runs the installed tavo-table with no library path set, and builds and runs the
# package consumer against that install.
#   cmake -DTAVO_SOURCE_DIR=. -DWORK=dir -DCXX=c++ -DGENERATOR=... -DVERSION=x.y.z -DNM=nm
#         -DEXPORTS=libtavo-exports.txt -P shared_install.cmake
file(REMOVE_RECURSE "${WORK}")
unset(ENV{LD_LIBRARY_PATH})
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")
set(prefix "${WORK}/prefix")
run_step(${CMAKE_COMMAND} -S "${TAVO_SOURCE_DIR}" -B "${WORK}/tavo" -G "${GENERATOR}"
  -DBUILD_SHARED_LIBS=ON -DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_DRIVER=OFF -DCMAKE_BUILD_TYPE=Release
  # As the README's install steps, on a machine without GoogleTest.
  -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON
  "-DCMAKE_CXX_COMPILER=${CXX}")
run_step(${CMAKE_COMMAND} --build "${WORK}/tavo")
run_step(${CMAKE_COMMAND} --install "${WORK}/tavo" --prefix "${prefix}")
file(GLOB shared "${prefix}/lib*/libtavo.so*")
if(NOT shared)
  message(FATAL_ERROR "no libtavo.so was installed")
endif()
# nm -DC --defined-only, without addresses and types, sorted: exactly the expected names.
list(GET shared 0 library)
run_step("${NM}" -DC --defined-only "${library}")
string(REGEX REPLACE "(^|\n)[0-9a-fA-F]+ [A-Za-z] " "\\1" names "${out}")
string(REGEX REPLACE "\n$" "" names "${names}")
string(REPLACE "\n" ";" names "${names}")
list(REMOVE_DUPLICATES names)
list(SORT names)
file(STRINGS "${EXPORTS}" expected)
if(NOT names STREQUAL expected)
  string(REPLACE ";" "\n  " names "${names}")
  message(FATAL_ERROR "${library} exports other symbols than ${EXPORTS}:\n  ${names}")
endif()
message("${library} exports exactly the public interface")
run_step("${prefix}/bin/tavo-table" --version)
if(NOT out MATCHES "^tavo-table ${VERSION} \\(built-in tables: Unicode [0-9.]+\\)\n$")
  message(FATAL_ERROR "the installed tavo-table printed '${out}'")
endif()
run_step(${CMAKE_COMMAND} -S "${TAVO_SOURCE_DIR}/tests/consumer" -B "${WORK}/consumer" -G "${GENERATOR}"
  -DTAVO_VIA=package "-DCMAKE_PREFIX_PATH=${prefix}" "-DCMAKE_CXX_COMPILER=${CXX}")
run_step(${CMAKE_COMMAND} --build "${WORK}/consumer")
run_step("${WORK}/consumer/consumer")
message("${out}")
message("the installed shared tavo-table runs as installed, and a consumer links the shared library")

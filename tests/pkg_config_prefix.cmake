# Installs tavo under prefixes with a space, given at install time (cmake --install --prefix) and
# at configure time (CMAKE_INSTALL_PREFIX), and under one without, moved after the install: each
# time, pkg-config --variable=table tavo must print a path that opens as written.
#   cmake -DBUILD=dir -DTAVO_SOURCE_DIR=. -DWORK=dir -DCXX=c++ -DGENERATOR=... -DPKG_CONFIG=pkg-config
#         -P pkg_config_prefix.cmake
file(REMOVE_RECURSE "${WORK}")
include("${CMAKE_CURRENT_LIST_DIR}/run_step.cmake")

# expect_tables checks what pkg-config says of the tavo.pc installed under prefix.
function(expect_tables prefix)
  file(GLOB_RECURSE pc "${prefix}/*/tavo.pc")
  if(NOT pc)
    message(FATAL_ERROR "no tavo.pc under ${prefix}")
  endif()
  get_filename_component(pcdir "${pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pcdir}")
  foreach(variable IN ITEMS table identifier_table)
    run_step("${PKG_CONFIG}" --variable=${variable} tavo)
    string(STRIP "${out}" path)
    if(NOT EXISTS "${path}" OR IS_DIRECTORY "${path}")
      message(FATAL_ERROR "pkg-config --variable=${variable} tavo printed '${path}', which is no file")
    endif()
    message("${variable}: ${path}")
  endforeach()
endfunction()

run_step(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/install time")
expect_tables("${WORK}/install time")

run_step(${CMAKE_COMMAND} -S "${TAVO_SOURCE_DIR}" -B "${WORK}/build" -G "${GENERATOR}"
  -DTAVO_BUILD_TESTS=OFF -DTAVO_BUILD_DRIVER=OFF -DTAVO_BUILD_TOOLS=OFF
  "-DCMAKE_INSTALL_PREFIX=${WORK}/configure time" "-DCMAKE_CXX_COMPILER=${CXX}")
run_step(${CMAKE_COMMAND} --build "${WORK}/build")
run_step(${CMAKE_COMMAND} --install "${WORK}/build")
expect_tables("${WORK}/configure time")

# Without a space, the file finds the prefix from its own place: the tree may move.
run_step(${CMAKE_COMMAND} --install "${BUILD}" --prefix "${WORK}/plain")
file(RENAME "${WORK}/plain" "${WORK}/moved")
expect_tables("${WORK}/moved")

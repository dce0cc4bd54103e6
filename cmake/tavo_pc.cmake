# Writes tavo.pc at install time, for the prefix that the install goes to (given when configuring,
# or by cmake --install --prefix). The file finds the prefix from its own place, so that the
# installed tree can move, unless the prefix holds a space: pkg-config escapes the spaces of
# ${pcfiledir} ("/pre\ fix"), which no command then opens as written, so such a prefix is written
# as it is. Set by the install rule: TAVO_PC_TEMPLATE (tavo.pc as configured, but for the
# prefix), TAVO_PC_OUTPUT, TAVO_PC_PREFIX_FROM_PCDIR.
get_filename_component(install_prefix "${CMAKE_INSTALL_PREFIX}" ABSOLUTE)
if(install_prefix MATCHES " ")
  set(TAVO_PC_PREFIX "${install_prefix}")
else()
  set(TAVO_PC_PREFIX "\${pcfiledir}/${TAVO_PC_PREFIX_FROM_PCDIR}")
endif()
configure_file("${TAVO_PC_TEMPLATE}" "${TAVO_PC_OUTPUT}" @ONLY)

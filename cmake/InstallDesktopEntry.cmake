# Install-time step: writes the desktop entry with Exec naming the executable
# where this installation puts it, so the entry works under any prefix
# (cmake --install BUILD --prefix DIR), also one outside PATH.
# Set before it runs: PELLORA_DESKTOP_IN, PELLORA_DESKTOP_STAGE, PELLORA_BINDIR,
# PELLORA_APPLICATIONS_DIR.
set(exe "${CMAKE_INSTALL_PREFIX}/${PELLORA_BINDIR}/pellora-disk")
if(NOT IS_ABSOLUTE "${exe}")
  message(FATAL_ERROR "the install prefix must be an absolute path: ${CMAKE_INSTALL_PREFIX}")
endif()
if(exe MATCHES "[\n\r\t]")
  message(FATAL_ERROR "the desktop entry cannot name an executable whose path holds a line break or tab: ${exe}")
endif()
# One quoted argument: inside the quotes ", `, $ and \ are escaped and % is
# doubled; then every backslash is escaped once more, as in any string value.
string(REPLACE "\\" "\\\\" arg "${exe}")
string(REPLACE "\"" "\\\"" arg "${arg}")
string(REPLACE "`" "\\`" arg "${arg}")
string(REPLACE "$" "\\$" arg "${arg}")
string(REPLACE "%" "%%" arg "${arg}")
string(REPLACE "\\" "\\\\" PELLORA_DESKTOP_EXEC "\"${arg}\"")
configure_file("${PELLORA_DESKTOP_IN}" "${PELLORA_DESKTOP_STAGE}" @ONLY)
file(INSTALL "${PELLORA_DESKTOP_STAGE}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${PELLORA_APPLICATIONS_DIR}")

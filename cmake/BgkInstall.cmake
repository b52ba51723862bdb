# Installing a program into the Debian packages (dist/): the program into
# /usr/bin and its manual page, dist/man/<program>.1, compressed into
# /usr/share/man/man1, both in `component` (tool: the package bgk740l,
# sim: the package bgk740l-detector-sim).
include(GNUInstallDirs)

function(bgk_install_program target component)
  set(page ${PROJECT_SOURCE_DIR}/dist/man/${target}.1)
  set(gz ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.1.gz)
  add_custom_command(OUTPUT ${gz}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/man
    COMMAND gzip -9n -c ${page} > ${gz}
    DEPENDS ${page} VERBATIM)
  add_custom_target(${target}-manpage ALL DEPENDS ${gz})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  install(FILES ${gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
endfunction()

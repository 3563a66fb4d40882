# What `cmake --install` puts where, and the Debian package CPack makes of it.

include(GNUInstallDirs)

install(TARGETS tarnwick tarnwick-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants manual pages and changelogs compressed, reproducibly (no name or time in
# the gzip header); elsewhere they are installed as they are.
find_program(TARNWICK_GZIP gzip)
set(compressed_dir ${PROJECT_BINARY_DIR}/compressed)
function(tarnwick_install_compressed source destination renamed)
  if(TARNWICK_GZIP)
    set(output ${compressed_dir}/${renamed}.gz)
    add_custom_command(OUTPUT ${output}
                       COMMAND ${CMAKE_COMMAND} -E make_directory ${compressed_dir}
                       COMMAND ${TARNWICK_GZIP} -9nc ${source} > ${output}
                       DEPENDS ${source} VERBATIM)
    string(MAKE_C_IDENTIFIER "compress_${renamed}" target)
    add_custom_target(${target} ALL DEPENDS ${output})
    install(FILES ${output} DESTINATION ${destination})
  else()
    install(FILES ${source} DESTINATION ${destination} RENAME ${renamed})
  endif()
endfunction()

# The pages name the version of project().
foreach(page tarnwick.1 tarnwick-view.1)
  configure_file(man/${page}.in ${PROJECT_BINARY_DIR}/man/${page} @ONLY)
  tarnwick_install_compressed(${PROJECT_BINARY_DIR}/man/${page} ${CMAKE_INSTALL_MANDIR}/man1 ${page})
endforeach()
tarnwick_install_compressed(${PROJECT_SOURCE_DIR}/packaging/debian/changelog ${CMAKE_INSTALL_DOCDIR}
                            changelog)
install(FILES packaging/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES packaging/debian/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME tarnwick)

# The quick start's sample names its bulletin directory relative to the clone; the
# installed example names the absolute one that a BBS under /srv/bbs would use.
install(FILES packaging/examples/tarnwick.cfg sample/lastcall.bbs DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Where systemd looks for the units of packages (/usr) and of local installs (/usr/local);
# none is enabled by the install.
set(TARNWICK_SYSTEMD_UNIT_DIR lib/systemd/system CACHE STRING
    "Where the systemd units are installed, relative to the prefix or absolute")
configure_file(contrib/systemd/tarnwick@.service.in ${PROJECT_BINARY_DIR}/systemd/tarnwick@.service @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/systemd/tarnwick@.service contrib/systemd/tarnwick@.path
              contrib/systemd/tarnwick@.timer
        DESTINATION ${TARNWICK_SYSTEMD_UNIT_DIR})

set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_PACKAGE_VENDOR "Tarnwick developers")
set(CPACK_PACKAGE_CONTACT "Tarnwick developers <tarnwick@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "last-call bulletins for a bulletin-board system")
# The extended description; CPack indents it and marks its empty line.
set(CPACK_PACKAGE_DESCRIPTION
    "Tarnwick reads the call log of a bulletin-board system (BBS) and writes six
bulletin screens of the last calls, mail-system calls and human callers, in
ANSI colour, plain text and AVATAR colour, which the BBS shows to its callers.
It runs unattended after every call; units for systemd are included.

tarnwick-view shows such bulletins on a UTF-8 terminal, or writes them as a
self-contained HTML page.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
if(CMAKE_CROSSCOMPILING)
  include(${PROJECT_SOURCE_DIR}/cmake/cross_package.cmake)
endif()
include(CPack)

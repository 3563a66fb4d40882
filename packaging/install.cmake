# What `cmake --install` puts where; debian/ packages the same install.

include(GNUInstallDirs)

install(TARGETS tarnwick tarnwick-view RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Debian wants manual pages compressed, reproducibly (no name or time in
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
install(FILES debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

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

# The release zip of the Windows program: cpack -G ZIP in the build directory gives
# tarnwick-<version>-win64.zip with tarnwick.exe, tarnwick-view.exe, README.txt, LICENSE.txt,
# an example tarnwick.cfg for C:\BBS, and the sample BBS in sample\ to try the program on
# from the unzipped folder at once (LORA=sample).
install(TARGETS tarnwick tarnwick-view RUNTIME DESTINATION .)

# The Windows page and the licence with Windows line ends, so that every editor there shows
# them as text.
foreach(document docs/windows.md:README.txt LICENSE:LICENSE.txt)
  string(REPLACE ":" ";" document ${document})
  list(GET document 0 source)
  list(GET document 1 target)
  file(READ ${PROJECT_SOURCE_DIR}/${source} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${PROJECT_BINARY_DIR}/package/${target} "${text}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  install(FILES ${PROJECT_BINARY_DIR}/package/${target} DESTINATION .)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/sample/windows/tarnwick.cfg DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/sample/windows/tarnwick-sample.cfg DESTINATION sample RENAME tarnwick.cfg)
install(FILES ${PROJECT_SOURCE_DIR}/sample/lastcall.bbs DESTINATION sample)
install(DIRECTORY DESTINATION sample/bulletins)

set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

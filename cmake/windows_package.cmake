# The release zip of the Windows program: cpack -G ZIP in the build directory gives
# tarnwick-<version>-win64.zip with tarnwick.exe, tarnwick-view.exe, README.txt and a
# sample tarnwick.cfg.
install(TARGETS tarnwick tarnwick-view RUNTIME DESTINATION .)

# The README with Windows line ends, so that every editor there shows it as text.
file(READ ${PROJECT_SOURCE_DIR}/README.md readme_text)
string(REPLACE "\r\n" "\n" readme_text "${readme_text}")
string(REPLACE "\n" "\r\n" readme_text "${readme_text}")
file(WRITE ${PROJECT_BINARY_DIR}/package/README.txt "${readme_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
install(FILES ${PROJECT_BINARY_DIR}/package/README.txt DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/sample/windows/tarnwick.cfg DESTINATION .)

set(CPACK_PACKAGE_NAME tarnwick)
set(CPACK_SYSTEM_NAME win64)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

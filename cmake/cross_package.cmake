# The Debian package of a cross-built program: the target's architecture, and its
# dependencies computed when cpack runs (cmake/cross_deb_depends.cmake), since CPack's own
# dpkg-shlibdeps call would look for the host's libraries.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${TARNWICK_DEB_ARCHITECTURE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/cross_deb_depends.cmake)
set(CPACK_TARNWICK_TARGET_TRIPLET ${tarnwick_target_triplet})
set(CPACK_TARNWICK_SHLIBDEPS_DIR ${PROJECT_BINARY_DIR}/package/shlibdeps)
set(CPACK_TARNWICK_BINARY_LIST ${PROJECT_BINARY_DIR}/package/binaries.txt)
file(GENERATE OUTPUT ${CPACK_TARNWICK_BINARY_LIST}
     CONTENT "$<TARGET_FILE:tarnwick>\n$<TARGET_FILE:tarnwick-view>\n")

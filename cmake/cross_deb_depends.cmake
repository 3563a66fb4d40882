# Read by cpack: the Depends of a cross-built Debian package. dpkg-shlibdeps reads the
# binaries as the target's, against the libraries Debian's cross compilers install under
# /usr/<triplet>. Their shlibs name the target's packages with an architecture
# (libc6:arm64) or by their cross name (libgcc-s1-arm64-cross); on the target they are
# plain libc6 and libgcc-s1.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(arch ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
set(triplet ${CPACK_TARNWICK_TARGET_TRIPLET})
set(work ${CPACK_TARNWICK_SHLIBDEPS_DIR})
file(STRINGS ${CPACK_TARNWICK_BINARY_LIST} binaries)
file(REMOVE_RECURSE ${work})
file(WRITE ${work}/debian/control "Source: tarnwick\n\nPackage: tarnwick\nArchitecture: any\n")
# The compiler tells dpkg-architecture that the target is meant, not the host.
set(ENV{CC} ${triplet}-gcc)
execute_process(COMMAND dpkg-architecture -a ${arch} -c dpkg-shlibdeps -l/usr/${triplet}/lib -O ${binaries}
                WORKING_DIRECTORY ${work}
                OUTPUT_VARIABLE shlibdeps ERROR_VARIABLE shlibdeps_errors RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT shlibdeps MATCHES "shlibs:Depends=([^\n]+)")
  message(FATAL_ERROR "dpkg-shlibdeps for ${arch} failed (${status}): ${shlibdeps_errors}")
endif()
set(depends ${CMAKE_MATCH_1})
string(REPLACE ":${arch}" "" depends "${depends}")
string(REPLACE "-${arch}-cross" "" depends "${depends}")
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")

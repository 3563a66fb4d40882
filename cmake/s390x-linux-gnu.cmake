# Cross-builds for IBM Z, a big-endian machine, so that the tests show the call log's
# numbers read the same on either byte order; runs what it builds under user-mode QEMU:
# cmake -B build-s390x --toolchain cmake/s390x-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(tarnwick_target_triplet s390x-linux-gnu)
set(tarnwick_qemu qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

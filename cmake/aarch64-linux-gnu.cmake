# Cross-builds for 64-bit ARM (a Raspberry Pi 3 or later under a 64-bit system) with
# Debian's cross compiler, and runs what it builds under user-mode QEMU:
# cmake -B build-arm64 --toolchain cmake/aarch64-linux-gnu.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(tarnwick_target_triplet aarch64-linux-gnu)
set(tarnwick_qemu qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

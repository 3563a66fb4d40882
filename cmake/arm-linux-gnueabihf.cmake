# Cross-builds for 32-bit ARM with hardware floating point (Debian's armhf: ARMv7 and
# later, a Raspberry Pi 2 or later under a 32-bit system), and runs what it builds under
# user-mode QEMU: cmake -B build-armhf --toolchain cmake/arm-linux-gnueabihf.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(tarnwick_target_triplet arm-linux-gnueabihf)
set(tarnwick_qemu qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

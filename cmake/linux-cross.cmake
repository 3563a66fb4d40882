# What every Linux cross-build shares; the toolchain file beside this one names the target.
set(CMAKE_C_COMPILER ${tarnwick_target_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${tarnwick_target_triplet}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${tarnwick_target_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulator is given the target's libraries itself, so that the host needs no binfmt
# entry and no library of the target in its own directories. The library path keeps to
# the cross compiler's libraries even where the target's own packages are installed too
# (libc6:arm64, for a Debian cross build): found first in /lib/<multiarch>, their C
# library would meet the cross compiler's loader, of another version, and hang.
find_program(tarnwick_qemu_path ${tarnwick_qemu} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${tarnwick_qemu_path} -L /usr/${tarnwick_target_triplet}
    -E LD_LIBRARY_PATH=/usr/${tarnwick_target_triplet}/lib)

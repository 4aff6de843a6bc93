# Cross build for 64-bit ARM Linux with Debian's cross toolchain
# (crossbuild-essential-arm64): the C library comes with the compiler, every other
# library from QUILLON_ARM64_SYSROOT, a folder of unpacked arm64 packages
# (scripts/install-deps.sh --arm64 SYSROOT). Programs built here run under
# qemu-aarch64-static with that folder as the root of their libraries.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DQUILLON_ARM64_SYSROOT=DIR ...
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

if(NOT QUILLON_ARM64_SYSROOT)
  set(QUILLON_ARM64_SYSROOT "$ENV{QUILLON_ARM64_SYSROOT}")
endif()
if(NOT IS_DIRECTORY "${QUILLON_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
  message(FATAL_ERROR "QUILLON_ARM64_SYSROOT (\"${QUILLON_ARM64_SYSROOT}\") holds no arm64 libraries: "
                      "make it with scripts/install-deps.sh --arm64 DIR")
endif()
set(QUILLON_ARM64_SYSROOT "${QUILLON_ARM64_SYSROOT}" CACHE PATH "Unpacked arm64 libraries")
# The checks CMake compiles in scratch projects see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLON_ARM64_SYSROOT)

# Libraries, headers and CMake packages from the sysroot only; programs (pkg-config,
# gzip, python3) from this machine.
set(CMAKE_FIND_ROOT_PATH "${QUILLON_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_LIBDIR} "${QUILLON_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${QUILLON_ARM64_SYSROOT}/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${QUILLON_ARM64_SYSROOT}")
set(ENV{PKG_CONFIG_PATH} "")

# The libraries' own dependencies (libmsnumpress needs libstdc++) resolve in the
# sysroot too, not among any arm64 packages this machine may have installed.
foreach(dir lib/aarch64-linux-gnu usr/lib/aarch64-linux-gnu usr/lib)
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${QUILLON_ARM64_SYSROOT}/${dir}")
  string(APPEND CMAKE_SHARED_LINKER_FLAGS_INIT " -Wl,-rpath-link,${QUILLON_ARM64_SYSROOT}/${dir}")
  string(APPEND CMAKE_MODULE_LINKER_FLAGS_INIT " -Wl,-rpath-link,${QUILLON_ARM64_SYSROOT}/${dir}")
endforeach()

# Test programs, and the test discovery run after each build, run emulated.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${QUILLON_ARM64_SYSROOT}")

# SPDX-License-Identifier: Apache-2.0
# 64-bit Arm Linux, cross-built with Debian's aarch64-linux-gnu toolchain.
# REVBRIDGE_TARGET_ROOT is an arm64 root made from Debian packages by
# scripts/arm64-root.sh: its GoogleTest is linked into the test programs,
# and its libraries and OpenJDK run them under qemu-user (no binfmt needed).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
# The release preset names Debian 11's cross compilers instead (cmake/bullseye).
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
endif()
set(REVBRIDGE_TARGET_ROOT "" CACHE PATH "arm64 root (scripts/arm64-root.sh) the tests run in")
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu ${REVBRIDGE_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(REVBRIDGE_TARGET_ROOT)
  set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L "${REVBRIDGE_TARGET_ROOT}")
endif()

# SPDX-License-Identifier: Apache-2.0
# The hardening every shipped binary is built with, for every target of the
# tree, declared here once.
#
# Linux: what Debian's dpkg-buildflags gives with hardening=+all: the stack
# protector, _FORTIFY_SOURCE (level 3 where the compiler has it, 2 with
# g++ 10 of the release builds; it needs optimisation, so only in the
# optimised configurations), format strings checked, and full RELRO with
# immediate binding (-z relro -z now).  Sanitizer and fuzz builds are never
# shipped and keep their runtimes' own checks.
#
# Windows: address space layout randomisation (--dynamicbase), on 64-bit
# with the high-entropy address space (--high-entropy-va), and data
# execution prevention (--nxcompat).  binutils 2.36 and later set them by
# default; they are named here so that no linker leaves them out.
if(WIN32)
  add_link_options(LINKER:--dynamicbase LINKER:--nxcompat)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    add_link_options(LINKER:--high-entropy-va)
  endif()
elseif(NOT REVBRIDGE_SANITIZE AND NOT REVBRIDGE_FUZZ)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  add_compile_definitions($<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=3>)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()

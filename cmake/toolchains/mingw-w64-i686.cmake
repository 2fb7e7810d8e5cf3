# Cross-build for 32-bit Windows with Debian's mingw-w64 (posix thread model, so
# std::thread works), linked statically: the executables import only DLLs
# that ship with Windows. Pass -DZUMEK_DEPS_PREFIX=DIR for the dependencies
# built by scripts/build-windows.sh.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZUMEK_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZUMEK_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUMEK_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUMEK_TRIPLET}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--large-address-aware")

set(CMAKE_FIND_ROOT_PATH /usr/${ZUMEK_TRIPLET} ${ZUMEK_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZUMEK_DEPS_PREFIX)
if(ZUMEK_DEPS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${ZUMEK_DEPS_PREFIX}/lib/pkgconfig)
endif()

# No emulator: the tests are built, not run (32-bit behaviour is tested by
# the 32-bit Linux build, cmake/toolchains/linux-i386.cmake).

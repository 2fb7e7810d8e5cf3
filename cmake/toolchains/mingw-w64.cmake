# What both mingw-w64 toolchains share; the including file sets ZUMEK_TRIPLET,
# CMAKE_SYSTEM_PROCESSOR and its linker flags first. posix thread model, so
# std::thread works; the dependencies built by scripts/build-windows.sh come
# from -DZUMEK_DEPS_PREFIX=DIR.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${ZUMEK_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZUMEK_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZUMEK_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZUMEK_TRIPLET} ${ZUMEK_DEPS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZUMEK_DEPS_PREFIX)
if(ZUMEK_DEPS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${ZUMEK_DEPS_PREFIX}/lib/pkgconfig)
endif()

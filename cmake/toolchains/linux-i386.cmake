# A 32-bit x86 Linux build with the host's g++ -m32 (Debian's g++-multilib),
# whose tests run under qemu-i386: the 32-bit code paths of the Windows i686
# build, tested on a machine that may not run 32-bit code itself. Pass
# -DZUMEK_DEPS_PREFIX=DIR for the dependencies built by scripts/build-linux32.sh.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT -m32)
set(CMAKE_CXX_FLAGS_INIT -m32)
set(CMAKE_EXE_LINKER_FLAGS_INIT -m32)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -m32)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZUMEK_DEPS_PREFIX)
if(ZUMEK_DEPS_PREFIX)
  list(PREPEND CMAKE_PREFIX_PATH ${ZUMEK_DEPS_PREFIX})
  set(ENV{PKG_CONFIG_LIBDIR} ${ZUMEK_DEPS_PREFIX}/lib/pkgconfig)
endif()

find_program(ZUMEK_QEMU_I386 qemu-i386)
if(ZUMEK_QEMU_I386)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZUMEK_QEMU_I386})
endif()

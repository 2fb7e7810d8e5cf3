# Cross-build for 32-bit Windows with Debian's mingw-w64, linked statically:
# the executables import only DLLs that ship with Windows, and may use more
# than 2 GB of address space on 64-bit Windows.
set(ZUMEK_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -Wl,--large-address-aware")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# No emulator: the tests are built, not run (32-bit behaviour is tested by
# the 32-bit Linux build, cmake/toolchains/linux-i386.cmake).

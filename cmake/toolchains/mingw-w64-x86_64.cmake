# Cross-build for 64-bit Windows with Debian's mingw-w64, linked statically:
# the executables import only DLLs that ship with Windows.
set(ZUMEK_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

# Tests run under Wine's 64-bit loader, used directly (the wine wrapper would
# pick a 32-bit loader if one were installed), with a prepared prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine64-run)

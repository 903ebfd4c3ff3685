# 32-bit Windows with Debian's MinGW-w64 compilers:
#   cmake -B build/windows-x86 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-i686.cmake
set(KO_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Double arithmetic in SSE2 registers, rounded to double at every step as on every other
# platform: the x87 default keeps 80-bit intermediates, and the digits (and the SDK's exact
# sums in sdk/trig.cpp) would differ. (Windows promises only a 4-byte aligned stack; this
# GCC realigns where SSE needs 16 bytes by default, -mstackrealign.)
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# What both Windows toolchain files share; they set KO_MINGW_ARCH (x86_64 or i686) first.
#
# Debian's MinGW-w64 compilers come in two thread models; the -posix ones are used, since
# the win32 model has no std::thread or std::mutex. Programs built with them run under
# wine, which stands in as the emulator for try_run and for the tests. The Windows
# dependencies built by tools/windows/deps.sh are found in KO_WINDOWS_DEPS/ARCH (default
# build/windows-deps): Pure Data for Windows, libpng, GoogleTest.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${KO_MINGW_ARCH})
set(KO_MINGW_TRIPLE ${KO_MINGW_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER ${KO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${KO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${KO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${KO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT DEFINED KO_WINDOWS_DEPS)
  if(DEFINED ENV{KO_WINDOWS_DEPS})
    set(KO_WINDOWS_DEPS $ENV{KO_WINDOWS_DEPS})
  else()
    get_filename_component(KO_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../../build/windows-deps ABSOLUTE)
  endif()
endif()
set(KO_WINDOWS_DEPS ${KO_WINDOWS_DEPS} CACHE PATH "the Windows dependencies (tools/windows/deps.sh)")
set(KO_WINDOWS_DEPS_ARCH ${KO_WINDOWS_DEPS}/${KO_MINGW_ARCH})

# Libraries and headers only from the MinGW tree and the dependencies; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KO_MINGW_TRIPLE} ${KO_WINDOWS_DEPS_ARCH}/libpng ${KO_WINDOWS_DEPS_ARCH}/googletest
    ${KO_WINDOWS_DEPS_ARCH}/pd)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# wine runs 64-bit programs only on these machines (no wine32: the kernel cannot run 32-bit
# code); i686 programs are built and linked, not run. Start the wineserver detached before
# running anything under it (tools/windows/wine.sh start), or each run waits for it.
find_program(KO_WINE wine)
if(KO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KO_WINE})
endif()

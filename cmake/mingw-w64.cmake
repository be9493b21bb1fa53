# Cross-build of Lumarin.exe for 64-bit Windows with MinGW-w64 (Debian:
# g++-mingw-w64-x86-64-posix; the posix thread model is the one GoogleTest builds with).
# The exe is static, so it needs only the system's own DLLs; Wine runs it and the tests.
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(LUMARIN_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${LUMARIN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LUMARIN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LUMARIN_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${LUMARIN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

find_program(LUMARIN_WINE NAMES wine wine64)
if(LUMARIN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMARIN_WINE})
endif()

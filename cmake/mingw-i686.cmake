# Cross build of the 32-bit Windows library with MinGW-w64 (Debian g++-mingw-w64-i686-win32).
# The win32 thread model: its C++ runtime calls only what Windows XP has, where
# the POSIX model's winpthreads imports newer functions (GetTickCount64). The
# library starts no threads of its own. The runtime is linked statically
# (cmake/windows.cmake).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(NVX_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${NVX_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${NVX_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${NVX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NVX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

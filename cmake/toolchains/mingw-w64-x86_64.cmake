# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread model, which
# std::thread and std::mutex need).
#
#     cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-w64-x86_64.cmake

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VORN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VORN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORN_MINGW_TRIPLE}-windres)

# Libraries and headers for the target come from the MinGW tree and from the third-party prefix
# (VORN_WINDOWS_PREFIX, built by cmake/windows/build-third-party.sh); programs run on the build
# machine. Packages may be found in either, because JUCE's CMake package (with its build-machine
# juceaide) lives in the build machine's tree.
set(CMAKE_FIND_ROOT_PATH /usr/${VORN_MINGW_TRIPLE})
if(DEFINED VORN_WINDOWS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH "${VORN_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Static archives before import libraries, so nothing links against a MinGW-built DLL.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a .lib .dll.a)

# The module and the test programs carry their own C and C++ runtimes, so a Windows machine
# needs none of MinGW's DLLs next to them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

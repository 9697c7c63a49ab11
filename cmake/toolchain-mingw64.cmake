# Cross-compiles for Windows x86-64 with Debian's MinGW-w64 (posix threads, so std::thread works)
# and runs the target's programs under Wine (gtest_discover_tests, try_run, CTest).
# NORTAVO_WINDOWS_SYSROOT: the folder scripts/sysroot-windows.sh built (libraries, Qt, .pc files).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NORTAVO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NORTAVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NORTAVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NORTAVO_MINGW_TRIPLE}-windres)
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

if(NOT NORTAVO_WINDOWS_SYSROOT AND DEFINED ENV{NORTAVO_WINDOWS_SYSROOT})
    set(NORTAVO_WINDOWS_SYSROOT "$ENV{NORTAVO_WINDOWS_SYSROOT}")
endif()
if(NOT NORTAVO_WINDOWS_SYSROOT)
    message(FATAL_ERROR "NORTAVO_WINDOWS_SYSROOT is not set: run scripts/sysroot-windows.sh")
endif()
# try_compile projects read this file again and need the same sysroot.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NORTAVO_WINDOWS_SYSROOT)

# Libraries, headers and packages come from the sysroot and the MinGW prefix only, never the host;
# programs (moc, nasm, pkg-config) from the host.
set(CMAKE_FIND_ROOT_PATH "${NORTAVO_WINDOWS_SYSROOT}" /usr/${NORTAVO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the sysroot's .pc files and none of the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${NORTAVO_WINDOWS_SYSROOT}/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# What `cmake --install` makes of the Windows build: one folder a user runs as it
# is (by default dist/ in the build folder): the program, every DLL it and its
# platform plugin load that Windows itself lacks (Qt, the MinGW runtime, any
# shared library of the sysroot), Qt's windows platform plugin (the Fusion style
# is inside Qt6Widgets), and a qt.conf that keeps Qt's paths inside the folder.
# All stripped of debug information; nothing of the tests or the stand-ins.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${PROJECT_BINARY_DIR}/dist CACHE PATH "The folder cmake --install fills" FORCE)
endif()
if(NOT CMAKE_STRIP OR NOT CMAKE_OBJDUMP)
  message(FATAL_ERROR "the MinGW strip and objdump are needed for the install (binutils-mingw-w64-x86-64)")
endif()

# Where the DLLs come from: the sysroot's bin (Qt and the other shared
# libraries), GCC's runtime folder (libstdc++, libgcc), the MinGW prefix's lib
# (winpthread). Windows' own DLLs are found in none of them.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
get_filename_component(pasta_runtime_gcc ${libgcc} DIRECTORY)
set(NORTAVO_PASTAS_DLL ${NORTAVO_WINDOWS_SYSROOT}/bin ${pasta_runtime_gcc} /usr/${NORTAVO_MINGW_TRIPLE}/lib)

install(TARGETS nortavo-instalador RUNTIME DESTINATION .)
install(FILES $<TARGET_FILE:Qt6::QWindowsIntegrationPlugin> DESTINATION platforms)
install(FILES ${PROJECT_SOURCE_DIR}/resources/qt.conf DESTINATION .)
install(CODE "
  set(NORTAVO_DIST_PROGRAMA \"$<TARGET_FILE_NAME:nortavo-instalador>\")
  set(NORTAVO_DIST_PLUGIN \"platforms/$<TARGET_FILE_NAME:Qt6::QWindowsIntegrationPlugin>\")
  set(NORTAVO_PASTAS_DLL \"${NORTAVO_PASTAS_DLL}\")
  set(NORTAVO_BIBLIOTECAS_MINGW \"/usr/${NORTAVO_MINGW_TRIPLE}/lib\")
  set(NORTAVO_OBJDUMP \"${CMAKE_OBJDUMP}\")
  set(NORTAVO_STRIP \"${CMAKE_STRIP}\")
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/DistribuicaoDlls.cmake)

# The install-time half of Distribuicao.cmake: the DLLs that the installed
# program and its platform plugin import, and the ones those import in turn,
# copied beside the program; then each of these files stripped. (CMake's own
# file(GET_RUNTIME_DEPENDENCIES) lower-cases the DLL names and then misses
# Qt6Core.dll on a file system that tells case apart.)
cmake_policy(VERSION 3.25)  # install scripts start with the old policies
set(dist "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(programa ${dist}/${NORTAVO_DIST_PROGRAMA})
set(plugin ${dist}/${NORTAVO_DIST_PLUGIN})

# Windows matches DLL names without regard to case: every DLL of the folders,
# by its lower-case name.
foreach(pasta IN LISTS NORTAVO_PASTAS_DLL)
  file(GLOB achados ${pasta}/*.dll ${pasta}/*.DLL)
  foreach(achado IN LISTS achados)
    get_filename_component(nome ${achado} NAME)
    string(TOLOWER ${nome} nome)
    if(NOT DEFINED origem_${nome})
      set(origem_${nome} ${achado})
    endif()
  endforeach()
endforeach()

function(importadas arquivo saida)
  execute_process(COMMAND ${NORTAVO_OBJDUMP} -p ${arquivo} OUTPUT_VARIABLE cabecalho COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" linhas "${cabecalho}")
  list(TRANSFORM linhas REPLACE "DLL Name: " "")
  set(${saida} ${linhas} PARENT_SCOPE)
endfunction()

set(fila ${programa} ${plugin})
set(copiados ${programa} ${plugin})
set(vistas)
while(fila)
  list(POP_FRONT fila arquivo)
  importadas(${arquivo} dlls)
  foreach(dll IN LISTS dlls)
    string(TOLOWER "${dll}" nome)
    if(nome IN_LIST vistas)
      continue()
    endif()
    list(APPEND vistas ${nome})
    if(DEFINED origem_${nome})
      file(INSTALL ${origem_${nome}} DESTINATION ${CMAKE_INSTALL_PREFIX})  # DESTDIR comes in by itself
      get_filename_component(instalado ${origem_${nome}} NAME)
      list(APPEND fila ${dist}/${instalado})
      list(APPEND copiados ${dist}/${instalado})
    else()
      # What none of those folders has must be Windows' own: MinGW links each
      # of those through an import library of its prefix.
      string(REGEX REPLACE "[.]dll$" "" base "${nome}")
      if(NOT EXISTS ${NORTAVO_BIBLIOTECAS_MINGW}/lib${base}.a AND NOT nome MATCHES "^(api|ext)-ms-")
        message(FATAL_ERROR "${dll}, which ${arquivo} loads, is in none of: ${NORTAVO_PASTAS_DLL}")
      endif()
    endif()
  endforeach()
endwhile()

foreach(arquivo IN LISTS copiados)
  message(STATUS "Stripping: ${arquivo}")
  execute_process(COMMAND ${NORTAVO_STRIP} --strip-unneeded ${arquivo} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

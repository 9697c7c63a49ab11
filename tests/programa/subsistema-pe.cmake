# cmake -DPROGRAMA=<file.exe> -DSUBSISTEMA=<n> -P subsistema-pe.cmake
# Reads a Windows x86-64 program's PE header itself and fails unless its
# subsystem field holds SUBSISTEMA (2: windowed, 3: console).

# The little-endian unsigned number of `tamanho` bytes at `posicao`.
function(ler_numero arquivo posicao tamanho saida)
  file(READ ${arquivo} hex OFFSET ${posicao} LIMIT ${tamanho} HEX)
  string(LENGTH "${hex}" n)
  math(EXPR esperado "${tamanho} * 2")
  if(NOT n EQUAL esperado)
    message(FATAL_ERROR "${arquivo}: ends before byte ${posicao} + ${tamanho}")
  endif()
  set(valor "")
  math(EXPR ultimo "${n} - 2")
  foreach(i RANGE 0 ${ultimo} 2)
    string(SUBSTRING "${hex}" ${i} 2 byte)
    string(PREPEND valor ${byte})
  endforeach()
  math(EXPR valor "0x${valor}")
  set(${saida} ${valor} PARENT_SCOPE)
endfunction()

ler_numero(${PROGRAMA} 0 2 mz)
if(NOT mz EQUAL 0x5A4D)  # "MZ"
  message(FATAL_ERROR "${PROGRAMA}: not a Windows program")
endif()
ler_numero(${PROGRAMA} 60 4 pe)  # e_lfanew
ler_numero(${PROGRAMA} ${pe} 4 assinatura)
math(EXPR maquina "${pe} + 4")
math(EXPR magica "${pe} + 24")      # after the signature and the 20-byte file header
math(EXPR subsistema "${magica} + 68")
ler_numero(${PROGRAMA} ${maquina} 2 maquina)
ler_numero(${PROGRAMA} ${magica} 2 magica)
ler_numero(${PROGRAMA} ${subsistema} 2 subsistema)
if(NOT assinatura EQUAL 0x4550 OR NOT maquina EQUAL 0x8664 OR NOT magica EQUAL 0x20B)
  message(FATAL_ERROR "${PROGRAMA}: not a PE32+ x86-64 program")
endif()
message(STATUS "${PROGRAMA}: subsystem ${subsistema}")
if(NOT subsistema EQUAL SUBSISTEMA)
  message(FATAL_ERROR "${PROGRAMA}: subsystem ${subsistema}, expected ${SUBSISTEMA}")
endif()

find_package(GTest REQUIRED)
include(GoogleTest)

# Tests carrying this label need what only the Linux lane has: the MariaDB
# server, a POSIX shell, or a real Windows program. The Windows lane (suite
# under Wine) leaves them out with "ctest -LE linux-only"; on Linux they run.
set(NORTAVO_LABEL_LINUX linux-only)

# GUI tests run on the offscreen platform. (Wine does not hand QT_QPA_PLATFORM
# to Windows programs; the Windows lane sets WINEQT_QPA_PLATFORM, which reaches
# them under that name.)
set(NORTAVO_TEST_ENV "QT_QPA_PLATFORM=offscreen")

# A test is skipped by its exit code alone: the test mains return 77 when every
# selected case skipped and none failed. GoogleTest discovery also marks a run
# skipped when its output has "[  SKIPPED ]", which a failing SetUpTestSuite
# prints too, and CTest only adds to a test's skip expressions: so CTest reads
# the discovered cases through a file of ours that takes that expression out
# (CasosDescobertos.cmake.in). AMBIENTE: the cases' environment, as a list
# (one in discovery's PROPERTIES would be split into property names).
function(nortavo_descobrir_testes alvo)
  cmake_parse_arguments(A "" "SUFIXO;FILTRO" "AMBIENTE;PROPERTIES" ${ARGN})
  set(opcoes)
  if(A_SUFIXO)
    list(APPEND opcoes TEST_SUFFIX ${A_SUFIXO})
  endif()
  if(A_FILTRO)
    list(APPEND opcoes TEST_FILTER ${A_FILTRO})
  endif()
  gtest_discover_tests(${alvo} DISCOVERY_TIMEOUT 60 ${opcoes} TEST_LIST nortavo_testes
    PROPERTIES SKIP_RETURN_CODE 77 ${A_PROPERTIES})
  # Discovery names its files after the target and a count of its calls for it.
  get_property(n TARGET ${alvo} PROPERTY CTEST_DISCOVERED_TEST_COUNTER)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${alvo}[${n}]")
  set(ALVO ${alvo})
  set(CASOS "${base}_tests.cmake")
  set(AMBIENTE "${A_AMBIENTE}")
  configure_file(${NORTAVO_CASOS_DESCOBERTOS} "${base}_nortavo.cmake" @ONLY)
  get_property(inclusoes DIRECTORY PROPERTY TEST_INCLUDE_FILES)
  list(REMOVE_ITEM inclusoes "${base}_include.cmake")
  list(APPEND inclusoes "${base}_nortavo.cmake")
  set_property(DIRECTORY PROPERTY TEST_INCLUDE_FILES "${inclusoes}")
endfunction()
set(NORTAVO_CASOS_DESCOBERTOS ${CMAKE_CURRENT_LIST_DIR}/CasosDescobertos.cmake.in)

# Every <dir>/**/*Test.cpp becomes one test executable linked with LIBS; its
# cases are discovered into CTest. The tests named in MARIADB also get the
# shared MariaDB server (fixture "mariadb") and its helper library; they and
# the ones named in LINUX_ONLY carry the label above.
function(nortavo_add_tests dir)
  cmake_parse_arguments(A "" "" "LIBS;PROPERTIES;MARIADB;LINUX_ONLY" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*Test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(name ${t} NAME_WE)
    add_executable(${name} ${t})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock)
    if(WIN32)
      target_link_libraries(${name} PRIVATE ws2_32)  # the in-test loopback servers
    endif()
    target_compile_definitions(${name} PRIVATE
      NORTAVO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data"
      NORTAVO_BUILD_DIR="${PROJECT_BINARY_DIR}")
    set(extra)
    if(name IN_LIST A_MARIADB)
      target_link_libraries(${name} PRIVATE nortavo_test_mariadb)
      list(APPEND extra FIXTURES_REQUIRED mariadb LABELS ${NORTAVO_LABEL_LINUX})
    elseif(name IN_LIST A_LINUX_ONLY)
      list(APPEND extra LABELS ${NORTAVO_LABEL_LINUX})
    endif()
    nortavo_descobrir_testes(${name} AMBIENTE ${NORTAVO_TEST_ENV} PROPERTIES ${A_PROPERTIES} ${extra})
  endforeach()
endfunction()

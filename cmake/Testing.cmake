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
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "${NORTAVO_TEST_ENV}" ${A_PROPERTIES} ${extra})
  endforeach()
endfunction()

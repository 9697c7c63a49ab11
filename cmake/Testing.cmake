find_package(GTest REQUIRED)
include(GoogleTest)

# Every <dir>/*Test.cpp becomes one test executable linked with LIBS; its
# cases are discovered into CTest. GUI tests run on the offscreen platform.
# The tests named in MARIADB also get the shared MariaDB server (fixture
# "mariadb") and its helper library.
function(nortavo_add_tests dir)
  cmake_parse_arguments(A "" "" "LIBS;PROPERTIES;MARIADB" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*Test.cpp)
  foreach(t IN LISTS tests)
    get_filename_component(name ${t} NAME_WE)
    add_executable(${name} ${t})
    target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gmock)
    target_compile_definitions(${name} PRIVATE
      NORTAVO_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/${dir}/data"
      NORTAVO_BUILD_DIR="${PROJECT_BINARY_DIR}")
    set(servidor)
    if(name IN_LIST A_MARIADB)
      target_link_libraries(${name} PRIVATE nortavo_test_mariadb)
      set(servidor FIXTURES_REQUIRED mariadb)
    endif()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${A_PROPERTIES} ${servidor})
  endforeach()
endfunction()

# Lets importar.sh build the benchmark without a bench/ hook in the main
# project: passed as CMAKE_PROJECT_INCLUDE, it runs right after project().
# Target names given to target_link_libraries are resolved at generation, so
# the libraries may be defined later.
add_subdirectory(${CMAKE_SOURCE_DIR}/bench/mysql ${CMAKE_BINARY_DIR}/bench/mysql)

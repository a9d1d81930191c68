# Real files damaged as typing damages them (fixture jsonnet_source, and the
# fixture projects beside the checkout when they are there): every damaged
# text has its tree and answers away from the damage as the whole file did.
set(QUORVEX_FIXTURES_DIR "${CMAKE_SOURCE_DIR}/../shared/fixtures" CACHE PATH
    "Real Jsonnet projects laid out as jb installs them, for the damaged-files run")
add_executable(damaged_files ${CMAKE_CURRENT_SOURCE_DIR}/conformance/damaged_files.cpp)
target_link_libraries(damaged_files PRIVATE quorvex_features)

add_test(NAME damaged_files COMMAND damaged_files ${QUORVEX_JSONNET_SOURCE} ${QUORVEX_FIXTURES_DIR})
set_tests_properties(damaged_files PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
                     LABELS "syntax;conformance")

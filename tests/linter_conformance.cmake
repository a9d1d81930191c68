# The linter over the reference source's own Jsonnet files (fixture
# jsonnet_source): every file linted without crash, hang or malformed finding.
add_executable(linter_real_files ${CMAKE_CURRENT_SOURCE_DIR}/conformance/linter_real_files.cpp)
target_link_libraries(linter_real_files PRIVATE quorvex_linter)

add_test(NAME linter_real_files COMMAND linter_real_files ${QUORVEX_JSONNET_SOURCE})
set_tests_properties(linter_real_files PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
                     LABELS "linter;conformance")

# The linter over the reference source's own Jsonnet files (fixture
# jsonnet_source): every file linted without crash, hang or malformed finding;
# then typing replayed on them, a changed field linted alone exactly as the
# whole text.
add_executable(linter_real_files ${CMAKE_CURRENT_SOURCE_DIR}/conformance/linter_real_files.cpp)
target_link_libraries(linter_real_files PRIVATE quorvex_linter)

add_test(NAME linter_real_files COMMAND linter_real_files ${QUORVEX_JSONNET_SOURCE})
set_tests_properties(linter_real_files PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
                     LABELS "linter;conformance")

add_test(NAME linter_typing COMMAND linter_real_files ${QUORVEX_JSONNET_SOURCE} --typing)
set_tests_properties(linter_typing PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
                     LABELS "linter;conformance")

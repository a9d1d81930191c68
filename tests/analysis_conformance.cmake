# The static analysis over the reference source's own Jsonnet files (fixture
# jsonnet_source): every node inferred, every scope stack searched with and
# without the index, without crash, hang or disagreement.
add_executable(analysis_real_files ${CMAKE_CURRENT_SOURCE_DIR}/conformance/analysis_real_files.cpp)
target_link_libraries(analysis_real_files PRIVATE quorvex_analysis)

add_test(NAME analysis_real_files COMMAND analysis_real_files ${QUORVEX_JSONNET_SOURCE})
set_tests_properties(analysis_real_files PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
                     LABELS "analysis;conformance")

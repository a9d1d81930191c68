# Conformance of evaluation and formatting with the reference commands: every
# file of the jsonnet source package's test_suite/ and examples/ is evaluated
# and formatted by the server (over the protocol) and by `jsonnet` / `jsonnetfmt`;
# the texts must agree. Shares the fetched source (fixture jsonnet_source)
# with the front end's conformance step.
add_executable(evaluation_conformance ${CMAKE_CURRENT_SOURCE_DIR}/conformance/evaluation_conformance.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/e2e/lsp_process.cpp)
target_link_libraries(evaluation_conformance PRIVATE quorvex_server)
target_compile_definitions(evaluation_conformance PRIVATE QUORVEX_BINARY="$<TARGET_FILE:quorvex>")
add_dependencies(evaluation_conformance quorvex)

add_test(NAME evaluation_conformance
  COMMAND evaluation_conformance ${QUORVEX_JSONNET_SOURCE} ${QUORVEX_JSONNET_COMMAND}
          ${QUORVEX_JSONNETFMT_COMMAND} ${CMAKE_CURRENT_SOURCE_DIR}/conformance/evaluation_allowlist.txt)
set_tests_properties(evaluation_conformance PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
  LABELS "evaluation;conformance")

# Conformance of evaluation and formatting with the reference commands: every
# file of the jsonnet source package's test_suite/ and examples/ is evaluated
# and formatted by the server (over the protocol) and by `jsonnet` / `jsonnetfmt`;
# the texts must agree. Shares the fetched source (fixture jsonnet_source)
# with the front end's conformance step.
set(QUORVEX_JSONNET_SOURCE_ROOT ${PROJECT_BINARY_DIR}/jsonnet-source)
set(QUORVEX_JSONNET_SOURCE ${QUORVEX_JSONNET_SOURCE_ROOT}/jsonnet)
find_program(QUORVEX_JSONNET_COMMAND jsonnet)
if(NOT QUORVEX_JSONNET_COMMAND)
  set(QUORVEX_JSONNET_COMMAND jsonnet)
endif()
find_program(QUORVEX_JSONNETFMT_COMMAND jsonnetfmt)
if(NOT QUORVEX_JSONNETFMT_COMMAND)
  set(QUORVEX_JSONNETFMT_COMMAND jsonnetfmt)
endif()

if(NOT TEST fetch_jsonnet_source)
  add_test(NAME fetch_jsonnet_source
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-jsonnet-source.sh ${QUORVEX_JSONNET_SOURCE_ROOT})
  set_tests_properties(fetch_jsonnet_source PROPERTIES FIXTURES_SETUP jsonnet_source TIMEOUT 600 LABELS conformance)
endif()

add_executable(evaluation_conformance ${CMAKE_CURRENT_SOURCE_DIR}/conformance/evaluation_conformance.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/e2e/lsp_process.cpp)
target_link_libraries(evaluation_conformance PRIVATE quorvex_lsp)
target_compile_definitions(evaluation_conformance PRIVATE QUORVEX_BINARY="$<TARGET_FILE:quorvex>")
add_dependencies(evaluation_conformance quorvex)

add_test(NAME evaluation_conformance
  COMMAND evaluation_conformance ${QUORVEX_JSONNET_SOURCE} ${QUORVEX_JSONNET_COMMAND}
          ${QUORVEX_JSONNETFMT_COMMAND} ${CMAKE_CURRENT_SOURCE_DIR}/conformance/evaluation_allowlist.txt)
set_tests_properties(evaluation_conformance PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
  LABELS "lsp;conformance")

# Conformance of the project's own evaluator with the reference: the source
# package's test_suite/ goldens, and the `jsonnet` command on examples/,
# benchmarks/, perf_tests/ and the shared fixtures' projects. Shares the
# fetched source (fixture jsonnet_source).
set(QUORVEX_FIXTURES_DIR ${PROJECT_SOURCE_DIR}/../shared/fixtures)
add_executable(evaluator_conformance ${CMAKE_CURRENT_SOURCE_DIR}/conformance/evaluator_conformance.cpp)
target_link_libraries(evaluator_conformance PRIVATE quorvex_evaluator)

add_test(NAME evaluator_conformance
  COMMAND evaluator_conformance ${QUORVEX_JSONNET_SOURCE} ${QUORVEX_JSONNET_COMMAND}
          ${CMAKE_CURRENT_SOURCE_DIR}/conformance/evaluator_allowlist.txt ${QUORVEX_FIXTURES_DIR})
set_tests_properties(evaluator_conformance PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
  LABELS "evaluator;conformance")

# The same files with a full collection after every 64 KB allocated (the
# long benchmarks left out).
add_test(NAME evaluator_conformance_collecting_often
  COMMAND evaluator_conformance ${QUORVEX_JSONNET_SOURCE} ${QUORVEX_JSONNET_COMMAND}
          ${CMAKE_CURRENT_SOURCE_DIR}/conformance/evaluator_allowlist.txt ${QUORVEX_FIXTURES_DIR} --quick)
set_tests_properties(evaluator_conformance_collecting_often PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
  ENVIRONMENT QUORVEX_EVALUATOR_COLLECT_EVERY=65536 LABELS "evaluator;conformance")

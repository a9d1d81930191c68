# Conformance of the Jsonnet front end with the reference implementation: the
# Debian source package of jsonnet is fetched once into the build directory
# (fixture jsonnet_source, reusable by other conformance steps: the unpacked
# tree is ${QUORVEX_JSONNET_SOURCE}), then every test file's verdict is
# compared with the `jsonnet` command's, and prefixes of every file are run
# through the front end.
add_executable(syntax_conformance ${CMAKE_CURRENT_SOURCE_DIR}/conformance/syntax_conformance.cpp)
target_link_libraries(syntax_conformance PRIVATE quorvex_syntax)

add_test(NAME syntax_conformance
  COMMAND syntax_conformance verdicts ${QUORVEX_JSONNET_SOURCE} ${QUORVEX_JSONNET_COMMAND}
          ${PROJECT_BINARY_DIR}/syntax-conformance-cache.txt
          ${CMAKE_CURRENT_SOURCE_DIR}/conformance/syntax_allowlist.txt
          ${CMAKE_CURRENT_SOURCE_DIR}/conformance/syntax_snippets.txt)
set_tests_properties(syntax_conformance PROPERTIES FIXTURES_REQUIRED jsonnet_source LABELS "syntax;conformance")

add_test(NAME syntax_prefixes COMMAND syntax_conformance prefixes ${QUORVEX_JSONNET_SOURCE})
set_tests_properties(syntax_prefixes PROPERTIES FIXTURES_REQUIRED jsonnet_source LABELS "syntax;conformance")

add_test(NAME syntax_reparse COMMAND syntax_conformance reparse ${QUORVEX_JSONNET_SOURCE})
set_tests_properties(syntax_reparse PROPERTIES FIXTURES_REQUIRED jsonnet_source LABELS "syntax;conformance")

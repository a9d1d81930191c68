# The language's own test suite, from Debian's source package of jsonnet: the
# test fetch_jsonnet_source unpacks it once into the build directory (fixture
# jsonnet_source) for the conformance steps, which compare the server with the
# reference commands found here.
set(QUORVEX_JSONNET_SOURCE_ROOT ${PROJECT_BINARY_DIR}/jsonnet-source)
set(QUORVEX_JSONNET_SOURCE ${QUORVEX_JSONNET_SOURCE_ROOT}/jsonnet)
foreach(tool jsonnet jsonnetfmt)
  string(TOUPPER ${tool} var)
  find_program(QUORVEX_${var}_COMMAND ${tool})
  if(NOT QUORVEX_${var}_COMMAND)
    set(QUORVEX_${var}_COMMAND ${tool})
  endif()
endforeach()

add_test(NAME fetch_jsonnet_source
  COMMAND ${PROJECT_SOURCE_DIR}/scripts/fetch-jsonnet-source.sh ${QUORVEX_JSONNET_SOURCE_ROOT})
set_tests_properties(fetch_jsonnet_source PROPERTIES FIXTURES_SETUP jsonnet_source TIMEOUT 600 LABELS conformance)

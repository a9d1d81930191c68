# `quorvex fmt` against `jsonnetfmt` over the jsonnet source package's Jsonnet
# files (fixture jsonnet_source) under several option sets: byte for byte the
# same files after rewriting them in place.
add_executable(fmt_command_conformance ${CMAKE_CURRENT_SOURCE_DIR}/conformance/fmt_command_conformance.cpp)
target_include_directories(fmt_command_conformance PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
add_dependencies(fmt_command_conformance quorvex)

add_test(NAME fmt_command_conformance
  COMMAND fmt_command_conformance ${QUORVEX_JSONNET_SOURCE} $<TARGET_FILE:quorvex> ${QUORVEX_JSONNETFMT_COMMAND})
set_tests_properties(fmt_command_conformance PROPERTIES FIXTURES_REQUIRED jsonnet_source TIMEOUT 900
  LABELS "cli;conformance")

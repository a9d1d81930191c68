# The end-to-end harness that starts the built binary is shared by every
# end-to-end test file.
if(TARGET e2e_tests)
  target_sources(e2e_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/e2e/lsp_process.cpp)
endif()
# Project layouts are held against the `jsonnet` command.
if(TARGET e2e_tests)
  target_compile_definitions(e2e_tests PRIVATE QUORVEX_JSONNET_COMMAND="${QUORVEX_JSONNET_COMMAND}")
endif()

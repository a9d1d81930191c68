# The editor suites: the round trip of editors/roundtrip.json on a scratch
# copy of examples/, driven once through Neovim's own LSP client (headless,
# the server started by the README's snippet) and once through the protocol
# libraries of VS Code's language client. Label: editors.
foreach(tool nvim node)
  string(TOUPPER ${tool} var)
  find_program(QUORVEX_${var}_COMMAND ${tool})
  if(NOT QUORVEX_${var}_COMMAND)
    set(QUORVEX_${var}_COMMAND ${tool})  # the test then reports it missing
  endif()
endforeach()

set(editors_dir ${CMAKE_CURRENT_SOURCE_DIR}/editors)
set(editors_build ${PROJECT_BINARY_DIR}/editors)
set(editors_env
  QUORVEX_EXAMPLES=${PROJECT_SOURCE_DIR}/examples
  QUORVEX_STEPS=${editors_dir}/roundtrip.json)

# Neovim finds `quorvex` on PATH, as the README's snippet has it; its own
# files (the LSP log among them) stay in the build directory.
add_test(NAME editors_neovim
  COMMAND ${QUORVEX_NVIM_COMMAND} --headless --clean -c "luafile ${editors_dir}/neovim/roundtrip.lua")
set_tests_properties(editors_neovim PROPERTIES
  ENVIRONMENT "${editors_env};QUORVEX_README=${PROJECT_SOURCE_DIR}/README.md;XDG_CONFIG_HOME=${editors_build}/neovim/config;XDG_DATA_HOME=${editors_build}/neovim/data;XDG_STATE_HOME=${editors_build}/neovim/state;XDG_CACHE_HOME=${editors_build}/neovim/cache"
  ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:$<TARGET_FILE_DIR:quorvex>"
  TIMEOUT 300 LABELS editors)

# The pinned npm packages are installed by a test of their own (fixture
# vscode_packages) into the build directory.
add_test(NAME editors_vscode_packages COMMAND ${editors_dir}/vscode/install.sh ${editors_build}/vscode)
set_tests_properties(editors_vscode_packages PROPERTIES FIXTURES_SETUP vscode_packages TIMEOUT 600 LABELS editors)

add_test(NAME editors_vscode COMMAND ${QUORVEX_NODE_COMMAND} --test ${editors_dir}/vscode/roundtrip.test.js)
set_tests_properties(editors_vscode PROPERTIES
  ENVIRONMENT "${editors_env};QUORVEX_BINARY=$<TARGET_FILE:quorvex>;NODE_PATH=${editors_build}/vscode/node_modules"
  FIXTURES_REQUIRED vscode_packages TIMEOUT 300 LABELS editors)

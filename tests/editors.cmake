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

# The VS Code extension (editors/vscode): its own unit tests against the
# server binary, then the .vsix packaged into the build directory (fixture
# vscode_extension) and installed into a real VS Code: code-server, driven
# through Debian's Chromium, with its pinned packages installed by a test of
# their own (fixture code_server_packages, cached across runs).
set(extension_dir ${PROJECT_SOURCE_DIR}/editors/vscode)
file(READ ${extension_dir}/package.json extension_manifest)
string(JSON extension_version GET "${extension_manifest}" version)
set(extension_vsix ${editors_build}/vscode-extension/quorvex-${extension_version}.vsix)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${extension_dir}/package.json)

add_test(NAME editors_vscode_extension_unit COMMAND ${QUORVEX_NODE_COMMAND} --test ${extension_dir}/test/)
set_tests_properties(editors_vscode_extension_unit PROPERTIES
  ENVIRONMENT "QUORVEX_BINARY=$<TARGET_FILE:quorvex>"
  TIMEOUT 300 LABELS editors)

add_test(NAME editors_vscode_extension_package
  COMMAND ${extension_dir}/build.sh ${editors_build}/vscode-extension/stage ${editors_build}/vscode-extension)
set_tests_properties(editors_vscode_extension_package PROPERTIES
  FIXTURES_SETUP vscode_extension TIMEOUT 600 LABELS editors)

add_test(NAME editors_code_server_packages
  COMMAND ${editors_dir}/code-server/install.sh ${editors_build}/code-server/packages)
set_tests_properties(editors_code_server_packages PROPERTIES
  FIXTURES_SETUP code_server_packages TIMEOUT 900 LABELS editors)

# Takes both cores: code-server, Chromium and the server are slow enough side
# by side without other tests.
add_test(NAME editors_code_server COMMAND ${QUORVEX_NODE_COMMAND} --test ${editors_dir}/code-server/editor.test.js)
set_tests_properties(editors_code_server PROPERTIES
  ENVIRONMENT "QUORVEX_BINARY=$<TARGET_FILE:quorvex>;QUORVEX_EXAMPLES=${PROJECT_SOURCE_DIR}/examples;QUORVEX_VSIX=${extension_vsix};QUORVEX_PACKAGES=${editors_build}/code-server/packages;QUORVEX_SCRATCH=${editors_build}/code-server/run"
  FIXTURES_REQUIRED "vscode_extension;code_server_packages"
  PROCESSORS 2 TIMEOUT 900 LABELS editors)

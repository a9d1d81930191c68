# The manual page and the Debian package (packaging/). Label: package.
# The page's commands and options against the usage texts of the binary.
add_test(NAME package_man_page
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/man_page_test.sh $<TARGET_FILE:quorvex> ${PROJECT_BINARY_DIR}/packaging/quorvex.1)
set_tests_properties(package_man_page PROPERTIES TIMEOUT 60 LABELS package)

# `make deb`'s package, built by the deb target of a Release build of its own
# (kept in the build directory between runs) with the VS Code extension's npm
# packages as the editors' packaging fixture (vscode_extension) installed
# them, then checked and installed into a scratch root.
add_test(NAME package_deb
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/package/deb_test.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/package
          ${PROJECT_BINARY_DIR}/editors/vscode-extension/stage ${PROJECT_VERSION} 4)
set_tests_properties(package_deb PROPERTIES
  FIXTURES_REQUIRED vscode_extension PROCESSORS 4 TIMEOUT 1800 LABELS package)

# Writes the standard library's source as a C++ byte array (no length limit,
# unlike a string literal).
file(READ ${IN} hex HEX)
string(REGEX REPLACE "(..)" "'\\\\x\\1'," bytes "${hex}")
file(WRITE ${OUT} "#include <string_view>\nnamespace quorvex::evaluator {\nstatic const char kStd[] = {${bytes} 0};\nstd::string_view StdSource() { return {kStd, sizeof(kStd) - 1}; }\n}\n")

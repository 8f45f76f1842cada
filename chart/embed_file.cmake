# Writes a C++ source that holds one file's bytes as a character array, so
# that the program carries the file and needs nothing beside it at run time.
#
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=kName [-DSTRIP_SOURCE_MAP=1] -P embed_file.cmake
#
# The source defines `extern const char SYMBOL[]` (NUL-terminated) and
# `extern const size_t SYMBOLSize` (the byte count without the NUL).
# STRIP_SOURCE_MAP drops the trailing "//# sourceMappingURL=" (or "/*# ...*/")
# comment: the map it names is not beside the page the text is inlined into.
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
if(STRIP_SOURCE_MAP)
  # "# sourceMappingURL=" in hexadecimal, and the "//" or "/*" before it.
  string(FIND "${content}" "2320736f757263654d617070696e6755524c3d" at REVERSE)
  math(EXPR odd "${at} % 2")
  if(at GREATER 3 AND odd EQUAL 0)
    math(EXPR at "${at} - 4")
    string(SUBSTRING "${content}" 0 ${at} content)
    string(LENGTH "${content}" hex_length)
    math(EXPR size "${hex_length} / 2")
  endif()
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${content}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time; do not edit.\n"
  "#include <cstddef>\n"
  "extern const char ${SYMBOL}[];\n"
  "extern const size_t ${SYMBOL}Size;\n"
  "const char ${SYMBOL}[] = {\n${bytes}'\\0'};\n"
  "const size_t ${SYMBOL}Size = ${size};\n")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")

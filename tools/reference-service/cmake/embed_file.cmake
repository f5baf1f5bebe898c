# Writes INPUT as a byte array named SYMBOL into the C++ file OUTPUT.
# Hex bytes rather than a raw string literal, so no text in the page can
# collide with a literal delimiter.
file(READ "${INPUT}" content HEX)
string(LENGTH "${content}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${content}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}"
"#include <cstddef>\n#include <string_view>\n\n"
"namespace quadrel_refsvc {\n"
"namespace {\nconstexpr unsigned char bytes[] = {\n${bytes}0};\n}\n"
"std::string_view ${SYMBOL}() {\n"
"  return {reinterpret_cast<const char*>(bytes), ${size}};\n}\n"
"}  // namespace quadrel_refsvc\n")

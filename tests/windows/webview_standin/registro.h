// What the program asked of the stand-in engine, one line per call, appended
// to the file that QUADREL_STANDIN_LOG names (UTF-8), for the test driver to
// read back; nothing when the variable is unset.
#pragma once

#include <string>

namespace standin {

void registrar(const std::wstring& linha);

// A text that may hold line ends, kept on one line: backslash, line feed and
// carriage return written as \\, \n and \r.
std::wstring escapado(const std::wstring& texto);

}  // namespace standin

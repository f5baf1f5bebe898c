"""Writes the stand-in engine's stub classes from the SDK's WebView2.h.

    gerar_stubs.py <WebView2.h> <output header> <interface>...

For each interface named, standin::Stub<Interface> implements every method
of it and of the interfaces it extends: the call is recorded (registro.h)
under "Interface::method" and refused with E_NOTIMPL. The stand-in's own
classes derive from these and override what the tests drive, so an engine
method the program starts to use shows up in the record instead of
crashing. Stub<I> answers QueryInterface for I and each interface it
extends, as the engine's objects do.
"""

import re
import sys

INTERFACE = re.compile(
    r'MIDL_INTERFACE\("[0-9a-fA-F-]+"\)\s+(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n    \};', re.S)
METHOD = re.compile(r'virtual\s+(?:/\*.*?\*/\s*)?(\w+)\s+STDMETHODCALLTYPE\s+(\w+)\(\s*(.*?)\)\s*=\s*0;', re.S)
COMMENT = re.compile(r"/\*.*?\*/", re.S)


def parameter_types(text):
    text = COMMENT.sub("", text).strip()
    if text in ("", "void"):
        return []
    types = []
    for parameter in text.split(","):
        parameter = " ".join(parameter.split())
        name = re.search(r"(\w+)\s*$", parameter)
        types.append(parameter[: name.start()].strip())
    return types


def main():
    header, output, wanted = sys.argv[1], sys.argv[2], sys.argv[3:]
    with open(header, encoding="utf-8", errors="replace") as source:
        text = source.read()
    interfaces = {name: (base, [(r, m, parameter_types(p)) for r, m, p in METHOD.findall(body)])
                  for name, base, body in INTERFACE.findall(text)}
    lines = ["// Written by gerar_stubs.py from the SDK's WebView2.h; not edited by hand.",
             "#pragma once", "", '#include "platform/win32/webview2_sdk.h"',
             '#include "webview_standin/registro.h"', "", "namespace standin {", "",
             "template <typename Interface>", "class Stub;", ""]
    for name in wanted:
        if name not in interfaces:
            sys.exit(f"gerar_stubs: {name} is not an interface of {header}")
        chain = [name]
        while interfaces[chain[-1]][0] != "IUnknown":
            chain.append(interfaces[chain[-1]][0])
        lines += ["template <>", f"class Stub<{name}> : public {name} {{", "public:",
                  "    void* CanCastTo(REFIID riid) {"]
        lines += [f"        if (IsEqualGUID(riid, __uuidof({i}))) return static_cast<{i}*>(this);" for i in chain]
        lines += ["        return nullptr;", "    }", "    IUnknown* CastToUnknown() { return this; }", ""]
        for interface in reversed(chain):
            for result, method, types in interfaces[interface][1]:
                if result != "HRESULT":
                    sys.exit(f"gerar_stubs: {interface}::{method} returns {result}")
                lines.append(f"    HRESULT STDMETHODCALLTYPE {method}({', '.join(types)}) override {{")
                lines.append(f'        registrar(L"{interface}::{method}");')
                lines.append("        return E_NOTIMPL;")
                lines.append("    }")
        lines += ["};", ""]
    lines += ["}  // namespace standin", ""]
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()

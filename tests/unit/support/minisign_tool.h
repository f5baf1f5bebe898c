// Keys and signatures made by the real minisign command: on Linux when the
// test runs, in its own folder (minisign_tool_posix.cpp); on Windows, where
// the command cannot run, when the tests were built, on the Linux machine
// that built them (minisign_tool_win32.cpp, signed-packages.txt).
#pragma once

#include <sodium.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace quadrel::testing {

inline std::string base64_of(const std::vector<std::uint8_t>& bytes) {
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

inline std::vector<std::uint8_t> from_base64(const std::string& text) {
    std::vector<std::uint8_t> bytes(text.size());
    std::size_t length = 0;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0)
        throw std::runtime_error("not Base64: " + text);
    bytes.resize(length);
    return bytes;
}

struct MinisignKeys {
    std::string public_file;
    std::string secret_file;

    // The form the configuration carries.
    std::string public_base64() const { return base64_of(read_bytes(public_file)); }

    // The key pair of this name, as folder/name.pub and folder/name.key.
    static MinisignKeys generate(const std::string& folder, const std::string& name);
};

enum class SignatureFormat { Prehashed, Legacy };

// Signs the file and answers the signature file as the manifest carries it:
// Base64 of the whole .minisig file.
std::string sign_file(const MinisignKeys& keys, const std::string& file,
                      SignatureFormat format = SignatureFormat::Prehashed,
                      const std::string& trusted_comment = "version:0.1.12");

// The text of a signature file given in Base64, and back.
inline std::string signature_text(const std::string& signature_base64) {
    auto bytes = from_base64(signature_base64);
    return {bytes.begin(), bytes.end()};
}
inline std::string signature_base64(const std::string& text) { return base64_of(bytes_of(text)); }

}  // namespace quadrel::testing

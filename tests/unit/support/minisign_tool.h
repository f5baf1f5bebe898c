// Keys and signatures made by the real minisign command at test time, in a
// test's own folder; nothing of them outlives the test.
#pragma once

#include <sodium.h>

#include <cstdlib>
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

inline void run_quietly(const std::string& command) {
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

// Paths made by TempFolder hold no characters a shell would interpret.
struct MinisignKeys {
    std::string public_file;
    std::string secret_file;

    // The form the configuration carries.
    std::string public_base64() const { return base64_of(read_bytes(public_file)); }

    static MinisignKeys generate(const std::string& folder, const std::string& name) {
        MinisignKeys keys{folder + "/" + name + ".pub", folder + "/" + name + ".key"};
        run_quietly("minisign -G -W -p " + keys.public_file + " -s " + keys.secret_file);
        return keys;
    }
};

enum class SignatureFormat { Prehashed, Legacy };

// Signs the file and answers the signature file as the manifest carries it:
// Base64 of the whole .minisig file.
inline std::string sign_file(const MinisignKeys& keys, const std::string& file,
                             SignatureFormat format = SignatureFormat::Prehashed,
                             const std::string& trusted_comment = "version:0.1.12") {
    const std::string signature = file + ".minisig";
    run_quietly("minisign -S " + std::string(format == SignatureFormat::Legacy ? "-l " : "") + "-s " +
                keys.secret_file + " -m " + file + " -x " + signature + " -t '" + trusted_comment + "'");
    return base64_of(read_bytes(signature));
}

// The text of a signature file given in Base64, and back.
inline std::string signature_text(const std::string& signature_base64) {
    auto bytes = from_base64(signature_base64);
    return {bytes.begin(), bytes.end()};
}
inline std::string signature_base64(const std::string& text) { return base64_of(bytes_of(text)); }

}  // namespace quadrel::testing

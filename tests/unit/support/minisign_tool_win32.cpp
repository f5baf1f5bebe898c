/*
 * Answers requests for keys and signatures from a folder of ready-made files beside the test
 * program, since nothing is signed here. Key pairs are copied by name into the test's folder;
 * signatures are looked up under a SHA-256 digest of what was to be signed and how. A request with
 * no matching file throws and names the list to extend.
 */
#include <windows.h>

#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "support/minisign_tool.h"

namespace quadrel::testing {
namespace {

// Beside the test program, where the build put them.
std::filesystem::path fixtures() {
    wchar_t self[MAX_PATH * 4];
    // A null module handle means the running program itself, so the lookup does not depend on the
    // current directory.
    const DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH * 4);
    return std::filesystem::path(std::wstring(self, n)).parent_path() / "minisign-fixtures";
}

const char* const NOT_MADE = " was made when the tests were built: list it in tests/unit/support/signed-packages.txt";

}  // namespace

MinisignKeys MinisignKeys::generate(const std::string& folder, const std::string& name) {
    MinisignKeys keys{folder + "/" + name + ".pub", folder + "/" + name + ".key"};
    std::error_code error;
    std::filesystem::copy_file(fixtures() / (name + ".pub"), keys.public_file,
                               std::filesystem::copy_options::overwrite_existing, error);
    // The second copy runs only if the first succeeded, so error still holds the first failure
    // when it is checked below.
    if (!error)
        std::filesystem::copy_file(fixtures() / (name + ".key"), keys.secret_file,
                                   std::filesystem::copy_options::overwrite_existing, error);
    if (error) throw std::runtime_error("no key pair \"" + name + "\"" + NOT_MADE);
    return keys;
}

// The signature the build made of the same bytes with the same key, format
// and trusted comment, found by the digest of all four (sign_fixtures.py).
std::string sign_file(const MinisignKeys& keys, const std::string& file, SignatureFormat format,
                      const std::string& trusted_comment) {
    // The key's name is recovered from its path: folder/a.pub gives "a". Renaming the public file
    // would change the digest and miss the signature.
    const std::string key = std::filesystem::path(keys.public_file).stem().string();
    // For key "a" with the default arguments the hashed text is "a", "prehashed" and
    // "version:0.1.12", each ended by a newline, followed by the file's bytes.
    const std::string what = key + "\n" + (format == SignatureFormat::Legacy ? "legacy" : "prehashed") + "\n" +
                             trusted_comment + "\n";
    const std::vector<std::uint8_t> content = read_bytes(file);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256_state state;
    crypto_hash_sha256_init(&state);
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(what.data()), what.size());
    crypto_hash_sha256_update(&state, content.data(), content.size());
    crypto_hash_sha256_final(&state, digest);
    std::string name;
    for (unsigned char byte : digest) {
        // Two hex digits and the terminating NUL; byte 10 becomes "0a", so the 32 bytes give a
        // name of 64 characters.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        name += pair;
    }
    const auto signature = fixtures() / (name + ".minisig");
    if (!std::filesystem::exists(signature))
        throw std::runtime_error("no signature of " + std::to_string(content.size()) + " bytes by \"" + key + "\" (" +
                                 trusted_comment + ")" + NOT_MADE);
    return base64_of(read_bytes(signature.string()));
}

}  // namespace quadrel::testing

/*
 * Makes key pairs and signatures by running the minisign command through the shell and reading
 * back the files it writes. A non-zero exit status becomes an exception that quotes the command.
 */
#include <cstdlib>
#include <stdexcept>

#include "support/minisign_tool.h"

namespace quadrel::testing {
namespace {

void run_quietly(const std::string& command) {
    // Standard input is empty, so a prompt meets end of file instead of waiting for a person.
    if (std::system((command + " </dev/null >/dev/null 2>&1").c_str()) != 0)
        throw std::runtime_error("command failed: " + command);
}

}  // namespace

// Paths made by TempFolder hold no characters a shell would interpret.
MinisignKeys MinisignKeys::generate(const std::string& folder, const std::string& name) {
    MinisignKeys keys{folder + "/" + name + ".pub", folder + "/" + name + ".key"};
    // With -W the secret key has no password, so signing later asks for none.
    run_quietly("minisign -G -W -p " + keys.public_file + " -s " + keys.secret_file);
    return keys;
}

std::string sign_file(const MinisignKeys& keys, const std::string& file, SignatureFormat format,
                      const std::string& trusted_comment) {
    const std::string signature = file + ".minisig";
    run_quietly("minisign -S " + std::string(format == SignatureFormat::Legacy ? "-l " : "") + "-s " +
                keys.secret_file + " -m " + file + " -x " + signature + " -t '" + trusted_comment + "'");
    return base64_of(read_bytes(signature));
}

}  // namespace quadrel::testing

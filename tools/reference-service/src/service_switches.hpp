#pragma once

#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace quadrel_refsvc {

// The behaviour tests and demos can change: at start from the command line,
// later through the control endpoint. Every field has one switch name, the
// same on the command line (with "--" and hyphens) and in control requests.
struct ServiceSwitches {
  int status = 200;            // status of the health answer
  int delay_ms = 0;            // wait before the health answer
  bool hang = false;           // hold health requests until cleared
  bool close = false;          // close the connection instead of answering
  bool garbage = false;        // raw non-HTTP bytes instead of an answer
  bool huge_header = false;    // a 1 MiB header in the health answer
  int redirects = 0;           // redirect steps before the health answer
  bool redirect_loop = false;  // redirect for ever
  int redirect_status = 302;
  bool chunked_packages = false;  // packages without Content-Length
  std::string updates_dir;        // empty: no updates published
  bool offer_update = true;       // off: the manifest is 404 though published
  bool bad_signature = false;     // manifest signatures that do not verify
  bool tamper_packages = false;   // one bit of every served package flipped
  int cut_packages_at = 0;        // close package answers after this many bytes

  bool operator==(const ServiceSwitches&) const = default;
};

nlohmann::json switches_to_json(const ServiceSwitches& switches);

// Sets one switch. The value may be a JSON value of the switch's own type or
// a string spelling it (query parameters and command-line arguments arrive as
// text). Returns an error text; empty when the switch was set.
std::string set_switch(ServiceSwitches& switches, std::string_view name,
                       const nlohmann::json& value);

// Whether the switch takes no value on the command line ("--hang").
bool is_flag_switch(std::string_view name);

// Applies every member of a JSON object, all or nothing.
std::string set_switches(ServiceSwitches& switches, const nlohmann::json& changes);

}  // namespace quadrel_refsvc

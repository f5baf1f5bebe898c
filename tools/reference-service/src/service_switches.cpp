/*
 * Describes the switches in one table that links a name to a struct member and its kind, and uses
 * it to check and store values. A lookup by name finds the entry, and a visitor picks the setter
 * for integers, booleans or text. Setters report a refusal as an error text and write the member
 * only after the value has passed. Setting several switches works on a copy that replaces the
 * original once the last one is accepted.
 */
#include "service_switches.hpp"

#include <array>
#include <charconv>
#include <variant>

namespace quadrel_refsvc {
namespace {

// Holds a pointer to member instead of an address, so one constant table serves any
// ServiceSwitches object; both bounds are inclusive.
struct IntSwitch {
  int ServiceSwitches::*field;
  long long min;
  long long max;
};
struct BoolSwitch {
  bool ServiceSwitches::*field;
};
struct TextSwitch {
  std::string ServiceSwitches::*field;
};
struct SwitchInfo {
  std::string_view name;
  std::variant<IntSwitch, BoolSwitch, TextSwitch> kind;
};

// A new switch needs a field in the struct, an entry here and a line in switches_to_json. The
// array size must match the list: a larger one would leave entries with an empty name, a smaller
// one does not compile.
const std::array<SwitchInfo, 15> kSwitches{{
    {"status", IntSwitch{&ServiceSwitches::status, 100, 599}},
    {"delay_ms", IntSwitch{&ServiceSwitches::delay_ms, 0, 3'600'000}},
    {"hang", BoolSwitch{&ServiceSwitches::hang}},
    {"close", BoolSwitch{&ServiceSwitches::close}},
    {"garbage", BoolSwitch{&ServiceSwitches::garbage}},
    {"huge_header", BoolSwitch{&ServiceSwitches::huge_header}},
    {"redirects", IntSwitch{&ServiceSwitches::redirects, 0, 1000}},
    {"redirect_loop", BoolSwitch{&ServiceSwitches::redirect_loop}},
    {"redirect_status", IntSwitch{&ServiceSwitches::redirect_status, 300, 399}},
    {"chunked_packages", BoolSwitch{&ServiceSwitches::chunked_packages}},
    {"updates_dir", TextSwitch{&ServiceSwitches::updates_dir}},
    {"offer_update", BoolSwitch{&ServiceSwitches::offer_update}},
    {"bad_signature", BoolSwitch{&ServiceSwitches::bad_signature}},
    {"tamper_packages", BoolSwitch{&ServiceSwitches::tamper_packages}},
    {"cut_packages_at", IntSwitch{&ServiceSwitches::cut_packages_at, 0, 2'147'483'647}},
}};

// The returned pointer refers into the constant table, so callers do not own it; null means the
// name is unknown.
const SwitchInfo* find_switch(std::string_view name) {
  for (const auto& info : kSwitches) {
    if (info.name == name) return &info;
  }
  return nullptr;
}

std::string quoted(std::string_view name) { return "\"" + std::string(name) + "\""; }

std::string set_int(ServiceSwitches& s, std::string_view name, const IntSwitch& kind,
                    const nlohmann::json& value) {
  long long number = 0;
  // A JSON number with a fraction, such as 20.5, is not an integer here and is refused rather than
  // rounded.
  if (value.is_number_integer()) {
    number = value.get<long long>();
  } else if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Text must be a number from start to end: "abc", "5x" and a value too large for long long all
    // get the same answer.
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) {
      return quoted(name) + " expects an integer";
    }
  } else {
    return quoted(name) + " expects an integer";
  }
  // Compared as long long before narrowing. The table's bounds all fit in an int, so the cast
  // below loses nothing; status 600 stops here because its upper bound is 599.
  if (number < kind.min || number > kind.max) {
    return quoted(name) + " must be between " + std::to_string(kind.min) + " and " +
           std::to_string(kind.max);
  }
  s.*kind.field = static_cast<int>(number);
  return {};
}

// Text is matched exactly, so "TRUE" or "yes" is refused. A JSON number is refused too, even 1,
// although the string "1" is accepted.
std::string set_bool(ServiceSwitches& s, std::string_view name, const BoolSwitch& kind,
                     const nlohmann::json& value) {
  if (value.is_boolean()) {
    s.*kind.field = value.get<bool>();
    return {};
  }
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (text == "true" || text == "1") {
      s.*kind.field = true;
      return {};
    }
    if (text == "false" || text == "0") {
      s.*kind.field = false;
      return {};
    }
  }
  return quoted(name) + " expects true or false";
}

std::string set_text(ServiceSwitches& s, std::string_view name, const TextSwitch& kind,
                     const nlohmann::json& value) {
  // Numbers are not turned into text; whether a folder of that name exists is not checked here.
  if (!value.is_string()) return quoted(name) + " expects a string";
  s.*kind.field = value.get<std::string>();
  return {};
}

}  // namespace

// The keys repeat the table's names by hand and must stay equal to them, so that the output can be
// fed back through set_switches.
nlohmann::json switches_to_json(const ServiceSwitches& s) {
  return {
      {"status", s.status},
      {"delay_ms", s.delay_ms},
      {"hang", s.hang},
      {"close", s.close},
      {"garbage", s.garbage},
      {"huge_header", s.huge_header},
      {"redirects", s.redirects},
      {"redirect_loop", s.redirect_loop},
      {"redirect_status", s.redirect_status},
      {"chunked_packages", s.chunked_packages},
      {"updates_dir", s.updates_dir},
      {"offer_update", s.offer_update},
      {"bad_signature", s.bad_signature},
      {"tamper_packages", s.tamper_packages},
      {"cut_packages_at", s.cut_packages_at},
  };
}

std::string set_switch(ServiceSwitches& switches, std::string_view name,
                       const nlohmann::json& value) {
  const SwitchInfo* info = find_switch(name);
  if (info == nullptr) return "unknown switch " + quoted(name);
  return std::visit(
      [&](const auto& kind) -> std::string {
        using Kind = std::decay_t<decltype(kind)>;
        // The branch is chosen at compile time because each setter takes a different kind. Kind
        // has to be decayed first: the lambda receives a const reference, which would match
        // neither comparison.
        if constexpr (std::is_same_v<Kind, IntSwitch>) {
          return set_int(switches, name, kind, value);
        } else if constexpr (std::is_same_v<Kind, BoolSwitch>) {
          return set_bool(switches, name, kind, value);
        } else {
          return set_text(switches, name, kind, value);
        }
      },
      info->kind);
}

// An unknown name gives false, so the command-line parser expects a value for it.
bool is_flag_switch(std::string_view name) {
  const SwitchInfo* info = find_switch(name);
  return info != nullptr && std::holds_alternative<BoolSwitch>(info->kind);
}

std::string set_switches(ServiceSwitches& switches, const nlohmann::json& changes) {
  if (!changes.is_object()) return "the control body must be a JSON object";
  // With delay_ms 50 and status 1000, the copy may already hold the 50 when status is refused;
  // returning then drops the copy and the caller's delay stays unchanged.
  ServiceSwitches changed = switches;
  for (const auto& [name, value] : changes.items()) {
    if (std::string error = set_switch(changed, name, value); !error.empty()) return error;
  }
  switches = changed;
  return {};
}

}  // namespace quadrel_refsvc

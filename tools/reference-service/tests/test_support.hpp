#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "reference_service.hpp"

namespace quadrel_refsvc::testing {

// The service in this process on a free loopback port.
class RunningService {
 public:
  explicit RunningService(ServiceSwitches initial = {});
  ~RunningService();

  int port() const { return port_; }
  ReferenceService& service() { return *service_; }

  // A client that does not follow redirects.
  httplib::Client client() const;

  // POST /control with a JSON body; returns the answer's status.
  int control(const nlohmann::json& changes) const;
  nlohmann::json control_view() const;
  nlohmann::json events(std::uint64_t since = 0) const;

  // Stops the service before the end of the test.
  void stop();

 private:
  std::unique_ptr<ReferenceService> service_;
  int port_ = -1;
};

// One request written as given on a fresh connection; everything the peer
// sends until it closes. A receive time limit only guards against a broken
// service hanging the whole test run.
std::string raw_exchange(int port, const std::string& request);
std::string raw_get(int port, const std::string& path);

// Polls until the condition holds; false if it did not within the limit.
bool wait_until(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = std::chrono::seconds(20));

// The head of a raw HTTP answer: everything before the blank line.
std::string head_of(const std::string& answer);

}  // namespace quadrel_refsvc::testing

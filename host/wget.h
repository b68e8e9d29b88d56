#pragma once
// Wget: one GET request through the engine's HTTP client, keep-alive off, no streaming, 5 s to
// connect. Main thread only; the callback runs on the main thread when the client is pumped.

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace QM {

class Wget {
  public:
    // The body bytes on success, otherwise a text: the status message, or the final state's name.
    using Result = std::variant<std::vector<std::uint8_t>, std::string>;
    using Callback = std::function<void(bool ok, const Result& result)>;

    // Success (2xx or 304): callback(true, body). Another status: callback(false, status message).
    // No response (error, time-out): callback(false, state name such as "TimedOut").
    static void GetAsync(const std::string& url, Callback callback);
};

}  // namespace QM

#pragma once
// The version protocol: the answer record and the walk over the version-server addresses.
//
// URLVerifier runs on the main thread: Start, then OnUpdate once per frame until IsDone. Its
// HTTP completions arrive on the main thread too (through the HTTP client's pump). Invariants:
//  1. At most one attempt is in flight; the list advances exactly once per abandoned attempt.
//  2. A completion for a request that is no longer the attempt in flight changes nothing.
//  3. The watchdog measures on a steady clock (SteadyNow), never on the wall clock.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/http/http.h"

namespace QM::ABTools {

struct VersionData {
    std::uint32_t MainCfgVersion = 0;
    std::uint32_t SubCfgVersion = 0;
    std::string Url;
    bool IsValid() const { return !Url.empty(); }
    // Parses a version answer; false (with the parser's message logged as an error) when the text
    // is not a JSON object of that shape. Missing keys keep their defaults.
    static bool FromJson(const std::string& text, VersionData& out);
};

// "Windows", "iOS", "Android", or empty on any other platform (editors included).
std::string PlatformWord();
// "version-{platform}-{tag}-{variant}"
std::string VersionRequestName(const std::string& tag, const std::string& variant);

// Largest version answer read; anything longer is a failed attempt.
inline constexpr std::int64_t kMaxVersionAnswerBytes = 64 * 1024;

}  // namespace QM::ABTools

namespace QM {

class URLVerifier {
  public:
    static constexpr double MAX_TIMEOUT_TIME = 20;
    static constexpr auto kConnectTimeout = std::chrono::seconds(5);
    static constexpr auto kTimeout = std::chrono::seconds(15);

    explicit URLVerifier(std::vector<std::string> urlGroup);
    ~URLVerifier();
    URLVerifier(const URLVerifier&) = delete;
    URLVerifier& operator=(const URLVerifier&) = delete;

    void Start();
    // Watchdog: abandons an attempt after MAX_TIMEOUT_TIME seconds and asks the next address.
    void OnUpdate();
    void Abort();

    bool IsDone() const { return isDone_; }
    const std::string& versionDataString() const { return versionDataString_; }
    const std::optional<ABTools::VersionData>& versionData() const { return versionData_; }
    const std::vector<std::string>& urlGroup() const { return urlGroup_; }
    int verifyIndex() const { return verifyIndex_; }

  private:
    void TryCheckURLGroup();
    void OnRequestFinished(engine::HttpRequest& request, engine::HttpResponse* response);
    void DropRequest();

    std::vector<std::string> urlGroup_;
    int verifyIndex_ = 0;
    engine::HttpRequestPtr requestIns_;
    double lastRequestTime_ = 0;
    bool isDone_ = false;
    std::string versionDataString_;
    std::optional<ABTools::VersionData> versionData_;
};

}  // namespace QM

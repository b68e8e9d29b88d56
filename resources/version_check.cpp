/*
 * Asks a list of version servers one after another until one gives a usable version record. Start
 * sends the first request; a completion, or the watchdog in OnUpdate, either ends the walk or
 * moves it to the next address through TryCheckURLGroup. The walk also ends when the addresses run
 * out, so after IsDone the caller must still check whether versionData holds a value.
 */
#include "resources/version_check.h"

#include "engine/app/application.h"
#include "engine/log/log.h"
#include "resources/steady_time.h"

namespace QM::ABTools {
std::string PlatformWord() {
    switch (engine::Application::platform()) {
        case engine::RuntimePlatform::WindowsPlayer:
            return "Windows";
        case engine::RuntimePlatform::IPhonePlayer:
            return "iOS";
        case engine::RuntimePlatform::Android:
            return "Android";
        default:
            return "";
    }
}

std::string VersionRequestName(const std::string& tag, const std::string& variant) {
    return "version-" + PlatformWord() + "-" + tag + "-" + variant;
}

}  // namespace QM::ABTools

namespace QM {

URLVerifier::URLVerifier(std::vector<std::string> urlGroup) : urlGroup_(std::move(urlGroup)) {}

URLVerifier::~URLVerifier() {
    DropRequest();
}

void URLVerifier::DropRequest() {
    if (requestIns_) {
        // The member is emptied before Abort, so if Abort calls the completion at once,
        // OnRequestFinished no longer matches the request and returns, instead of starting another
        // attempt from inside the abort.
        auto r = std::move(requestIns_);
        requestIns_.reset();
        r->Abort();
    }
}

void URLVerifier::Start() {
    if (urlGroup_.empty()) {
        isDone_ = true;
        return;
    }
    TryCheckURLGroup();
}

void URLVerifier::TryCheckURLGroup() {
    if (isDone_) return;
    if (verifyIndex_ >= static_cast<int>(urlGroup_.size())) {
        isDone_ = true;
        return;
    }
    DropRequest();
    lastRequestTime_ = ABTools::SteadyNow();
    // The index moves on before the answer is known, so no address is asked twice. With two
    // addresses it goes 0, 1, 2; the third call finds 2 >= 2 and finishes without a record.
    const std::string& url = urlGroup_[static_cast<std::size_t>(verifyIndex_++)];
    if (url.rfind("http://", 0) == 0)
        engine::Log::Warningf("[Updater] version address is plain http, answers cannot be authenticated: {}",
                              url);
    auto req = engine::HttpRequest::Get(
        url, [this](engine::HttpRequest& r, engine::HttpResponse* resp) { OnRequestFinished(r, resp); });
    req->DisableKeepAlive = true;
    req->UseStreaming = false;
    req->ConnectTimeout = kConnectTimeout;
    req->Timeout = kTimeout;
    req->MaxResponseSize = ABTools::kMaxVersionAnswerBytes;
    requestIns_ = req;
    req->Send();
}

void URLVerifier::OnRequestFinished(engine::HttpRequest& request, engine::HttpResponse* response) {
    if (requestIns_.get() != &request) return;  // an abandoned attempt
    auto keep = std::move(requestIns_);
    requestIns_.reset();
    if (isDone_) return;
    if (request.State() == engine::HttpState::Finished && response && response->IsSuccess()) {
        // The text is stored before it is parsed, so a rejected answer stays in versionDataString_
        // while versionData_ is still empty.
        versionDataString_ = response->DataAsText();
        ABTools::VersionData data;
        if (ABTools::VersionData::FromJson(versionDataString_, data) && data.IsValid()) {
            versionData_ = std::move(data);
            isDone_ = true;
            return;
        }
    }
    TryCheckURLGroup();
}

void URLVerifier::OnUpdate() {
    if (isDone_ || !requestIns_) return;
    // At 20 seconds this lies beyond the request's own 15 second limit, so it acts only when no
    // completion has come by then.
    if (ABTools::SteadyNow() - lastRequestTime_ >= MAX_TIMEOUT_TIME) {
        DropRequest();
        TryCheckURLGroup();
    }
}

void URLVerifier::Abort() {
    DropRequest();
    isDone_ = true;
}

}  // namespace QM

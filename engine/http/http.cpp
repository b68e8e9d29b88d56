/*
 * Runs HTTP requests through libcurl's multi interface, moving data only when Pump is called,
 * which a frame hook does. Send leads to HttpClient::Start, which sets up a curl handle and puts
 * the request in active_; curl holds only raw pointers, so that list keeps the request alive
 * during the transfer. OnHeader and OnBody fill in the response while curl works, Finish turns
 * curl's result into a final state, and Stop frees the handle. User callbacks run at the end of
 * Pump, outside curl's own calls, so they may send or abort requests. Nothing here locks, so
 * requests and client belong to one thread.
 */
#include "engine/http/http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include <fmt/format.h>

#include "engine/log/log.h"
#include "engine/loop/loop.h"

namespace engine {
namespace {

// The most bytes kept of a failed response's body: 65536.
constexpr size_t kMaxFailureBody = 64 * 1024;

bool EqualNoCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal cannot run past b. The casts matter because tolower
    // is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // The back also loses CR and LF, since curl hands over header lines with their line ending.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

}  // namespace

const char* HttpStateName(HttpState state) {
    switch (state) {
        case HttpState::Initial:
            return "Initial";
        case HttpState::Queued:
            return "Queued";
        case HttpState::Processing:
            return "Processing";
        case HttpState::Finished:
            return "Finished";
        case HttpState::Error:
            return "Error";
        case HttpState::Aborted:
            return "Aborted";
        case HttpState::ConnectionTimedOut:
            return "ConnectionTimedOut";
        case HttpState::TimedOut:
            return "TimedOut";
    }
    // Reached only by a value outside the enumerators; without a default case, the compiler can
    // warn when a new state is not handled.
    return "?";
}

std::string HttpResponse::GetFirstHeaderValue(std::string_view name) const {
    // The first match in order of arrival wins. An empty result can mean a missing header or an
    // empty value; HasHeader tells them apart.
    for (const auto& [k, v] : Headers)
        if (EqualNoCase(k, name)) return v;
    return {};
}

bool HttpResponse::HasHeader(std::string_view name) const {
    return std::any_of(Headers.begin(), Headers.end(),
                       [&](const auto& h) { return EqualNoCase(h.first, name); });
}

// libcurl's C callbacks, with access to the request's private state.
struct HttpTransfer {
    // curl calls this once for each complete header line. Returning anything but the full byte
    // count would end the transfer.
    static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
        auto& r = *static_cast<HttpRequest*>(user);
        std::string_view line(data, size * count);
        if (line.rfind("HTTP/", 0) == 0) {
            // A new status line starts a new response (redirects, 100 Continue).
            r.response_ = std::make_unique<HttpResponse>();
            // "HTTP/1.1 404 Not Found" gives 404 and "Not Found". A line without a reason, such as
            // "HTTP/1.1 200", leaves the line ending in code, so the digit loop stops at the first
            // other character.
            auto sp = line.find(' ');
            if (sp != std::string_view::npos) {
                auto rest = line.substr(sp + 1);
                auto sp2 = rest.find(' ');
                auto code = rest.substr(0, sp2);
                int value = 0;
                for (char c : code) {
                    if (c < '0' || c > '9') break;
                    value = value * 10 + (c - '0');
                }
                r.response_->StatusCode = value;
                if (sp2 != std::string_view::npos)
                    r.response_->Message = std::string(Trim(rest.substr(sp2 + 1)));
            }
            return size * count;
        }
        // Only the first colon splits, so "Host: a:80" keeps "a:80" as its value. The blank line
        // that ends the headers has no colon and is skipped.
        auto colon = line.find(':');
        if (colon != std::string_view::npos && r.response_) {
            r.response_->Headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                              std::string(Trim(line.substr(colon + 1))));
        }
        return size * count;
    }

    static size_t OnBody(char* data, size_t size, size_t count, void* user) {
        auto& r = *static_cast<HttpRequest*>(user);
        const size_t n = size * count;
        if (!r.response_) r.response_ = std::make_unique<HttpResponse>();
        if (!r.response_->IsSuccess()) {
            // A failure's body only carries its message: keep its start, whatever the limit.
            const size_t room =
                kMaxFailureBody > r.response_->Data.size() ? kMaxFailureBody - r.response_->Data.size() : 0;
            r.response_->Data.insert(r.response_->Data.end(), data, data + std::min(n, room));
            // All n bytes are reported as taken even when fewer were kept, as a smaller count
            // would end the transfer. With 65000 held and 1000 arriving, 536 are stored.
            return n;
        }
        // Tested before storing: with a limit of 100 and 90 received, 10 more bytes pass and 11
        // end the transfer. A limit of 0 or less means none.
        if (r.MaxResponseSize > 0 && r.received_ + static_cast<std::int64_t>(n) > r.MaxResponseSize) {
            r.overLimit_ = true;
            return 0;  // ends the transfer with CURLE_WRITE_ERROR
        }
        r.received_ += static_cast<std::int64_t>(n);
        if (!r.UseStreaming) {
            r.response_->Data.insert(r.response_->Data.end(), data, data + n);
            return n;
        }
        // At least 1, because a fragment size of 0 would take nothing on each turn and loop
        // forever.
        const size_t fragment = std::max<size_t>(r.StreamFragmentSize, 1);
        size_t offset = 0;
        while (offset < n) {
            // With fragments of 4, 3 bytes held and 6 arriving, 1 byte completes the first
            // fragment, 4 make the second and 1 stays in partial_.
            size_t take = std::min(fragment - r.partial_.size(), n - offset);
            r.partial_.insert(r.partial_.end(), data + offset, data + offset + take);
            offset += take;
            if (r.partial_.size() == fragment) {
                r.fragments_.push_back(std::move(r.partial_));
                // A moved-from vector has no guaranteed content, so it is cleared before reuse.
                r.partial_.clear();
                // Capped at 1 MiB, so a huge fragment size does not claim its memory up front.
                r.partial_.reserve(std::min<size_t>(fragment, 1 << 20));
                r.fragmentsNotified_ = false;
            }
        }
        return n;
    }
};

HttpRequestPtr HttpRequest::Get(std::string url, HttpCallback callback) {
    return HttpRequestPtr(new HttpRequest(std::move(url), std::move(callback)));
}

HttpRequestPtr HttpRequest::Get(std::string url, const Object* owner, HttpCallback callback) {
    auto r = Get(std::move(url), std::move(callback));
    // Set even when the owner is already dead, which keeps such a request apart from one that was
    // given no owner.
    r->owned_ = true;
    if (IsAlive(owner)) r->owner_ = owner->control();
    return r;
}

HttpRequest::~HttpRequest() {
    // Only the header list is left to free here; Stop frees the curl handle, and active_ holds the
    // request until then.
    if (headerList_) curl_slist_free_all(static_cast<curl_slist*>(headerList_));
}

void HttpRequest::SetHeader(std::string name, std::string value) {
    for (auto& h : headers_) {
        // Names match without regard to case and the first spelling stays: setting "accept" after
        // "Accept" only changes the value.
        if (EqualNoCase(h.first, name)) {
            h.second = std::move(value);
            return;
        }
    }
    headers_.emplace_back(std::move(name), std::move(value));
}

bool HttpRequest::Send() {
    // A request can be sent once; after any outcome, a repeat needs a new one.
    if (state_ != HttpState::Initial) return false;
    return HttpClient::Instance().Start(shared_from_this());
}

void HttpRequest::Abort() {
    // A request that was not sent or has already ended keeps its state. Aborting calls no
    // callback.
    if (state_ != HttpState::Queued && state_ != HttpState::Processing) return;
    HttpClient::Instance().Stop(*this);
    state_ = HttpState::Aborted;
}

std::vector<std::vector<std::uint8_t>> HttpRequest::GetStreamedFragments() {
    std::vector<std::vector<std::uint8_t>> out;
    // Swapping hands each fragment out once and leaves the list empty for the next ones.
    out.swap(fragments_);
    return out;
}

HttpClient& HttpClient::Instance() {
    static HttpClient client;
    return client;
}

HttpClient::HttpClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
}

HttpClient::~HttpClient() {
    // Moved out because Stop erases from active_, which would break a loop over that list.
    auto active = std::move(active_);
    for (auto& r : active) {
        Stop(*r);
        r->state_ = HttpState::Aborted;
    }
    curl_multi_cleanup(static_cast<CURLM*>(multi_));
    curl_global_cleanup();
}

void HttpClient::EnsureHooked() {
    // Two flags, because the reset hook is added once for good, while the frame hook is lost at
    // each reset and must be added again by the next Start.
    if (!resetHooked_) {
        resetHooked_ = true;
        // A fresh engine drops the frame hooks and every object: end the transfers with them.
        Loop::AddResetHook([this] {
            hooked_ = false;
            // A copy, since each Abort erases its request from active_; it also keeps the requests
            // alive through the loop.
            auto active = active_;
            for (auto& r : active) r->Abort();
        });
    }
    if (!hooked_) {
        hooked_ = true;
        Loop::AddHook(FramePhase::EarlyUpdate, [this] { Pump(); });
    }
}

bool HttpClient::Start(const HttpRequestPtr& request) {
    EnsureHooked();
    HttpRequest& r = *request;
    CURL* e = curl_easy_init();
    if (!e) {
        // The request has not entered active_, so no callback will run; the caller learns of the
        // failure from the return value, the state and the exception.
        r.state_ = HttpState::Error;
        r.exception_ = std::make_unique<HttpException>(HttpException{"cannot create a transfer", ""});
        return false;
    }
    curl_easy_setopt(e, CURLOPT_URL, r.url_.c_str());
    // Keeps curl from using signals for its timeouts, which does not mix with other threads.
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are held to the same two schemes, so a server cannot send the transfer on to a
    // file: address.
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
    // curl_easy_setopt is variadic and reads a long here, so the cast is needed.
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.ConnectTimeout.count()));
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(r.Timeout.count()));
    if (r.DisableKeepAlive) curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    if (!caFile_.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, caFile_.c_str());
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpTransfer::OnHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpTransfer::OnBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
    // Lets Pump find the request again from a finished curl handle.
    curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
    curl_slist* list = nullptr;
    for (const auto& [k, v] : r.headers_) list = curl_slist_append(list, (k + ": " + v).c_str());
    // Tell the server too, so that it closes at once instead of waiting for a next request.
    if (r.DisableKeepAlive && std::none_of(r.headers_.begin(), r.headers_.end(),
                                           [](const auto& h) { return EqualNoCase(h.first, "Connection"); }))
        list = curl_slist_append(list, "Connection: close");
    if (r.headerList_) curl_slist_free_all(static_cast<curl_slist*>(r.headerList_));
    // curl does not copy the list, so the request owns it until its destructor or another Start
    // frees it.
    r.headerList_ = list;
    if (list) curl_easy_setopt(e, CURLOPT_HTTPHEADER, list);
    r.easy_ = e;
    r.state_ = HttpState::Processing;
    // This only registers the handle; data starts to move when Pump runs curl_multi_perform.
    curl_multi_add_handle(static_cast<CURLM*>(multi_), e);
    active_.push_back(request);
    return true;
}

void HttpClient::Stop(HttpRequest& r) {
    if (r.easy_) {
        // The handle must leave the multi handle before it is cleaned up. Setting easy_ to null
        // makes a second Stop skip this part.
        curl_multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(r.easy_));
        curl_easy_cleanup(static_cast<CURL*>(r.easy_));
        r.easy_ = nullptr;
    }
    auto it =
        std::find_if(active_.begin(), active_.end(), [&](const HttpRequestPtr& p) { return p.get() == &r; });
    if (it != active_.end()) active_.erase(it);
}

void HttpClient::Finish(HttpRequest& r, int curlCode) {
    CURL* e = static_cast<CURL*>(r.easy_);
    long status = 0;
    // The handle's figures must be read before Stop frees it at the end.
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t connectTime = 0;
    curl_easy_getinfo(e, CURLINFO_CONNECT_TIME_T, &connectTime);
    long connects = 0;
    curl_easy_getinfo(e, CURLINFO_NUM_CONNECTS, &connects);
    connections_ += connects;
    const auto code = static_cast<CURLcode>(curlCode);
    if (code == CURLE_OK) {
        if (!r.response_) r.response_ = std::make_unique<HttpResponse>();
        // Finished means that the transfer completed, not that the server agreed: a 404 ends here
        // too, with its code in StatusCode.
        r.response_->StatusCode = static_cast<int>(status);
        if (r.UseStreaming) {
            // The rest becomes a last, shorter fragment; a body that filled its fragments exactly
            // leaves none.
            if (!r.partial_.empty()) r.fragments_.push_back(std::move(r.partial_));
            r.partial_.clear();
            r.response_->IsStreamingFinished = true;
        }
        r.state_ = HttpState::Finished;
    } else if (r.overLimit_) {
        // curl itself reports only a write error here, so overLimit_ is what gives the true cause.
        r.state_ = HttpState::Error;
        r.exception_ = std::make_unique<HttpException>(HttpException{
            fmt::format("Response body is longer than the limit of {} bytes", r.MaxResponseSize), ""});
    } else if (code == CURLE_OPERATION_TIMEDOUT) {
        // A connect time of 0 means that the connection was never made, so the time ran out while
        // connecting and not during the exchange.
        r.state_ = connectTime == 0 ? HttpState::ConnectionTimedOut : HttpState::TimedOut;
    } else {
        r.state_ = HttpState::Error;
        r.exception_ = std::make_unique<HttpException>(
            HttpException{fmt::format("{} ({})", curl_easy_strerror(code), curlCode), ""});
    }
    Stop(r);
}

void HttpClient::Pump(std::chrono::milliseconds wait) {
    auto* multi = static_cast<CURLM*>(multi_);
    if (active_.empty()) return;
    // Only a positive wait blocks, and it ends early once a transfer has something to do.
    if (wait.count() > 0) curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    int running = 0;
    curl_multi_perform(multi, &running);

    std::vector<HttpRequestPtr> done;
    int left = 0;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        HttpRequest* raw = nullptr;
        curl_easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &raw);
        // The raw pointer is used only after it is found among the requests still held.
        auto it = std::find_if(active_.begin(), active_.end(),
                               [&](const HttpRequestPtr& p) { return p.get() == raw; });
        if (it == active_.end()) continue;
        // Holds the request while Finish takes it out of active_, which may have been its last
        // owner.
        auto keep = *it;
        // Copied first, because curl's message is no longer valid once Finish removes the handle.
        const int result = m->data.result;
        Finish(*keep, result);
        done.push_back(std::move(keep));
    }

    // Callbacks may send, abort or drop any request: work on a snapshot and re-check each state.
    std::vector<HttpRequestPtr> streaming;
    // Requests that have just finished are no longer in active_, so their remaining fragments are
    // announced by the final callback below.
    for (const auto& r : active_)
        if (r->UseStreaming && !r->fragmentsNotified_ && !r->fragments_.empty()) streaming.push_back(r);
    for (const auto& r : streaming) {
        if (r->state_ != HttpState::Processing || r->fragmentsNotified_) continue;
        // Stays set until OnBody completes another fragment, so fragments left uncollected do not
        // cause a callback on every Pump.
        r->fragmentsNotified_ = true;
        if (r->callback_ && r->OwnerAlive()) r->callback_(*r, r->response_.get());
    }
    for (const auto& r : done) {
        // Moving the callback out makes this its last call and frees its captures afterwards,
        // which breaks the cycle when it holds the request itself.
        auto cb = std::move(r->callback_);
        r->callback_ = nullptr;
        // A failed request passes a null response, so the callback must look at the request's
        // state before using it.
        if (cb && r->OwnerAlive()) cb(*r, r->state_ == HttpState::Finished ? r->response_.get() : nullptr);
    }
}

}  // namespace engine

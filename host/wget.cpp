/*
 * Sends a GET and folds its outcomes (good status, bad status, no usable response) into one
 * callback, whose flag tells whether the result holds bytes or text.
 */
#include "host/wget.h"

#include <chrono>

#include "engine/http/http.h"

namespace QM {

void Wget::GetAsync(const std::string& url, Callback callback) {
    auto request = engine::HttpRequest::Get(
        url, [callback = std::move(callback)](engine::HttpRequest& r, engine::HttpResponse* response) {
            // Calling an empty std::function would throw, so without a callback the outcome is
            // dropped.
            if (!callback) return;
            if (r.State() == engine::HttpState::Finished && response != nullptr) {
                if (response->IsSuccess())
                    callback(true, Result(response->Data));
                else
                    callback(false, Result(response->Message));
                return;
            }
            callback(false, Result(std::string(engine::HttpStateName(r.State()))));
        });
    request->DisableKeepAlive = true;
    request->UseStreaming = false;
    request->ConnectTimeout = std::chrono::seconds(5);
    request->Send();
}

}  // namespace QM

/*
 * Picks the failure text for a numeric error code and fills numbered placeholders in a text. The
 * two parts are independent: the lookup hands out a reference to a field of the table, and the
 * formatter builds a new string from whatever text and arguments it is given.
 */
#include "resources/locale_data.h"

namespace QM::ABTools {

const std::string& LocaleData::ErrorCodeText(int code) const {
    // The result is a reference, so the empty answer needs an object that outlives the call.
    static const std::string none;
    switch (code) {
        case 1:
            return STATUS_FAILED_PARAM;
        case 2:
            return STATUS_FAILED_TIMEOUT;
        case 3:
            return STATUS_FAILED_PREPROCESS;
        case 101:
            return STATUS_FAILED_LOAD_MAIN_CFG;
        case 102:
            return STATUS_FAILED_LOAD_RESOURCE_MANIFEST;
        case 103:
            return STATUS_FAILED_LOAD_RESOURCE_PACKAGES;
        case 104:
            return STATUS_FAILED_LOAD_NEW_MAIN_CFG;
        case 105:
            return STATUS_FAILED_LOAD_NEW_RESOURCE_MANIFEST;
        case 106:
            return STATUS_FAILED_LOAD_SUB_CFG;
        case 107:
            return STATUS_FAILED_LOAD_NEW_SUB_CFG;
        case 108:
            return STATUS_FAILED_LOAD_DOWNLOAD_CFG;
        case 201:
            return STATUS_FAILED_NOT_FIND_AB;
        case 1001:
            return STATUS_FAILED_INVALID_URL;
        case 1002:
            return STATUS_FAILED_SERVER_NO_RESPONSE;
        case 1003:
            return STATUS_FAILED_DOWNLOAD_FAILED;
        case 1004:
            return STATUS_FAILED_DOWNLOAD_CFG;
        case 1005:
            return STATUS_FAILED_DOWNLOAD_AB;
        case 2001:
            return STATUS_FAILED_PACKAGE_NAME;
        // Of the codes in emErrorCode, 0 and 1006 end up here.
        default:
            return none;
    }
}

std::string FormatText(std::string_view text, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            std::size_t close = text.find('}', i + 1);
            // Accepts one to three characters between the braces: "{12}" gives close - i = 3 and
            // "{123}" gives 4. This also keeps n at 999 or less, so it cannot overflow.
            if (close != std::string_view::npos && close > i + 1 && close - i <= 4) {
                std::size_t n = 0;
                bool digits = true;
                for (std::size_t k = i + 1; k < close; ++k) {
                    if (text[k] < '0' || text[k] > '9') {
                        digits = false;
                        break;
                    }
                    n = n * 10 + static_cast<std::size_t>(text[k] - '0');
                }
                if (digits && n < args.size()) {
                    out += args[n];
                    // Continues after the closing brace, so braces inside an inserted argument are
                    // not expanded again.
                    i = close;
                    continue;
                }
            }
        }
        // Ordinary characters and the '{' of a rejected placeholder are copied alone; the rest of
        // that placeholder follows in later rounds.
        out += text[i];
    }
    return out;
}

}  // namespace QM::ABTools

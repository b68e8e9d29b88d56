// Fuzz target: chat markup from players and the server. The input is read as UTF-8 markup (the
// form it arrives in, so lone surrogates and CJK text appear too), parsed, then edited at
// positions taken from its own bytes. Every step must keep the model's ranges consecutive and
// its shown text exactly totalLength units long, and the pattern scans must stay linear.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/ui/utf16.h"
#include "ui/rich_text_separation.h"

namespace {

void Check(const QM::RichTextSeparation& m) {
    int sum = 0;
    for (const auto& t : m.mSeqList()) {
        if (t->showBegin != sum) std::abort();
        sum += t->GetShowStrLen();
        if (t->IsColorBegin() ? t->showEnd < t->showBegin || t->showEnd > m.totalLength() : t->showEnd != sum)
            std::abort();
    }
    if (sum != m.totalLength()) std::abort();
    const auto shown = m.GetShowingStr(0, QM::RichTextSeparation::DEFAULT_INDEX_END);
    if (static_cast<int>(shown.size()) != sum) std::abort();
    (void)m.GetShowingRichStr(sum / 3, sum - sum / 4);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::u16string text = engine::Utf8ToUtf16(bytes);
    QM::RichTextSeparation m;
    m.UpdateRichText(text);
    Check(m);
    // A second pass over what the model writes back.
    QM::RichTextSeparation again;
    again.UpdateRichText(m.GetShowingRichStr(0, QM::RichTextSeparation::DEFAULT_INDEX_END));
    Check(again);
    // Edits driven by the input's own bytes: insert a slice, remove a range, reconcile a text.
    for (std::size_t i = 0; i + 3 < size && i < 64; i += 4) {
        const int total = m.totalLength() + 2;
        const int pos = static_cast<int>(data[i]) % total - 1;
        const int len = static_cast<int>(data[i + 1]) % 8;
        switch (data[i + 2] % 3) {
            case 0: m.AddString(pos, std::u16string_view(text).substr(0, std::min<std::size_t>(text.size(), len))); break;
            case 1: m.RemoveString(pos, len); break;
            default: {
                auto shown = m.GetShowingStr(0, QM::RichTextSeparation::DEFAULT_INDEX_END);
                shown.insert(std::min<std::size_t>(shown.size(), static_cast<std::size_t>(data[i + 3])), 1,
                             static_cast<char16_t>(data[i + 3] | (data[i] << 8)));
                m.UpdateRichTextInc(shown);
                break;
            }
        }
        Check(m);
    }
    return 0;
}

/*
 * Keeps one process-wide string behind a mutex; readers receive a copy, so no reference to it
 * outlives the lock.
 */
#include "engine/ui/clipboard.h"

#include <mutex>

namespace engine {
namespace {
std::mutex gMutex;
std::string& Text() {
    static std::string text;
    return text;
}
}  // namespace

void Clipboard::SetText(std::string text) {
    std::lock_guard lock(gMutex);
    Text() = std::move(text);
}

std::string Clipboard::GetText() {
    std::lock_guard lock(gMutex);
    return Text();
}

}  // namespace engine

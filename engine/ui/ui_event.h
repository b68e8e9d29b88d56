#pragma once
// Listener lists of the interface toolkit ("events" of controls): up to three arguments.
//
// Contract (main thread only):
//  1. Invoke calls every listener present when it starts, in the order they were added.
//  2. A listener may add or remove listeners (also itself) while the list is being invoked:
//     a removed listener that has not run yet is skipped, an added one runs from the next Invoke.
//  3. Controls hold their lists through std::shared_ptr so that code and scripts can replace a
//     whole list object (the "event" properties of the controls).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

template <class... Args>
requires(sizeof...(Args) <= 3) class UIEvent {
  public:
    using Listener = std::function<void(Args...)>;
    using ListenerId = std::uint64_t;

    // Adds a listener; the id removes it again. An empty function is ignored (id 0).
    ListenerId AddListener(Listener fn) {
        if (!fn) return 0;
        entries_.push_back(Entry{++lastId_, std::move(fn), nullptr});
        return lastId_;
    }
    // Adds a listener that stands for `key` (a script's listener object), so it can be removed by
    // that identity: RemoveListenerByKey removes the last one added with the key.
    ListenerId AddListener(Listener fn, const void* key) {
        ListenerId id = AddListener(std::move(fn));
        if (id != 0) entries_.back().key = key;
        return id;
    }
    bool RemoveListenerByKey(const void* key) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (it->key == key && it->fn) return RemoveListener(it->id);
        }
        return false;
    }
    bool RemoveListener(ListenerId id) {
        for (auto& e : entries_) {
            if (e.id == id && e.fn) {
                e.fn = nullptr;
                dirty_ = true;
                Compact();
                return true;
            }
        }
        return false;
    }
    void RemoveAllListeners() {
        for (auto& e : entries_) e.fn = nullptr;
        dirty_ = true;
        Compact();
    }
    int GetListenerCount() const {
        int n = 0;
        for (const auto& e : entries_) n += e.fn ? 1 : 0;
        return n;
    }

    void Invoke(Args... args) {
        ++depth_;
        const std::size_t count = entries_.size();
        for (std::size_t i = 0; i < count && i < entries_.size(); ++i) {
            if (!entries_[i].fn) continue;
            // A copy keeps the callable alive when it removes itself while running.
            Listener fn = entries_[i].fn;
            fn(args...);
        }
        --depth_;
        Compact();
    }

  private:
    struct Entry {
        ListenerId id;
        Listener fn;
        const void* key = nullptr;
    };
    void Compact() {
        if (depth_ > 0 || !dirty_) return;
        std::erase_if(entries_, [](const Entry& e) { return !e.fn; });
        dirty_ = false;
    }

    std::vector<Entry> entries_;
    ListenerId lastId_ = 0;
    int depth_ = 0;
    bool dirty_ = false;
};

}  // namespace engine

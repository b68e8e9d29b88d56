#pragma once
// A multicast callback field: handlers added and removed by id, or replaced all at once (what a
// script does when it writes the field). Raising calls a snapshot, skipping handlers removed by
// an earlier one, so handlers may add or remove handlers. A handler may also destroy the field's
// owner (and so the field): the raise holds the handler list, not the field. A copy shares
// nothing with the original. Main thread only.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace QM {

template <class... A>
class Multicast {
  public:
    using Fn = std::function<void(A...)>;
    using Id = std::uint64_t;

    Multicast() = default;
    Multicast(const Multicast& o) : list_(std::make_shared<List>(*o.list_)) {}
    Multicast& operator=(const Multicast& o) {
        if (this != &o) list_ = std::make_shared<List>(*o.list_);
        return *this;
    }

    Id Add(Fn fn) {
        if (!fn) return 0;
        list_->handlers.emplace_back(++list_->next, std::move(fn));
        return list_->next;
    }
    void Remove(Id id) {
        std::erase_if(list_->handlers, [id](const auto& h) { return h.first == id; });
    }
    // Replaces every handler (null: none).
    void Set(Fn fn) {
        list_->handlers.clear();
        Add(std::move(fn));
    }
    bool empty() const { return list_->handlers.empty(); }
    std::size_t size() const { return list_->handlers.size(); }

    void operator()(A... args) const {
        // Only locals from here on: a handler may free this field with its owner.
        const std::shared_ptr<List> list = list_;
        const auto snapshot = list->handlers;
        for (const auto& [id, fn] : snapshot) {
            bool still = std::any_of(list->handlers.begin(), list->handlers.end(),
                                     [id = id](const auto& h) { return h.first == id; });
            if (still) fn(args...);
        }
    }

  private:
    struct List {
        std::vector<std::pair<Id, Fn>> handlers;
        Id next = 0;
    };
    std::shared_ptr<List> list_ = std::make_shared<List>();
};

}  // namespace QM

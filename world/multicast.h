#pragma once
// A multicast callback field: handlers added and removed by id, or replaced all at once (what a
// script does when it writes the field). Raising calls a snapshot, skipping handlers removed by
// an earlier one, so handlers may add or remove handlers. Main thread only.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace QM {

template <class... A>
class Multicast {
  public:
    using Fn = std::function<void(A...)>;
    using Id = std::uint64_t;

    Id Add(Fn fn) {
        if (!fn) return 0;
        handlers_.emplace_back(++next_, std::move(fn));
        return next_;
    }
    void Remove(Id id) {
        std::erase_if(handlers_, [id](const auto& h) { return h.first == id; });
    }
    // Replaces every handler (null: none).
    void Set(Fn fn) {
        handlers_.clear();
        Add(std::move(fn));
    }
    bool empty() const { return handlers_.empty(); }
    std::size_t size() const { return handlers_.size(); }

    void operator()(A... args) const {
        auto snapshot = handlers_;
        for (const auto& [id, fn] : snapshot) {
            bool still = std::any_of(handlers_.begin(), handlers_.end(),
                                     [id = id](const auto& h) { return h.first == id; });
            if (still) fn(args...);
        }
    }

  private:
    std::vector<std::pair<Id, Fn>> handlers_;
    Id next_ = 0;
};

}  // namespace QM

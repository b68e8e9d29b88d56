#pragma once
// The list of every event, listener list and callback field a script can set
// (testing/data/script_events.txt), each with the folder whose call-out sweep raises it. The
// bindings' test holds the list against the registered surface; a folder's sweep test holds the
// lines naming it against the rows it drives, so no settable event goes unswept.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qmtest {

struct SweptEvent {
    std::string cls, member, owner;  // owner: a folder, or "-" with the reason in `reason`
    std::string reason;
};

// Every line of the list, in file order.
std::vector<SweptEvent> ScriptEventList();
// The (class, member) pairs whose sweep is `folder`'s.
std::vector<std::pair<std::string, std::string>> SweptEventsOf(std::string_view folder);

}  // namespace qmtest

/*
 * Parses the event list, a text file found through a compile-time data path, into one record per
 * line, and filters those records by owner. The file is read again on each call, so nothing is
 * cached between tests.
 */
#include "testing/sweep_list.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qmtest {

std::vector<SweptEvent> ScriptEventList() {
    std::ifstream in(QM_TESTING_DATA_DIR "/script_events.txt");
    if (!in) throw std::runtime_error("script_events.txt not found");
    std::vector<SweptEvent> out;
    for (std::string line; std::getline(in, line);) {
        // Only a '#' in the first column marks a comment line.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        SweptEvent e;
        words >> e.cls >> e.member >> e.owner;
        // The reason is the rest of the line, spaces included: "Foo bar - not raised" gives owner
        // "-" and reason "not raised". Without a fourth word it stays empty.
        std::getline(words >> std::ws, e.reason);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::pair<std::string, std::string>> SweptEventsOf(std::string_view folder) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : ScriptEventList())
        if (e.owner == folder) out.emplace_back(e.cls, e.member);
    return out;
}

}  // namespace qmtest

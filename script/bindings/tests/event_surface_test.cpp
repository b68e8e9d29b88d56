// The script-settable events of the whole surface (every callback field, listener list and
// multicast field a script can set) against the list that names, for each, the folder whose
// call-out sweep raises it. A new event on the surface fails here until a sweep takes it.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "script/bindings/tests/surface_fixture.h"
#include "testing/sweep_list.h"

namespace {

class EventSurface : public qmtest::SurfaceBoot {};

TEST_F(EventSurface, EverySettableEventHasItsSweep) {
    ASSERT_TRUE(Boot("function main() end"));
    std::set<std::string> surface;
    for (const auto& d : decls_) {
        for (const auto& m : d.members)
            if (m.event) surface.insert(std::string(d.luaName) + " " + std::string(m.name));
    }
    std::set<std::string> listed;
    for (const auto& e : qmtest::ScriptEventList()) {
        EXPECT_FALSE(e.owner.empty() || (e.owner == "-" && e.reason.empty()))
            << "no sweep or reason named for " << e.cls << " " << e.member;
        listed.insert(e.cls + " " + e.member);
    }
    for (const auto& e : surface) EXPECT_TRUE(listed.count(e)) << "no sweep raises " << e;
    for (const auto& e : listed) EXPECT_TRUE(surface.count(e)) << "listed but not on the surface: " << e;
}

}  // namespace

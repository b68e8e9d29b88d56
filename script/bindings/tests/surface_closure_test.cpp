// The declared surface is closed over its types: every host class that a registered member takes
// or gives is itself registered, so no value reaches a script as an opaque object and no
// parameter asks for something a script cannot hold.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "script/bindings/tests/surface_fixture.h"

namespace {

class SurfaceClosure : public qmtest::SurfaceBoot {
  protected:
    void SetUp() override {
        qmtest::SurfaceBoot::SetUp();
        ASSERT_TRUE(Boot("function main() end"));
        for (const engine::lua::ClassInfo* c : state().registrationOrder()) registered_.insert(c);
    }
    // A class is within reach when it is registered, or when it is a base the host hands out as
    // its objects' own classes and one of those is registered (a texture given as a texture).
    bool Reachable(const engine::lua::ClassInfo* c) const {
        if (registered_.count(c) != 0) return true;
        if (!c->isPolymorphic) return false;
        for (const engine::lua::ClassInfo* r : registered_)
            if (r != c && engine::lua::IsA(r, c)) return true;
        return false;
    }
    std::set<const engine::lua::ClassInfo*> registered_;
};

TEST_F(SurfaceClosure, EveryClassAMemberTakesOrGivesIsRegistered) {
    std::vector<std::string> faults;
    std::size_t walked = 0;
    std::vector<const engine::lua::ClassInfo*> uses;
    for (const auto& decl : decls_) {
        for (const auto& m : decl.members) {
            if (m.uses == nullptr) continue;
            ++walked;
            uses.clear();
            m.uses(uses);
            for (const engine::lua::ClassInfo* c : uses)
                if (!Reachable(c)) faults.push_back(std::string(decl.luaName) + "." + std::string(m.name) + ": " + c->cppName);
        }
    }
    EXPECT_GT(walked, 0u);
    std::string shown;
    for (const auto& f : faults) shown += "\n  " + f;
    EXPECT_TRUE(faults.empty()) << "members whose classes scripts cannot reach:" << shown;
}

}  // namespace

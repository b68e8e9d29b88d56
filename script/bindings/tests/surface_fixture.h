#pragma once
// The scripts' start as the client makes it: the four registration lists, the runtime's own
// initialisation, then "lua/boot" and its main(), all in one start call on a fresh state. The
// host hands the objects a scene gives the scripts as globals before main() runs. Also the
// golden-file check of an area's classes (declared surface == golden file == live registry).

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/lua/registry.h"
#include "engine/lua/values.h"
#include "script/bindings/bind_lists.h"
#include "script/bindings/lua_start.h"
#include "script/bindings/surface.h"
#include "testing/engine_test.h"
#include "testing/lua_fixture.h"

namespace qmtest {

// Base: the engine fixture the area's world needs (EngineTest or one derived from it).
template <class Base>
class SurfaceBootOn : public Base, public LuaHarness {
  protected:
    using LuaHarness::Run;
    void SetUp() override {
        Base::SetUp();
        StartLua();
        QM::Lua::RegisterBindLists();
    }
    void TearDown() override {
        StopLua();
        Base::TearDown();
    }

    // Hands a host object to the scripts as a global (set before main() runs).
    template <class T>
    void Give(const char* name, T* object) {
        gifts_.push_back([name, object](lua_State* L) {
            engine::lua::PushPointer(L, object);
            lua_setglobal(L, name);
        });
    }

    // Starts the scripts with `boot` as "lua/boot"; true when the start and main() both ran.
    bool Boot(const std::string& boot) {
        QM::Lua::LuaStartOptions options;
        options.attachToScene = false;
        options.moduleSource = [boot](const std::string& path) -> std::optional<std::string> {
            if (path == "lua/boot") return boot;
            return std::nullopt;
        };
        bool mainRan = false;
        options.onComplete = [&] {
            for (auto& give : gifts_) give(L());
            mainRan = QM::Lua::RunMainModule(state());
        };
        engine::lua::DeclCapture capture;
        bool started = QM::Lua::StartLuaRuntime(state(), options);
        decls_ = capture.decls();
        return started && mainRan;
    }

    // The golden file is the declared surface; the live registry must show the same.
    void CheckGolden(const char* file, const std::vector<std::string>& classes) {
        namespace fs = std::filesystem;
        if (decls_.empty()) {
            ASSERT_TRUE(Boot("function main() end"));
        }
        fs::path golden = fs::path(QM_SOURCE_DIR) / "script/bindings/tests/golden" / file;
        std::string declared = QM::Lua::DescribeDeclared(decls_, classes);
        if (std::getenv("QM_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << declared;
        std::ifstream in(golden, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(declared, text) << "set QM_UPDATE_GOLDEN=1 to rewrite " << golden;
        EXPECT_EQ(QM::Lua::DescribeSurface(L(), classes), declared);
    }

    std::vector<engine::lua::ClassDecl> decls_;

  private:
    std::vector<std::function<void(lua_State*)>> gifts_;
};

using SurfaceBoot = SurfaceBootOn<EngineTest>;

}  // namespace qmtest

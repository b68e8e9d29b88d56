// The start-up component as the scripts see it. Its entry in the own list is filled by the
// start-up itself, so its block of the host classes' golden file is checked here, where the
// client's start fills it, against the declared and the live surface.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/startup/game_main_binding.h"
#include "script/bindings/surface.h"
#include "script/bindings/tests/surface_fixture.h"

namespace {

class GameMainSurface : public qmtest::SurfaceBoot {
  protected:
    void SetUp() override {
        qmtest::SurfaceBoot::SetUp();
        QM::Lua::AddGameMainToOwnList();
    }
};

TEST_F(GameMainSurface, HostGoldenFileHoldsTheStartUpEntry) {
    namespace fs = std::filesystem;
    ASSERT_TRUE(Boot(R"(
        function main()
            version = QM.GameMain.versionDataString
            ctorRefused = not pcall(function() return QM.GameMain() end)
        end
    )"));
    std::string block = QM::Lua::DescribeDeclared(decls_, {"QM.GameMain"});
    ASSERT_EQ(block.rfind("class QM.GameMain parent=engine.Component ctor=no\n", 0), 0u) << block;
    EXPECT_EQ(QM::Lua::DescribeClass(L(), "QM.GameMain"), block);

    fs::path golden = fs::path(QM_SOURCE_DIR) / "script/bindings/tests/golden/host_surface.txt";
    std::ifstream in(golden, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    if (std::getenv("QM_UPDATE_GOLDEN") != nullptr) {
        text = QM::Lua::ReplaceBlock(text, "QM.GameMain", block);
        std::ofstream(golden, std::ios::binary) << text;
    }
    EXPECT_EQ(QM::Lua::FindBlock(text, "QM.GameMain"), block) << "set QM_UPDATE_GOLDEN=1 to rewrite " << golden;
    ASSERT_TRUE(Run("okVersion = type(version) == 'string'"));
    EXPECT_TRUE(Bool("okVersion"));
    EXPECT_TRUE(Bool("ctorRefused")) << "components are not made by scripts";
}

}  // namespace

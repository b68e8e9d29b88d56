// Values a script (or the server through one) passes that the host must refuse cleanly: integers
// outside the parameter's type, sizes the host cannot hold, indexes at the ends of int's range.
// Each case is a snippet run as a script runs it and the text its error must carry (or, with no
// text, a snippet that must run).

#include <gtest/gtest.h>

#include <string>

#include "actors/move_controller_with_agent.h"
#include "engine/nav/nav.h"
#include "script/bindings/tests/surface_fixture.h"
#include "world/tile_manager.h"

namespace {

struct BadArgument {
    const char* name;
    const char* code;
    const char* error;  // contained in the error; null: the snippet runs
};

class BadArguments : public qmtest::SurfaceBoot, public ::testing::WithParamInterface<BadArgument> {
  protected:
    void SetUp() override {
        qmtest::SurfaceBoot::SetUp();
        auto* go = engine::GameObject::Create("mover");
        go->AddComponent<engine::NavMeshAgent>();
        Give("mover", go->AddComponent<QM::MoveControllerWithAgent>());
        auto* root = engine::GameObject::Create("tile_root");
        for (int k = 0; k < 4; ++k) engine::GameObject::Create(std::to_string(k))->transform()->SetParent(root->transform());
        tiles = root->AddComponent<QM::TileManager>();
        tiles->MaxNumX = 2;
        tiles->MaxNumZ = 2;
        StepFrames(1);
        Give("tiles", tiles);
        ASSERT_TRUE(Boot(R"(
            function Count(list)
                local n = 0
                for _ in Tovel.iter(list) do n = n + 1 end
                return n
            end
            function main() end
        )"));
    }
    QM::TileManager* tiles = nullptr;
};

TEST_P(BadArguments, AreRefusedWithAClearError) {
    auto [ok, message] = Try(GetParam().code);
    if (GetParam().error == nullptr) {
        EXPECT_TRUE(ok) << message;
        return;
    }
    EXPECT_FALSE(ok);
    EXPECT_NE(message.find(GetParam().error), std::string::npos) << message;
}

constexpr const char* kOutOfRange = "value out of range";

INSTANTIATE_TEST_SUITE_P(
    Cases, BadArguments,
    ::testing::Values(
        // Integer parameters take only what their type holds: no wrap to a small or huge value.
        BadArgument{"ListItemAtTwoToThe32", "local l = ListInt(); l:Add(7); return l:getItem(2^32)", kOutOfRange},
        BadArgument{"ListItemAtTwoToThe31", "local l = ListInt(); l:Add(7); return l:getItem(2^31)", kOutOfRange},
        BadArgument{"ListItemBelowTheLeastInt", "local l = ListInt(); l:Add(7); return l:getItem(-2^31 - 1)",
                    kOutOfRange},
        BadArgument{"ListItemAtTheLeastInt", "local l = ListInt(); l:Add(7); return l:getItem(-2^31)",
                    "ArgumentOutOfRangeException"},
        BadArgument{"ListAddBeyondInt", "ListInt():Add(2^40)", kOutOfRange},
        BadArgument{"VectorsBelowTheLeastInt", "return mover:CreateVectors(-2^31 - 1)", kOutOfRange},
        BadArgument{"TileSizeAtTwoToThe31", "tiles.VisibleSize = 2^31", kOutOfRange},
        BadArgument{"TimerIdBeyondInt", "return LuaTimer.Delete(2^32)", kOutOfRange},
        // Sizes the host cannot hold are refused before anything is built.
        BadArgument{"VectorsOfTheLargestInt", "return mover:CreateVectors(2147483647)",
                    "OutOfMemoryException: An array of 2147483647 elements is more than the host can hold"},
        BadArgument{"ListCapacityOfTheLargestInt", "local l = ListInt(); l.Capacity = 2147483647",
                    "OutOfMemoryException: A list of 2147483647 items"},
        BadArgument{"ArrayOfTheLargestInt", "return Tovel.ByteArray(2147483647)", "OutOfMemoryException"},
        BadArgument{"PadLeftToTheLargestInt", "return String('ab'):PadLeft(2147483647)",
                    "OutOfMemoryException: A text of 2147483647 characters"},
        BadArgument{"PadRightToTheLargestInt", "return String('ab'):PadRight(2147483647)",
                    "OutOfMemoryException: A text of 2147483647 characters"},
        BadArgument{"ReplaceThatGrowsBeyondTheHost",
                    "return String(string.rep('a', 1000)):Replace('a', string.rep('b', 100000))",
                    "OutOfMemoryException: A text of"},
        BadArgument{"FormatThatGrowsBeyondTheHost",
                    "return String.Format(string.rep('{0}', 1000), string.rep('b', 100000))",
                    "OutOfMemoryException: A text of"},
        BadArgument{"JoinThatGrowsBeyondTheHost",
                    "local parts = {}; for i = 1, 70 do parts[i] = '' end\n"
                    "return String.Join(string.rep('-', 1 << 20), table.unpack(parts))",
                    "OutOfMemoryException: A text of"},
        BadArgument{"PadLeftWithinTheHost", "assert(#String('ab'):PadLeft(100000) == 100000)", nullptr},
        // Indexes at the ends of int's range are out of range, not an overflow.
        BadArgument{"SubstringFromTheLeastInt", "return String('abc'):Substring(-2^31)",
                    "ArgumentOutOfRangeException"},
        BadArgument{"SubstringOfTheLargestLength", "return String('abc'):Substring(1, 2147483647)",
                    "Parameter name: length"},
        BadArgument{"RemoveOfTheLargestCount", "return String('abc'):Remove(1, 2147483647)", "Parameter name: count"},
        BadArgument{"TileSquareAtTheEndsOfInt",
                    "for _, c in ipairs({{2147483647, 2147483647}, {-2147483648, -2147483648},\n"
                    "                    {2147483647, -2147483648}, {0, 2147483647}}) do\n"
                    "  assert(Count(tiles:GetShowTileNode(c[1], c[2])) == 0)\n"
                    "end",
                    nullptr},
        BadArgument{"TileSizeAtTheLeastInt",
                    "tiles.VisibleSize = -2^31; assert(tiles.VisibleSize == -2147483647)\n"
                    "tiles.VisibleSize = 2147483647; assert(Count(tiles:GetShowTileNode(0, 0)) == 4)",
                    nullptr},
        // A composite without children has no child to step.
        BadArgument{"EmptySequenceStepped", "olvex.ActionSequence():StepTimer(0.1)",
                    "ActionSequence: there is no child action in slot 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

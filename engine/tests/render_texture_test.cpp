/*
 * Checks that temporary render textures are reused by size and depth, that the count in use
 * ignores invalid releases, and that an engine restart clears it.
 */
#include "engine/render/render_texture.h"

#include <gtest/gtest.h>

#include "testing/engine_test.h"

namespace {

class RenderTextureTest : public qmtest::EngineTest {};

TEST_F(RenderTextureTest, TheTemporaryPoolHandsBackAReleasedTextureOfTheSameShape) {
    using engine::RenderTexture;
    auto a = RenderTexture::GetTemporary(853, 480, 24);
    auto b = RenderTexture::GetTemporary(853, 480, 24);
    EXPECT_NE(a, b);
    EXPECT_EQ(RenderTexture::temporariesInUse(), 2);
    RenderTexture::ReleaseTemporary(a);
    // If the second release counted, the count would drop to 0 while b is still out, and a could
    // be handed to two users.
    RenderTexture::ReleaseTemporary(a);  // twice: ignored
    RenderTexture::ReleaseTemporary(std::make_shared<RenderTexture>(1, 1, 0));  // not from the pool
    EXPECT_EQ(RenderTexture::temporariesInUse(), 1);
    EXPECT_NE(RenderTexture::GetTemporary(853, 480, 0), a);  // another depth: a new one
    EXPECT_EQ(RenderTexture::GetTemporary(853, 480, 24), a);
    EXPECT_EQ(a->width(), 853);
    EXPECT_EQ(a->depth(), 24);
    TearDown();
    SetUp();
    EXPECT_EQ(RenderTexture::temporariesInUse(), 0);
}

}  // namespace

/*
 * Checks curve evaluation against values worked out by hand, then the editing of keys. The
 * evaluation cases are a table run through one parameterized test, so a new case needs just a row
 * with its own name. The editing test builds a curve key by key and follows the indices that come
 * back.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "engine/anim/animation_curve.h"

namespace {

using engine::AnimationCurve;
using engine::Keyframe;

struct CurveCase {
    std::string name;
    AnimationCurve curve;
    float time;
    float expected;
};

class CurveEvaluate : public ::testing::TestWithParam<CurveCase> {};

TEST_P(CurveEvaluate, GivesKnownValue) {
    const auto& c = GetParam();
    EXPECT_NEAR(c.curve.Evaluate(c.time), c.expected, 1e-5f);
}

// As a tangent on both sides of a segment, infinity turns it into a step that holds the left
// value.
const float kInf = std::numeric_limits<float>::infinity();

// Keys read as time, value, in tangent, out tangent. ThreeKeysSecondSegment lies halfway between
// (1, 1) leaving at slope -1 and (2, 0) arriving flat: 0.5 * 1 + 0.125 * -1 = 0.375. Row names
// become test names, so they must be unique and hold letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurveEvaluate,
    ::testing::Values(CurveCase{"EmptyIsZero", AnimationCurve(), 0.3f, 0.0f},
                      CurveCase{"SingleKeyEverywhere", AnimationCurve({Keyframe{0.5f, 2.0f}}), 9.0f, 2.0f},
                      CurveCase{"LinearMiddle", AnimationCurve::Linear(0, 0, 2, 4), 0.5f, 1.0f},
                      CurveCase{"LinearClampedBefore", AnimationCurve::Linear(0, 1, 1, 3), -5.0f, 1.0f},
                      CurveCase{"LinearClampedAfter", AnimationCurve::Linear(0, 1, 1, 3), 7.0f, 3.0f},
                      CurveCase{"EaseHalfway", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.5f, 0.5f},
                      // Flat ends: 3s^2 - 2s^3 at a quarter.
                      CurveCase{"EaseQuarter", AnimationCurve::EaseInOut(0, 0, 1, 1), 0.25f, 0.15625f},
                      CurveCase{"ConstantInside", AnimationCurve::Constant(0, 1, 0.7f), 0.4f, 0.7f},
                      CurveCase{"StepHoldsLeft",
                                AnimationCurve({Keyframe{0, 1, 0, kInf}, Keyframe{1, 5, kInf, 0}}), 0.9f,
                                1.0f},
                      CurveCase{"ThreeKeysSecondSegment",
                                AnimationCurve({Keyframe{0, 0, 0, 1}, Keyframe{1, 1, 1, -1},
                                                Keyframe{2, 0, 0, 0}}),
                                1.5f, 0.375f}),
    [](const auto& info) { return info.param.name; });

TEST(AnimationCurve, KeysStaySortedAndSameTimeReplaces) {
    AnimationCurve c;
    EXPECT_EQ(c.AddKey(1.0f, 10.0f), 0);
    // The returned index is the sorted position, so an earlier time takes 0 and moves the first
    // key to 1.
    EXPECT_EQ(c.AddKey(0.0f, 0.0f), 0);
    EXPECT_EQ(c.AddKey(0.5f, 3.0f), 1);
    // A second key at 0.5 overwrites the value 3 and reports the same index, which keeps the
    // length at 3.
    EXPECT_EQ(c.AddKey(0.5f, 4.0f), 1);
    ASSERT_EQ(c.length(), 3);
    EXPECT_FLOAT_EQ(c[1].value, 4.0f);
    EXPECT_FLOAT_EQ(c.Evaluate(0.5f), 4.0f);
    c.RemoveKey(1);
    // Two keys are left by now, so index 7 is out of range and must be ignored.
    c.RemoveKey(7);
    EXPECT_EQ(c.length(), 2);
}

}  // namespace

/*
 * Checks the easing curves at fixed points and the table that finds them by name. Each reference
 * row is looked up and compared at 0, 0.5 and 1; the remaining tests cover the table's order, the
 * handling of unknown names, exact end values and the joints of the bounce curve. Results may
 * leave the range 0 to 1, so callers must not count on clamped values.
 */
#include "actions/easing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

using QM::Easing;

// One row of expected values. The name is both the lookup key and the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Reference {
    const char* name;
    // An in curve and its out curve mirror each other, so their middle values add up to 1, as
    // 0.0625 and 0.9375 do for the quart pair.
    float at0, atHalf, at1;
};
void PrintTo(const Reference& c, std::ostream* os) {
    *os << c.name;
}

// Values at 0, 0.5 and 1, worked out by hand from the curve definitions.
const Reference kReferences[] = {
    {"Linear", 0, 0.5f, 1},
    {"BounceOut", 0, 0.765625f, 1},
    {"EaseInQuad", 0, 0.25f, 1},
    {"EaseOutQuad", 0, 0.75f, 1},
    {"EaseInOutQuad", 0, 0.5f, 1},
    {"EaseInCubic", 0, 0.125f, 1},
    {"EaseOutCubic", 0, 0.875f, 1},
    {"EaseInOutCubic", 0, 0.5f, 1},
    {"EaseInQuart", 0, 0.0625f, 1},
    {"EaseOutQuart", 0, 0.9375f, 1},
    {"EaseInOutQuart", 0, 0.5f, 1},
    {"EaseInQuint", 0, 0.03125f, 1},
    {"EaseOutQuint", 0, 0.96875f, 1},
    {"EaseInOutQuint", 0, 0.5f, 1},
    {"EaseInSine", 0, 0.29289323f, 1},
    {"EaseOutSine", 0, 0.70710677f, 1},
    {"EaseInOutSine", 0, 0.5f, 1},
    {"EaseInExpo", 0, 0.03125f, 1},
    {"EaseOutExpo", 0, 0.96875f, 1},
    {"EaseInOutExpo", 0, 0.5f, 1},
    {"EaseInCirc", 0, 0.13397461f, 1},
    {"EaseOutCirc", 0, 0.8660254f, 1},
    {"EaseInOutCirc", 0, 0.5f, 1},
    {"EaseInElastic", 0, -0.015625f, 1},
    {"EaseOutElastic", 0, 1.015625f, 1},
    {"EaseInOutElastic", 0, 0.5f, 1},
    {"EaseInBack", 0, -0.0876975f, 1},
    {"EaseOutBack", 0, 1.0876975f, 1},
    {"EaseInOutBack", 0, 0.5f, 1},
    {"EaseInBounce", 0, 0.234375f, 1},
    {"EaseOutBounce", 0, 0.765625f, 1},
    {"EaseInOutBounce", 0, 0.5f, 1},
};

class EasingReference : public testing::TestWithParam<Reference> {};

TEST_P(EasingReference, ValuesAtZeroHalfAndOne) {
    const Reference& r = GetParam();
    // An unknown name yields a linear curve and no error, so a misspelt row shows up only through
    // a middle value other than 0.5.
    const auto& f = Easing::GetEasingFunc(r.name);
    EXPECT_NEAR(f(0.0f), r.at0, 1e-5f) << r.name;
    EXPECT_NEAR(f(0.5f), r.atHalf, 1e-5f) << r.name;
    EXPECT_NEAR(f(1.0f), r.at1, 1e-5f) << r.name;
}

INSTANTIATE_TEST_SUITE_P(AllCurves, EasingReference, testing::ValuesIn(kReferences),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Easing, TableHoldsThirtyTwoNamesInOrder) {
    const auto& names = Easing::Names();
    // Must stop the test on failure, since the lines below index up to 31.
    ASSERT_EQ(names.size(), 32u);
    EXPECT_EQ(names[0], "Linear");
    EXPECT_EQ(names[1], "BounceOut");
    EXPECT_EQ(names[2], "EaseInQuad");
    EXPECT_EQ(names[31], "EaseInOutBounce");
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 32u);
}

TEST(Easing, LookupsReturnTheSameObjectAndMissesGiveOneLinear) {
    // Addresses are compared: a lookup hands out the stored function, not a new one.
    EXPECT_EQ(&Easing::GetEasingFunc("EaseOutQuart"), &Easing::GetEasingFunc("EaseOutQuart"));
    EXPECT_FLOAT_EQ(Easing::GetEasingFunc("EaseOutQuart")(0.5f), 0.9375f);
    // Names are case-sensitive, and misses share one linear function.
    const auto* miss = &Easing::GetEasingFunc("easeoutquart");
    EXPECT_EQ(miss, &Easing::GetEasingFunc(""));
    EXPECT_EQ(miss, &Easing::GetEasingFunc("NoSuchCurve"));
    EXPECT_FLOAT_EQ((*miss)(0.3f), 0.3f);
}

TEST(Easing, ExactEndsAndUnclampedOvershoot) {
    // The bare power 2^(10x - 10) would give about 0.00098 at 0, so the end needs its own exact
    // case.
    EXPECT_EQ(Easing::EaseInExpo(0.0f), 0.0f);
    EXPECT_EQ(Easing::EaseOutExpo(1.0f), 1.0f);
    for (auto f : {&Easing::EaseInElastic, &Easing::EaseOutElastic, &Easing::EaseInOutElastic}) {
        EXPECT_EQ(f(0.0f), 0.0f);
        EXPECT_EQ(f(1.0f), 1.0f);
    }
    EXPECT_LT(Easing::EaseInBack(0.1f), 0.0f);
    EXPECT_GT(Easing::EaseOutBack(0.9f), 1.0f);
    EXPECT_NEAR(Easing::EaseOutBounce(1.0f), 1.0f, 1e-6f);
    // The two names must agree bit for bit, also outside 0 to 1.
    for (float x = -0.5f; x <= 1.5f; x += 0.01f) EXPECT_EQ(Easing::BounceOut(x), Easing::EaseOutBounce(x));
}

TEST(Easing, BounceIsContinuousAtItsThresholds) {
    // The joints lie at 1/2.75, 2/2.75 and 2.5/2.75, where the curve touches 1. The neighbouring
    // floats on either side use different pieces, so a wrong offset shows as a jump.
    for (float t : {0.36363637f, 0.72727275f, 0.90909094f}) {
        float below = Easing::BounceOut(std::nextafter(t, 0.0f));
        float above = Easing::BounceOut(std::nextafter(t, 1.0f));
        EXPECT_NEAR(below, above, 1e-4f) << t;
    }
}

}  // namespace

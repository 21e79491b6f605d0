// SPDX-License-Identifier: MIT
// e2e_lab_panel.cpp: the lighting lab's panel (F1) driven with the pointer
// and the keyboard on the real window: a wider cone gives a larger pool of
// its light's colour, a new diffuse colour gives the pool that hue, a higher
// shininess a smaller highlight. Each edit is judged with the panel closed
// again, against the scene held still.
#include "e2e_lab.h"

using namespace e2e;

namespace {

// A red channel (0), a green one (1), a blue one (2).
const int kRed = 0, kGreen = 1, kBlue = 2;

// The panel's title bar shows in `img` no more: it is the scene's there
// again, as in `closed` (a picture without the panel).
bool panel_closed(const Image& img, const Image& closed, const Place& panel)
{
    return img.same_in(closed, panel.lo, {panel.hi.x, panel.lo.y + 12});
}

// Opens the panel and the section, runs `edit`, closes the panel, and
// returns the first picture without the panel that differs from `before`.
Image after_edit(LabSession& s, const Image& before, const std::string& section, const std::string& control,
                 const std::function<void()>& edit)
{
    EXPECT_TRUE(s.key("F1"));
    auto panel = s.wait_place("panel/window");
    EXPECT_TRUE(panel) << "F1 opened no panel";
    if (!panel)
        return {};
    EXPECT_TRUE(s.open_section(section, control));
    edit();
    EXPECT_TRUE(s.key("F1"));
    EXPECT_TRUE(s.gone("panel/window")) << "F1 did not close the panel";
    return s.shot_until(
        [&](const Image& i) { return panel_closed(i, before, *panel) && !i.same_in(before, {0, 0}, {i.w, i.h}); },
        30.0);
}

// The first pool of scene_lights (the red spotlight's on this table).
const Pool& pool()
{
    return pools().front();
}

// Where the scene shows with and without the pool's light, held still.
struct Lit
{
    Image with, without;
};

Lit with_and_without(LabSession& s, const Pool& p)
{
    Lit lit;
    lit.with = s.shot();
    EXPECT_TRUE(s.key(p.key));
    lit.without = changed_from(s, lit.with);
    EXPECT_TRUE(s.key(p.key));
    const Image back = s.shot_until([&](const Image& i) { return i.same_in(lit.with, {0, 0}, {i.w, i.h}); }, 30.0);
    EXPECT_TRUE(back.same_in(lit.with, {0, 0}, {back.w, back.h})) << "key " << p.key << " twice changed the picture";
    return lit;
}

} // namespace

TEST(E2eLabPanel, AWiderConeGivesALargerPoolOfItsColour)
{
    LabSession s;
    ASSERT_TRUE(s.launch_lab());
    const View v = view_for(640, 480);
    ASSERT_TRUE(hold_still(s, v));
    const Pool& p = pool();
    const int red = strong_channels(p).front();
    const Lit lit = with_and_without(s, p);
    const int pool_before = brighter(lit.with, lit.without, red, 10);
    ASSERT_GT(pool_before, 100) << "the " << p.name << " shows no pool to widen";

    // From its 20 degrees to about twice that: the pool's radius on the
    // table doubles, and its area, where the table's edge and the objects
    // leave it, grows more than twice.
    const Image wide = after_edit(s, lit.with, p.name, "cone half-angle",
                                  [&] { EXPECT_TRUE(s.slide(p.name + "/cone half-angle", 0.45f)); });
    ASSERT_FALSE(wide.empty());
    const int pool_after = brighter(wide, lit.without, red, 10);
    EXPECT_GT(pool_after, 2 * pool_before) << "the pool grew from " << pool_before << " to " << pool_after
                                           << " pixels";
    // Still the light's colour: it adds nothing to the channels it lacks.
    for (int c : absent_channels(p))
        EXPECT_EQ(brighter(wide, lit.without, c, 2), 0) << "channel " << c << " grew where the wider cone reaches";

    // Reset: the table's cone again, and the animations running as at the
    // start (so the scene is held still again to measure the pool).
    const Image reset = after_edit(s, wide, p.name, "cone half-angle", [&] {
        auto button = s.wait_place("panel/Reset");
        ASSERT_TRUE(button);
        EXPECT_TRUE(s.click(button->at(0.5f)));
    });
    ASSERT_FALSE(reset.empty());
    ASSERT_TRUE(hold_still(s, v));
    const Lit again = with_and_without(s, p);
    const int pool_reset = brighter(again.with, again.without, red, 10);
    // The cube stands elsewhere in the pool now, hiding more or less of
    // it: nearer the start's size than the wide cone's is what can be said.
    EXPECT_LT(pool_reset, (pool_before + pool_after) / 2)
        << "after Reset the pool has " << pool_reset << " pixels, at the start " << pool_before << ", wide "
        << pool_after;
}

TEST(E2eLabPanel, ALightsOnBoxIsItsNumberKeysSwitch)
{
    LabSession s;
    ASSERT_TRUE(s.launch_lab());
    const View v = view_for(640, 480);
    ASSERT_TRUE(hold_still(s, v));
    const Pool& p = pool();
    const Lit lit = with_and_without(s, p);

    // Unticked in the panel: the picture of the light's key pressed.
    const Image off = after_edit(s, lit.with, p.name, "on", [&] {
        auto box = s.wait_place(p.name + "/on");
        ASSERT_TRUE(box);
        EXPECT_TRUE(s.click({box->lo.x + (box->hi.y - box->lo.y) / 2, (box->lo.y + box->hi.y) / 2}));
    });
    EXPECT_TRUE(off.same_in(lit.without, {0, 0}, {off.w, off.h})) << "unticking on is not the key " << p.key;
    // And the key turns it back on.
    ASSERT_TRUE(s.key(p.key));
    const Image on = s.shot_until([&](const Image& i) { return i.same_in(lit.with, {0, 0}, {i.w, i.h}); }, 30.0);
    EXPECT_TRUE(on.same_in(lit.with, {0, 0}, {on.w, on.h})) << "the key " << p.key << " did not undo the box";
}

TEST(E2eLabPanel, ANewDiffuseColourGivesThePoolThatHue)
{
    LabSession s;
    ASSERT_TRUE(s.launch_lab());
    const View v = view_for(640, 480);
    ASSERT_TRUE(hold_still(s, v));
    const Pool& p = pool();
    const Lit lit = with_and_without(s, p);
    const glm::ivec2 in = table_pixel(v, p.in);
    ASSERT_TRUE(lit_by(p, lit.with.mean(in), lit.without.mean(in)));

    // Its diffuse colour from red to green, typed into the R and G fields
    // (the three fields share the control's width, less its colour square).
    const Image green = after_edit(s, lit.with, p.name, "diffuse", [&] {
        auto field = s.wait_place(p.name + "/diffuse");
        ASSERT_TRUE(field);
        const int inputs = field->hi.x - field->lo.x - (field->hi.y - field->lo.y) - 4;
        const int y = (field->lo.y + field->hi.y) / 2;
        EXPECT_TRUE(s.type_into({field->lo.x + inputs / 6, y}, "0"));
        EXPECT_TRUE(s.type_into({field->lo.x + inputs / 2, y}, "255"));
    });
    ASSERT_FALSE(green.empty());
    Pool now = p;
    now.colour = glm::vec3(0.0f, 1.0f, 0.0f);
    const Rgb with = green.mean(in), without = lit.without.mean(in);
    EXPECT_TRUE(note_probe(green, p.in, in, bool(lit_by(now, with, without))))
        << "the pool at " << world(p.in) << " is " << with << " with the light, " << without << " without: "
        << lit_by(now, with, without).message();
    EXPECT_LE(std::abs(with[kRed] - without[kRed]), 1) << "the pool keeps some of its red";
    (void)kGreen;
}

TEST(E2eLabPanel, AHigherShininessGivesASmallerHighlight)
{
    LabSession s;
    ASSERT_TRUE(s.launch_lab());
    const View v = view_for(640, 480);
    ASSERT_TRUE(hold_still(s, v));
    const Image before = s.shot();

    // The white light's highlight on the table: the pixels around it with
    // much more blue than the table's wood reflects diffusely.
    const glm::ivec2 at = pixel(v, white_highlight());
    auto highlight = [&](const Image& img) {
        int n = 0;
        for (int y = at.y - 60; y <= at.y + 60; ++y)
            for (int x = at.x - 80; x <= at.x + 80; ++x)
                n += img.inside(x, y) && img.at(x, y)[kBlue] >= 90;
        return n;
    };
    const int was = highlight(before);
    ASSERT_GT(was, 50) << "no highlight around " << world(white_highlight());

    // Wood's shininess from 32 to near 128.
    const std::string wood = material_names[Wood];
    const Image shiny = after_edit(s, before, wood, "shininess",
                                   [&] { EXPECT_TRUE(s.slide(wood + "/shininess", 0.95f)); });
    ASSERT_FALSE(shiny.empty());
    const int now = highlight(shiny);
    EXPECT_LT(now, was * 6 / 10) << "the highlight went from " << was << " to " << now << " pixels";
    EXPECT_GT(now, 0) << "the highlight went altogether";
}

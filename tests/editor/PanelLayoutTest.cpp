/*
 * Pins the geometry buildPanelLayout computes for a product: titled sections, a label and a knob
 * rectangle per parameter, and the overall height. Exact-pixel tests start from a product id
 * through layoutOf, while the fallback and count tests edit a descriptor first and pass it with an
 * id of their choosing. A sweep over the product range checks containment instead of literal
 * numbers.
 */
#include "editor/PanelLayout.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// Non-fatal checks, so one wrong rectangle reports all its bad fields. Failures point at these
// lines, so looping callers add a SCOPED_TRACE or the index is lost.
void expectRect (const PanelRect& r, int x, int y, int w, int h)
{
    EXPECT_EQ (r.x, x);
    EXPECT_EQ (r.y, y);
    EXPECT_EQ (r.width, w);
    EXPECT_EQ (r.height, h);
}

void expectSection (const PanelSection& s, const char* title, int x, int y, int w, int h)
{
    EXPECT_STREQ (s.title, title);
    EXPECT_EQ (s.x, x);
    EXPECT_EQ (s.y, y);
    EXPECT_EQ (s.width, w);
    EXPECT_EQ (s.height, h);
}

PanelLayout layoutOf (int id)
{
    return buildPanelLayout (id, makeDescriptor (id));
}

TEST (PanelLayout, TwinChoirRectangles)
{
    const auto layout = layoutOf (51);
    ASSERT_EQ (layout.sectionCount, 3);
    // A one-row section is 186 high and each further row adds 148: 186 + 148 = 334 for two rows,
    // 186 + 2 * 148 = 482 for three.
    expectSection (layout.sections[0], "TONAL TARGET", 50, 270, 340, 334);
    expectSection (layout.sections[1], "HARMONY VOICES", 405, 270, 400, 186);
    expectSection (layout.sections[2], "IMAGE / RETURN", 820, 270, 230, 482);

    struct Expected
    {
        int label[4];
        int knob[4];
    };
    // Labels start 8 in and 32 down from their section; knobs sit 3 further in and 36 below the
    // label. The 400-wide section splits its inner 384 into two 192-wide cells, at x 413 and 605.
    const Expected expected[] = {
        { { 58, 302, 324, 34 }, { 61, 338, 318, 108 } },  { { 58, 450, 324, 34 }, { 61, 486, 318, 108 } },
        { { 413, 302, 192, 34 }, { 416, 338, 186, 108 } }, { { 605, 302, 192, 34 }, { 608, 338, 186, 108 } },
        { { 828, 302, 214, 34 }, { 831, 338, 208, 108 } }, { { 828, 450, 214, 34 }, { 831, 486, 208, 108 } },
        { { 828, 598, 214, 34 }, { 831, 634, 208, 108 } },
    };
    for (int i = 0; i < 7; ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = expected[i];
        expectRect (layout.label[i], e.label[0], e.label[1], e.label[2], e.label[3]);
        expectRect (layout.knob[i], e.knob[0], e.knob[1], e.knob[2], e.knob[3]);
    }
    // Slots past the seven parameters stay zero rectangles, so a zero width marks an unplaced
    // knob.
    for (int i = 7; i < kMaxParameters; ++i)
        expectRect (layout.knob[i], 0, 0, 0, 0);

    // The tallest section sets the height: 270 + 482 = 752. The design height adds 45 below it.
    EXPECT_EQ (layout.height, 752);
    EXPECT_EQ (designHeightFor (51, layout), 797);
    // Unused sections need an empty title, not a null one: EXPECT_STREQ treats the two as
    // different.
    for (int s = 3; s < kMaxPanelSections; ++s)
        EXPECT_STREQ (layout.sections[s].title, "");
}

TEST (PanelLayout, HeightsAndDesignHeights)
{
    struct Case
    {
        int id, height, designHeight;
    };
    // 16 sits below the spectrum view (top 400); 57 stacks its output row under the operators
    // and adds the keyboard band.
    const Case cases[] = { { 16, 786, 831 }, { 57, 956, 1081 }, { 51, 752, 797 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto layout = layoutOf (c.id);
        EXPECT_EQ (layout.height, c.height);
        EXPECT_EQ (designHeightFor (c.id, layout), c.designHeight);
    }

    const auto dozen = layoutOf (16);
    EXPECT_EQ (dozen.sections[0].y, 400);
    expectSection (dozen.sections[2], "MASTER GAIN", 430, 600, 240, 186);
}

TEST (PanelLayout, PointLatticeColumnsEndAtThePanelEdge)
{
    const auto layout = layoutOf (39);
    ASSERT_EQ (layout.sectionCount, 5);
    // Columns are 202 apart; the last one ends at 858 + 192 = 1050.
    const int expectedX[] = { 50, 252, 454, 656, 858 };
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ (layout.sections[s].x, expectedX[s]);
    EXPECT_EQ (layout.sections[4].width, 192);
    EXPECT_EQ (layout.sections[4].x + layout.sections[4].width, 1050);
}

TEST (PanelLayout, EveryProductPlacesEveryParameterInsideItsSection)
{
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
    {
        SCOPED_TRACE (id);
        const auto d = makeDescriptor (id);
        const auto layout = buildPanelLayout (id, d);
        EXPECT_LE (layout.sectionCount, 6);
        for (int i = 0; i < d.paramCount; ++i)
        {
            const auto& k = layout.knob[i];
            // Fatal, so the first unplaced knob ends the sweep and later products go unchecked in
            // that run.
            ASSERT_GT (k.width, 0) << "parameter " << i;
            EXPECT_EQ (k.height, 108);
            // One section must enclose the whole knob; shared edges count as inside.
            bool inside = false;
            for (int s = 0; s < layout.sectionCount; ++s)
            {
                const auto& sec = layout.sections[s];
                inside = inside
                         || (k.x >= sec.x && k.y >= sec.y && k.x + k.width <= sec.x + sec.width
                             && k.y + k.height <= sec.y + sec.height);
            }
            EXPECT_TRUE (inside) << "parameter " << i;
            EXPECT_LE (k.x + k.width, 1050);
        }
    }
}

TEST (PanelLayout, DescriptorWithoutATableRowGetsFullWidthRows)
{
    auto d = makeDescriptor (51);
    d.paramCount = 2;
    // Id 99 selects the fallback even though the descriptor came from product 51. Rows are 186
    // high with a gap of 16, hence 276 and then 478.
    const auto layout = buildPanelLayout (99, d);
    ASSERT_EQ (layout.sectionCount, 2);
    expectSection (layout.sections[0], "ADDITIONAL CONTROL", 50, 276, 1000, 186);
    expectSection (layout.sections[1], "ADDITIONAL CONTROL", 50, 478, 1000, 186);
    expectRect (layout.label[1], 58, 510, 984, 34);
    expectRect (layout.knob[1], 61, 546, 978, 108);
    EXPECT_EQ (layout.height, 664);
}

TEST (PanelLayout, ManyUnplacedParametersNeverOverflowTheSections)
{
    auto d = makeDescriptor (60);
    d.paramCount = kMaxParameters;
    for (int i = 20; i < kMaxParameters; ++i)
        d.params[i] = d.params[0];

    // No table row: all 32 parameters need a fallback row, twice as many as there are sections.
    const auto layout = buildPanelLayout (100, d);
    EXPECT_EQ (layout.sectionCount, kMaxPanelSections);
    EXPECT_EQ (layout.sections[kMaxPanelSections - 1].y, 276 + 15 * 202);
    // Knobs keep the 202 pitch after the sections run out: the last, index 31, sits at 276 + 6262
    // + 68 = 6606.
    for (int i = 0; i < kMaxParameters; ++i)
        expectRect (layout.knob[i], 61, 276 + 202 * i + 68, 978, 108);
    // Height follows the last knob row, 6724, not the last stored section, which ends at 3492.
    EXPECT_EQ (layout.height, 276 + 31 * 202 + 186);

    // With a table row, only the parameters the row leaves out fall back.
    const auto drawbars = buildPanelLayout (60, d);
    // The row's four sections place 20 parameters; the 12 copies take one fallback section each,
    // filling all 16.
    EXPECT_EQ (drawbars.sectionCount, 4 + 12);
    EXPECT_GT (drawbars.knob[31].width, 0);
}

TEST (PanelLayout, ParameterCountOutsideTheRecordIsClamped)
{
    auto d = makeDescriptor (51);
    d.paramCount = -3;
    EXPECT_EQ (buildPanelLayout (99, d).sectionCount, 0);
    // Far more than the record holds, so the count must be cut before it bounds a loop over the
    // parameters.
    d.paramCount = 1000;
    EXPECT_EQ (buildPanelLayout (99, d).sectionCount, kMaxPanelSections);
}

} // namespace

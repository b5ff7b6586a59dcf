/*
 * Draws the small captioned picture on a product's panel, chosen by product id alone and
 * unaffected by audio or parameters. kindOf() sorts the id into a kind, drawIllustration() calls
 * the matching drawing helper, and the caption is written last. Positions are fixed numbers in the
 * panel's design units, so the caller's transform does the scaling. The helpers share the current
 * colour of the Graphics object: many draw in whatever colour was set before them, and some leave
 * a different one behind. Label texts and room shapes come from tables searched by product id,
 * with fallbacks for ids that have no row.
 */
#include "editor/PanelArtwork.h"

#include <cmath>
#include <initializer_list>

namespace
{

constexpr juce::uint32 kLineColour = 0xffb2c1b8;
constexpr juce::uint32 kReelColour = 0xff9fada7;
constexpr juce::uint32 kCaptionColour = 0xffa9b5ae;
constexpr juce::uint32 kPadFillColour = 0xff344441;
constexpr juce::uint32 kPadTextColour = 0xffd3d6c5;

// The families of pictures. Each value needs a case in drawIllustration(), and kindOf() decides
// which products use it.
enum class Kind
{
    dynamicsChain,
    tapeReels,
    cassette,
    room,
    plate,
    springs,
    shimmer,
    grille,
    drumPads,
    signalChain
};

// The reduction-meter test comes first and wins, so an id that passes it gets the dynamics chain
// even if the switch also lists it. Ids matched by neither end up with the generic signal chain.
Kind kindOf (int productId) noexcept
{
    if (hasReductionMeter (productId))
        return Kind::dynamicsChain;

    switch (productId)
    {
        case 21: case 22: case 36:           return Kind::tapeReels;
        case 23:                             return Kind::cassette;
        case 31: case 34: case 35:           return Kind::room;
        case 32:                             return Kind::plate;
        case 33:                             return Kind::springs;
        case 40:                             return Kind::shimmer;
        case 44: case 52: case 53: case 54:  return Kind::grille;
        case 61:                             return Kind::drumPads;
        default:                             return Kind::signalChain;
    }
}

// The texts for the three boxes of a signal chain, in drawing order from left to right.
struct BoxLabels
{
    int productId;
    const char* first;
    const char* second;
    const char* third;
};

// Only the second and third of the four dynamics boxes vary, so only those are stored.
struct MiddleLabels
{
    int productId;
    const char* second;
    const char* third;
};

// Middle stages of the dynamics chain; the ends always read INPUT and RETURN.
constexpr MiddleLabels kDynamicsLabels[] = {
    { 6, "FAST / SLOW", "TRANSIENT" },
    { 7, "HYSTERESIS", "GATE" },
    { 8, "SIBILANCE", "BAND GAIN" },
    { 9, "LOOKAHEAD", "LIMIT" },
    { 10, "3 BANDS", "COMPRESSION" },
};

// An id that is missing here still gets a picture, with the boxes reading INPUT, SHAPING and
// RETURN. Row order does not matter for the lookup, but if an id appeared twice only its first row
// would be used.
constexpr BoxLabels kChainLabels[] = {
    { 19, "DRIVE", "4-POLE LADDER", "ENVELOPE FOLLOW" },
    { 20, "VOWEL MORPH", "3 RESONATORS", "MOTION" },
    { 24, "DRIVE", "ASYMMETRY", "TONE" },
    { 25, "LOW EMPHASIS", "SATURATION", "DAMPING" },
    { 26, "PRE-EMPHASIS", "DRIVE", "OUTPUT" },
    { 27, "DRIVE", "DIODE SHAPING", "TONE" },
    { 28, "BIAS", "CASCADED FUZZ", "TONE" },
    { 29, "OFFSET", "FOLD / SYMMETRY", "OUTPUT" },
    { 30, "SAMPLE CLOCK", "QUANTIZATION", "FILTER" },
    { 37, "CLOCK", "BUCKET DELAY", "FEEDBACK" },
    { 38, "LEFT TIME", "CROSSFEED", "RIGHT TIME" },
    { 39, "4 TAP POSITIONS", "GAIN / PAN", "FEEDBACK" },
    { 41, "MODULATION", "6 DELAY VOICES", "STEREO SUM" },
    { 42, "OFFSET", "ZERO CROSSING", "WET POLARITY" },
    { 43, "SWEEP", "ALL-PASS STAGES", "REGENERATION" },
    { 45, "RATE / SHAPE", "AMPLITUDE", "STEREO PHASE" },
    { 46, "MID / SIDE", "BASS FOLD", "BALANCE" },
    { 47, "MICRO PITCH", "GRAIN WINDOW", "VOICE IMAGE" },
    { 48, "HILBERT PAIR", "SIDEBAND / RING", "STEREO OFFSET" },
    { 49, "FRONT", "CLARITY", "WEIGHT" },
    { 50, "KEY / SCALE", "RETUNE", "AMOUNT" },
    { 51, "KEY / SCALE", "DUAL HARMONY", "SPREAD" },
    { 55, "DUAL OSCILLATOR", "LADDER FILTER", "AMPLITUDE" },
    { 56, "OSCILLATOR / SUB", "FILTER / DRIVE", "LEGATO" },
    { 57, "4 FM OPERATORS", "CHAIN / PAIRS", "AMPLITUDE" },
    { 58, "SPECTRAL TABLE", "SCAN / WARP", "FILTER" },
    { 59, "STRUCK TINES", "PICKUP", "TREMOLO" },
    { 60, "9 TONEWHEELS", "PERCUSSION", "ROTARY" },
    { 62, "PITCH DROP", "DRIVE / CLICK", "AMPLITUDE" },
};

// Works for any array whose entries have a productId member; the array size is deduced from the
// argument. The result points into the table itself, so it stays valid as long as the table does,
// and it is null when no row matches, which callers have to handle.
template <typename Entry, size_t N>
const Entry* findEntry (const Entry (&table)[N], int productId) noexcept
{
    for (const auto& entry : table)
        if (entry.productId == productId)
            return &entry;
    return nullptr;
}

struct RoomShape
{
    int productId;
    float c, b, a; // corner depth, inner left edge, inner width
    const char* caption;
};

// The three numbers of a row depend on each other, because drawRoom() uses a fixed outer frame
// from x = 88 to 458. The inner left edge must be 88 + depth and the inner width 370 - 2 * depth,
// or the corner lines miss the back wall. For product 31 that is 88 + 28 = 116 and 370 - 56 = 314.
constexpr RoomShape kRoomShapes[] = {
    { 31, 28.0f, 116.0f, 314.0f, "CHAMBER / SPACE ILLUSTRATION" },
    { 34, 45.0f, 133.0f, 280.0f, "ROOM / SPACE ILLUSTRATION" },
    { 35, 12.0f, 100.0f, 346.0f, "HALL / SPACE ILLUSTRATION" },
};

void setColour (juce::Graphics& g, juce::uint32 argb)
{
    g.setColour (juce::Colour (argb));
}

// The stroke is centred on the radius, so a ring of radius 30 and thickness 3 covers 28.5 to 31.5.
void drawRing (juce::Graphics& g, float cx, float cy, float radius, float thickness)
{
    g.drawEllipse (cx - radius, cy - radius, 2.0f * radius, 2.0f * radius, thickness);
}

void fillHub (juce::Graphics& g, float cx, float cy)
{
    g.fillEllipse (cx - 6.0f, cy - 6.0f, 12.0f, 12.0f);
}

// Screen y grows downwards, so positive angles turn clockwise on screen (y uses +sin).
void drawSpokes (juce::Graphics& g, float cx, float cy, float outerRadius)
{
    // Three spokes at 0, 120 and 240 degrees: one points right, one to the lower left and one to
    // the upper left.
    for (int k = 0; k < 3; ++k)
    {
        const auto angle = juce::degreesToRadians (120.0f * static_cast<float> (k));
        const auto dx = std::cos (angle);
        const auto dy = std::sin (angle);
        // Starting 10 units out leaves a gap around the hub, whose radius is 6.
        g.drawLine (cx + 10.0f * dx, cy + 10.0f * dy, cx + outerRadius * dx, cy + outerRadius * dy, 6.0f);
    }
}

// A reel (or rotor): outer ring, inner ring, hub and spokes, all in the current colour.
void drawReel (juce::Graphics& g, float cx, float cy, float outerRadius, float innerRadius, float spokeRadius)
{
    drawRing (g, cx, cy, outerRadius, 2.0f);
    drawRing (g, cx, cy, innerRadius, 1.0f);
    fillHub (g, cx, cy);
    drawSpokes (g, cx, cy, spokeRadius);
}

// Keeps the text on one line; JUCE squeezes text that is too wide for the box. It changes the font
// of the Graphics object but uses the colour already set.
void drawBoxLabel (juce::Graphics& g, const char* text, juce::Rectangle<int> box, float fontHeight)
{
    g.setFont (juce::Font (fontHeight));
    g.drawFittedText (text, box, juce::Justification::centred, 1);
}

// Joins the points in order and leaves the shape open. An empty list produces an empty path and
// draws nothing.
void strokePolyline (juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float thickness)
{
    juce::Path path;
    bool first = true;
    for (const auto& p : points)
    {
        if (first)
            path.startNewSubPath (p);
        else
            path.lineTo (p);
        first = false;
    }
    g.strokePath (path, juce::PathStrokeType (thickness));
}

// Draws four linked boxes, plus a return line underneath for two products. For product 2 that line
// joins the third box to the second, and for product 5 it joins the first to the fourth. Products
// with no row in the table show DETECTOR and GAIN in the middle.
void drawDynamicsChain (juce::Graphics& g, int productId)
{
    const auto* middle = findEntry (kDynamicsLabels, productId);
    const char* labels[] = { "INPUT",
                             middle != nullptr ? middle->second : "DETECTOR",
                             middle != nullptr ? middle->third : "GAIN",
                             "RETURN" };
    const int xs[] = { 67, 177, 287, 397 };

    // Boxes are 102 wide and start 110 apart, so an 8-unit connector fills each gap: the first box
    // ends at 169 and the next begins at 177. The last box has no connector after it.
    for (int k = 0; k < 4; ++k)
    {
        const auto x = static_cast<float> (xs[k]);
        g.drawRect (juce::Rectangle<float> (x, 174.0f, 102.0f, 35.0f), 1.0f);
        drawBoxLabel (g, labels[k], { xs[k], 174, 102, 35 }, 10.0f);
        if (k < 3)
            g.drawLine (x + 102.0f, 191.0f, x + 110.0f, 191.0f, 1.0f);
    }

    // Side-chain return paths of the two feedback / parallel designs.
    if (productId == 2)
        strokePolyline (g, { { 330.0f, 211.0f }, { 330.0f, 226.0f }, { 225.0f, 226.0f }, { 225.0f, 211.0f } }, 1.0f);
    else if (productId == 5)
        strokePolyline (g, { { 115.0f, 211.0f }, { 115.0f, 226.0f }, { 448.0f, 226.0f }, { 448.0f, 211.0f } }, 1.0f);
}

void drawTapeReels (juce::Graphics& g, int productId)
{
    // The inner ring and the spokes scale with the reel. At size 30 they reach 21.6 and 25.5, so
    // the spokes cross the inner ring but stop short of the outer one.
    const float size = productId == 22 ? 36.0f : 30.0f;

    setColour (g, kReelColour);
    for (const auto cx : { 155.0f, 385.0f })
        drawReel (g, cx, 185.0f, size, 0.72f * size, 0.85f * size);

    // Back to the line colour for the tape and the head. The tape leaves each reel at y = 215, the
    // bottom edge of a 30-unit reel centred at 185, and passes through the head box at y = 225.
    setColour (g, kLineColour);
    g.drawLine (155.0f, 215.0f, 240.0f, 225.0f, 2.0f);
    g.drawLine (240.0f, 225.0f, 300.0f, 225.0f, 2.0f);
    g.drawLine (300.0f, 225.0f, 385.0f, 215.0f, 2.0f);
    g.drawRect (juce::Rectangle<float> (247.0f, 210.0f, 46.0f, 20.0f), 1.0f);
}

// The shell is drawn before any colour change, so it takes the line colour set by
// drawIllustration().
void drawCassette (juce::Graphics& g)
{
    g.drawRoundedRectangle (77.0f, 153.0f, 395.0f, 69.0f, 10.0f, 2.0f);

    // The rest of the transport, window included, stays in the reel colour.
    setColour (g, kReelColour);
    // The same proportions as the open reels: 0.72 * 25 = 18 for the inner ring and 0.85 * 25 =
    // 21.25 for the spokes.
    for (const auto cx : { 170.0f, 380.0f })
        drawReel (g, cx, 188.0f, 25.0f, 18.0f, 21.25f);

    g.drawRect (juce::Rectangle<float> (218.0f, 177.0f, 112.0f, 22.0f), 1.0f);
}

// A simple perspective view: the outer rectangle is the front opening, the inner one the back
// wall, and four lines join their corners. Here c is how far the side walls reach inwards, b the
// back wall's left edge and a its width.
void drawRoom (juce::Graphics& g, float c, float b, float a)
{
    g.drawRect (juce::Rectangle<float> (88.0f, 154.0f, 370.0f, 72.0f), 2.0f);
    g.drawRect (juce::Rectangle<float> (b, 167.0f, a, 44.0f), 1.0f);
    g.drawLine (88.0f, 154.0f, 88.0f + c, 167.0f, 1.0f);
    g.drawLine (458.0f, 154.0f, 458.0f - c, 167.0f, 1.0f);
    g.drawLine (88.0f, 226.0f, 88.0f + c, 211.0f, 1.0f);
    g.drawLine (458.0f, 226.0f, 458.0f - c, 211.0f, 1.0f);
}

// Draws the room for a product and returns the caption stored with its shape. The ids that
// kindOf() sends here all have a row; the fallback to the first shape covers an id added there
// without one.
const char* drawRoomKind (juce::Graphics& g, int productId)
{
    const auto* shape = findEntry (kRoomShapes, productId);
    if (shape == nullptr)
        shape = &kRoomShapes[0];

    drawRoom (g, shape->c, shape->b, shape->a);

    // The hall gets a row of columns along its back wall.
    if (productId == 35)
        for (int x = 120; x <= 420; x += 60)
            g.drawLine (static_cast<float> (x), 175.0f, static_cast<float> (x), 204.0f, 1.0f);

    // Points to a string literal from the table, so the caller can keep it without copying.
    return shape->caption;
}

// The outer frame shared by the plate and the springs; it uses the current colour.
void drawMechanicalFrame (juce::Graphics& g)
{
    g.drawRoundedRectangle (90.0f, 153.0f, 370.0f, 75.0f, 5.0f, 2.0f);
}

void drawPlate (juce::Graphics& g)
{
    drawMechanicalFrame (g);
    g.drawRect (juce::Rectangle<float> (120.0f, 166.0f, 310.0f, 48.0f), 1.0f);
    // These four short lines run from near the frame to the plate's corners, so their end points
    // must match the rectangle above: x = 120 and 430, y = 166 and 214.
    g.drawLine (105.0f, 162.0f, 120.0f, 166.0f, 2.0f);
    g.drawLine (105.0f, 218.0f, 120.0f, 214.0f, 2.0f);
    g.drawLine (445.0f, 162.0f, 430.0f, 166.0f, 2.0f);
    g.drawLine (445.0f, 218.0f, 430.0f, 214.0f, 2.0f);
}

void drawSprings (juce::Graphics& g)
{
    drawMechanicalFrame (g);

    // Three springs centred at y = 169, 190 and 211. Each swings 5 units either way, so the
    // 21-unit spacing keeps them apart and the lowest point, 216, stays inside the frame.
    for (const auto offset : { 0.0f, 21.0f, 42.0f })
    {
        const auto centre = 169.0f + offset;
        juce::Path spring;
        spring.startNewSubPath (108.0f, centre);
        // Sixty steps of 5.5 units cover 330, taking the zigzag from x = 108 to 438. Odd steps go
        // below the centre and even ones above it.
        for (int j = 1; j <= 60; ++j)
            spring.lineTo (108.0f + 5.5f * static_cast<float> (j), centre + ((j % 2) != 0 ? 5.0f : -5.0f));
        g.strokePath (spring, juce::PathStrokeType (1.2f));
    }
}

void drawShimmer (juce::Graphics& g)
{
    // The same shape as the product 31 room, repeated as literals, so a change to that table row
    // does not carry over to here.
    drawRoom (g, 28.0f, 116.0f, 314.0f);
    for (int k = 0; k < 4; ++k)
    {
        const auto step = 55.0f * static_cast<float> (k);
        // Each stroke rises to the right, from y = 205 to 177, which keeps all four within the
        // back wall.
        g.drawLine (180.0f + step, 205.0f, 200.0f + step, 177.0f, 2.0f);
    }
}

// Draws the grille first and then what sits in front of it: a horn and rotor for product 44, or
// speaker rings for the cabinets. The returned caption depends on which of the two was drawn.
const char* drawGrille (juce::Graphics& g, int productId)
{
    g.drawRoundedRectangle (85.0f, 150.0f, 380.0f, 80.0f, 5.0f, 2.0f);
    for (int x = 93; x <= 453; x += 9)
        g.drawLine (static_cast<float> (x), 155.0f, static_cast<float> (x), 225.0f, 1.0f);

    if (productId == 44)
    {
        // Two lines opening to the right from a shared point form the horn.
        g.drawLine (165.0f, 171.0f, 240.0f, 155.0f, 3.0f);
        g.drawLine (165.0f, 171.0f, 240.0f, 188.0f, 3.0f);

        setColour (g, kReelColour);
        drawReel (g, 350.0f, 191.0f, 29.0f, 20.88f, 24.65f);
        return "HORN / ROTOR ILLUSTRATION";
    }

    // One, two or three speakers, centred as a group on the grille.
    static constexpr float threeSpeakers[] = { 170.0f, 275.0f, 380.0f };
    // Each arrangement is centred on x = 275, the middle of the grille, which runs from 85 to 465.
    // Neighbouring speakers are 105 apart.
    static constexpr float twoSpeakers[] = { 222.5f, 327.5f };
    static constexpr float oneSpeaker[] = { 275.0f };

    // One speaker unless the id says otherwise: 52 has three and 53 has two. The pointer and the
    // count must be changed together, since the count bounds the loop below.
    const float* speakers = oneSpeaker;
    int count = 1;
    if (productId == 52)
    {
        speakers = threeSpeakers;
        count = 3;
    }
    else if (productId == 53)
    {
        speakers = twoSpeakers;
        count = 2;
    }

    for (int k = 0; k < count; ++k)
    {
        drawRing (g, speakers[k], 190.0f, 30.0f, 3.0f);
        drawRing (g, speakers[k], 190.0f, 11.0f, 2.0f);
    }
    return "CABINET / DECORATIVE GRILLE";
}

void drawDrumPads (juce::Graphics& g)
{
    const char* names[] = { "KICK", "SNARE", "CLAP", "HAT", "TOM", "METAL" };

    for (int j = 0; j < 6; ++j)
    {
        // Fills three columns and two rows, left to right and then down. The fifth pad, j = 4, has
        // column 1 and row 1, so it sits at x = 78 + 138 = 216 and y = 151 + 40 = 191.
        const juce::Rectangle<int> pad (78 + 138 * (j % 3), 151 + 40 * (j / 3), 126, 34);
        // Both colours are set on each pass because the label of the previous pad leaves the text
        // colour active.
        setColour (g, kPadFillColour);
        g.fillRoundedRectangle (pad.toFloat(), 4.0f);
        setColour (g, kPadTextColour);
        drawBoxLabel (g, names[j], pad, 11.0f);
    }
}

void drawSignalChain (juce::Graphics& g, int productId)
{
    const auto* found = findEntry (kChainLabels, productId);
    const char* labels[] = { found != nullptr ? found->first : "INPUT",
                             found != nullptr ? found->second : "SHAPING",
                             found != nullptr ? found->third : "RETURN" };
    const int xs[] = { 72, 217, 362 };

    // Boxes are 130 wide and start 145 apart, so a 15-unit connector joins each to the next: the
    // first box ends at 202 and the second begins at 217.
    for (int k = 0; k < 3; ++k)
    {
        const auto x = static_cast<float> (xs[k]);
        g.drawRoundedRectangle (x, 166.0f, 130.0f, 48.0f, 3.0f, 1.0f);
        drawBoxLabel (g, labels[k], { xs[k], 166, 130, 48 }, 11.0f);
        if (k < 2)
            g.drawLine (x + 130.0f, 190.0f, x + 145.0f, 190.0f, 1.0f);
    }
}

} // namespace

void drawIllustration (juce::Graphics& g, int productId)
{
    // Set before the helpers run because most of them begin drawing without choosing a colour.
    setColour (g, kLineColour);

    // This text stays in place for the signal chain, the one case that does not assign a caption.
    const char* caption = "SIGNAL ARCHITECTURE / ILLUSTRATION";
    // There is no default case, so a new Kind without a case here would draw nothing above but
    // this caption. Some cases take the caption from the helper, because it varies by product.
    switch (kindOf (productId))
    {
        case Kind::dynamicsChain:
            drawDynamicsChain (g, productId);
            caption = "DYNAMICS / DETECTOR ARCHITECTURE";
            break;
        case Kind::tapeReels:
            drawTapeReels (g, productId);
            caption = "TAPE / DECORATIVE REELS";
            break;
        case Kind::cassette:
            drawCassette (g);
            caption = "CASSETTE / DECORATIVE TRANSPORT";
            break;
        case Kind::room:
            caption = drawRoomKind (g, productId);
            break;
        case Kind::plate:
            drawPlate (g);
            caption = "PLATE / MECHANICAL ILLUSTRATION";
            break;
        case Kind::springs:
            drawSprings (g);
            caption = "SPRINGS / MECHANICAL ILLUSTRATION";
            break;
        case Kind::shimmer:
            drawShimmer (g);
            caption = "SHIMMER / SPACE ILLUSTRATION";
            break;
        case Kind::grille:
            caption = drawGrille (g, productId);
            break;
        case Kind::drumPads:
            drawDrumPads (g);
            caption = "GM VOICE MAP / DECORATIVE PADS";
            break;
        case Kind::signalChain:
            drawSignalChain (g, productId);
            break;
    }

    // Set again because a helper may have left another colour active.
    setColour (g, kCaptionColour);
    g.setFont (juce::Font (10.0f));
    // The caption sits above the picture, from y = 127 to 147, and may wrap to two lines.
    g.drawFittedText (caption, { 65, 127, 440, 20 }, juce::Justification::centred, 2);
}

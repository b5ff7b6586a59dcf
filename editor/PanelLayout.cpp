/*
 * Turns a product id and its descriptor into positions for section boxes, labels and knobs, in
 * design units. A constant table lists the sections of each product it knows; buildPanelLayout
 * looks up the row, passes its sections to addSection one by one, then gives each parameter still
 * without a knob a row of its own underneath. Both steps share one PanelLayout, whose height grows
 * with each section and decides where the next extra row starts, so the table has to be worked
 * through first. designHeightFor then adds the room needed below the finished layout.
 */
#include "editor/PanelLayout.h"

#include <algorithm>

namespace
{

// One titled box and the parameters in it. The box's height is not stored, because addSection
// works it out from count and columns.
struct SectionSpec
{
    const char* title;
    // x is measured from the panel's left margin, which addSection adds as 50, and dy from the
    // common top. A dy can also start a second row of boxes: a one-row box is 186 high, so 200
    // leaves a gap of 14; a two-row box is 334 high, so 350 leaves 16.
    int x, dy, width, columns;
    // Says how many of the indices are in use. The rest are filled with zeros, and 0 is a real
    // parameter index, so a count that is too high would place parameter 0 again.
    int count;
    // Parameter indices in reading order, which need not rise: 0, 4, 1, 5 in two columns puts 0
    // and 4 on the top row and 1 and 5 below them. Nine slots are just enough for the longest
    // section, the nine drawbars of product 60.
    int indices[9];
};

// All sections of one product. Rows are found by id and not by position, so their order in the
// table does not matter as long as an id appears once.
struct ProductSections
{
    int productId;
    // Must match the number of sections filled in. A lower value drops the last ones, whose
    // parameters then turn up as extra rows; a higher one would pass an empty section with zero
    // columns to addSection, which divides by that number.
    int count;
    // Six is the longest list in the table, used by product 57; a product with more sections needs
    // a larger array here.
    SectionSpec sections[6];
};

// Each product's row of sections, added in this order. dy lifts a section below the common top
// edge; the parameter order inside a section decides its grid position.
constexpr ProductSections kSectionTable[] = {
    { 2, 3, // Cobalt Grip
      {
          { "INPUT / IRON", 0, 0, 250, 2, 2, { 0, 5 } },
          { "FEEDBACK TIMING", 265, 0, 420, 3, 3, { 1, 2, 3 } },
          { "OUTPUT / PARALLEL", 700, 0, 300, 2, 2, { 4, 6 } },
      } },
    { 3, 3, // Desk Glue
      {
          { "DETECTOR", 0, 0, 320, 2, 4, { 0, 4, 1, 5 } },
          { "BUS TIMING", 335, 0, 320, 2, 2, { 2, 3 } },
          { "MAKEUP / BLEND", 670, 0, 330, 2, 2, { 6, 7 } },
      } },
    { 4, 3, // Marquee Tube
      {
          { "VALVE INPUT", 0, 0, 300, 2, 4, { 0, 3, 1, 5 } },
          { "PROGRAM TIMING", 315, 80, 360, 2, 2, { 4, 2 } },
          { "RETURN", 690, 0, 310, 2, 2, { 6, 7 } },
      } },
    { 5, 2, // Twin Smash
      {
          { "CRUSH ENGINE", 0, 0, 540, 3, 3, { 0, 1, 2 } },
          { "PARALLEL RETURN", 555, 80, 445, 3, 3, { 4, 3, 5 } },
      } },
    { 6, 3, // Edge Carver
      {
          { "ATTACK / SUSTAIN", 0, 0, 370, 2, 2, { 0, 1 } },
          { "ENVELOPE DETECTION", 385, 50, 330, 2, 2, { 2, 3 } },
          { "RETURN", 730, 100, 270, 2, 2, { 4, 5 } },
      } },
    { 7, 3, // Exact Door
      {
          { "OPEN / CLOSE", 0, 0, 350, 2, 4, { 0, 5, 1, 6 } },
          { "GATE TIMING", 365, 0, 450, 3, 3, { 4, 2, 3 } },
          { "BLEND", 830, 0, 170, 1, 1, { 7 } },
      } },
    { 8, 2, // Satin Hush
      {
          { "SIBILANCE BAND", 0, 0, 420, 3, 3, { 0, 4, 3 } },
          { "ATTENUATION", 435, 0, 365, 2, 4, { 1, 2, 5, 6 } },
      } },
    { 9, 3, // Ceiling Keeper
      {
          { "INPUT / CEILING", 0, 0, 340, 2, 2, { 3, 0 } },
          { "LOOKAHEAD", 355, 0, 200, 1, 1, { 1 } },
          { "RECOVERY / MIX", 570, 70, 430, 2, 2, { 2, 4 } },
      } },
    { 10, 3, // Three-Way Squeeze
      {
          { "CROSSOVERS", 0, 0, 280, 2, 2, { 0, 1 } },
          { "LOW / MID / HIGH THRESHOLDS", 295, 0, 420, 3, 3, { 2, 3, 4 } },
          { "LINKED RESPONSE", 730, 0, 270, 2, 3, { 5, 6, 7 } },
      } },
    { 11, 3, // Bronze Curves
      {
          { "LOW BOOST / CUT", 0, 0, 360, 3, 3, { 0, 1, 2 } },
          { "HIGH BOOST / CUT", 375, 0, 450, 3, 4, { 3, 4, 5, 6 } },
          { "TRIM", 840, 0, 160, 1, 1, { 7 } },
      } },
    { 12, 3, // Platinum Strip
      {
          { "LOW END", 0, 0, 260, 2, 2, { 0, 1 } },
          { "MID BELL", 275, 0, 420, 3, 3, { 2, 3, 4 } },
          { "HIGH / RETURN", 710, 0, 290, 2, 3, { 5, 6, 7 } },
      } },
    { 13, 3, // Sky Ledge
      {
          { "SHELF TURNOVER", 0, 0, 420, 2, 2, { 0, 2 } },
          { "AIR GAIN", 435, 0, 220, 1, 1, { 1 } },
          { "OUTPUT / MIX", 670, 0, 330, 2, 2, { 3, 4 } },
      } },
    { 14, 3, // Low Bedrock
      {
          { "SUBSONIC / RESONANCE", 0, 0, 330, 2, 2, { 0, 3 } },
          { "FOUNDATION", 345, 40, 330, 2, 2, { 1, 2 } },
          { "RETURN", 690, 0, 310, 2, 2, { 4, 5 } },
      } },
    { 15, 2, // Scalpel Hex
      {
          { "SIX GAIN BANDS", 0, 0, 760, 6, 6, { 0, 1, 2, 3, 4, 5 } },
          { "BAND GEOMETRY", 775, 0, 225, 1, 2, { 6, 7 } },
      } },
    { 16, 3, // Slider Dozen
      {
          { "LOW OCTAVES", 0, 0, 490, 6, 6, { 0, 1, 2, 3, 4, 5 } },
          { "HIGH OCTAVES", 505, 0, 495, 6, 6, { 6, 7, 8, 9, 10, 11 } },
          { "MASTER GAIN", 380, 200, 240, 1, 1, { 12 } },
      } },
    { 17, 2, // Active Quad
      {
          { "FOUR DYNAMIC RANGES", 0, 0, 560, 4, 4, { 0, 1, 2, 3 } },
          { "BELL DETECTION", 575, 0, 425, 2, 4, { 4, 5, 6, 7 } },
      } },
    { 18, 4, // Axis Balance
      {
          { "MID SHELVES", 0, 0, 240, 2, 2, { 0, 1 } },
          { "SIDE SHELVES", 255, 0, 240, 2, 2, { 2, 3 } },
          { "TURNOVERS", 510, 0, 240, 2, 2, { 4, 5 } },
          { "RETURN", 765, 0, 235, 2, 2, { 6, 7 } },
      } },
    { 19, 3, // Peak Rungs
      {
          { "LADDER CORE", 0, 0, 470, 3, 3, { 2, 0, 1 } },
          { "ENVELOPE FOLLOWER", 485, 70, 270, 2, 2, { 3, 4 } },
          { "RETURN", 770, 0, 230, 2, 2, { 5, 6 } },
      } },
    { 20, 3, // Vowel Drift
      {
          { "VOWEL / MORPH", 0, 0, 280, 2, 2, { 0, 1 } },
          { "MOTION", 295, 75, 280, 2, 2, { 2, 3 } },
          { "RESONATORS / RETURN", 590, 0, 410, 2, 4, { 4, 5, 6, 7 } },
      } },
    { 21, 3, // Spool Octo
      {
          { "RECORD / TRANSPORT", 0, 0, 420, 3, 3, { 0, 1, 2 } },
          { "TAPE CHARACTER", 435, 65, 280, 2, 2, { 3, 4 } },
          { "REPRO RETURN", 730, 0, 270, 2, 2, { 5, 6 } },
      } },
    { 22, 3, // Apex Tape
      {
          { "MASTER RECORD", 0, 0, 290, 2, 2, { 0, 3 } },
          { "HEAD / HIGH TRIM", 305, 0, 380, 2, 2, { 1, 2 } },
          { "MASTER RETURN", 700, 80, 300, 2, 2, { 4, 5 } },
      } },
    { 23, 3, // Compact Recall
      {
          { "CASSETTE CONDITION", 0, 0, 440, 3, 3, { 1, 2, 3 } },
          { "RECORD / BANDWIDTH", 455, 60, 300, 2, 2, { 0, 4 } },
          { "PLAYBACK", 770, 0, 230, 2, 2, { 5, 6 } },
      } },
    { 24, 3, // Valve Glow
      {
          { "VALVE DRIVE", 0, 0, 250, 1, 1, { 0 } },
          { "BIAS / TONE", 265, 85, 400, 2, 2, { 1, 2 } },
          { "RETURN", 680, 0, 320, 2, 2, { 3, 4 } },
      } },
    { 25, 3, // Core Winding
      {
          { "CORE EXCITATION", 0, 70, 330, 2, 2, { 0, 1 } },
          { "HF DAMPING", 345, 0, 260, 1, 1, { 2 } },
          { "OUTPUT / MIX", 620, 70, 380, 2, 2, { 3, 4 } },
      } },
    { 26, 3, // Desk Heat
      {
          { "INPUT / EMPHASIS", 0, 0, 400, 2, 2, { 0, 1 } },
          { "DESK HEAT", 415, 0, 180, 1, 1, { 2 } },
          { "BUS RETURN", 610, 0, 390, 2, 2, { 3, 4 } },
      } },
    { 27, 3, // Junction Snap
      {
          { "DIODE PAIR", 0, 0, 480, 2, 2, { 0, 1 } },
          { "TONE", 495, 65, 200, 1, 1, { 2 } },
          { "CLIPPER RETURN", 710, 0, 290, 2, 2, { 3, 4 } },
      } },
    { 28, 3, // Buzz Network
      {
          { "FUZZ / BIAS", 0, 0, 360, 1, 2, { 0, 1 } },
          { "TONE SHAPING", 375, 80, 260, 1, 1, { 2 } },
          { "RETURN", 650, 0, 350, 2, 2, { 3, 4 } },
      } },
    { 29, 3, // Crease Engine
      {
          { "FOLD DEPTH", 0, 0, 300, 1, 1, { 0 } },
          { "SYMMETRY / OFFSET", 315, 0, 420, 2, 2, { 1, 2 } },
          { "RETURN", 750, 100, 250, 2, 2, { 3, 4 } },
      } },
    { 30, 3, // Crunch Works
      {
          { "QUANTIZATION", 0, 0, 250, 1, 1, { 0 } },
          { "SAMPLE CLOCK", 265, 0, 400, 2, 2, { 1, 2 } },
          { "FILTER / RETURN", 680, 0, 320, 2, 3, { 3, 4, 5 } },
      } },
    { 31, 3, // Vault Amber
      {
          { "CHAMBER GEOMETRY", 0, 0, 320, 2, 2, { 0, 4 } },
          { "ARRIVAL / TAIL", 335, 0, 400, 3, 3, { 2, 1, 3 } },
          { "STEREO RETURN", 750, 60, 250, 2, 2, { 5, 6 } },
      } },
    { 32, 3, // Sheet Nickel
      {
          { "PLATE EXCITATION", 0, 0, 300, 2, 2, { 2, 1 } },
          { "PLATE TAIL", 315, 80, 420, 3, 3, { 0, 3, 4 } },
          { "RETURN", 750, 0, 250, 2, 2, { 5, 6 } },
      } },
    { 33, 3, // Coil Box
      {
          { "SPRING ASSEMBLY", 0, 0, 490, 3, 3, { 0, 3, 4 } },
          { "DECAY / TONE", 505, 0, 250, 2, 2, { 1, 2 } },
          { "RETURN", 770, 80, 230, 2, 2, { 5, 6 } },
      } },
    { 34, 3, // Booth Space
      {
          { "ROOM ARRIVAL", 0, 0, 320, 2, 2, { 0, 4 } },
          { "EARLY / LATE FIELD", 335, 0, 420, 3, 3, { 1, 3, 2 } },
          { "RETURN", 770, 0, 230, 2, 2, { 5, 6 } },
      } },
    { 35, 3, // Vast Nave
      {
          { "HALL SCALE", 0, 0, 250, 1, 1, { 0 } },
          { "DIFFUSE TAIL", 265, 0, 470, 3, 4, { 1, 2, 4, 5 } },
          { "STEREO RETURN", 750, 0, 250, 2, 2, { 3, 6 } },
      } },
    { 36, 3, // Ribbon Circle
      {
          { "ECHO LOOP", 0, 0, 300, 2, 2, { 0, 1 } },
          { "TAPE PATH", 315, 0, 430, 3, 3, { 2, 4, 3 } },
          { "RETURN", 760, 100, 240, 2, 2, { 5, 6 } },
      } },
    { 37, 3, // Pail Repeat
      {
          { "BUCKET CLOCK", 0, 0, 450, 3, 3, { 0, 2, 4 } },
          { "REGENERATION", 465, 80, 290, 2, 2, { 1, 3 } },
          { "RETURN", 770, 0, 230, 2, 2, { 5, 6 } },
      } },
    { 38, 4, // Split Falls
      {
          { "LEFT DELAY", 0, 0, 220, 1, 1, { 0 } },
          { "CROSSED FEEDBACK", 235, 60, 310, 2, 2, { 2, 3 } },
          { "RIGHT DELAY", 560, 0, 220, 1, 1, { 1 } },
          { "TONE / RETURN", 795, 0, 205, 1, 3, { 4, 5, 6 } },
      } },
    { 39, 5, // Point Lattice
      {
          { "TAP 1", 0, 0, 190, 1, 3, { 0, 1, 2 } },
          { "TAP 2", 202, 0, 190, 1, 3, { 3, 4, 5 } },
          { "TAP 3", 404, 0, 190, 1, 3, { 6, 7, 8 } },
          { "TAP 4", 606, 0, 190, 1, 3, { 9, 10, 11 } },
          { "LOOP / RETURN", 808, 0, 192, 1, 3, { 12, 13, 14 } },
      } },
    { 40, 3, // Glint Heaven
      {
          { "PITCH FEEDBACK", 0, 0, 360, 2, 2, { 0, 2 } },
          { "SCATTERING SPACE", 375, 0, 380, 3, 3, { 4, 1, 3 } },
          { "RETURN", 770, 50, 230, 2, 2, { 5, 6 } },
      } },
    { 41, 3, // Sextet Wash
      {
          { "VOICE BANK", 0, 0, 370, 2, 2, { 2, 4 } },
          { "MODULATION", 385, 60, 320, 2, 2, { 0, 1 } },
          { "ENSEMBLE RETURN", 720, 0, 280, 2, 2, { 3, 5 } },
      } },
    { 42, 3, // Rocket Comb
      {
          { "ZERO CROSSING", 0, 0, 390, 3, 3, { 0, 3, 5 } },
          { "SWEEP / FEEDBACK", 405, 0, 400, 3, 3, { 4, 1, 2 } },
          { "MIX", 820, 90, 180, 1, 1, { 6 } },
      } },
    { 43, 3, // Notch Chain
      {
          { "ALL-PASS BANK", 0, 0, 330, 2, 2, { 0, 4 } },
          { "SWEEP", 345, 0, 270, 2, 2, { 1, 2 } },
          { "REGEN / STEREO", 630, 60, 370, 3, 3, { 3, 5, 6 } },
      } },
    { 44, 3, // Whirl Horn
      {
          { "MOTOR", 0, 0, 280, 2, 2, { 0, 1 } },
          { "HORN / BASS ROTOR", 295, 70, 430, 3, 3, { 2, 4, 3 } },
          { "DRIVE / MIX", 740, 0, 260, 2, 2, { 5, 6 } },
      } },
    { 45, 3, // Pulse Sway
      {
          { "MOTION SHAPE", 0, 0, 450, 3, 3, { 0, 1, 2 } },
          { "STEREO MOTION", 465, 0, 300, 2, 2, { 3, 4 } },
          { "RETURN", 780, 50, 220, 1, 1, { 5 } },
      } },
    { 46, 3, // Width Meadow
      {
          { "MID / SIDE", 0, 0, 340, 2, 2, { 0, 3 } },
          { "BASS FOLD", 355, 90, 300, 2, 2, { 1, 2 } },
          { "OUTPUT / MIX", 670, 0, 330, 2, 2, { 4, 5 } },
      } },
    { 47, 3, // Tiny Twin
      {
          { "MICRO PITCH", 0, 0, 330, 2, 2, { 0, 1 } },
          { "GRAIN WINDOW", 345, 60, 230, 1, 1, { 3 } },
          { "VOICE IMAGE", 590, 0, 410, 3, 3, { 2, 4, 5 } },
      } },
    { 48, 3, // Hertz Slide
      {
          { "SIDEBAND TUNING", 0, 0, 440, 3, 3, { 0, 1, 3 } },
          { "RING BLEND", 455, 90, 230, 1, 1, { 2 } },
          { "RETURN", 700, 0, 300, 2, 2, { 4, 5 } },
      } },
    { 49, 4, // Voice Forward
      {
          { "FRONT", 0, 0, 210, 1, 1, { 0 } },
          { "CLARITY", 225, 45, 210, 1, 1, { 1 } },
          { "WEIGHT / BODY", 450, 90, 280, 2, 2, { 2, 3 } },
          { "RETURN", 745, 0, 255, 2, 2, { 4, 5 } },
      } },
    { 50, 3, // Pitch Rail
      {
          { "TONAL TARGET", 0, 0, 460, 2, 2, { 0, 1 } },
          { "CORRECTION", 475, 75, 280, 2, 2, { 2, 3 } },
          { "RETURN", 770, 0, 230, 2, 2, { 4, 5 } },
      } },
    { 51, 3, // Twin Choir
      {
          { "TONAL TARGET", 0, 0, 340, 1, 2, { 0, 1 } },
          { "HARMONY VOICES", 355, 0, 400, 2, 2, { 2, 3 } },
          { "IMAGE / RETURN", 770, 0, 230, 1, 3, { 4, 5, 6 } },
      } },
    { 52, 3, // Guitar Kiln
      {
          { "PREAMP GAIN", 0, 0, 180, 1, 1, { 0 } },
          { "TONE STACK", 195, 0, 420, 3, 3, { 1, 2, 3 } },
          { "POWER / RETURN", 630, 70, 370, 3, 3, { 4, 5, 6 } },
      } },
    { 53, 3, // Speaker Den
      {
          { "CABINET BAND LIMITS", 0, 0, 380, 2, 2, { 0, 1 } },
          { "ROOM REFLECTIONS", 395, 90, 260, 1, 1, { 2 } },
          { "RETURN", 670, 0, 330, 2, 2, { 3, 4 } },
      } },
    { 54, 3, // Low Anvil
      {
          { "BASS DRIVE", 0, 60, 260, 1, 1, { 0 } },
          { "THREE-BAND TONE", 275, 0, 440, 3, 3, { 1, 2, 3 } },
          { "RETURN", 730, 60, 270, 2, 2, { 4, 5 } },
      } },
    { 55, 4, // Classic Throne
      {
          { "DUAL OSCILLATOR", 0, 0, 360, 3, 3, { 5, 6, 7 } },
          { "LADDER / KEY", 375, 0, 360, 2, 4, { 8, 9, 10, 11 } },
          { "VIBRATO / IMAGE", 750, 0, 250, 2, 4, { 12, 13, 14, 0 } },
          { "AMPLITUDE ENVELOPE", 0, 350, 735, 4, 4, { 1, 2, 3, 4 } },
      } },
    { 56, 4, // Solo Line
      {
          { "OSCILLATOR / SUB", 0, 0, 400, 3, 3, { 5, 6, 7 } },
          { "FILTER", 415, 0, 400, 3, 3, { 8, 9, 10 } },
          { "LEGATO", 830, 0, 170, 1, 2, { 11, 12 } },
          { "AMPLITUDE / OUTPUT", 0, 350, 1000, 5, 5, { 1, 2, 3, 4, 0 } },
      } },
    { 57, 6, // Phase Brass
      {
          { "OPERATOR 1", 0, 0, 180, 1, 1, { 5 } },
          { "OPERATOR 2", 195, 0, 180, 1, 2, { 6, 9 } },
          { "OPERATOR 3", 390, 0, 180, 1, 2, { 7, 10 } },
          { "OPERATOR 4", 585, 0, 180, 1, 3, { 8, 11, 12 } },
          { "FM STRUCTURE", 780, 0, 220, 1, 3, { 13, 14, 15 } },
          { "AMPLITUDE / OUTPUT", 0, 500, 1000, 5, 5, { 1, 2, 3, 4, 0 } },
      } },
    { 58, 4, // Spectral Vista
      {
          { "SPECTRAL TABLE", 0, 0, 430, 3, 3, { 5, 6, 7 } },
          { "SCAN", 445, 0, 270, 2, 2, { 10, 11 } },
          { "FILTER", 730, 0, 270, 2, 2, { 8, 9 } },
          { "AMPLITUDE / OUTPUT", 160, 200, 840, 5, 5, { 1, 2, 3, 4, 0 } },
      } },
    { 59, 4, // Tine Plush
      {
          { "TINE MODES", 0, 0, 440, 3, 3, { 5, 6, 7 } },
          { "PICKUP", 455, 65, 200, 1, 1, { 10 } },
          { "TREMOLO", 670, 0, 330, 2, 2, { 8, 9 } },
          { "AMPLITUDE / OUTPUT", 0, 270, 1000, 5, 5, { 1, 2, 3, 4, 0 } },
      } },
    { 60, 4, // Drawbar Manor
      {
          { "NINE HARMONIC DRAWBARS", 0, 0, 1000, 9, 9, { 5, 6, 7, 8, 9, 10, 11, 12, 13 } },
          { "PERCUSSION / LEAKAGE", 0, 200, 480, 2, 4, { 14, 15, 16, 17 } },
          { "ROTARY / OUTPUT", 495, 200, 505, 3, 3, { 18, 19, 0 } },
          { "AMPLITUDE ENVELOPE", 495, 400, 505, 4, 4, { 1, 2, 3, 4 } },
      } },
    { 61, 4, // Kit Current
      {
          { "KICK / SNARE / CLAP", 0, 0, 490, 3, 3, { 7, 8, 10 } },
          { "HAT / TOM / METAL", 505, 0, 495, 3, 3, { 9, 11, 12 } },
          { "KIT / OUTPUT", 0, 200, 400, 3, 3, { 5, 6, 0 } },
          { "ATTACK / BODY / TAIL", 415, 200, 585, 4, 4, { 1, 2, 3, 4 } },
      } },
    { 62, 4, // Floor Drop
      {
          { "PITCH DROP", 0, 0, 430, 3, 3, { 5, 6, 7 } },
          { "GLIDE", 445, 70, 200, 1, 1, { 8 } },
          { "DRIVE / CLICK", 660, 0, 340, 2, 2, { 9, 10 } },
          { "AMPLITUDE / OUTPUT", 0, 270, 840, 5, 5, { 1, 2, 3, 4, 0 } },
      } },
};

// One grid row has its label from 32 to 66 and its knob from 68 to 176, measured from the row's
// start. The next label begins at 180, so rows are 4 units apart, and a smaller value would make
// them overlap.
constexpr int kRowHeight = 148;
// Extra height of a box beyond its rows. With one row the box is 186 high and the knob ends at
// 176, which leaves 10 units below it; the title takes up the space above the first label.
constexpr int kSectionChrome = 38;

// A linear search that returns the first match, or null for an id with no row, such as 1. The
// pointer refers to the constant table, so it stays valid for the whole run.
const ProductSections* findSections (int productId) noexcept
{
    for (const auto& row : kSectionTable)
        if (row.productId == productId)
            return &row;
    return nullptr;
}

// Adds one box and places its parameters in a grid, left to right and then downwards. The same top
// is passed for all of a product's table sections, so their heights do not push one another down;
// only spec.dy does that. The spec must have at least one column.
void addSection (PanelLayout& layout, const SectionSpec& spec, int top) noexcept
{
    const int n = spec.count;
    const int columns = spec.columns;
    // Division rounded up: 4 parameters in 3 columns give 6 / 3 = 2 rows, and 3 in 3 columns give
    // 5 / 3 = 1.
    const int rows = (columns + n - 1) / columns;
    const int y0 = top + spec.dy;
    // Two rows give 2 * 148 + 38 = 334.
    const int boxHeight = rows * kRowHeight + kSectionChrome;

    // When the section array is full the box is left out, but its labels and knobs are still
    // placed below and the height still grows, so no control is lost.
    if (layout.sectionCount < kMaxPanelSections)
        layout.sections[layout.sectionCount++] = { spec.x + 50, y0, spec.width, boxHeight, spec.title };

    for (int k = 0; k < n; ++k)
    {
        const int p = spec.indices[k];
        // Keeps a bad index from writing outside the label and knob arrays. The loop counter still
        // advances, so the cell stays blank and the later parameters keep their places.
        if (p < 0 || p >= kMaxParameters)
            continue;

        const int c = k % columns;
        const int r = k / columns;
        // Cell edges come from the running total, not from a rounded cell width, so the remainder
        // is spread over the columns. With width 1000 and 9 columns, 984 units are shared: edges
        // fall at 0, 109, 218 and 328, giving widths of 109, 109 and 110, and the last cell ends
        // exactly at 984.
        const int m = (spec.width - 16) * c;
        // 58 is the margin of 50 plus 8 units of padding inside the box. The 16 taken off the
        // width covers that padding on both sides, so the last cell stops 8 units short of the
        // right edge.
        const int cellX = spec.x + 58 + m / columns;
        const int cellWidth = (m + spec.width - 16) / columns - m / columns;
        // A parameter listed twice ends up at its last position, because each pass overwrites the
        // label and the knob together.
        layout.label[p] = { cellX, y0 + kRowHeight * r + 32, cellWidth, 34 };
        // The knob is 3 units narrower on each side than its cell, so neighbours are 6 apart. Its
        // width must come out above zero, since buildPanelLayout takes a positive size as the sign
        // that the parameter has been placed.
        layout.knob[p] = { cellX + 3, y0 + kRowHeight * r + 68, cellWidth - 6, 108 };
    }

    // A maximum is needed because sections stand side by side at different depths. For product 4,
    // with a top of 270, the bottoms are 604, 536 and 456, and 604 has to remain although it came
    // first.
    layout.height = std::max (layout.height, y0 + boxHeight);
}

} // namespace

// Depends only on its two arguments, so calls with the same id and descriptor give the same
// layout, and the drawing code can rebuild it instead of sharing a stored copy.
PanelLayout buildPanelLayout (int productId, const ProductDescriptor& descriptor) noexcept
{
    // The empty braces matter: a knob that nothing has placed must have zero size for the check in
    // the last loop to find it.
    PanelLayout layout {};
    // Gives unused entries a valid empty title, so that code reading one does not meet a null
    // pointer.
    for (auto& section : layout.sections)
        section.title = "";
    // The least height, used when no section is added. It lies just below the display window,
    // which ends at 252, and the first extra row would then start at 276.
    layout.height = 260;

    // The spectrum view of the EQ products sits above the sections.
    const int top = hasSpectrumView (productId) ? 400 : 270;

    // An id without a table row is not an error: nothing is placed here, and the loop below lays
    // out all its parameters one under another.
    if (const auto* row = findSections (productId))
        for (int s = 0; s < row->count; ++s)
            addSection (layout, row->sections[s], top);

    // Every parameter no section placed gets a full-width row of its own below the rest.
    const int count = std::clamp (static_cast<int> (descriptor.paramCount), 0, kMaxParameters);
    // The count was clamped to the array size above, so the index stays within the knob array even
    // when a descriptor reports more parameters than fit. A count of zero or less adds no rows.
    for (int i = 0; i < count; ++i)
    {
        // Tests the result of the table pass instead of searching the table again, so a parameter
        // whose section was mistyped or left out still gets a control.
        if (layout.knob[i].width > 0 && layout.knob[i].height > 0)
            continue;

        // Uses the same grid code as the table sections. One column of 1000 gives a label 984 wide
        // and a knob area 978 wide.
        const SectionSpec extra { "ADDITIONAL CONTROL", 0, 0, 1000, 1, 1, { i } };
        // The height is read before the call and updated by it, so the rows stack with gaps of 16.
        // If the table sections end at 456, the first extra box spans 472 to 658 and the next
        // starts at 674.
        addSection (layout, extra, layout.height + 16);
    }

    return layout;
}

// Takes a finished layout: calling it before all sections have been added would give a panel too
// short for its controls.
int designHeightFor (int productId, const PanelLayout& layout) noexcept
{
    // Instruments get 80 units more at the bottom than other products. drawPanelBody subtracts 225
    // or 145 to find its clip height, so a change to either number here needs the same change
    // there. A layout 456 high gives 581 for an instrument and 501 otherwise.
    return layout.height + (familyOf (productId) == ProductFamily::Instrument ? 125 : 45);
}

#pragma once

#include "core/ProductCatalog.h"

// Panel geometry in the editor's design space (1100 units wide): titled sections, each a grid
// of knobs for a list of catalog parameter indices. Plain integer math so the editor, the
// artwork and the command-line tool agree to the unit.

constexpr int kMaxPanelSections = 16;
constexpr int kDesignWidth = 1100;

struct PanelRect
{
    int x, y, width, height;
};

struct PanelSection
{
    int x, y, width, height;
    const char* title; // "" for a section not in use
};

struct PanelLayout
{
    PanelRect knob[kMaxParameters];  // slider bounds of catalog parameter i; zero when not placed
    PanelRect label[kMaxParameters]; // caption bounds of catalog parameter i
    PanelSection sections[kMaxPanelSections];
    int sectionCount;
    int height; // bottom edge of the lowest section, at least 260
};

// Lays out a product's panel from its section table. Of the descriptor only paramCount is used:
// parameters that no section places get a full-width "ADDITIONAL CONTROL" row each. At most 16
// section boxes are recorded; parameters beyond that still get their rows (so every control stays
// reachable) but no box of their own.
PanelLayout buildPanelLayout (int productId, const ProductDescriptor& descriptor) noexcept;

// Height of the editor's design space: the panel plus its footer band, and for instruments the
// on-screen keyboard band as well.
int designHeightFor (int productId, const PanelLayout& layout) noexcept;

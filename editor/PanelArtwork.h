#pragma once

#include "core/ProductCatalog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Everything the editor draws itself, behind its controls, in the design space (1100 units wide,
// designHeight high): panel texture, section boxes, the display window with its illustration and
// meters. The editor applies the scale transform; these functions only ever see design units.

using Waveform = std::array<float, 256>;

// Panel text on a product's accent colour: dark on bright accents, ivory on dark ones.
juce::Colour textColourFor (juce::Colour accent) noexcept;

// The brushed-metal panel in the accent colour. Deterministic for a seed, so one product always
// gets the same pattern. Costly (a line per row, width x height / 5 specks): render it once.
juce::Image makePanelTexture (int width, int height, juce::Colour accent, int seed);

// Section boxes of the panel layout, then either the display window (illustration, gain
// reduction meter or output waveform, level readouts) or, for the spectrum products 11..18, the
// text level readouts. Levels are in dBFS, reduction in dB; non-finite values are drawn safely.
void drawPanelBody (juce::Graphics& g, int productId, const ProductDescriptor& descriptor,
                    int designHeight, float inputDb, float outputDb, float reductionDb,
                    const Waveform& waveform);

// Line art of the product's signal path in the left part of the display window, and its caption.
void drawIllustration (juce::Graphics& g, int productId);

// Texts the panel prints, kept apart so they can be checked without reading pixels.
juce::String panelTitleText (const ProductDescriptor& descriptor);
juce::String panelFooterText (int productId);
// "IN  -12.5 dBFS", or "IN  --" when the level is not finite.
juce::String levelReadoutText (const char* name, float levelDb);

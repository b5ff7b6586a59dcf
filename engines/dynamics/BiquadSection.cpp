/*
 * Turns a clamped design into its trigonometry and coefficients, and evaluates a finished
 * section's response from the coefficients alone.
 */
#include "engines/dynamics/BiquadSection.h"


namespace vornsuite
{

void biquadTrigonometry (const BiquadDesign& d, double& cosine, double& sine) noexcept
{
    const double w0 = twoPi * d.frequencyHz / d.sampleRate;
    cosine = std::cos (w0);
    sine = std::sin (w0);
}

bool designBiquad (const BiquadDesign& d, BiquadCoefficients& out) noexcept
{
    double c = 0.0, s = 0.0;
    biquadTrigonometry (d, c, s);
    return designBiquad (d, c, s, out);
}

std::complex<double> biquadResponse (const BiquadCoefficients& c, double frequencyHz,
                                     double sampleRate) noexcept
{
    // One sample of delay on the unit circle: at a quarter of the rate z1 is -j and z2 is -1.
    const std::complex<double> z1 = std::polar (1.0, -twoPi * frequencyHz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

double biquadMagnitudeDb (const BiquadCoefficients& c, double frequencyHz,
                          double sampleRate) noexcept
{
    const double magnitude = std::abs (biquadResponse (c, frequencyHz, sampleRate));
    // The floor turns a perfect null, such as a highpass at 0 Hz, into -300 dB instead of minus
    // infinity; a NaN magnitude lands there too.
    return 20.0 * std::log10 (magnitude > 1.0e-15 ? magnitude : 1.0e-15);
}

} // namespace vornsuite

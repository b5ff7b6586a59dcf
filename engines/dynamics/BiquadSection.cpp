#include "engines/dynamics/BiquadSection.h"


namespace vornsuite
{

BiquadDesign clampedBiquadDesign (int type, double frequencyHz, double q, double gainDb,
                                  double sampleRate) noexcept
{
    BiquadDesign d;
    d.type = type;
    // Written as comparisons (a NaN lands on the lower bound): this runs on every frame of the
    // products whose sections follow parameters, and the library's fmin/fmax are calls.
    const double raisedHz = frequencyHz > 5.0 ? frequencyHz : 5.0;
    const double highestHz = 0.45 * sampleRate;
    const double raisedQ = q > 0.2 ? q : 0.2;
    d.frequencyHz = raisedHz < highestHz ? raisedHz : highestHz;
    d.q = raisedQ < 20.0 ? raisedQ : 20.0;
    d.gainDb = gainDb;
    d.sampleRate = sampleRate;
    return d;
}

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

bool designBiquad (const BiquadDesign& d, double c, double s, BiquadCoefficients& out) noexcept
{
    if (d.type < 0 || d.type > 5)
        return false;

    const double alpha = s / (2.0 * d.q);
    // Only the bell and the shelves have a gain.
    const double a = d.type >= static_cast<int> (BiquadType::Peak) ? std::pow (10.0, d.gainDb / 40.0) : 1.0;

    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;

    switch (static_cast<BiquadType> (d.type))
    {
        case BiquadType::LowPass:
            b0 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            b2 = (1.0 - c) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::HighPass:
            b0 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            b2 = (1.0 + c) / 2.0;
            a0 = 1.0 + alpha;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::BandPass:
            b0 = alpha;
            b1 = 0.0;
            b2 = -alpha;
            a0 = 1.0 + alpha;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha;
            break;

        case BiquadType::Peak:
            b0 = 1.0 + alpha * a;
            b1 = -2.0 * c;
            b2 = 1.0 - alpha * a;
            a0 = 1.0 + alpha / a;
            a1 = -2.0 * c;
            a2 = 1.0 - alpha / a;
            break;

        case BiquadType::LowShelf:
        case BiquadType::HighShelf:
        {
            // Q is the shelf slope here; the slope term is held where the formula turns odd.
            const double slope = d.q;
            const double k = slope < 0.25 ? 3.0 : (slope > 1.0 ? 0.0 : 1.0 / slope - 1.0);
            const double shelfAlpha = s / 2.0 * std::sqrt ((a + 1.0 / a) * k + 2.0);
            const double twoRootAAlpha = 2.0 * std::sqrt (a) * shelfAlpha;

            if (d.type == static_cast<int> (BiquadType::LowShelf))
            {
                b0 = a * ((a + 1.0) - (a - 1.0) * c + twoRootAAlpha);
                b1 = 2.0 * a * ((a - 1.0) - (a + 1.0) * c);
                b2 = a * ((a + 1.0) - (a - 1.0) * c - twoRootAAlpha);
                a0 = (a + 1.0) + (a - 1.0) * c + twoRootAAlpha;
                a1 = -2.0 * ((a - 1.0) + (a + 1.0) * c);
                a2 = (a + 1.0) + (a - 1.0) * c - twoRootAAlpha;
            }
            else
            {
                b0 = a * ((a + 1.0) + (a - 1.0) * c + twoRootAAlpha);
                b1 = -2.0 * a * ((a - 1.0) + (a + 1.0) * c);
                b2 = a * ((a + 1.0) + (a - 1.0) * c - twoRootAAlpha);
                a0 = (a + 1.0) - (a - 1.0) * c + twoRootAAlpha;
                a1 = 2.0 * ((a - 1.0) - (a + 1.0) * c);
                a2 = (a + 1.0) - (a - 1.0) * c - twoRootAAlpha;
            }
            break;
        }
    }

    out.b0 = b0 / a0;
    out.b1 = b1 / a0;
    out.b2 = b2 / a0;
    out.a1 = a1 / a0;
    out.a2 = a2 / a0;
    return true;
}

std::complex<double> biquadResponse (const BiquadCoefficients& c, double frequencyHz,
                                     double sampleRate) noexcept
{
    const std::complex<double> z1 = std::polar (1.0, -twoPi * frequencyHz / sampleRate);
    const std::complex<double> z2 = z1 * z1;
    return (c.b0 + c.b1 * z1 + c.b2 * z2) / (1.0 + c.a1 * z1 + c.a2 * z2);
}

double biquadMagnitudeDb (const BiquadCoefficients& c, double frequencyHz,
                          double sampleRate) noexcept
{
    const double magnitude = std::abs (biquadResponse (c, frequencyHz, sampleRate));
    return 20.0 * std::log10 (magnitude > 1.0e-15 ? magnitude : 1.0e-15);
}

} // namespace vornsuite

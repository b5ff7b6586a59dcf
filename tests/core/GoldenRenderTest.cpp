// Renderings pinned to the bit: every product of the catalog, effects and instruments, over ten
// seconds of programme material at 44.1, 48 and 96 kHz, with parameters moving, the bypass
// switched and the blocks of uneven length, through the processor as a host drives it. Each
// rendering is held to the digest of the one the code gave when it was recorded, so a faster
// form of the frame loop or of an engine that changes a single bit of any output fails here.
//
// Engines that use the per-frame forms of exp, log and the decibel conversions cannot give the
// library's bits. For those products the reference engines module (the same engines built with
// the library's functions) renders in their place and is held to the digest, and the shipping
// rendering is held to the reference within 1e-6 in every sample.
//
// The digests live in tests/core/golden-renders.txt. After a change that is meant to alter an
// output, run this test binary with UPDATE_GOLDEN=1 (it then writes the file anew at its end)
// and say in the commit why the output changed.

#include "core/EngineFactory.h"
#include "core/Processor.h"
#include "core/ProductCatalog.h"

#include "tests/support/HostedPerformance.h"

#include "app/SungTone.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

constexpr int kSeconds = 10;
constexpr double kRates[] = { 44100.0, 48000.0, 96000.0 };

const char* goldenPath() { return VORN_SOURCE_DIR "/tests/core/golden-renders.txt"; }

std::vector<int> pinnedProducts()
{
    std::vector<int> ids;
    for (int id = kFirstProductId; id <= kLastProductId; ++id)
        ids.push_back (id);
    return ids;
}

// The programme: the sung tone under a slow swell, a loud burst and a stretch of near-silence,
// so compressors, gates and de-essers all cross their thresholds.
juce::AudioBuffer<float> programme (int samples, double rate)
{
    auto audio = vorntool::sungTone (samples, rate);
    juce::Random random (51);
    for (int i = 0; i < samples; ++i)
    {
        const double t = i / rate;
        const float swell = static_cast<float> (0.25 + 0.75 * std::fabs (std::sin (0.6 * t)));
        const bool burst = t > 3.0 && t < 3.4;
        const bool quiet = t > 6.0 && t < 7.0;
        for (int c = 0; c < 2; ++c)
        {
            float v = audio.getSample (c, i) * swell;
            if (burst)
                v = 2.5f * v + 0.3f * (random.nextFloat() - 0.5f);
            if (quiet)
                v *= 0.001f;
            audio.setSample (c, i, v);
        }
    }
    return audio;
}

std::uint64_t digest (const juce::AudioBuffer<float>& audio)
{
    std::uint64_t hash = 1469598103934665603ull; // FNV-1a over the samples' bits
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
        {
            std::uint32_t bits;
            const float v = audio.getSample (c, i);
            std::memcpy (&bits, &v, sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                hash ^= (bits >> (8 * b)) & 0xffu;
                hash *= 1099511628211ull;
            }
        }
    return hash;
}

// Drives the processor as a host does: blocks of changing length, a parameter set between blocks
// every 0.37 s (the next one of the product's, to a point between its 10 % and 90 %), the bypass
// switched on for a second and off again.
// engine: the processor's engine in place of its own (the reference one), or null.
juce::AudioBuffer<float> render (int productId, double rate, std::unique_ptr<vornsuite::Engine> engine = nullptr)
{
    const int samples = static_cast<int> (kSeconds * rate);
    Performance performance = performanceFor (productId, rate, samples);
    if (familyOf (productId) != ProductFamily::Instrument)
        performance.audio = programme (samples, rate);

    constexpr int kMaxBlock = 1024;
    Processor processor (productId);
    if (engine != nullptr)
        processor.setEngineForTesting (std::move (engine));
    processor.prepareToPlay (rate, kMaxBlock);
    auto& tree = processor.getParameterTree();
    std::vector<juce::RangedAudioParameter*> parameters;
    for (auto* p : tree.getParameters (true))
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() != "bypass")
            parameters.push_back (ranged);
    auto* bypass = processor.getParameterState().getParameter ("bypass");

    const int blockLengths[] = { 512, 37, 1024, 1, 300, 777 };
    const int changeEvery = static_cast<int> (0.37 * rate);
    int nextChange = changeEvery, changes = 0, lengthIndex = 0;
    vorntool::MidiFeeder feeder (performance.events);
    for (int start = 0; start < samples;)
    {
        const int n = std::min (blockLengths[lengthIndex++ % std::size (blockLengths)], samples - start);
        if (start >= nextChange && ! parameters.empty())
        {
            auto* p = parameters[static_cast<size_t> (changes) % parameters.size()];
            const float at = 0.1f + 0.8f * static_cast<float> ((changes * 7) % 10) / 9.0f;
            p->setValueNotifyingHost (at);
            ++changes;
            nextChange += changeEvery;
        }
        const double t = start / rate;
        bypass->setValueNotifyingHost (t > 5.0 && t < 6.0 ? 1.0f : 0.0f);
        juce::AudioBuffer<float> view (performance.audio.getArrayOfWritePointers(), 2, start, n);
        processor.processBlock (view, feeder.eventsFor (start, n));
        start += n;
    }
    return performance.audio;
}

// The products whose engines use the per-frame forms; their shipping rendering must stay within
// kLargestDifference of the reference one in every sample.
constexpr int kHeldToTheReference[] = { 2, 3, 4, 5, 6, 7, 8, 10, 17, 19, 20, 43, 48 };
constexpr double kLargestDifference = 1.0e-6;

bool heldToTheReference (int productId)
{
    return std::find (std::begin (kHeldToTheReference), std::end (kHeldToTheReference), productId)
           != std::end (kHeldToTheReference);
}

// The reference engines module, loaded once for the run.
std::unique_ptr<vornsuite::Engine> referenceEngine (int productId)
{
    using Create = vornsuite::Engine* (*) (int);
    static juce::DynamicLibrary library;
    static const Create create = [] () -> Create
    {
        if (! library.open (VORN_REFERENCE_ENGINES))
            return nullptr;
        return reinterpret_cast<Create> (library.getFunction ("vornCreateReferenceEngine"));
    }();
    if (create == nullptr)
        return nullptr;
    return std::unique_ptr<vornsuite::Engine> (create (productId));
}

struct Difference
{
    double maxAbsolute = 0.0;
    double relativeRms = 0.0;
    int channel = 0, sample = 0;   // where the largest one is
};

Difference differenceBetween (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    Difference d;
    double squares = 0.0, referenceSquares = 0.0;
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
        {
            const double x = a.getSample (c, i), y = b.getSample (c, i);
            const double e = std::abs (x - y);
            // A NaN on either side is the largest difference there is.
            if (! (e <= d.maxAbsolute))
            {
                d.maxAbsolute = std::isnan (e) ? std::numeric_limits<double>::infinity() : e;
                d.channel = c;
                d.sample = i;
            }
            squares += e * e;
            referenceSquares += y * y;
        }
    d.relativeRms = referenceSquares > 0.0 ? std::sqrt (squares / referenceSquares) : (squares > 0.0 ? 1.0 : 0.0);
    return d;
}

std::string key (int productId, double rate)
{
    return std::to_string (productId) + " " + std::to_string (static_cast<int> (rate));
}

std::map<std::string, std::string> readGolden()
{
    std::map<std::string, std::string> golden;
    std::ifstream file (goldenPath());
    for (std::string line; std::getline (file, line);)
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        std::string id, rate, hash;
        if (fields >> id >> rate >> hash)
            golden[id + " " + rate] = hash;
    }
    return golden;
}

std::string hex (std::uint64_t value)
{
    char text[17];
    std::snprintf (text, sizeof text, "%016llx", static_cast<unsigned long long> (value));
    return text;
}

bool updating() { return std::getenv ("UPDATE_GOLDEN") != nullptr; }

// What an UPDATE_GOLDEN=1 run renders, written out once every case has run.
std::map<std::string, std::string>& recorded()
{
    static std::map<std::string, std::string> digests;
    return digests;
}

class WriteRecordedDigests : public testing::Environment
{
public:
    void TearDown() override
    {
        if (! updating() || recorded().empty())
            return;
        std::ofstream file (goldenPath());
        file << "# product rate digest: FNV-1a of the rendered samples' bits (tests/core/GoldenRenderTest.cpp)\n";
        for (const int id : pinnedProducts())
            for (const double rate : kRates)
                if (const auto found = recorded().find (key (id, rate)); found != recorded().end())
                    file << found->first << " " << found->second << "\n";
        std::cout << "wrote " << goldenPath() << "\n";
    }
};

const auto* const registered = testing::AddGlobalTestEnvironment (new WriteRecordedDigests);

class GoldenRender : public testing::TestWithParam<int>
{
};

TEST_P (GoldenRender, EveryRateIsBitForBitTheRecordedRendering)
{
    const int id = GetParam();
    static const auto golden = readGolden();
    const bool nearOnly = heldToTheReference (id);
    for (const double rate : kRates)
    {
        std::unique_ptr<vornsuite::Engine> reference;
        if (nearOnly)
        {
            reference = referenceEngine (id);
            ASSERT_NE (reference, nullptr) << "the reference engines module did not load: " << VORN_REFERENCE_ENGINES;
        }
        const auto pinned = render (id, rate, std::move (reference));
        const auto hash = hex (digest (pinned));
        if (updating())
        {
            recorded()[key (id, rate)] = hash;
            continue;
        }
        const auto found = golden.find (key (id, rate));
        ASSERT_NE (found, golden.end()) << "no recorded digest for product " << id << " at " << rate << " Hz";
        EXPECT_EQ (hash, found->second) << "product " << id << " at " << rate << " Hz renders other samples"
                                        << (nearOnly ? " in the reference build" : "");
        if (! nearOnly)
            continue;

        const auto d = differenceBetween (render (id, rate), pinned);
        std::cout << "product " << id << " at " << rate << " Hz: largest difference " << d.maxAbsolute
                  << ", relative RMS " << d.relativeRms << "\n";
        const auto where = " (largest at channel " + std::to_string (d.channel) + ", sample " + std::to_string (d.sample) + ")";
        EXPECT_LE (d.maxAbsolute, kLargestDifference) << "product " << id << " at " << rate << " Hz" << where;
    }
}

INSTANTIATE_TEST_SUITE_P (AllProducts, GoldenRender, testing::ValuesIn (pinnedProducts()),
                          [] (const testing::TestParamInfo<int>& product) { return std::to_string (product.param); });

// The digest sees a change in the last bit of one sample, so the test above can fail.
TEST (GoldenRenders, DigestSeesOneBit)
{
    juce::AudioBuffer<float> a (2, 64);
    a.clear();
    a.setSample (1, 10, 0.25f);
    auto b = a;
    b.setSample (1, 10, std::nextafter (0.25f, 1.0f));
    EXPECT_NE (digest (a), digest (b));
    EXPECT_EQ (digest (a), digest (juce::AudioBuffer<float> (a)));
}

// The comparison finds the largest step where it is, and a NaN counts as the largest of all.
TEST (GoldenRenders, DifferenceFindsTheLargestStepAndNaN)
{
    juce::AudioBuffer<float> reference (2, 64);
    reference.clear();
    reference.setSample (0, 3, 0.5f);
    auto shipped = reference;
    shipped.setSample (1, 20, 2.0e-6f);
    shipped.setSample (0, 40, 1.0e-7f);
    const auto d = differenceBetween (shipped, reference);
    EXPECT_FLOAT_EQ (static_cast<float> (d.maxAbsolute), 2.0e-6f);
    EXPECT_EQ (d.channel, 1);
    EXPECT_EQ (d.sample, 20);
    EXPECT_GT (d.relativeRms, 0.0);

    shipped.setSample (0, 50, std::numeric_limits<float>::quiet_NaN());
    EXPECT_TRUE (std::isinf (differenceBetween (shipped, reference).maxAbsolute));
    EXPECT_EQ (differenceBetween (reference, reference).maxAbsolute, 0.0);
}

} // namespace

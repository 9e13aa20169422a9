/*
 * Implements editing of the arpeggiator's settings, their XML form and the note lookup made by the
 * audio thread. Every message-thread setter changes the settings member, keeps steps at least
 * patternLength long through growSteps, and ends with publish, which hands a fresh copy to the
 * snapshot. getNote, getRealtimeMode and advanceStep read only that copy. Pattern modes write
 * voices from generatedVoice, while Custom and Off keep their stored voices, and no mode change
 * rewrites octaves. growSteps never removes steps, so shortening the pattern keeps the voices past
 * its end.
 */
#include "core/music/Arpeggiator.h"

#include "core/base/IntParse.h"

#include <algorithm>

namespace morvane
{
namespace
{
    constexpr int clampLength (int length) noexcept
    {
        return std::clamp (length, 1, ArpeggiatorSettings::maxSteps);
    }

    constexpr int clampOctave (int octave) noexcept
    {
        return std::clamp (octave, ArpeggiatorSettings::minOctave, ArpeggiatorSettings::maxOctave);
    }

    // Covers Up to Random only, so Off and Custom never have their voices generated.
    bool isPatternMode (int mode) noexcept
    {
        return mode >= ArpeggiatorMode::up && mode <= ArpeggiatorMode::random;
    }

    juce::Random& threadRandom()
    {
        // One generator per thread, seeded randomly on first use.
        thread_local juce::Random random;
        return random;
    }

    /** The voice the pattern mode writes at step i, or 0 for modes that write
        nothing. */
    int generatedVoice (int mode, int i)
    {
        // The six-entry cycles wrap on i: with a pattern length of 8, Up Down gives 1 2 3 4 3 2 1
        // 2.
        static constexpr int upDownCycle[] = { 1, 2, 3, 4, 3, 2 };
        static constexpr int downUpCycle[] = { 4, 3, 2, 1, 2, 3 };

        switch (mode)
        {
            case ArpeggiatorMode::up:     return (i % 4) + 1;
            case ArpeggiatorMode::down:   return 4 - (i % 4);
            case ArpeggiatorMode::upDown: return upDownCycle[i % 6];
            case ArpeggiatorMode::downUp: return downUpCycle[i % 6];
            // nextInt (4) is 0 to 3, so the voices are 1 to 4.
            case ArpeggiatorMode::random: return 1 + threadRandom().nextInt (4);
            default:                      return 0;
        }
    }

    /** Appends the Up pattern's steps until there are at least length. */
    void growSteps (std::vector<ArpeggiatorStep>& steps, int length)
    {
        // Each new step continues the Up cycle from its own index: a five-step list gains voice 2
        // next, with octave 0.
        while ((int) steps.size() < length)
            steps.push_back ({ ((int) steps.size() % 4) + 1, 0 });
    }

    ArpeggiatorStep stepAt (const ArpeggiatorSettings& s, int index) noexcept
    {
        // Outside the vector, including negative indices, this gives a default step: voice 1,
        // octave 0.
        return (index >= 0 && index < (int) s.steps.size()) ? s.steps[(size_t) index] : ArpeggiatorStep {};
    }

    /** The held note for a 1-based voice, wrapping around the held notes;
        voices below 1 count as 1. */
    int heldNote (const int* held, int numHeld, int voice) noexcept
    {
        // With three held notes, voice 5 reads index 4 % 3 = 1, the second note; numHeld must be
        // above 0, which getNote checks.
        return held[(std::max (voice, 1) - 1) % numHeld];
    }

    int readIntAttribute (const juce::XmlElement& e, const char* name, int fallback)
    {
        return e.hasAttribute (name) ? parseIntAtoi (e.getStringAttribute (name)) : fallback;
    }
} // namespace

std::vector<ArpeggiatorStep> ArpeggiatorSettings::defaultSteps()
{
    std::vector<ArpeggiatorStep> steps;
    growSteps (steps, maxSteps);
    return steps;
}

//==============================================================================
Arpeggiator::Arpeggiator()
    : snapshot (std::make_unique<ArpeggiatorSettings> (settings))
{
}

void Arpeggiator::publish()
{
    // Each publish allocates a full copy of the settings, steps included.
    snapshot.publish (std::make_unique<ArpeggiatorSettings> (settings));
}

void Arpeggiator::setMode (int newMode)
{
    // Reselecting the current mode returns before publishing, so picking Random again does not
    // draw new voices.
    if (newMode == settings.mode)
        return;

    settings.mode = newMode;

    if (isPatternMode (newMode))
        regenerate (settings.patternLength); // publishes
    else
        publish();
}

void Arpeggiator::setModeDirect (int newMode)
{
    settings.mode = newMode;
    publish();
}

void Arpeggiator::regenerate (int length)
{
    settings.patternLength = clampLength (length);
    growSteps (settings.steps, settings.patternLength);

    if (isPatternMode (settings.mode))
        for (int i = 0; i < settings.patternLength; ++i)
            settings.steps[(size_t) i].voice = generatedVoice (settings.mode, i);

    publish();
}

void Arpeggiator::setPatternLength (int length)
{
    settings.patternLength = clampLength (length);
    growSteps (settings.steps, settings.patternLength);

    // In Custom and Off, steps past the old length show whatever voices they already held.
    if (isPatternMode (settings.mode))
        regenerate (settings.patternLength); // publishes
    else
        publish();
}

void Arpeggiator::setCustomPattern (const juce::String& text)
{
    auto tokens = juce::StringArray::fromTokens (text, " ,;", "");
    // Runs of separators leave empty tokens, as in "1,,3"; dropping them makes that text read as
    // two voices.
    tokens.removeEmptyStrings (false);

    if (tokens.isEmpty())
        return;

    // Tokens past 32 are ignored, and the rewritten steps keep their octaves.
    const int count = std::min (tokens.size(), ArpeggiatorSettings::maxSteps);

    settings.patternLength = count;
    growSteps (settings.steps, count);

    for (int j = 0; j < count; ++j)
        settings.steps[(size_t) j].voice = std::max (parseIntAtoi (tokens[j]), 1);

    settings.mode = ArpeggiatorMode::custom;
    publish();
}

juce::String Arpeggiator::patternText() const
{
    juce::StringArray voices;

    for (int i = 0; i < settings.patternLength; ++i)
        voices.add (juce::String (getStepVoice (i)));

    return voices.joinIntoString (" ");
}

int Arpeggiator::getStepVoice (int index) const noexcept
{
    return stepAt (settings, index).voice;
}

int Arpeggiator::getStepOctave (int index) const noexcept
{
    return stepAt (settings, index).octave;
}

ArpeggiatorStep Arpeggiator::getStep (int index) const noexcept
{
    return stepAt (settings, index);
}

void Arpeggiator::setStepOctave (int index, int octave)
{
    // The index is checked against the stored steps, not the pattern length, so octaves past the
    // pattern can be set.
    if (index < 0 || index >= (int) settings.steps.size())
        return;

    settings.steps[(size_t) index].octave = clampOctave (octave);
    publish();
}

void Arpeggiator::setFixedVoice (int voice)
{
    settings.fixedVoice = std::max (voice, 1);
    publish();
}

std::unique_ptr<juce::XmlElement> Arpeggiator::toXml() const
{
    return settingsToXml (settings);
}

void Arpeggiator::fromXml (const juce::XmlElement* element)
{
    if (settingsFromXml (element, settings))
        publish();
}

void Arpeggiator::setSettings (const ArpeggiatorSettings& newSettings)
{
    settings = newSettings;
    // Pads a shorter steps vector with the Up cycle, so every index below maxSteps exists.
    growSteps (settings.steps, ArpeggiatorSettings::maxSteps);
    publish();
}

std::unique_ptr<juce::XmlElement> Arpeggiator::settingsToXml (const ArpeggiatorSettings& s)
{
    juce::StringArray voices, octaves;

    // Only the steps inside the pattern are written; the rest are not saved.
    for (int i = 0; i < s.patternLength; ++i)
    {
        const auto step = stepAt (s, i);
        voices.add (juce::String (step.voice));
        octaves.add (juce::String (step.octave));
    }

    auto element = std::make_unique<juce::XmlElement> ("Arpeggiator");
    element->setAttribute ("mode", s.mode);
    element->setAttribute ("patternLength", s.patternLength);
    element->setAttribute ("fixedVoice", s.fixedVoice);
    element->setAttribute ("voices", voices.joinIntoString (" "));
    element->setAttribute ("octaves", octaves.joinIntoString (" "));
    return element;
}

bool Arpeggiator::settingsFromXml (const juce::XmlElement* element, ArpeggiatorSettings& s)
{
    if (element == nullptr || ! element->hasTagName ("Arpeggiator"))
        return false;

    s.mode = readIntAttribute (*element, "mode", ArpeggiatorMode::off);
    s.patternLength = clampLength (readIntAttribute (*element, "patternLength", 8));
    // Off indexes the held notes with fixedVoice - 1, so nothing below 1 is kept.
    s.fixedVoice = std::max (readIntAttribute (*element, "fixedVoice", 1), 1);

    // Split at every single space: empty tokens stay and read as 0.
    const auto voices = juce::StringArray::fromTokens (element->getStringAttribute ("voices"), " ", "");
    const auto octaves = juce::StringArray::fromTokens (element->getStringAttribute ("octaves"), " ", "");

    // Steps are grown, not reset, so the steps past the voices read keep the values already in s.
    growSteps (s.steps, ArpeggiatorSettings::maxSteps);

    for (int i = 0; i < voices.size() && i < s.patternLength; ++i)
    {
        auto& step = s.steps[(size_t) i];
        step.voice = std::max (parseIntAtoi (voices[i]), 1);
        // If the octaves list is shorter than voices, the extra steps get octave 0.
        step.octave = i < octaves.size() ? clampOctave (parseIntAtoi (octaves[i])) : 0;
    }

    return true;
}

//==============================================================================
int Arpeggiator::getNote (int step, const int* held, int numHeld) noexcept
{
    if (held == nullptr || numHeld <= 0)
        return -1;

    const auto& s = snapshot.read();

    if (s.mode == ArpeggiatorMode::off)
        return heldNote (held, numHeld, s.fixedVoice);

    // The max guards against a zero length, and a negative step gives a negative index, which
    // stepAt reads as the default step. For example, with 60 64 67 held and a step of voice 4,
    // octave 1, the index is 3 % 3 = 0, so the result is 60 + 12 = 72.
    const auto chosen = stepAt (s, step % std::max (s.patternLength, 1));
    return heldNote (held, numHeld, chosen.voice) + 12 * chosen.octave;
}

int Arpeggiator::getNote (int step, const std::vector<int>& held) noexcept
{
    return getNote (step, held.data(), (int) held.size());
}

int Arpeggiator::getRealtimeMode() noexcept
{
    return snapshot.read().mode;
}

void Arpeggiator::advanceStep() noexcept
{
    // Read from the snapshot so the wrap matches the length getNote uses. From 7 with length 8,
    // ((7 % 8) + 1 + 8) % 8 = 0; from -3 it gives 6, bringing a negative index back into range.
    const int length = std::max (snapshot.read().patternLength, 1);
    int current = stepIndex.load();

    // A compare-exchange so a setStepIndex from the message thread is not lost
    // under a stale increment. Reduced first so a huge index cannot overflow.
    while (! stepIndex.compare_exchange_weak (current, ((current % length) + 1 + length) % length))
    {
    }
}
} // namespace morvane

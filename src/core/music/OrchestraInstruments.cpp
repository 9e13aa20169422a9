/*
 * Holds two fixed tables and answers lookups into them by index: one of instruments, each with a
 * name and note range, and one of voice registers, each with a name, colour and voice-slot count.
 * Indexes outside a table fall back: an unknown instrument reads as the last entry, Custom, and an
 * unknown register gives an empty name, a fallback colour and zero slots. fitToRange moves a note
 * into an instrument's range by whole octaves.
 */
#include "core/music/OrchestraInstruments.h"

#include <cstdint>
#include <cstdlib>
#include <iterator>

namespace morvane
{
namespace
{
    struct InstrumentInfo
    {
        const char* name;
        InstrumentRange range;
    };

    const InstrumentInfo instrumentTable[] = {
        { "1st Violins", { 55, 97, 72 } },
        { "2nd Violins", { 55, 97, 72 } },
        { "Violas", { 48, 90, 60 } },
        { "Celli", { 36, 82, 48 } },
        { "Basses", { 24, 54, 36 } },
        { "Piccolo", { 74, 104, 84 } },
        { "Flute", { 60, 96, 72 } },
        { "Alto Flute", { 55, 91, 67 } },
        { "Bass Flute", { 48, 84, 60 } },
        { "Oboe", { 58, 91, 70 } },
        { "Cor Anglais", { 52, 82, 64 } },
        { "Clarinet", { 50, 89, 62 } },
        { "Bass Clarinet", { 34, 77, 46 } },
        { "Cb Clarinet", { 22, 60, 36 } },
        { "Bassoon", { 34, 74, 46 } },
        { "Contrabassoon", { 22, 58, 34 } },
        { "Trumpet", { 49, 86, 64 } },
        { "Horn", { 38, 77, 53 } },
        { "Tenor Trb", { 29, 72, 48 } },
        { "Bass Trb", { 27, 68, 43 } },
        { "Cb Trb", { 24, 54, 36 } },
        { "Tuba", { 24, 63, 36 } },
        { "Cimbasso", { 24, 60, 36 } },
        { "Timpani", { 38, 57, 48 } },
        { "Xylophone", { 65, 108, 84 } },
        { "Glockenspiel", { 79, 108, 91 } },
        { "Vibraphone", { 53, 89, 65 } },
        { "Marimba", { 36, 96, 60 } },
        { "Celesta", { 60, 108, 84 } },
        { "Tubular Bells", { 60, 77, 67 } },
        { "Harp", { 23, 104, 60 } },
        { "Piano", { 21, 108, 60 } },
        { "Custom", { 21, 108, 60 } },
    };

    // Entries are indexed by the OrchestraInstrument values, so the table follows enum order, and
    // a count mismatch stops the build.
    static_assert (std::size (instrumentTable) == OrchestraInstrument::numInstruments);

    // Only the instruments before "Custom" can be chosen by name.
    constexpr int numNamedInstruments = OrchestraInstrument::custom;

    struct RegisterInfo
    {
        const char* name;
        juce::uint32 colour;
        int voiceSlots;
    };

    const RegisterInfo registerTable[] = {
        { "Soprano", 0xffe53935, 3 },
        { "Alto", 0xffff9800, 2 },
        { "Tenore", 0xff4caf50, 2 },
        { "Basso", 0xff2196f3, 1 },
    };

    static_assert (std::size (registerTable) == VoiceRegister::numRegisters);

    constexpr juce::uint32 unknownRegisterColour = 0xff808080;

    bool isKnownInstrument (int instrument) noexcept
    {
        // Rejects negatives as well as values at or past numInstruments, so table reads stay in
        // bounds.
        return instrument >= 0 && instrument < OrchestraInstrument::numInstruments;
    }

    bool isKnownRegister (int voiceRegister) noexcept
    {
        return voiceRegister >= 0 && voiceRegister < VoiceRegister::numRegisters;
    }
} // namespace

juce::String instrumentName (int instrument)
{
    return instrumentTable[isKnownInstrument (instrument) ? instrument : OrchestraInstrument::custom].name;
}

int instrumentFromName (const juce::String& name)
{
    // The match is exact and case-sensitive; any other name, including "Custom", returns custom.
    for (int i = 0; i < numNamedInstruments; ++i)
        if (name == instrumentTable[i].name)
            return i;

    return OrchestraInstrument::custom;
}

juce::StringArray instrumentNames()
{
    juce::StringArray names;

    // Lists every entry, Custom included, in index order.
    for (const auto& info : instrumentTable)
        names.add (info.name);

    return names;
}

InstrumentRange instrumentRange (int instrument) noexcept
{
    return instrumentTable[isKnownInstrument (instrument) ? instrument : OrchestraInstrument::custom].range;
}

int fitToRange (int note, int instrument) noexcept
{
    const auto range = instrumentRange (instrument);

    if (note >= range.low && note <= range.high)
        return note;

    // Candidates share the note's pitch class (0 to 11, even for negative notes) and run from pc
    // to pc + 120. With a range of 55 to 97, note 100 (pc 4) tries 4, 16 ... 124, and 88 is the
    // nearest in range, 12 away.
    const int pc = ((note % 12) + 12) % 12;
    int best = -1;
    int64_t bestDistance = 0;

    // Ascending, replacing only when strictly nearer: ties keep the lower note.
    for (int candidate = pc; candidate <= pc + 120; candidate += 12)
    {
        if (candidate < range.low || candidate > range.high)
            continue;

        // 64-bit: the note may be anywhere in the int range.
        const auto distance = std::llabs ((int64_t) candidate - note);

        if (best < 0 || distance < bestDistance)
        {
            best = candidate;
            bestDistance = distance;
        }
    }

    // When no octave of the pitch class falls inside the range, the range's centre is used.
    return best >= 0 ? best : range.centre;
}

juce::String registerName (int voiceRegister)
{
    return isKnownRegister (voiceRegister) ? juce::String (registerTable[voiceRegister].name) : juce::String();
}

juce::StringArray registerNames()
{
    juce::StringArray names;

    for (const auto& info : registerTable)
        names.add (info.name);

    return names;
}

juce::uint32 registerColourArgb (int voiceRegister) noexcept
{
    // An unknown register gets unknownRegisterColour instead of a table entry.
    return isKnownRegister (voiceRegister) ? registerTable[voiceRegister].colour : unknownRegisterColour;
}

int registerVoiceSlotCount (int voiceRegister) noexcept
{
    // An unknown register has 0 slots.
    return isKnownRegister (voiceRegister) ? registerTable[voiceRegister].voiceSlots : 0;
}
} // namespace morvane

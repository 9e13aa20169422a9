#pragma once

#include <juce_core/juce_core.h>

namespace morvane
{
/** Orchestral instruments, stored as plain ints in tracks and saved state. */
namespace OrchestraInstrument
{
    enum
    {
        firstViolins,
        secondViolins,
        violas,
        celli,
        basses,
        piccolo,
        flute,
        altoFlute,
        bassFlute,
        oboe,
        corAnglais,
        clarinet,
        bassClarinet,
        contrabassClarinet,
        bassoon,
        contrabassoon,
        trumpet,
        horn,
        tenorTrombone,
        bassTrombone,
        contrabassTrombone,
        tuba,
        cimbasso,
        timpani,
        xylophone,
        glockenspiel,
        vibraphone,
        marimba,
        celesta,
        tubularBells,
        harp,
        piano,
        custom,
        numInstruments
    };
}

/** Voice registers a track can sing in, stored as plain ints. */
namespace VoiceRegister
{
    enum
    {
        soprano,
        alto,
        tenore,
        basso,
        numRegisters
    };
}

/** Playable notes of an instrument, and the note used when a pitch class has
    no place inside them. */
struct InstrumentRange
{
    int low;
    int high;
    int centre;
};

/** The display name; "Custom" for any value outside the named instruments. */
juce::String instrumentName (int instrument);

/** Exact, case-sensitive match against the named instruments; anything else,
    "Custom" included, gives OrchestraInstrument::custom. */
int instrumentFromName (const juce::String& name);

/** All 33 names in value order, for the track header's instrument box. */
juce::StringArray instrumentNames();

/** The range of an instrument; unknown values get the full piano range. */
InstrumentRange instrumentRange (int instrument) noexcept;

/** The note moved by whole octaves to the nearest place inside the
    instrument's range, or the range's centre when its pitch class has none. */
int fitToRange (int note, int instrument) noexcept;

/** "Soprano", "Alto", "Tenore", "Basso"; an empty string for other values. */
juce::String registerName (int voiceRegister);
juce::StringArray registerNames();

/** The register's header colour as 0xAARRGGBB; grey for unknown values. */
juce::uint32 registerColourArgb (int voiceRegister) noexcept;

/** How many of the orchestrator's voice slots a register takes (S1-S3, A1-A2,
    T1-T2, B); 0 for unknown values. */
int registerVoiceSlotCount (int voiceRegister) noexcept;
} // namespace morvane

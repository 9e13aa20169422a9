// libFuzzer target: any text through the score parser, the MIDI writer and
// back through the MIDI file reader, checking what must hold on the way.
#include "core/formats/MidiFileReader.h"
#include "core/score/ScoreMidiWriter.h"
#include "core/score/ScoreParser.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{
// Aborting makes libFuzzer keep the input as a crash, with the broken rule on stderr.
void require (bool condition, const char* what)
{
    if (! condition)
    {
        std::fprintf (stderr, "broken: %s\n", what);
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // A terminated copy: JUCE's UTF-8 decoder may look one byte past a
    // truncated sequence.
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    // Decoded with an explicit length, so embedded zero bytes do not cut the text short.
    const auto text = juce::String::fromUTF8 (bytes.c_str(), (int) bytes.size());

    morvane::ParsedScore score;
    morvane::ScoreMessages messages;

    // A rejected score must hand out no parts and give at least one error as its reason.
    if (! morvane::ScoreParser::parseScore (text, score, messages))
    {
        require (score.parts.empty(), "a failed parse hands out parts");
        require (messages.firstError() != nullptr, "a failed parse without a reason");
        return 0;
    }

    require (! score.parts.empty(), "an accepted score without parts");

    for (const auto& part : score.parts)
    {
        // voiceCount must agree with the voices actually built, and a part needs at least one.
        require (part.voiceCount == (int) part.voices.size() && part.voiceCount > 0, "voice count");

        // No bar holds more cells than start inside it: nothing can sound
        // past its voice's end.
        const auto cells = (size_t) morvane::ScoreMidiWriter::cellsPerBar (
            morvane::ScoreMidiWriter::barTicks (score.timeSignature), morvane::ScoreMidiWriter::cellTicks (part.cell));

        for (const auto& voice : part.voices)
        {
            // Velocity rows may be fewer than note rows but never more.
            require (voice.velocityBars.size() <= voice.noteBars.size(), "velocity bars past the note bars");

            for (const auto& bar : voice.noteBars)
                require (bar.size() <= cells, "an overfull bar");
        }
    }

    // An accepted score may still carry messages, but only warnings, each with a non-negative line
    // and some text.
    for (const auto& m : messages.all())
        require (! m.isError() && m.line >= 0 && m.message.isNotEmpty(), "a message of an accepted score");

    juce::MemoryOutputStream out;
    require (morvane::ScoreMidiWriter::writeMidiFile (score, out), "writing to memory");

    juce::MidiFile file;
    juce::MemoryInputStream in (out.getData(), out.getDataSize(), false);
    require (file.readFrom (in), "the written file does not read back");
    // The MIDI file header holds the track count in 16 bits, so one track per part is checked only
    // up to 65,535 parts.
    require (score.parts.size() > 65535 || file.getNumTracks() == (int) score.parts.size(), "one track per part");

    std::vector<morvane::ImportedClip> clips;
    // Its return value is not required here; only the clips it yields are checked.
    morvane::readMidiFileClips (out.getData(), out.getDataSize(), clips);

    for (const auto& clip : clips)
    {
        // Unlike arbitrary files, the writer's output must give valid MIDI data bytes (0 to 127),
        // non-zero velocities and notes of positive length, on tracks numbered from 1 to the part
        // count.
        require (clip.track >= 1 && clip.track <= (int) score.parts.size(), "clip track");
        require (clip.lengthQ >= 1, "clip length");

        for (const auto& n : clip.notes)
            require (n.pitch >= 0 && n.pitch <= 127 && n.velocity >= 1 && n.velocity <= 127 && n.lengthTicks > 0 && n.startTick >= 0,
                     "note");

        for (const auto* points : { &clip.cc1Points, &clip.cc11Points })
            for (const auto& p : *points)
                require (p.value >= 0 && p.value <= 127 && p.tick >= 0, "controller point");
    }

    return 0;
}

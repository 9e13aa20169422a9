#include "app/cli/MidiFileCommands.h"

#include "app/cli/CommandSupport.h"
#include "app/cli/InspectionText.h"
#include "core/base/SafeFile.h"
#include "core/document/DocumentState.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/MidiImport.h"
#include "core/formats/SavedState.h"
#include "core/music/Arpeggiator.h"
#include "core/music/Orchestrator.h"
#include "core/score/ScoreConverter.h"

namespace morvane
{
namespace MidiFileCommands
{
namespace
{
    using cli::usageFailure;
    using cli::writeLine;

    /** One input file, an optional -o and the listed flags. */
    struct Arguments
    {
        juce::String input, output;
        juce::StringArray flags;
    };

    // On failure, prints the reason, sets code to the usage exit code and returns nullopt; on
    // success code is left untouched. args[0] names the command in messages. allowedFlags is
    // checked before the generic option test, so "--json" passes for inspect but is an unknown
    // option for export.
    std::optional<Arguments> parse (const juce::StringArray& args, const juce::StringArray& allowedFlags, std::ostream& err,
                                    int& code)
    {
        Arguments a;
        const auto command = args[0];

        for (int i = 1; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            // The value after -o is consumed, and a repeated -o keeps the last one.
            if (arg == "-o" || arg == "--output")
            {
                if (++i >= args.size())
                {
                    code = usageFailure (err, command + ": " + arg + " needs a file name");
                    return std::nullopt;
                }
                a.output = args[i];
            }
            else if (arg.startsWith ("--output="))
            {
                a.output = arg.fromFirstOccurrenceOf ("=", false, false);
            }
            else if (allowedFlags.contains (arg))
            {
                a.flags.add (arg);
            }
            else if (arg.startsWith ("-") && arg != "-")
            {
                code = usageFailure (err, command + ": unknown option '" + arg + "'");
                return std::nullopt;
            }
            else if (a.input.isEmpty())
            {
                a.input = arg;
            }
            else
            {
                code = usageFailure (err, command + ": more than one file given");
                return std::nullopt;
            }
        }

        return a;
    }

    /** The file's bytes, or nothing after saying why. */
    std::optional<juce::MemoryBlock> readInputFile (const juce::String& name, const CommandLineTool::ReadInput& readInput,
                                                    std::ostream& err, const juce::File& cwd)
    {
        if (name == "-")
            return readInput ? readInput() : juce::MemoryBlock();

        const auto file = cwd.getChildFile (name);
        juce::MemoryBlock bytes;

        // A file that exists but cannot be loaded gets the same "no such file" message.
        if (! file.existsAsFile() || ! file.loadFileAsData (bytes))
        {
            writeLine (err, "morvane: cannot read '" + name + "': no such file");
            return std::nullopt;
        }

        return bytes;
    }

    juce::String timeSignatureText (const Timing& t)
    {
        // For example, numerator 6 and denominator 8 give "6/8".
        return juce::String (t.timeSigNumerator) + "/" + juce::String (t.timeSigDenominator);
    }

    // Each point becomes an object with tick and value; an empty vector gives an empty array.
    juce::var pointsJson (const std::vector<ControllerPoint>& points)
    {
        juce::Array<juce::var> list;

        for (const auto& p : points)
        {
            auto* o = new juce::DynamicObject();
            o->setProperty ("tick", p.tick);
            o->setProperty ("value", p.value);
            list.add (juce::var (o));
        }

        return list;
    }

    // Builds a juce::var tree and serializes it on a single line. keep holds root by reference
    // count while setProperty fills it in. Each clip object nests its notes and its cc1 and cc11
    // point lists as arrays.
    juce::String inspectionJson (const MidiFileContent& content)
    {
        auto* root = new juce::DynamicObject();
        juce::var keep (root);
        root->setProperty ("format", content.format);
        root->setProperty ("ticksPerQuarter", content.sourceTicksPerQuarter);
        root->setProperty ("tempoBpm", content.timing.tempoBpm);
        root->setProperty ("timeSigNumerator", content.timing.timeSigNumerator);
        root->setProperty ("timeSigDenominator", content.timing.timeSigDenominator);
        root->setProperty ("laterTempoChanges", content.laterTempoChanges);
        root->setProperty ("laterTimeSignatures", content.laterTimeSignatures);
        root->setProperty ("pickupShiftTicks", content.pickupShiftTicks);
        root->setProperty ("hasConductor", content.hasConductor);
        root->setProperty ("droppedNotes", content.droppedNotes);

        juce::Array<juce::var> names;

        for (const auto& n : content.trackNames)
            names.add (n);

        root->setProperty ("trackNames", names);

        juce::Array<juce::var> clips;

        for (const auto& c : content.clips)
        {
            auto* clip = new juce::DynamicObject();
            clip->setProperty ("track", c.track);
            clip->setProperty ("startQ", c.startQ);
            clip->setProperty ("lengthQ", c.lengthQ);
            juce::Array<juce::var> notes;

            for (const auto& n : c.notes)
            {
                auto* note = new juce::DynamicObject();
                note->setProperty ("pitch", n.pitch);
                note->setProperty ("startTick", n.startTick);
                note->setProperty ("lengthTicks", n.lengthTicks);
                note->setProperty ("velocity", n.velocity);
                notes.add (juce::var (note));
            }

            clip->setProperty ("notes", notes);
            clip->setProperty ("cc1", pointsJson (c.cc1Points));
            clip->setProperty ("cc11", pointsJson (c.cc11Points));
            clips.add (juce::var (clip));
        }

        root->setProperty ("clips", clips);
        return juce::JSON::toString (keep, true);
    }

    // Writes the header lines with writeLine. The clip lines are then formatted through
    // InspectionText into one string and written with a single out.write.
    void printInspection (const MidiFileContent& content, std::ostream& out)
    {
        writeLine (out, "Format: " + juce::String (content.format) + ", " + juce::String (content.sourceTicksPerQuarter)
                            + " ticks per quarter");
        auto tempo = "Tempo: " + juce::String (content.timing.tempoBpm) + " BPM";

        // Only one remark is added: a missing tempo is noted in preference to later changes.
        // Without a tempo in the file, the BPM shown is what the reader left in timing.
        if (! content.hasTempo)
            tempo << " (none in the file)";
        else if (content.laterTempoChanges > 0)
            tempo << " (" << content.laterTempoChanges << " later changes not loaded)";

        writeLine (out, tempo);
        auto meter = "Time signature: " + timeSignatureText (content.timing);

        if (! content.hasTimeSignature)
            meter << " (none in the file)";
        else if (content.pickupShiftTicks > 0)
            meter << " (pickup bar, moved " << content.pickupShiftTicks << " ticks later)";

        writeLine (out, meter);

        for (int i = 0; i < content.trackNames.size(); ++i)
        {
            // With a conductor, index 0 is labelled Conductor and the rest are numbered by their
            // index; without one, names are numbered index + 1. Either way the first real track is
            // "Track 1". For example, names [a, b] with a conductor print Conductor: "a" and Track
            // 1: "b".
            const auto conductor = content.hasConductor && i == 0;
            const auto number = content.hasConductor ? i : i + 1;
            writeLine (out, (conductor ? juce::String ("Conductor") : "Track " + juce::String (number)) + ": \""
                                + content.trackNames[i] + "\"");
        }

        if (content.droppedNotes > 0)
            writeLine (out, "Left out: " + juce::String (content.droppedNotes) + " notes without a note-off or of no length");

        // Millions of lines for a large file: formatted into one buffer and
        // written at once.
        std::string text;
        // About 64 bytes per note, plus 4096 for clip and CC lines, so the buffer seldom
        // reallocates. This is an estimate, not a bound.
        text.reserve ((size_t) content.numNotes() * 64 + 4096);

        for (const auto& clip : content.clips)
            InspectionText::appendClip (text, clip);

        out.write (text.data(), (std::streamsize) text.size());
    }

    /** The document of a fresh program holding these tracks, clips and timing. */
    /** What Load MIDI makes of the file in a fresh program's document. */
    std::unique_ptr<juce::XmlElement> documentElement (const MidiImport::Document& imported)
    {
        // A default Document stands for the fresh program. It is grown to imported.numTracks, the
        // imported clips and timing are set on it, and it is written as the saved-state XML.
        Document d;

        d.growTracks (imported.numTracks);
        d.clips = imported.clips;
        d.setTiming (imported.timing);
        return DocumentState::toXml (d);
    }
} // namespace

// Reads a saved document and writes its arrangement as a MIDI file. Usage checks and the overwrite
// check come before the existence check. So a bad command line fails with exit 2 before any file
// is looked at.
int exportDocument (const juce::StringArray& args, std::ostream& out, std::ostream& err, const juce::File& cwd)
{
    int code = 0;
    const auto a = parse (args, {}, err, code);

    if (! a.has_value())
        return code;

    if (a->input.isEmpty())
        return usageFailure (err, "export: no document given");

    // Both ends must be named files, because the document is parsed with juce::parseXML from a
    // file and the writer writes to a file.
    if (a->output == "-" || a->input == "-")
        return usageFailure (err, "export: name files, not standard input or output");

    const auto source = cwd.getChildFile (a->input);
    const auto target = a->output.isNotEmpty() ? cwd.getChildFile (a->output) : source.withFileExtension (".mid");

    // For example, "export song.mid" with no -o would target song.mid itself.
    if (target == source)
        return usageFailure (err, "export: '" + a->input + "' would be overwritten; name the output with -o");

    if (! source.existsAsFile())
    {
        writeLine (err, "morvane: cannot read '" + a->input + "': no such file");
        return CommandLineTool::failure;
    }

    const auto xml = juce::parseXML (source);
    // A file that is not XML and XML that SavedState::read rejects both get the same message.
    const auto restored = xml != nullptr ? SavedState::read (*xml) : std::nullopt;

    if (! restored.has_value())
    {
        writeLine (err, "morvane: '" + a->input + "' is not a Morvane document");
        return CommandLineTool::failure;
    }

    // The writer takes pointers into restored, which outlives the write below.
    std::vector<const Clip*> clips;

    for (const auto& c : restored->clips)
        clips.push_back (&c);

    // The document's track count is clamped to 0..MidiImport::maxTracks before it reaches the
    // writer.
    const auto numTracks = juce::jlimit (0, MidiImport::maxTracks, restored->numTracks);

    if (! MidiFileWriter::writeFile (MidiFileWriter::arrangementFile (clips, numTracks, restored->timing), target))
    {
        writeLine (err, "morvane: cannot write '" + target.getFullPathName() + "'");
        return CommandLineTool::failure;
    }

    // Reports the clamped track count, not the document's own.
    writeLine (out, "Exported " + juce::String ((int) clips.size()) + " clips on " + juce::String (numTracks) + " tracks to "
                        + target.getFileName());
    return CommandLineTool::success;
}

// Turns a MIDI file into the document Load MIDI would give and saves it as XML. With "-" as input
// no output name can be derived from it, so -o is required.
int importFile (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out,
                std::ostream& err, const juce::File& cwd)
{
    int code = 0;
    const auto a = parse (args, {}, err, code);

    if (! a.has_value())
        return code;

    if (a->input.isEmpty())
        return usageFailure (err, "import: no MIDI file given");

    if (a->output == "-")
        return usageFailure (err, "import: name the document with -o, not standard output");

    if (a->input == "-" && a->output.isEmpty())
        return usageFailure (err, "import: name the document with -o");

    const auto target = a->output.isNotEmpty() ? cwd.getChildFile (a->output) : cwd.getChildFile (a->input).withFileExtension (".morvane");

    // Only a named input can be overwritten. For example, "import a.morvane" with no -o would
    // target the input itself.
    if (a->input != "-" && target == cwd.getChildFile (a->input))
        return usageFailure (err, "import: '" + a->input + "' would be overwritten; name the output with -o");

    const auto bytes = readInputFile (a->input, readInput, err, cwd);

    if (! bytes.has_value())
        return CommandLineTool::failure;

    const auto content = MidiFileReader::read (bytes->getData(), bytes->getSize());

    // A reader failure prints ScoreConverter's import message, the same one inspect uses.
    if (! content.has_value())
    {
        writeLine (err, ScoreConverter::importFailedMessage);
        return CommandLineTool::failure;
    }

    // A fresh program has four tracks; the file adds to them.
    const auto doc = MidiImport::toDocument (*content, 4);

    if (! doc.has_value())
    {
        writeLine (err, MidiImport::noNotesMessage);
        return CommandLineTool::failure;
    }

    // The XML text of documentElement goes to SafeFile::replaceWithText; a failure names the full
    // path and exits with 1.
    if (! SafeFile::replaceWithText (target, documentElement (*doc)->toString()))
    {
        writeLine (err, "morvane: cannot write '" + target.getFullPathName() + "'");
        return CommandLineTool::failure;
    }

    writeLine (out, "Imported " + juce::String ((int) doc->clips.size()) + " clips on " + juce::String (doc->numTracks)
                        + " tracks, " + juce::String (doc->timing.tempoBpm) + " BPM, " + timeSignatureText (doc->timing)
                        + " to " + target.getFileName());

    // Tracks left out are a warning on err, not a failure: the exit code stays 0.
    if (doc->tracksLeftOut > 0)
        writeLine (err, "morvane: " + juce::String (doc->tracksLeftOut) + " tracks beyond the 16th were left out");

    return CommandLineTool::success;
}

// Prints what MidiFileReader::read finds, as text or, with --json, as JSON. parse accepts -o like
// any command's option, but it is rejected here.
int inspect (const juce::StringArray& args, const CommandLineTool::ReadInput& readInput, std::ostream& out,
             std::ostream& err, const juce::File& cwd)
{
    int code = 0;
    const auto a = parse (args, { "--json" }, err, code);

    if (! a.has_value())
        return code;

    if (a->output.isNotEmpty())
        return usageFailure (err, "inspect: unknown option '-o'");

    if (a->input.isEmpty())
        return usageFailure (err, "inspect: no MIDI file given");

    const auto bytes = readInputFile (a->input, readInput, err, cwd);

    if (! bytes.has_value())
        return CommandLineTool::failure;

    const auto content = MidiFileReader::read (bytes->getData(), bytes->getSize());

    // A file that reads but yields no clips is treated as unreadable, with the same message as a
    // read failure.
    if (! content.has_value() || content->clips.empty())
    {
        writeLine (err, ScoreConverter::importFailedMessage);
        return CommandLineTool::failure;
    }

    if (a->flags.contains ("--json"))
        writeLine (out, inspectionJson (*content));
    else
        printInspection (*content, out);

    return CommandLineTool::success;
}

juce::String usage()
{
    // Each line starts with seven spaces to sit under "Usage: " in the general help.
    // CommandLineTool::run finds a command's line by trimming them and matching "morvane <command>
    // ".
    return "       morvane export DOC.morvane [-o OUT.mid]\n"
           "       morvane import FILE.mid [-o DOC.morvane]\n"
           "       morvane inspect [--json] FILE.mid\n";
}
} // namespace MidiFileCommands
} // namespace morvane

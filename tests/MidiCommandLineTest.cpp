/*
 * Runs the command line tool's export, import and inspect commands in-process against files in a
 * scratch folder, checking exit codes, printed text and written files. The fixture's run passes
 * the arguments, a callback giving fixed bytes as standard input, string streams for output and
 * errors, and the scratch folder, against which names like song.morvane resolve. Within a test,
 * steps build on one another: a document is written from documentXml, exported to MIDI, then
 * imported or inspected. MIDI files are compared as per-track event lines from tracksOf.
 */
#include "MidiFileHelpers.h"
#include "app/cli/CommandLineTool.h"
#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace morvane;
using namespace morvane::test;

namespace
{
struct MidiCommandLine : ::testing::Test
{
    struct Outcome
    {
        int code;
        juce::String out, err;
    };

    // stdinBytes defaults to empty; the lambda captures it by reference, which holds because
    // CommandLineTool::run finishes before this returns.
    Outcome run (const juce::StringArray& args, const juce::MemoryBlock& stdinBytes = {})
    {
        std::ostringstream out, err;
        const auto code = CommandLineTool::run (args, [&] { return stdinBytes; }, out, err, dir.get());
        return { code, out.str(), err.str() };
    }

    juce::File file (const juce::String& name) const { return dir.file (name); }

    ScratchFolder dir;
};

// A document with three tracks, a Linear and a Steps curve, 3/4 at 90 BPM.
const char* const documentXml =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<MorvaneVSTState numTracks=\"3\" tempoBpm=\"90\" timeSigNumerator=\"3\" timeSigDenominator=\"4\">"
    "<Clip track=\"1\" startQ=\"3\" lengthQ=\"3\"><Note pitch=\"60\" startTick=\"0\" lengthTicks=\"960\" velocity=\"100\"/>"
    "<CC11 tick=\"0\" value=\"0\"/><CC11 tick=\"240\" value=\"8\"/></Clip>"
    "<Clip track=\"3\" startQ=\"0\" lengthQ=\"4\" curveMode=\"1\"><Note pitch=\"48\" startTick=\"480\" lengthTicks=\"480\" velocity=\"0\"/>"
    "<CC1 tick=\"0\" value=\"0\"/><CC1 tick=\"240\" value=\"8\"/></Clip>"
    "<Orchestrator mode=\"0\"/><Arpeggiators/></MorvaneVSTState>";
} // namespace

TEST_F (MidiCommandLine, ExportWritesTheArrangementExport)
{
    file ("song.morvane").replaceWithText (documentXml);

    auto r = run ({ "export", "song.morvane", "-o", "out.mid" });
    ASSERT_EQ (r.code, 0) << r.err;
    EXPECT_EQ (r.out, "Exported 2 clips on 3 tracks to out.mid\n");

    // Four tracks: a conductor first, then one per document track, including the empty Track 2.
    const auto tracks = tracksOf (readBytes (file ("out.mid")));
    ASSERT_EQ (tracks.size(), 4u);
    // 90 BPM gives 60,000,000 / 90 = 666667 microseconds per quarter, rounded.
    EXPECT_EQ (tracks[0], (TrackLines { "0 name Conductor", "0 tempo 666667", "0 timesig 03 02 01 60", "1 end" }));
    // Linear: the line in steps of 60 ticks; a velocity of 0 goes out as 1.
    EXPECT_EQ (tracks[1], (TrackLines { "0 name Track 1", "2880 b0 0b 00", "2880 on 1 60 100", "2940 b0 0b 02", "3000 b0 0b 04",
                                        "3060 b0 0b 06", "3120 b0 0b 08", "3840 off 1 60 0", "3841 end" }));
    // The track 1 clip starts at startQ 3 × 960 ticks = 2880, and its 960-tick note ends at 3840;
    // Track 2 has no clip and holds only its name and end.
    EXPECT_EQ (tracks[2], (TrackLines { "0 name Track 2", "3841 end" }));
    EXPECT_EQ (tracks[3], (TrackLines { "0 name Track 3", "0 b2 01 00", "240 b2 01 08", "480 on 3 48 1", "960 off 3 48 0", "961 end" }));

    // Without -o, next to the document.
    r = run ({ "export", "song.morvane" });
    EXPECT_EQ (r.code, 0) << r.err;
    // Without -o the output lands beside the document with the same bytes, song.morvane giving
    // song.mid.
    EXPECT_EQ (readBytes (file ("song.mid")), readBytes (file ("out.mid")));
}

TEST_F (MidiCommandLine, ImportWritesTheDocumentLoadMidiGivesAndExportGivesTheEventsBack)
{
    file ("song.morvane").replaceWithText (documentXml);
    ASSERT_EQ (run ({ "export", "song.morvane", "-o", "song.mid" }).code, 0);

    auto r = run ({ "import", "song.mid", "-o", "back.morvane" });
    ASSERT_EQ (r.code, 0) << r.err;
    // The import counts 4 tracks for the 3 exported, which is why the re-export below gains an
    // empty Track 4.
    EXPECT_EQ (r.out, "Imported 2 clips on 4 tracks, 90 BPM, 3/4 to back.morvane\n");

    const auto xml = juce::parseXML (file ("back.morvane"));
    ASSERT_NE (xml, nullptr);
    const auto doc = SavedState::read (*xml);
    ASSERT_TRUE (doc.has_value());
    EXPECT_EQ (doc->numTracks, 4);
    EXPECT_EQ (doc->timing.tempoBpm, 90.0);
    EXPECT_EQ (doc->timing.timeSigNumerator, 3);
    ASSERT_EQ (doc->clips.size(), 2u);
    EXPECT_EQ (doc->clips[0].track, 1);
    EXPECT_EQ (doc->clips[0].startQ, 3);
    EXPECT_EQ (doc->clips[1].track, 3);
    EXPECT_EQ (doc->clips[1].curveMode, CurveMode::steps);
    EXPECT_NE (xml->getChildByName ("Orchestrator"), nullptr);
    // Four arpeggiator entries, matching the four imported tracks.
    EXPECT_EQ (xml->getChildByName ("Arpeggiators")->getNumChildElements(), 4);

    // Exported again: the same tracks, names and events (one more, empty track).
    ASSERT_EQ (run ({ "export", "back.morvane", "-o", "again.mid" }).code, 0);
    auto first = tracksOf (readBytes (file ("song.mid")));
    const auto again = tracksOf (readBytes (file ("again.mid")));
    // The expected list gets the extra empty track appended so both exports can be compared whole.
    first.push_back ({ "0 name Track 4", "3841 end" });
    EXPECT_EQ (again, first);
}

TEST_F (MidiCommandLine, InspectShowsTimingNamesAndPoints)
{
    file ("song.morvane").replaceWithText (documentXml);
    ASSERT_EQ (run ({ "export", "song.morvane", "-o", "song.mid" }).code, 0);

    auto r = run ({ "inspect", "song.mid" });
    ASSERT_EQ (r.code, 0) << r.err;
    // Inspect lists the Linear clip's CC11 line as the five exported points, ticks 0 to 240 in
    // steps of 60 relative to the clip, and shows the note velocity 0 as 1.
    EXPECT_EQ (r.out, "Format: 1, 960 ticks per quarter\n"
                      "Tempo: 90 BPM\n"
                      "Time signature: 3/4\n"
                      "Conductor: \"Conductor\"\n"
                      "Track 1: \"Track 1\"\n"
                      "Track 2: \"Track 2\"\n"
                      "Track 3: \"Track 3\"\n"
                      "  Clip: track=1, start=3, length=1, notes=1, CC1=0, CC11=5\n"
                      "    Note: pitch=60, startTick=0, lengthTicks=960, velocity=100\n"
                      "    CC11: tick=0, value=0\n"
                      "    CC11: tick=60, value=2\n"
                      "    CC11: tick=120, value=4\n"
                      "    CC11: tick=180, value=6\n"
                      "    CC11: tick=240, value=8\n"
                      "  Clip: track=3, start=0, length=1, notes=1, CC1=2, CC11=0\n"
                      "    Note: pitch=48, startTick=480, lengthTicks=480, velocity=1\n"
                      "    CC1: tick=0, value=0\n"
                      "    CC1: tick=240, value=8\n");

    r = run ({ "inspect", "--json", "song.mid" });
    ASSERT_EQ (r.code, 0) << r.err;
    // Indices are zero-based with the conductor at 0, so trackNames[3] is Track 3; clips[1] is the
    // track 3 clip, whose second CC1 point sits at tick 240.
    const auto json = juce::JSON::parse (r.out);
    EXPECT_EQ ((double) json["tempoBpm"], 90.0);
    EXPECT_EQ ((int) json["timeSigNumerator"], 3);
    EXPECT_EQ ((int) json["timeSigDenominator"], 4);
    EXPECT_TRUE ((bool) json["hasConductor"]);
    EXPECT_EQ (json["trackNames"][3].toString(), "Track 3");
    EXPECT_EQ ((int) json["clips"][1]["cc1"][1]["tick"], 240);
    EXPECT_EQ ((int) json["clips"][1]["notes"][0]["velocity"], 1);
}

TEST_F (MidiCommandLine, FailuresAndUsage)
{
    file ("song.morvane").replaceWithText (documentXml);
    file ("other.morvane").replaceWithText ("<Other/>");
    // A MIDI file with one controller event and no notes, used for the failing import without
    // notes.
    const auto controllers = smf ({ TrackBody().event (0, { 0xb0, 11, 40 }) });
    file ("cc.mid").replaceWithData (controllers.data(), controllers.size());
    file ("text.mid").replaceWithText ("not MIDI");

    struct Case
    {
        juce::StringArray args;
        int code;
        const char* errStart;
    };

    // Exit code 2 marks usage errors such as missing, extra or unknown arguments or an output that
    // would overwrite the input; 1 marks files that cannot be read or hold no usable content.
    const Case cases[] = {
        { { "export" }, 2, "morvane: export: no document given" },
        { { "export", "missing.morvane" }, 1, "morvane: cannot read 'missing.morvane': no such file" },
        { { "export", "other.morvane" }, 1, "morvane: 'other.morvane' is not a Morvane document" },
        { { "export", "song.morvane", "-o", "song.morvane" }, 2, "morvane: export: 'song.morvane' would be overwritten" },
        { { "export", "song.morvane", "--fast" }, 2, "morvane: export: unknown option '--fast'" },
        { { "export", "a.morvane", "b.morvane" }, 2, "morvane: export: more than one file given" },
        { { "import" }, 2, "morvane: import: no MIDI file given" },
        { { "import", "cc.mid", "-o", "cc.morvane" }, 1, "No notes found" },
        { { "import", "text.mid", "-o", "t.morvane" }, 1, "ERROR: Failed to import MIDI" },
        { { "import", "-" }, 2, "morvane: import: name the document with -o" },
        { { "inspect", "--yaml", "cc.mid" }, 2, "morvane: inspect: unknown option '--yaml'" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.args.joinIntoString (" "));
        const auto r = run (c.args);
        EXPECT_EQ (r.code, c.code);
        // Only the start of stderr is compared, so further detail after the message does not fail
        // the test.
        EXPECT_TRUE (r.err.startsWith (c.errStart)) << r.err;
    }

    // The failed cc.mid import must not leave a document behind.
    EXPECT_FALSE (file ("cc.morvane").exists()) << "a file without notes writes no document";

    // Standard input for import and inspect.
    juce::MemoryBlock bytes;
    ASSERT_EQ (run ({ "export", "song.morvane", "-o", "song.mid" }).code, 0);
    file ("song.mid").loadFileAsData (bytes);
    // "-" reads the MIDI bytes from the standard input callback; import from standard input needs
    // -o, as the usage case above shows.
    EXPECT_EQ (run ({ "import", "-", "-o", "piped.morvane" }, bytes).code, 0);
    EXPECT_TRUE (file ("piped.morvane").existsAsFile());
    EXPECT_EQ (run ({ "inspect", "-" }, bytes).code, 0);
    // The usage text must name the export form.
    EXPECT_TRUE (CommandLineTool::usage().contains ("morvane export DOC.morvane"));
}

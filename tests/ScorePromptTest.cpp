/*
 * Checks ScorePrompt::build: the prompt embeds ScoreGuide::formatDescription() word for word,
 * names every score keyword, carries an example that parses without messages, and numbers one
 * "instrument:" line per track with its register and range. ScorePrompt::tracksFromState is
 * checked by writing an Orchestrator setup through SavedState and reading it back from XML text.
 */
#include "core/score/ScorePrompt.h"
#include "core/formats/SavedState.h"
#include "core/music/OrchestraInstruments.h"
#include "core/music/Orchestrator.h"
#include "core/score/ScoreGuide.h"
#include "core/score/ScoreParser.h"

#include <gtest/gtest.h>

using namespace morvane;

TEST (ScorePrompt, ExplainsTheFormatInTheGuidesWordsWithAnExampleThatReadsCleanly)
{
    const auto description = ScoreGuide::formatDescription();
    EXPECT_TRUE (description.startsWith ("## A complete example"));
    EXPECT_TRUE (description.endsWith ("```"));
    EXPECT_FALSE (description.contains ("<!--"));

    const auto prompt = ScorePrompt::build (ScorePrompt::defaultTracks());
    EXPECT_TRUE (prompt.contains (description));

    for (auto keyword : { "tempo:", "time_signature:", "total_bars:", "instrument:", "cell:", "start_bar:", "end_bar:", "voice:", "velocity1", "expression", "modulation" })
        EXPECT_TRUE (prompt.contains (keyword)) << keyword;

    // The complete example, cut out of the prompt itself, reads with no message.
    const auto example = prompt.fromFirstOccurrenceOf ("```score\n", false, false).upToFirstOccurrenceOf ("```", false, false);
    ParsedScore score;
    ScoreMessages messages;
    ASSERT_TRUE (ScoreParser::parseScore (example, score, messages));
    EXPECT_TRUE (messages.isEmpty());
    EXPECT_EQ (score.parts.size(), 2u);
}

TEST (ScorePrompt, ListsANewDocumentsFourTracks)
{
    const auto prompt = ScorePrompt::build (ScorePrompt::defaultTracks());
    // defaultTracks() gives four tracks, all 1st Violins, one per register from Soprano to Basso.
    EXPECT_TRUE (prompt.contains ("1. instrument: 1st Violins - Soprano register, range G3 to C#7 (MIDI 55-97)\n"
                                  "2. instrument: 1st Violins - Alto register, range G3 to C#7 (MIDI 55-97)\n"
                                  "3. instrument: 1st Violins - Tenore register, range G3 to C#7 (MIDI 55-97)\n"
                                  "4. instrument: 1st Violins - Basso register, range G3 to C#7 (MIDI 55-97)\n"))
        << prompt;
    EXPECT_FALSE (prompt.contains ("5. instrument:"));
}

TEST (ScorePrompt, ReadsTheTracksOfASavedDocument)
{
    Orchestrator orchestrator;
    // Only track 2's register is set. The expected prompt still lists Soprano and Alto for tracks
    // 0 and 1.
    orchestrator.ensureTracks (3);
    orchestrator.setInstrument (0, OrchestraInstrument::violas);
    orchestrator.setInstrument (1, OrchestraInstrument::horn);
    orchestrator.setInstrument (2, OrchestraInstrument::basses);
    orchestrator.setRegister (2, VoiceRegister::basso);

    SavedState::Content content;
    content.numTracks = 3;
    content.orchestrator = orchestrator.toXml();
    const auto state = SavedState::write (std::move (content));

    // Through text, as a .morvane file holds it.
    const auto reread = juce::parseXML (state->toString());
    ASSERT_NE (reread, nullptr);
    const auto tracks = ScorePrompt::tracksFromState (*reread);
    ASSERT_TRUE (tracks.has_value());
    ASSERT_EQ (tracks->size(), 3u);

    const auto prompt = ScorePrompt::build (*tracks);
    EXPECT_TRUE (prompt.contains ("1. instrument: Violas - Soprano register, range C3 to F#6 (MIDI 48-90)\n"
                                  "2. instrument: Horn - Alto register, range D2 to F5 (MIDI 38-77)\n"
                                  "3. instrument: Basses - Basso register, range C1 to F#3 (MIDI 24-54)\n"))
        << prompt;

    // An element of any other tag gives no tracks rather than an empty list.
    EXPECT_FALSE (ScorePrompt::tracksFromState (juce::XmlElement ("Something")).has_value());
}

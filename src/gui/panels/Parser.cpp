/*
 * Gives a pasted text score a path into the arrangement. The constructor sets up the score box, a
 * read-only log and three buttons. convertScore hands the text to ScoreConverter, with appendLog
 * as its logger and a new file in outputFolder as the target. On success, loadScoreClips reads
 * that MIDI file back and replaces the editor's clips, and the score's tempo is then set on the
 * model. A click in the log goes through scoreLineForLogIndex and selectScoreLine to highlight the
 * score line the clicked message names, and copyPrompt puts a prompt built from the editor's
 * tracks on the clipboard.
 */
#include "gui/editor/Colours.h"
#include "gui/panels/Parser.h"

#include "core/formats/MidiFileReader.h"
#include "core/score/ScoreConverter.h"
#include "core/score/ScoreMidiWriter.h"
#include "core/score/ScorePrompt.h"
#include "gui/editor/MorvaneVSTEditor.h"
#include "gui/editor/TrackComponent.h"

namespace morvane
{
Parser::Parser (MorvaneVSTEditor* e)
    : editor (e)
{
    scoreInput.setMultiLine (true, true);
    scoreInput.setReturnKeyStartsNewLine (true);
    scoreInput.setScrollbarsShown (true);
    scoreInput.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    scoreInput.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    scoreInput.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    scoreInput.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff808080));
    scoreInput.setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xffadd8e6));
    scoreInput.setTextToShowWhenEmpty ("Paste orchestral score here...", juce::Colour (Colours::background));
    scoreInput.addListener (this);
    addAndMakeVisible (scoreInput);

    logOutput.setMultiLine (true, true);
    logOutput.setReadOnly (true);
    logOutput.setScrollbarsShown (true);
    logOutput.setCaretVisible (false);
    logOutput.setPopupMenuEnabled (false);
    logOutput.setFont (juce::Font (13.0f));
    logOutput.setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff000000));
    logOutput.setColour (juce::TextEditor::textColourId, juce::Colour (0xffd3d3d3));
    logOutput.setColour (juce::TextEditor::outlineColourId, juce::Colour (Colours::background));
    // The true flag also delivers clicks made on the log's own child components, which is why
    // mouseUp accepts events from logOutput's children as well.
    logOutput.addMouseListener (this, true);
    addAndMakeVisible (logOutput);

    copyPromptButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff1f3f66));
    copyPromptButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    copyPromptButton.setTooltip ("Copy a text for a chat assistant that explains the score format and your tracks");
    copyPromptButton.onClick = [this]
    { copyPrompt(); };
    addAndMakeVisible (copyPromptButton);

    convertButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff006400));
    convertButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    convertButton.onClick = [this]
    { convertScore(); };
    addAndMakeVisible (convertButton);

    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colour (Colours::deleteRed));
    clearButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    // Clear also removes the two introduction lines, so the log starts empty afterwards.
    clearButton.onClick = [this]
    {
        scoreInput.clear();
        logOutput.clear();
        scoreInput.repaint();
        logOutput.repaint();
    };
    addAndMakeVisible (clearButton);

    // These lines go through appendLog, so the log holds text before any conversion.
    appendLog ("=== MIDI Score Parser ===");
    appendLog ("Paste orchestral score in the text format, then click 'Convert to MIDI'");
}

Parser::~Parser()
{
    // Undoes the registrations made in the constructor.
    scoreInput.removeListener (this);
    logOutput.removeMouseListener (this);
}

void Parser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colour (Colours::background));
    g.drawRect (getLocalBounds(), 1);
}

void Parser::resized()
{
    // The layout is a 5 px margin, a 35 px button strip and a 5 px gap, with the score taking 60%
    // of the rest. For example, a height of 400 leaves 390, then 355, then 350, so the score gets
    // 210 and the log gets 350 - 210 - 5 = 135.
    auto area = getLocalBounds().reduced (5);
    auto strip = area.removeFromTop (35);
    // Buttons are taken from the right end of the strip, so Clear sits rightmost, then Convert,
    // then Copy prompt.
    clearButton.setBounds (strip.removeFromRight (100).reduced (2));
    convertButton.setBounds (strip.removeFromRight (150).reduced (2));
    copyPromptButton.setBounds (strip.removeFromRight (110).reduced (2));
    area.removeFromTop (5);
    scoreInput.setBounds (area.removeFromTop (area.getHeight() * 60 / 100));
    area.removeFromTop (5);
    logOutput.setBounds (area);
}

void Parser::appendLog (const juce::String& line)
{
    // The whole text is read and set again for each line. A newline goes only between lines, so
    // the first line gets none and the last line never ends with one.
    auto text = logOutput.getText();

    if (text.isNotEmpty())
        text << "\n";

    text << line;
    logOutput.setText (text, true);
    // Moving the caret to the end brings the newest line into view.
    logOutput.moveCaretToEnd();
}

void Parser::convertScore()
{
    // The converter reports each warning and error through the lambda as it goes, so the log fills
    // while the conversion runs.
    const auto result = ScoreConverter::convert (
        scoreInput.getText(),
        [this] (const juce::String& line)
        { appendLog (line); },
        ScoreMidiWriter::newScoreFile (outputFolder));

    // On failure nothing is loaded and lastFile keeps its earlier value.
    if (! result.ok)
        return;

    // lastFile is set before loading, so it names the written file even if reading it back fails.
    lastFile = result.file;
    appendLog ("Loading into VST...");

    // Without an editor the file is still written and logged, but neither clips nor tempo change.
    if (editor != nullptr)
    {
        loadScoreClips (result.file);
        // The score's tempo becomes the document's.
        editor->model().setTempo ((double) result.score.tempo);
    }
}

void Parser::loadScoreClips (const juce::File& file)
{
    if (editor == nullptr)
        return;

    std::vector<ImportedClip> loaded;

    // If the file cannot be read, the arrangement is left as it was and only the failure message
    // is logged.
    if (! readMidiFileClips (file, loaded))
    {
        appendLog (ScoreConverter::importFailedMessage);
        return;
    }

    // Every clip gets a track of its own number, plus one spare track;
    // addTrack refuses quietly past 16, the log still reports the count.
    int wanted = 0;

    // wanted ends as the highest clip track plus one; clips on tracks 0 and 3 give 4. It stays 0
    // when nothing was loaded.
    for (const auto& c : loaded)
        wanted = juce::jmax (wanted, c.track + 1);

    appendLog ("Creating clips from loaded data:");
    std::vector<Clip> clips;

    for (const auto& c : loaded)
    {
        appendLog (ScoreConverter::clipLine (c));
        // Only these fields come from the import; the Clip's other members keep their defaults.
        clips.push_back (Clip { c.track, c.startQ, c.lengthQ, c.notes, c.cc1Points, c.cc11Points });
    }

    // One undoable step: the clips it replaces come back with Undo.
    editor->replaceClips (std::move (clips), wanted, "Convert to MIDI");
    appendLog (ScoreConverter::successLine ((int) loaded.size(), wanted));
}

void Parser::mouseUp (const juce::MouseEvent& e)
{
    // Any event that is neither from the log nor from one of its children is ignored.
    if (e.eventComponent != &logOutput && ! logOutput.isParentOf (e.eventComponent))
        return;

    // The position is converted into the log's coordinates so that getTextIndexAt receives a point
    // it can map to a character.
    const auto at = e.getEventRelativeTo (&logOutput).getPosition();

    // A result of 0 means the clicked log line names no score line, so the selection stays as it
    // is.
    if (const auto line = scoreLineForLogIndex (logOutput.getTextIndexAt (at.x, at.y)); line > 0)
        selectScoreLine (line);
}

int Parser::scoreLineForLogIndex (int characterIndex) const
{
    const auto text = logOutput.getText();

    // An index equal to the length is accepted, so a click past the text's end reads the last log
    // line.
    if (characterIndex < 0 || characterIndex > text.length())
        return 0;

    // This finds the start of the clicked log line. For "ab\ncd" at index 4, the last '\n' before
    // it is at 2, so start is 3 and the line read is "cd". With no earlier newline, -1 + 1 gives
    // 0.
    const auto start = text.substring (0, characterIndex).lastIndexOfChar ('\n') + 1;
    return ScoreMessage::lineOfLogLine (text.substring (start).upToFirstOccurrenceOf ("\n", false, false));
}

bool Parser::selectScoreLine (int line)
{
    // Lines end at "\r\n", "\n" or "\r", as the reader counts them.
    const auto text = scoreInput.getText();
    auto p = text.getCharPointer();
    int index = 0, current = 1;

    // The loop walks the characters, counting breaks, until the start of the wanted line; index
    // counts the characters passed.
    while (current < line && ! p.isEmpty())
    {
        const auto c = p.getAndAdvance();
        ++index;

        if (c == '\r' && *p == '\n')
            ++p, ++index;

        if (c == '\r' || c == '\n')
            ++current;
    }

    if (current < line)
        return false;

    auto end = index;
    // The end stops before the line's break, so the break is never highlighted, and an empty line
    // gives an empty region at its start.
    while (! p.isEmpty() && *p != '\n' && *p != '\r')
        ++p, ++end;

    scoreInput.setHighlightedRegion ({ index, end });
    return true;
}

juce::String Parser::promptText() const
{
    // Without an editor, the prompt lists ScorePrompt's default tracks.
    if (editor == nullptr)
        return ScorePrompt::build (ScorePrompt::defaultTracks());

    std::vector<PromptTrack> tracks;

    // One entry per editor track, in track order, carrying the instrument and register.
    for (int i = 0; i < editor->getNumTracks(); ++i)
    {
        const auto& track = editor->getTrack (i);
        tracks.push_back ({ track.getInstrument(), track.getRegister() });
    }

    return ScorePrompt::build (tracks);
}

void Parser::copyPrompt()
{
    // The prompt replaces whatever the clipboard held, and only then is the log line added.
    juce::SystemClipboard::copyTextToClipboard (promptText());
    appendLog ("Prompt for a chat assistant copied to the clipboard: paste it into the chat, describe the music, "
               "then paste the answer here");
}
} // namespace morvane

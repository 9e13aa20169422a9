#include "gui/panels/Parser.h"

#include "gui/editor/MorvaneVSTEditor.h"
#include "core/formats/MidiFileReader.h"
#include "core/score/ScoreConverter.h"
#include "core/score/ScoreMidiWriter.h"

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
    scoreInput.setTextToShowWhenEmpty ("Paste orchestral score here...", juce::Colour (0xff555555));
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
    logOutput.setColour (juce::TextEditor::outlineColourId, juce::Colour (0xff555555));
    addAndMakeVisible (logOutput);

    convertButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff006400));
    convertButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    convertButton.onClick = [this] { convertScore(); };
    addAndMakeVisible (convertButton);

    clearButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff8b0000));
    clearButton.setColour (juce::TextButton::textColourOffId, juce::Colour (0xffffffff));
    clearButton.onClick = [this]
    {
        scoreInput.clear();
        logOutput.clear();
        scoreInput.repaint();
        logOutput.repaint();
    };
    addAndMakeVisible (clearButton);

    appendLog ("=== MIDI Score Parser ===");
    appendLog ("Paste orchestral score in the text format, then click 'Convert to MIDI'");
}

Parser::~Parser()
{
    scoreInput.removeListener (this);
}

void Parser::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colour (0xff555555));
    g.drawRect (getLocalBounds(), 1);
}

void Parser::resized()
{
    auto area = getLocalBounds().reduced (5);
    auto strip = area.removeFromTop (35);
    clearButton.setBounds (strip.removeFromRight (100).reduced (2));
    convertButton.setBounds (strip.removeFromRight (150).reduced (2));
    area.removeFromTop (5);
    scoreInput.setBounds (area.removeFromTop (area.getHeight() * 60 / 100));
    area.removeFromTop (5);
    logOutput.setBounds (area);
}

void Parser::appendLog (const juce::String& line)
{
    auto text = logOutput.getText();

    if (text.isNotEmpty())
        text << "\n";

    text << line;
    logOutput.setText (text, true);
    logOutput.moveCaretToEnd();
}

void Parser::convertScore()
{
    const auto result = ScoreConverter::convert (scoreInput.getText(), [this] (const juce::String& line) { appendLog (line); },
                                                 ScoreMidiWriter::newScoreFile (outputFolder));

    if (! result.ok)
        return;

    lastFile = result.file;
    appendLog ("Loading into VST...");

    if (editor != nullptr)
        loadScoreClips (result.file);
}

void Parser::loadScoreClips (const juce::File& file)
{
    if (editor == nullptr)
        return;

    std::vector<ImportedClip> loaded;

    if (! readMidiFileClips (file, loaded))
    {
        appendLog (ScoreConverter::importFailedMessage);
        return;
    }

    // Every clip gets a track of its own number, plus one spare track;
    // addTrack refuses quietly past 16, the log still reports the count.
    int wanted = 0;

    for (const auto& c : loaded)
        wanted = juce::jmax (wanted, c.track + 1);

    appendLog ("Creating clips from loaded data:");
    std::vector<Clip> clips;

    for (const auto& c : loaded)
    {
        appendLog (ScoreConverter::clipLine (c));
        clips.push_back (Clip { c.track, c.startQ, c.lengthQ, c.notes, c.cc1Points, c.cc11Points });
    }

    // One undoable step: the clips it replaces come back with Undo.
    editor->replaceClips (std::move (clips), wanted, "Convert to MIDI");
    appendLog (ScoreConverter::successLine ((int) loaded.size(), wanted));
}
} // namespace morvane

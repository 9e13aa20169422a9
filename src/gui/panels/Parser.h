#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvane
{
class MorvaneVSTEditor;

/** The score parser panel below the arrangement: a text box for a pasted
    score, "Copy prompt", "Convert to MIDI" and "Clear" buttons and a running
    log. A conversion logs every warning and error of the reader with its line;
    clicking such a log line selects that line of the score. It writes the
    score as a MIDI file in the temporary folder, reads it back with the MIDI
    file reader and replaces the arrangement's clips with what it yields.
    "Copy prompt" puts a text for a chat assistant on the clipboard that
    explains the format and lists the tracks' instruments. Message thread only. */
class Parser : public juce::Component,
               public juce::TextEditor::Listener
{
public:
    /** editor may be null: the panel then converts and logs but loads nothing. */
    explicit Parser (MorvaneVSTEditor* editor);
    ~Parser() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    /** Clicks in the log: a message naming a line selects that score line. */
    void mouseUp (const juce::MouseEvent& e) override;

    /** Adds one line to the log and scrolls it into view. */
    void appendLog (const juce::String& line);

    /** The "Convert to MIDI" action. */
    void convertScore();

    /** Replaces the arrangement's clips with those read from file, adding
        tracks as needed; logs each step. */
    void loadScoreClips (const juce::File& file);

    juce::TextEditor& getScoreInput() noexcept { return scoreInput; }
    juce::TextEditor& getLogOutput() noexcept { return logOutput; }
    juce::TextButton& getConvertButton() noexcept { return convertButton; }
    juce::TextButton& getClearButton() noexcept { return clearButton; }
    juce::TextButton& getCopyPromptButton() noexcept { return copyPromptButton; }

    /** Selects line (1-based) of the score text and scrolls it into view;
        false when the text has no such line. */
    bool selectScoreLine (int line);

    /** The line a click at this character of the log selects, 0 for none. */
    int scoreLineForLogIndex (int characterIndex) const;

    /** The chat prompt for the editor's tracks (a new document's without one). */
    juce::String promptText() const;

    /** The "Copy prompt" action. */
    void copyPrompt();

    /** Where conversions write their files: the system's temporary folder
        unless set (tests give each run a folder of its own). */
    void setOutputFolder (const juce::File& folder) { outputFolder = folder; }

    /** The file the last successful conversion wrote (none before). */
    const juce::File& getLastFile() const noexcept { return lastFile; }

private:
    MorvaneVSTEditor* editor;
    juce::TextEditor scoreInput;
    juce::TextEditor logOutput;
    juce::TextButton convertButton{ "Convert to MIDI" };
    juce::TextButton clearButton{ "Clear" };
    juce::TextButton copyPromptButton{ "Copy prompt" };
    juce::File outputFolder = juce::File::getSpecialLocation (juce::File::tempDirectory);
    juce::File lastFile;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parser)
};
} // namespace morvane

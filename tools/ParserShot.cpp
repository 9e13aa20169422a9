// Renders the score parser panel after converting a score that a chat
// assistant might write, with a line-numbered error and warnings in the log
// and the error's line selected as a click on it selects it, into a PNG.
// Usage: morvane_parser_shot [output.png]
#include "gui/panels/Parser.h"

#include <iostream>

using namespace morvane;

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI init;
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : "parser-panel.png");

    Parser panel (nullptr);
    panel.setOutputFolder (juce::File::getSpecialLocation (juce::File::tempDirectory));
    panel.setSize (900, 460);
    panel.setVisible (true);
    panel.getScoreInput().setText (juce::String::fromUTF8 ("Here is a short phrase for oboe:\n"
                                                           "Tempo: 84\n"
                                                           "instrument: Oboe\n"
                                                           "cell: dotted quarter\n"
                                                           "start_bar: 0\n"
                                                           "end_bar: 1\n"
                                                           "voice: 1\n"
                                                           "| C\xe2\x99\xaf"
                                                           "5 | B4 | ff | A4 |\n"),
                                   false);
    panel.convertScore();

    // The click on the error selects its line in the score.
    const auto log = panel.getLogOutput().getText();
    panel.selectScoreLine (panel.scoreLineForLogIndex (log.indexOf ("ERROR: line")));

    const auto image = panel.createComponentSnapshot (panel.getLocalBounds(), true, 1.0f);
    file.deleteFile();
    juce::FileOutputStream out (file);

    if (! out.openedOk() || ! juce::PNGImageFormat().writeImageToStream (image, out))
        return 1;

    std::cout << file.getFullPathName() << "\n";
    return 0;
}

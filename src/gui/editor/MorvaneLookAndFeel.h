#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace morvane
{
/** JUCE's V4 look with room for text in the program's small controls: the
    track headers' 16-38 px wide buttons and boxes and the transport buttons
    would otherwise show only an arrow or an ellipsis. */
class MorvaneLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** Width of a combo box's arrow zone; narrow boxes get a narrow arrow. */
    static int arrowZoneWidth (int boxWidth) noexcept { return boxWidth < 60 ? 12 : 30; }

    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down) override;

    /** Half of V4's, so that the track area's scroll bar keeps a thumb
        when a single 50 px row is shown. */
    int getMinimumScrollbarThumbSize (juce::ScrollBar& bar) override { return juce::jmin (bar.getWidth(), bar.getHeight()); }

    /** V4's message box with its icon inside the box: V4 draws a large icon
        partly off the top-left corner. */
    void drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea, juce::TextLayout& textLayout) override;
    /** Where the icon of a message box goes, inside the box and left of its text. */
    static juce::Rectangle<int> alertIconArea (juce::Rectangle<int> box) noexcept;
};
} // namespace morvane

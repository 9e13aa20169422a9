#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvane
{
class Arpeggiator;

/** The floating panel that edits one track's arpeggiator: mode, pattern
    length, the voice of each step (typed) and the octave of each step
    (clicked on a grid of 32 steps by 5 octave rows, +2 at the top).

    Every change goes straight into the arpeggiator, which publishes it to the
    audio thread itself. The panel does not own the arpeggiator; whoever owns
    the track must point the panel elsewhere before the track goes away.

    The grid's cells are 24 px wide at preferredWidth and above; a narrower
    panel shrinks them so that all 32 columns stay visible and clickable. */
class ArpeggiatorEditor : public juce::Component,
                          public juce::ComboBox::Listener,
                          public juce::Slider::Listener
{
public:
    static constexpr int numColumns = 32;
    static constexpr int numRows = 5;
    static constexpr int gridX = 45;
    static constexpr int gridY = 130;
    static constexpr int nominalCellWidth = 24;
    static constexpr int cellHeight = 22;
    static constexpr int gridRightMargin = 17;
    /** Wide enough for the whole grid at its nominal cell width. */
    static constexpr int preferredWidth = gridX + numColumns * nominalCellWidth + gridRightMargin;
    static constexpr int preferredHeight = 400;

    ArpeggiatorEditor();
    ~ArpeggiatorEditor() override;

    /** Called after every change to the arpeggiator. */
    std::function<void()> onSettingsChanged;
    /** Called when "X" closes the panel, before it hides. */
    std::function<void()> onClose;

    /** Shows an arpeggiator (nullptr for none) and loads its settings. */
    void setArpeggiator (Arpeggiator* newArpeggiator, int newTrackNumber);
    Arpeggiator* getArpeggiator() const noexcept { return arpeggiator; }
    int getTrackNumber() const noexcept { return trackNumber; }

    /** Loads the arpeggiator's mode, length and voices into the controls. */
    void refresh();

    //==============================================================================
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider*) override {}
    void sliderDragEnded (juce::Slider*) override {}
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    int getCellWidth() const noexcept { return cellWidth; }
    juce::Rectangle<int> getGridBounds() const noexcept { return { gridX, gridY, numColumns * cellWidth, numRows * cellHeight }; }
    juce::Rectangle<int> getCellBounds (int column, int row) const noexcept { return { gridX + column * cellWidth, gridY + row * cellHeight, cellWidth, cellHeight }; }

    juce::ComboBox& getModeBox() noexcept { return modeBox; }
    juce::Slider& getStepsSlider() noexcept { return stepsSlider; }
    juce::TextEditor& getVoicesEditor() noexcept { return voicesEditor; }
    juce::TextButton& getApplyButton() noexcept { return applyButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

private:
    void applyVoices();
    void closePanel();
    void settingsChanged();

    Arpeggiator* arpeggiator = nullptr;
    int trackNumber = 1;

    juce::ComboBox modeBox;
    juce::Slider stepsSlider;
    juce::Label stepsLabel;
    juce::Label voicesLabel;
    juce::TextEditor voicesEditor;
    juce::TextButton applyButton { "Apply" };
    juce::TextButton closeButton { "X" };

    int cellWidth = nominalCellWidth;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArpeggiatorEditor)
};
} // namespace morvane

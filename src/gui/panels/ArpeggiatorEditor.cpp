/*
 * Edits one Arpeggiator held by raw pointer. A mode box, a steps slider and a voices text field
 * feed settings into it, and clicks on a 32 by 5 grid set each step's octave. Every edit writes to
 * the arpeggiator, then updates the controls without notification so no listener loops back, then
 * calls onSettingsChanged. While the pointer is null, all handlers return early and paint draws
 * only the title and border. resized recomputes cellWidth, which paint, mouseDown and the bounds
 * helpers all share, so drawing and hit-testing stay aligned.
 */
#include "gui/editor/Colours.h"
#include "gui/panels/ArpeggiatorEditor.h"

#include "core/music/Arpeggiator.h"

#include <iterator>
#include <utility>

namespace morvane
{
namespace
{
    const juce::Colour cyan (0xff00ffff);
    const juce::Colour lightGrey (0xffd3d3d3);
    const juce::Colour grey (0xff808080);

    /** Row 0 is +2, row 4 is -2. */
    constexpr int octaveOfRow (int row) noexcept { return 2 - row; }
    // Inverse of octaveOfRow: octave -1 gives row 3. An octave outside -2...+2 gives a row outside
    // 0...4, which paint never matches, so that step shows no marker.
    constexpr int rowOfOctave (int octave) noexcept { return 2 - octave; }

    // Positive, zero and negative octaves get three distinct fills; the positive one is the same
    // cyan used for the voice numbers above the grid.
    juce::Colour octaveColour (int octave)
    {
        if (octave > 0)
            return cyan;
        if (octave == 0)
            return juce::Colour (0xff32cd32);
        return juce::Colour (0xffffa500);
    }
} // namespace

ArpeggiatorEditor::ArpeggiatorEditor()
{
    // The order must match the ArpeggiatorMode values, because each item id is mode + 1.
    const char* const modeNames[] = { "Off (Fixed Voice)", "Up", "Down", "Up/Down", "Down/Up", "Random", "Custom" };
    static_assert (std::size (modeNames) == ArpeggiatorMode::numModes);

    for (int i = 0; i < ArpeggiatorMode::numModes; ++i)
        modeBox.addItem (modeNames[i], i + 1);

    // Starts on Off until setArpeggiator loads real settings.
    modeBox.setSelectedId (1, juce::dontSendNotification);
    modeBox.addListener (this);
    addAndMakeVisible (modeBox);

    stepsSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    // Whole-number steps from 1 to maxSteps. The initial 8 and the initial voice text are
    // overwritten by refresh once an arpeggiator is set.
    stepsSlider.setRange (1.0, (double) ArpeggiatorSettings::maxSteps, 1.0);
    stepsSlider.setValue (8.0, juce::dontSendNotification);
    stepsSlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 40, 20);
    stepsSlider.addListener (this);
    addAndMakeVisible (stepsSlider);

    for (auto [label, text] : { std::pair<juce::Label*, const char*> { &stepsLabel, "Steps:" }, { &voicesLabel, "Voices:" } })
    {
        label->setText (text, juce::dontSendNotification);
        label->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
        addAndMakeVisible (*label);
    }

    voicesEditor.setMultiLine (false);
    voicesEditor.setColour (juce::TextEditor::backgroundColourId, juce::Colour (Colours::darkGrey));
    voicesEditor.setColour (juce::TextEditor::textColourId, juce::Colour (0xffffffff));
    voicesEditor.setColour (juce::TextEditor::outlineColourId, grey);
    voicesEditor.setText ("1 2 3 4 1 2 3 4", false);
    addAndMakeVisible (voicesEditor);

    applyButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff006400));
    applyButton.onClick = [this] { applyVoices(); };
    addAndMakeVisible (applyButton);

    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colour (Colours::deleteRed));
    closeButton.onClick = [this] { closePanel(); };
    addAndMakeVisible (closeButton);

    setSize (800, 280);
}

ArpeggiatorEditor::~ArpeggiatorEditor()
{
    // Detaches this panel from the two controls it registered with in the constructor.
    modeBox.removeListener (this);
    stepsSlider.removeListener (this);
}

//==============================================================================
void ArpeggiatorEditor::setArpeggiator (Arpeggiator* newArpeggiator, int newTrackNumber)
{
    // Only the pointer is kept. When it is null, refresh loads nothing, so the controls keep their
    // previous values while paint drops the grid.
    arpeggiator = newArpeggiator;
    trackNumber = newTrackNumber;
    refresh();
    repaint();
}

void ArpeggiatorEditor::refresh()
{
    if (arpeggiator == nullptr)
        return;

    // All three updates suppress notifications, so refreshing never re-enters comboBoxChanged or
    // sliderValueChanged.
    modeBox.setSelectedId (arpeggiator->getMode() + 1, juce::dontSendNotification);
    stepsSlider.setValue ((double) arpeggiator->getPatternLength(), juce::dontSendNotification);
    voicesEditor.setText (arpeggiator->patternText(), false);
    repaint();
}

void ArpeggiatorEditor::settingsChanged()
{
    if (onSettingsChanged)
        onSettingsChanged();
}

void ArpeggiatorEditor::comboBoxChanged (juce::ComboBox* box)
{
    // Ignores other boxes and any selection outside 1...numModes, such as id 0 when nothing is
    // selected.
    if (box != &modeBox || arpeggiator == nullptr)
        return;

    const auto id = modeBox.getSelectedId();

    if (id < 1 || id > ArpeggiatorMode::numModes)
        return;

    // setMode rewrites the voices only for the pattern modes, not for Off or Custom.
    if (id != arpeggiator->getMode() + 1)
        arpeggiator->setMode (id - 1);

    // Reloads after setMode so the slider and voices field show what the new mode left in the
    // arpeggiator.
    refresh();
    settingsChanged();
}

void ArpeggiatorEditor::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &stepsSlider || arpeggiator == nullptr)
        return;

    // The slider step is 1, so the cast drops no fraction; refresh then shows the length read back
    // from the arpeggiator.
    arpeggiator->setPatternLength ((int) stepsSlider.getValue());
    refresh();
    settingsChanged();
}

void ArpeggiatorEditor::applyVoices()
{
    if (arpeggiator == nullptr)
        return;

    arpeggiator->setCustomPattern (voicesEditor.getText());

    // Text without numbers leaves the arpeggiator as it was; the controls then
    // show that instead of a "Custom" it does not have.
    stepsSlider.setValue ((double) arpeggiator->getPatternLength(), juce::dontSendNotification);
    modeBox.setSelectedId (arpeggiator->getMode() + 1, juce::dontSendNotification);
    settingsChanged();
    repaint();
}

void ArpeggiatorEditor::closePanel()
{
    if (onClose)
        onClose();

    // The panel only hides; it keeps its arpeggiator pointer.
    setVisible (false);
}

void ArpeggiatorEditor::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    // getGridBounds spans all 32 columns at the current cellWidth; clicks outside it are ignored.
    if (arpeggiator == nullptr || ! getGridBounds().contains (p))
        return;

    // Integer division maps a pixel to a cell: with cellWidth 24, a click at x 100 gives column
    // (100 - 45) / 24 = 2, and the row is found the same way with cellHeight 22.
    const auto column = (p.x - gridX) / cellWidth;
    const auto row = (p.y - gridY) / cellHeight;

    // Columns past the pattern length are drawn dimmed and cannot be edited.
    if (column >= arpeggiator->getPatternLength() || row < 0 || row >= numRows)
        return;

    arpeggiator->setStepOctave (column, octaveOfRow (row));

    // An edited octave makes the pattern a custom one; the voices stay.
    if (arpeggiator->getMode() != ArpeggiatorMode::custom)
    {
        // Uses setModeDirect rather than setMode, so the switch to custom does not go through
        // setMode's pattern rewriting.
        arpeggiator->setModeDirect (ArpeggiatorMode::custom);
        modeBox.setSelectedId (ArpeggiatorMode::custom + 1, juce::dontSendNotification);
    }

    settingsChanged();
    repaint();
}

//==============================================================================
void ArpeggiatorEditor::paint (juce::Graphics& g)
{
    // The background, border and title are drawn even when there is no arpeggiator.
    g.fillAll (juce::Colour (0xff1a1a1a));
    g.setColour (grey);
    g.drawRect (getLocalBounds(), 2);

    g.setColour (juce::Colour (0xffffffff));
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText ("Arpeggiator - Track " + juce::String (trackNumber), 10, 5, 250, 25, juce::Justification::centredLeft);

    if (arpeggiator == nullptr)
        return;

    const auto grid = getGridBounds();
    const auto length = arpeggiator->getPatternLength();
    const auto cw = cellWidth;

    g.setColour (juce::Colour (Colours::darkGrey));
    g.fillRect (grid);

    g.setFont (juce::Font (11.0f, juce::Font::bold));
    g.setColour (cyan);

    // Voice numbers sit in a row above the grid at y 110, one for each step in the pattern.
    for (int j = 0; j < length && j < numColumns; ++j)
        g.drawText (juce::String (arpeggiator->getStepVoice (j)), gridX + cw * j, 110, cw, 18, juce::Justification::centred);

    g.setColour (lightGrey);
    // Right-aligned in a box from x -10 to 40, so the text ends just left of column 0 at gridX 45.
    g.drawText ("Voice:", -10, 110, 50, 18, juce::Justification::centredRight);

    g.setFont (juce::Font (10.0f, juce::Font::plain));
    const char* const rowLabels[] = { "+2", "+1", "0", "-1", "-2" };

    for (int row = 0; row < numRows; ++row)
        g.drawText (rowLabels[row], 15, gridY + cellHeight * row, 25, cellHeight, juce::Justification::centredRight);

    g.setColour (grey);

    // Step numbers are one-based and drawn below the grid, which ends at y 130 + 5 * 22 = 240.
    for (int j = 0; j < length && j < numColumns; ++j)
        g.drawText (juce::String (j + 1), gridX + cw * j, 242, cw, 15, juce::Justification::centred);

    const auto outline = grey.withAlpha ((juce::uint8) 76);

    // All 32 columns are drawn; those past the length get the darker fill and no octave marker.
    for (int column = 0; column < numColumns; ++column)
    {
        const bool inPattern = column < length;
        const auto activeRow = rowOfOctave (arpeggiator->getStepOctave (column));

        for (int row = 0; row < numRows; ++row)
        {
            const auto cell = getCellBounds (column, row);

            g.setColour (juce::Colour (inPattern ? 0xff3a3a3a : 0xff252525));
            g.fillRect (cell.reduced (1));

            if (inPattern && row == activeRow)
            {
                g.setColour (octaveColour (arpeggiator->getStepOctave (column)));
                g.fillRoundedRectangle (cell.reduced (2).toFloat(), 3.0f);
            }

            g.setColour (outline);
            g.drawRect (cell, 1);
        }
    }

    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 51));
    g.fillRect (grid.getX(), gridY + 2 * cellHeight + 11, grid.getWidth(), 1);
}

void ArpeggiatorEditor::resized()
{
    // The voices field stretches to w - 160, and Apply and X are placed from the right edge. Cells
    // stay 24 px wide at preferredWidth 830 and above. At w 600 they become (600 - 45 - 17) / 32 =
    // 16 px, and the floor of 4 px applies below w 190.
    const auto w = getWidth();

    modeBox.setBounds (10, 35, 150, 25);
    stepsLabel.setBounds (170, 35, 50, 25);
    stepsSlider.setBounds (220, 35, 200, 25);
    closeButton.setBounds (w - 35, 5, 30, 25);
    voicesLabel.setBounds (10, 70, 50, 25);
    voicesEditor.setBounds (65, 70, w - 160, 25);
    applyButton.setBounds (w - 80, 70, 70, 25);

    // Nominal cells when the panel is wide enough, narrower ones otherwise, so
    // no column ever falls off the right edge.
    cellWidth = juce::jlimit (4, nominalCellWidth, (w - gridX - gridRightMargin) / numColumns);
}
} // namespace morvane

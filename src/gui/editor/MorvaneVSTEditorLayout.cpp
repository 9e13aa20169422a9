#include "gui/editor/Colours.h"
#include "gui/editor/MorvaneVSTEditor.h"

#include "core/formats/MidiFileReader.h"
#include "core/formats/MidiFileWriter.h"
#include "core/formats/SavedState.h"
#include "core/model/Arrangement.h"
#include "core/music/OrchestraInstruments.h"
#include "core/music/Scale.h"
#include "engine/processor/MorvaneVSTProcessor.h"
#include "gui/panels/ArpeggiatorEditor.h"
#include "gui/panels/MidiSettingsPanel.h"
#include "gui/panels/Parser.h"
#include "gui/pianoroll/PianoRollComponent.h"

namespace morvane
{
ArrangementGeometry MorvaneVSTEditor::geometry() const noexcept
{
    return { areaWidth(), visibleBars, scrollX };
}

int MorvaneVSTEditor::quarterToX (int quarter) const noexcept
{
    return geometry().quarterToX (quarter);
}

int MorvaneVSTEditor::xToQuarter (int x) const noexcept
{
    return geometry().xToQuarter (x);
}

juce::Rectangle<int> MorvaneVSTEditor::clipBounds (const Clip& c) const noexcept
{
    return geometry().clipRect (c, getNumTracks());
}

bool MorvaneVSTEditor::inResizeStrip (const ScoreComponent& c, juce::Point<int> p) const noexcept
{
    const auto b = c.getBounds();
    const auto left = b.getRight() - b.getWidth() * 15 / 100;
    return p.x >= left && p.x <= b.getRight() && p.y >= b.getY() && p.y <= b.getBottom();
}

void MorvaneVSTEditor::layoutClips()
{
    for (auto& c : clips)
        c->setBounds (clipBounds (c->clip));
}

void MorvaneVSTEditor::resized()
{
    if (buttons[0] == nullptr)
        return; // the base class sizes us before the controls exist

    const auto h = getNumTracks() * rowHeight;

    if (getHeight() < h + 380)
    {
        setSize (getWidth(), h + 380);
        return; // setSize calls resized again
    }

    const auto W = getWidth();
    const auto H = getHeight();
    arrangementArea = { areaLeft, areaTop, juce::jmax (W - 220, 0), h };
    clipLayer.setBounds (arrangementArea);

    getButton (addTrackButton).setBounds (10, 15, 90, 30);
    getButton (removeTrackButton).setBounds (110, 15, 90, 30);

    if (transport != nullptr)
        transport->setBounds (210, 15, 120, 30);

    modeLabel.setBounds (340, 15, 50, 30);
    modeBox.setBounds (395, 15, 120, 30);
    scaleLabel.setBounds (525, 15, 55, 30);
    rootBox.setBounds (585, 15, 55, 30);
    scaleBox.setBounds (645, 15, 110, 30);
    inputLabel.setBounds (395, 50, 360, 20);
    lampLabel.setBounds (115, 52, 60, 18);
    tempoLabel.setBounds (210, 50, 32, 22);
    tempoSlider.setBounds (242, 50, 90, 22);
    noOutputLabel.setBounds (10, 78, 185, 36);

    const auto ax = arrangementArea.getX();
    getButton (selectButton).setBounds (ax + 10, 80, 70, 30);
    getButton (drawButton).setBounds (ax + 95, 80, 70, 30);
    getButton (resizeButton).setBounds (ax + 180, 80, 70, 30);
    getButton (deleteButton).setBounds (ax + 265, 80, 70, 30);
    getButton (dragMidiButton).setBounds (ax + 350, 80, 90, 30);
    gridLabel.setBounds (ax + 450, 80, 25, 30);
    gridBox.setBounds (ax + 480, 80, 85, 30);
    undoButton.setBounds (ax + 575, 80, 60, 30);
    redoButton.setBounds (ax + 640, 80, 60, 30);

    getButton (zoomOutButton).setBounds (W - 350, 10, 30, 30);
    getButton (zoomInButton).setBounds (W - 310, 10, 30, 30);
    getButton (saveMidiButton).setBounds (W - 270, 10, 100, 30);
    getButton (loadMidiButton).setBounds (W - 160, 10, 100, 30);
    getButton (midiSettingsButton).setBounds (W - 160, 45, 120, 30);

    if (settingsPanel != nullptr)
    {
        settingsPanel->setBounds ((W - 500) / 2, (H - 340) / 2, 500, 340);

        // Tracks added since it opened must not cover it.
        if (settingsPanel->isVisible())
            settingsPanel->toFront (false);
    }

    for (int i = 0; i < getNumTracks(); ++i)
        tracks[(size_t) i]->setBounds (10, areaTop + rowHeight * i, 180, rowHeight);

    scrollBar.setBounds (ax, arrangementArea.getBottom(), arrangementArea.getWidth(), 15);

    if (parser != nullptr)
        parser->setBounds (ax, arrangementArea.getBottom() + 45, arrangementArea.getWidth(), 200);

    if (player != nullptr)
    {
        player->setBounds (ax, arrangementArea.getY() - 25, arrangementArea.getWidth(), juce::jmax (arrangementArea.getHeight() + 25, 0));
        player->setGridRect ({ 0, 25, arrangementArea.getWidth(), arrangementArea.getHeight() });
    }

    auto A = arrangementArea.getWidth();
    if (A <= 0)
        A = W - 230;
    A = juce::jmax (A, 100);
    const auto p = juce::jmax (A / quartersInView(), 4);
    const auto total = arrangementQuarters * p;
    scrollBar.setRangeLimits (0.0, (double) total, juce::dontSendNotification);
    scrollBar.setCurrentRange ((double) scrollX, (double) juce::jmax (0, juce::jmin (total - scrollX, arrangementArea.getWidth())), juce::dontSendNotification);
    scrollBar.setSingleStepSize ((double) p);

    layoutClips();

    // The piano roll covers the whole window, also after the window is resized.
    if (pianoRoll != nullptr)
        pianoRoll->setBounds (getLocalBounds());
}

//==============================================================================
void MorvaneVSTEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (Colours::background));
    g.setColour (juce::Colour (0xff303030));
    g.fillRect (0, 0, 200, 130);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xb2));
    g.drawText ("Tracks", 10, 10, 80, 25, juce::Justification::centredLeft);

    g.setColour (juce::Colour (Colours::background));
    g.fillEllipse (100.0f, 55.0f, 12.0f, 12.0f);

    if (midiInputActive)
    {
        const juce::Colour lime (0xff32cd32);
        g.setColour (lime);
        g.fillEllipse (101.0f, 56.0f, 10.0f, 10.0f);
        g.setColour (lime.withAlpha ((juce::uint8) 0x4c));
        g.fillEllipse (98.0f, 53.0f, 16.0f, 16.0f);
    }
    else
    {
        g.setColour (juce::Colour (0xff2a4a2a));
        g.fillEllipse (101.0f, 56.0f, 10.0f, 10.0f);
    }

    g.setColour (juce::Colour (0xff1a1a1a));
    g.fillRect (0, 130, 200, getNumTracks() * rowHeight);
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x80));
    g.fillRect (200, 0, 1, getHeight());

    paintArrangement (g);
}

void MorvaneVSTEditor::paintArrangement (juce::Graphics& g)
{
    arrangementArea = { areaLeft, areaTop, juce::jmax (getWidth() - 220, 0), getNumTracks() * rowHeight };
    const auto area = arrangementArea;

    g.setColour (juce::Colour (0xff474747));
    g.fillRect (area);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0xcc));
    g.drawRect (area, 2);

    const juce::Graphics::ScopedSaveState save (g);
    g.reduceClipRegion (area);

    const auto numTracks = getNumTracks();

    for (int i = 0; i <= numTracks; ++i)
    {
        const auto y = area.getY() + rowHeight * i;
        if (y > area.getBottom())
            break;
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (i == 0 || i == numTracks ? 0x40 : 0x1f)));
        g.fillRect (area.getX(), y, area.getWidth(), 1);
    }

    const auto geo = geometry();

    for (int b = 0; b <= 32; ++b)
    {
        const auto x = area.getX() + geo.barToX (b);
        const auto nextX = area.getX() + geo.barToX (b + 1);

        if (x > area.getRight())
            break;
        if (nextX < area.getX())
            continue;

        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x59));
        g.fillRect (x, area.getY(), 2, area.getHeight());
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x1a));

        for (int k = 1; k <= 3; ++k)
        {
            const auto bx = area.getX() + geo.quarterToX (4 * b + k);
            if (bx >= area.getX() && bx <= area.getRight())
                g.fillRect (bx, area.getY(), 1, area.getHeight());
        }
    }

    paintSelection (g);

    if (dropHover && dropHoverTrack >= 0 && dropHoverQuarter >= 0)
    {
        const juce::Colour blue (0xffadd8e6);
        g.setColour (blue.withAlpha ((juce::uint8) 0x4c));
        g.fillRect (dropRect);
        g.setColour (blue);
        g.drawRect (dropRect, 2);
        g.setColour (juce::Colours::white);
        g.drawText ("Track " + juce::String (dropHoverTrack + 1) + ", Bar " + juce::String (dropHoverQuarter / 4) + "."
                        + juce::String (dropHoverQuarter % 4 + 1),
                    dropRect.withHeight (20),
                    juce::Justification::centred);
    }
}

//==============================================================================
} // namespace morvane

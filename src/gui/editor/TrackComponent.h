#pragma once

#include "core/music/Arpeggiator.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace morvane
{
/** Fills an instrument box with the 33 instrument names (ids 1 to 33, in
    OrchestraInstrument order) and selects the first, without notification. */
void populateInstrumentBox (juce::ComboBox& box);

/** The header row of one track: its number and instrument, and in
    ORCHESTRATOR mode its register, arpeggiator and octave controls.

    It holds the track's settings for display and reports every change
    through the callbacks, each called with the track index (trackNumber - 1).
    The editor keeps the orchestrator in step and sets the instrument box's
    onChange itself.
*/
class TrackComponent : public juce::Component
{
public:
    /** The filler is called once on the instrument box and not kept. */
    TrackComponent (int trackNumber, std::function<void (juce::ComboBox&)> instrumentListFiller);

    void resized() override;

    //==============================================================================
    std::function<void (int trackIndex, int voiceRegister)> onRegisterChanged;
    std::function<void (int trackIndex, int octaveOffset)> onOctaveChanged;
    std::function<void (int trackIndex, int instrument)> onInstrumentChanged;
    std::function<void (int trackIndex)> onArpeggiatorClicked;

    //==============================================================================
    void refreshArpeggiatorButton();
    void refreshRegisterColour();
    void refreshOctaveLabel();

    int getTrackNumber() const noexcept { return trackNumber; }

    int getRegister() const noexcept { return voiceRegister; }

    /** Selects the register's item without notification and recolours it. */
    void setRegister (int newRegister);

    int getOctaveOffset() const noexcept { return octaveOffset; }

    /** Clamps to -4 ... +4 and updates the label; no callback. */
    void setOctaveOffset (int newOffset);

    int getInstrument() const noexcept { return instrument; }

    /** Selects the item named after the instrument without notification; a
        box without such an item keeps its selection. */
    void setInstrument (int newInstrument);

    /** Shows or hides the register box, arpeggiator button, octave buttons
        and octave label. */
    void setOrchestratorControlsVisible (bool shouldBeVisible);

    Arpeggiator& getArpeggiator() noexcept { return arpeggiator; }
    const Arpeggiator& getArpeggiator() const noexcept { return arpeggiator; }

    juce::ComboBox& getInstrumentBox() noexcept { return instrumentBox; }
    juce::ComboBox& getRegisterBox() noexcept { return registerBox; }
    juce::TextButton& getArpeggiatorButton() noexcept { return arpeggiatorButton; }
    juce::TextButton& getOctaveDownButton() noexcept { return octaveDownButton; }
    juce::TextButton& getOctaveUpButton() noexcept { return octaveUpButton; }
    juce::Label& getOctaveLabel() noexcept { return octaveLabel; }
    juce::Label& getNameLabel() noexcept { return nameLabel; }

    static constexpr int minOctaveOffset = -4;
    static constexpr int maxOctaveOffset = 4;

private:
    int trackIndex() const noexcept { return trackNumber - 1; }
    void stepOctave (int delta);

    juce::ComboBox instrumentBox;
    juce::ComboBox registerBox;
    juce::TextButton arpeggiatorButton;
    juce::TextButton octaveDownButton{ "<" };
    juce::TextButton octaveUpButton{ ">" };
    juce::Label octaveLabel;
    juce::Label nameLabel;

    const int trackNumber;
    int octaveOffset = 0;
    int voiceRegister = 0; // "register" is a keyword
    int instrument = 0;
    Arpeggiator arpeggiator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackComponent)
};
} // namespace morvane

/*
 * Builds and lays out one track's header row: a channel label, an instrument box and the
 * orchestrator controls (register box, arpeggiator button, octave stepper). The orchestrator
 * controls start hidden until setOrchestratorControlsVisible shows them. User edits update the
 * stored register or octave and then call the matching callback with the track index. The set...
 * methods write a value from outside without any callback, so the editor can push state in without
 * echoes. Each refresh... method rebuilds one control's text or colour from stored state, so it
 * must follow any change to that state, including changes made to the arpeggiator through
 * getArpeggiator.
 */
#include "gui/editor/TrackComponent.h"
#include "gui/editor/Colours.h"

#include "core/music/OrchestraInstruments.h"

#include <initializer_list>
#include <iterator>

namespace morvane
{
namespace
{
    // Shared fill for the arpeggiator and octave buttons; the arpeggiator button uses
    // activeArpeggiatorColour instead whenever its mode is not off.
    const juce::Colour controlButtonColour{ 0xff3a3a4a };
    const juce::Colour activeArpeggiatorColour{ 0xff2a6a6a };
    const juce::Colour outlineColour{ Colours::panelGrey };
    const juce::Colour lightGrey{ 0xffd3d3d3 };

    // Header labels of the arpeggiator modes, indexed by mode.
    const char* const arpeggiatorModeTexts[] = { "--", "Up", "Dn", "UD", "DU", "Rn", "Cu" };

    // Keeps the label table in step with ArpeggiatorMode: a mode added without a label fails to
    // compile, so refreshArpeggiatorButton can index the table by any valid mode.
    static_assert (std::size (arpeggiatorModeTexts) == ArpeggiatorMode::numModes);
} // namespace

// Item ids start at 1 because a JUCE ComboBox uses id 0 for no selection. Clearing first makes
// repeated calls replace the list rather than append to it, and no onChange fires while it is
// filled.
void populateInstrumentBox (juce::ComboBox& box)
{
    box.clear (juce::dontSendNotification);
    box.addItemList (instrumentNames(), 1);
    box.setTextWhenNothingSelected ("Select instrument");
    box.setSelectedId (1, juce::dontSendNotification);
}

// Orchestrator controls are added with addChildComponent rather than addAndMakeVisible, so they
// stay hidden until setOrchestratorControlsVisible (true). With no filler the instrument box
// starts empty.
TrackComponent::TrackComponent (int number, std::function<void (juce::ComboBox&)> instrumentListFiller)
    : trackNumber (number)
{
    // The label shows the one-based trackNumber, so track index 2 reads "Ch 3".
    nameLabel.setText ("Ch " + juce::String (trackNumber), juce::dontSendNotification);
    nameLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    nameLabel.setColour (juce::Label::textColourId, juce::Colours::white);
    addAndMakeVisible (nameLabel);

    addAndMakeVisible (instrumentBox);
    instrumentBox.setJustificationType (juce::Justification::centred);
    instrumentBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    instrumentBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xff0f1a1f));
    instrumentBox.setColour (juce::ComboBox::outlineColourId, outlineColour);

    if (instrumentListFiller != nullptr)
        instrumentListFiller (instrumentBox);

    // Ids 1 to 4 stand for registers 0 to 3. setRegister converts with +1 and the onChange handler
    // converts with -1.
    registerBox.addItem ("S", 1);
    registerBox.addItem ("A", 2);
    registerBox.addItem ("T", 3);
    registerBox.addItem ("B", 4);
    registerBox.setSelectedId (1, juce::dontSendNotification);
    registerBox.setColour (juce::ComboBox::textColourId, juce::Colours::white);
    registerBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour (Colours::darkGrey));
    registerBox.setColour (juce::ComboBox::outlineColourId, outlineColour);
    // Runs on user selection only, because every programmatic selection in this class passes
    // dontSendNotification.
    registerBox.onChange = [this]
    {
        // Recolours before the id check, so the text colour matches even an empty selection.
        refreshRegisterColour();

        const int id = registerBox.getSelectedId();

        // The box only reports a chosen item, but keep the stored value valid.
        if (id > 0)
            voiceRegister = id - 1;

        // The callback receives id - 1 directly, so with nothing selected it is told -1 while
        // voiceRegister keeps its last value.
        if (onRegisterChanged != nullptr)
            onRegisterChanged (trackIndex(), id - 1);
    };
    addChildComponent (registerBox);

    arpeggiatorButton.setButtonText ("--");
    arpeggiatorButton.setColour (juce::TextButton::buttonColourId, controlButtonColour);
    arpeggiatorButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff00ffff));
    arpeggiatorButton.setColour (juce::TextButton::textColourOffId, lightGrey);
    arpeggiatorButton.onClick = [this]
    {
        if (onArpeggiatorClicked != nullptr)
            onArpeggiatorClicked (trackIndex());
    };
    addChildComponent (arpeggiatorButton);
    // Sets the button's text and colour from the arpeggiator's current mode rather than leaving
    // the "--" set above.
    refreshArpeggiatorButton();

    octaveLabel.setFont (juce::Font (10.0f, juce::Font::plain));
    octaveLabel.setColour (juce::Label::textColourId, lightGrey);
    octaveLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (octaveLabel);
    // Shows "+0" in lightGrey for the starting offset of zero.
    refreshOctaveLabel();

    octaveDownButton.setColour (juce::TextButton::buttonColourId, controlButtonColour);
    // Each arrow moves one octave; stepOctave refuses steps past the limits.
    octaveDownButton.onClick = [this]
    { stepOctave (-1); };
    addChildComponent (octaveDownButton);

    octaveUpButton.setColour (juce::TextButton::buttonColourId, controlButtonColour);
    octaveUpButton.onClick = [this]
    { stepOctave (1); };
    addChildComponent (octaveUpButton);

    // The editor places it at 180 x 50; this is only the initial size.
    setSize (200, 50);
}

// Fixed pixel layout: a 20 px top row holds the small controls side by side from x 0 to 170, and
// the instrument box spans the full width below it at y 22.
void TrackComponent::resized()
{
    nameLabel.setBounds (0, 0, 40, 20);
    registerBox.setBounds (42, 0, 38, 20);
    arpeggiatorButton.setBounds (82, 0, 30, 20);
    octaveDownButton.setBounds (114, 0, 16, 20);
    octaveLabel.setBounds (130, 0, 24, 20);
    octaveUpButton.setBounds (154, 0, 16, 20);
    instrumentBox.setBounds (0, 22, getWidth(), 20);
}

// Rejects a step that would leave -4...+4 instead of clamping it, so a click at a limit changes
// nothing and fires no callback; at +4, '>' gives 5 and returns early.
void TrackComponent::stepOctave (int delta)
{
    const int newOffset = octaveOffset + delta;

    if (newOffset < minOctaveOffset || newOffset > maxOctaveOffset)
        return;

    octaveOffset = newOffset;
    refreshOctaveLabel();

    if (onOctaveChanged != nullptr)
        onOctaveChanged (trackIndex(), octaveOffset);
}

// The text comes from the mode table. The colour is controlButtonColour only for off and
// activeArpeggiatorColour for every other mode, known or not.
void TrackComponent::refreshArpeggiatorButton()
{
    const int mode = arpeggiator.getMode();

    // An unknown mode keeps whatever text the button had.
    if (juce::isPositiveAndBelow (mode, (int) std::size (arpeggiatorModeTexts)))
        arpeggiatorButton.setButtonText (arpeggiatorModeTexts[mode]);

    arpeggiatorButton.setColour (juce::TextButton::buttonColourId,
                                 mode == ArpeggiatorMode::off ? controlButtonColour : activeArpeggiatorColour);
}

void TrackComponent::refreshRegisterColour()
{
    // Id 0 (nothing selected) maps to an unknown register, which is grey.
    registerBox.setColour (juce::ComboBox::textColourId,
                           juce::Colour (registerColourArgb (registerBox.getSelectedId() - 1)));
}

// Zero counts as non-negative and reads "+0". Negatives already carry a minus sign from
// juce::String, so -2 reads "-2".
void TrackComponent::refreshOctaveLabel()
{
    octaveLabel.setText (octaveOffset >= 0 ? "+" + juce::String (octaveOffset) : juce::String (octaveOffset),
                         juce::dontSendNotification);

    // One colour for a raised offset, another for a lowered one, and lightGrey at zero.
    const auto colour = octaveOffset > 0   ? juce::Colour (0xff90ee90)
                        : octaveOffset < 0 ? juce::Colour (0xffffa07a)
                                           : lightGrey;
    octaveLabel.setColour (juce::Label::textColourId, colour);
}

// Stores the value as given, without a range check, and fires no onRegisterChanged, so the caller
// keeps the orchestrator in step itself.
void TrackComponent::setRegister (int newRegister)
{
    voiceRegister = newRegister;
    registerBox.setSelectedId (newRegister + 1, juce::dontSendNotification);
    refreshRegisterColour();
}

// Unlike stepOctave it clamps instead of rejecting, so 7 becomes +4 and -9 becomes -4.
void TrackComponent::setOctaveOffset (int newOffset)
{
    octaveOffset = juce::jlimit (minOctaveOffset, maxOctaveOffset, newOffset);
    refreshOctaveLabel();
}

// Matches by visible name rather than id, so it works with whatever list the filler put in the
// box; the first item with that name wins. instrument is stored even when no item matches.
void TrackComponent::setInstrument (int newInstrument)
{
    instrument = newInstrument;

    const auto name = instrumentName (newInstrument);

    for (int i = 0; i < instrumentBox.getNumItems(); ++i)
    {
        if (instrumentBox.getItemText (i) == name)
        {
            instrumentBox.setSelectedId (instrumentBox.getItemId (i), juce::dontSendNotification);
            return;
        }
    }
}

// Only these five are toggled; the name label and instrument box stay visible in every mode.
void TrackComponent::setOrchestratorControlsVisible (bool shouldBeVisible)
{
    for (auto* c : std::initializer_list<juce::Component*>{ &registerBox, &arpeggiatorButton, &octaveDownButton, &octaveUpButton, &octaveLabel })
        c->setVisible (shouldBeVisible);
}
} // namespace morvane

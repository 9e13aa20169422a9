/*
 * Routes each track to a MIDI output. Each row's combo box lists the backend's devices, and the
 * selection array holds each row's chosen device id, with -1 meaning disabled. refreshDevices
 * rebuilds the devices list, and each item id is a list position plus one, so item ids and device
 * ids convert only through that list. Selections change only in memory until applyRouting reopens
 * the engine's ports, writes each track's device name into the document model and reports the
 * outcome in a message box. On construction the panel lists the devices, then picks defaults by
 * port name first and by the backend's per-track default after that.
 */
#include "gui/editor/Colours.h"
#include "gui/panels/MidiSettingsPanel.h"

#include <algorithm>

#include "gui/editor/MorvaneVSTEditor.h"
#include "engine/ports/MidiOutputBackend.h"
#include "engine/ports/MidiPortBank.h"
#include "engine/ports/VirtualMidiOutputBackend.h"
#include "engine/processor/MorvaneVSTProcessor.h"

namespace morvane
{
MidiSettingsPanel::MidiSettingsPanel (MorvaneVSTEditor& owner)
    : editor (owner)
{
    // -1 marks a disabled row, so every track starts with no output until defaults are found.
    selection.fill (-1);

    title.setName ("title");
    title.setText ("MIDI Output Settings", juce::dontSendNotification);
    title.setFont (juce::Font (16.0f, juce::Font::bold));
    title.setColour (juce::Label::textColourId, juce::Colours::white);
    // Left-aligned: centred, the buttons on the right of the header row cover it.
    title.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (title);

    const std::pair<juce::TextButton*, juce::uint32> buttonColours[] = {
        { &refreshButton, Colours::panelGrey },
        { &closeButton, Colours::deleteRed },
        { &applyButton, 0xff006400 },
    };

    for (const auto& [button, colour] : buttonColours)
    {
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
        button->setColour (juce::TextButton::textColourOffId, juce::Colours::white);
        addAndMakeVisible (*button);
    }

    refreshButton.onClick = [this] { refreshDevices(); };
    closeButton.onClick = [this] { setVisible (false); };
    applyButton.onClick = [this] { applyRouting(); };

    // Only where the system can make virtual outputs (an ALSA sequencer).
    virtualPortsButton.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff2f4f4f));
    virtualPortsButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
    virtualPortsButton.onClick = [this] { createVirtualPorts(); };
    addChildComponent (virtualPortsButton);

    // Each row holds its label and box through unique_ptr; the listener added here is removed in
    // the destructor.
    for (int i = 0; i < numRows; ++i)
    {
        auto& row = rows[(size_t) i];
        row.label = std::make_unique<juce::Label>();
        row.label->setText ("Track " + juce::String (i + 1) + ":", juce::dontSendNotification);
        row.label->setColour (juce::Label::textColourId, juce::Colours::white);
        addAndMakeVisible (*row.label);

        row.box = std::make_unique<juce::ComboBox>();
        row.box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (Colours::background));
        row.box->setColour (juce::ComboBox::textColourId, juce::Colours::white);
        row.box->addListener (this);
        addAndMakeVisible (*row.box);
    }

    // The order matters: defaults can only be matched once the device list is filled.
    refreshDevices();
    assignDefaultDevices();
}

MidiSettingsPanel::~MidiSettingsPanel()
{
    for (auto& row : rows)
        row.box->removeListener (this);
}

//==============================================================================
MidiOutputBackend* MidiSettingsPanel::backend() const noexcept
{
    // Null when the processor has no engine; every caller checks for that before using the
    // backend.
    auto* engine = editor.getProcessor().getEngine();
    return engine != nullptr ? &engine->getPortBackend() : nullptr;
}

juce::String MidiSettingsPanel::itemText (const DeviceEntry& entry)
{
    // Virtual entries get a marker prefix in the box only; the stored name stays bare, so name
    // matching still works.
    return entry.isVirtual ? "[*] " + entry.name : entry.name;
}

void MidiSettingsPanel::refreshDevices()
{
    // The disabled entry is always at index 0, so item id 1 means no output.
    devices.clear();
    devices.push_back ({ -1, "(Disabled)", false });

    if (auto* b = backend())
    {
        const auto n = b->getNumDevices();

        for (int d = 0; d < n; ++d)
        {
            juce::String name;

            // A device whose name cannot be read is left out.
            if (b->getDeviceName (d, name))
                devices.push_back ({ d, name, name.contains ("loopMIDI") || name.contains ("Morvane") });
        }

        // The virtual ports button appears only when a real device has the first virtual port's
        // name. With no backend, its visibility is left as it was.
        virtualPortsButton.setVisible (std::any_of (devices.begin(), devices.end(), [] (const DeviceEntry& e)
                                                    { return e.deviceId >= 0 && e.name == VirtualMidiOutputBackend::portName (0); }));
    }

    // Every box gets the same list, then reselects its row's stored device. A device that has
    // disappeared shows as (Disabled), while selection still holds the old id.
    for (int i = 0; i < numRows; ++i)
    {
        auto& box = *rows[(size_t) i].box;
        box.clear (juce::dontSendNotification);

        for (size_t k = 0; k < devices.size(); ++k)
        {
            const auto text = itemText (devices[k]);

            // Item ids stay tied to list positions even when a nameless device is skipped.
            if (text.isNotEmpty())
                box.addItem (text, (int) k + 1);
        }

        selectChoice (i);
    }
}

// Finds the list position of the row's stored device id. It falls back to id 1, (Disabled), which
// is also what -1 matches directly.
void MidiSettingsPanel::selectChoice (int row)
{
    int id = 1;

    for (size_t k = 0; k < devices.size(); ++k)
    {
        if (devices[k].deviceId == selection[(size_t) row])
        {
            id = (int) k + 1;
            break;
        }
    }

    rows[(size_t) row].box->setSelectedId (id, juce::dontSendNotification);
}

void MidiSettingsPanel::assignDefaultDevices()
{
    // For each row, selects the device whose name equals the port bank's expected name for that
    // row.
    selectByName (MidiPortBank::loopMidiPortName);

    // Without a loopMIDI cable, outputs made for the tracks (JACK ports) are the default.
    if (auto* b = backend())
        for (int i = 0; i < numRows; ++i)
            if (selection[(size_t) i] < 0)
                selectDevice (i, b->defaultDeviceForTrack (i));
}

// Returns how many rows matched. A row whose wanted name is absent keeps its previous selection.
// Only real devices (id >= 0) can match, so the disabled entry is never picked by name, and the
// first entry with that name wins.
int MidiSettingsPanel::selectByName (const std::function<juce::String (int)>& nameForRow)
{
    int found = 0;

    for (int i = 0; i < numRows; ++i)
    {
        const auto wanted = nameForRow (i);

        for (const auto& entry : devices)
        {
            if (entry.deviceId >= 0 && entry.name == wanted)
            {
                found += selectDevice (i, entry.deviceId) ? 1 : 0;
                break;
            }
        }
    }

    return found;
}

// A negative id, or one not in the current list, leaves the row untouched and returns false.
// Otherwise the id is stored and its item is selected without notification.
bool MidiSettingsPanel::selectDevice (int row, int deviceId)
{
    for (size_t k = 0; k < devices.size(); ++k)
    {
        if (deviceId >= 0 && devices[k].deviceId == deviceId)
        {
            selection[(size_t) row] = deviceId;
            rows[(size_t) row].box->setSelectedId ((int) k + 1, juce::dontSendNotification);
            return true;
        }
    }

    return false;
}

void MidiSettingsPanel::createVirtualPorts()
{
    // Rereads the device list first, then routes at once only if at least one row found its
    // virtual port name.
    refreshDevices();

    if (selectByName (VirtualMidiOutputBackend::portName) > 0)
        applyRouting();
}

void MidiSettingsPanel::comboBoxChanged (juce::ComboBox* box)
{
    // Finds the row that owns the box. An out-of-range id, including 0 for nothing selected,
    // leaves that row's selection unchanged.
    for (int i = 0; i < numRows; ++i)
    {
        if (rows[(size_t) i].box.get() != box)
            continue;

        const auto id = box->getSelectedId();

        if (id >= 1 && id <= (int) devices.size())
            selection[(size_t) i] = devices[(size_t) id - 1].deviceId;

        return;
    }
}

void MidiSettingsPanel::applyRouting()
{
    auto* engine = editor.getProcessor().getEngine();

    if (engine == nullptr)
        return;

    // Both calls take the engine away from the audio thread while they swap banks.
    engine->closePorts();
    // The result of openPorts decides between the success and warning messages below.
    const auto opened = engine->openPorts (selection);

    // The routing is part of the document, saved with it.
    auto& model = editor.model();

    // Only rows present in both the model and the panel are written. A row gets "(Disabled)" when
    // its id is negative or the device name cannot be read.
    for (int i = 0; i < model.get().numTracks() && i < numRows; ++i)
    {
        juce::String name;
        const auto id = selection[(size_t) i];

        if (id < 0 || backend() == nullptr || ! backend()->getDeviceName (id, name))
            name = "(Disabled)";

        model.setOutputDevice (i, name);
    }

    auto options = juce::MessageBoxOptions().withButton ("OK");

    // The all-disabled case is checked before the open result, so an empty routing is reported as
    // neither success nor failure.
    const auto allDisabled = std::all_of (selection.begin(), selection.end(), [] (int id)
                                          { return id < 0; });

    if (allDisabled)
        options = options.withIconType (juce::MessageBoxIconType::InfoIcon)
                      .withTitle ("Settings Applied")
                      .withMessage ("All MIDI outputs are disabled: no track sends MIDI until a port is chosen.");
    else if (opened)
        options = options.withIconType (juce::MessageBoxIconType::InfoIcon)
                      .withTitle ("Settings Applied")
                      .withMessage ("MIDI output routing has been configured.\n\nMake sure loopMIDI ports are visible in Cubase's MIDI Input settings.");
    else
        options = options.withIconType (juce::MessageBoxIconType::WarningIcon)
                      .withTitle ("Warning")
                      .withMessage ("Some MIDI ports could not be opened.\nCheck that loopMIDI is running.");

    showMessage (options);
}

void MidiSettingsPanel::showMessage (const juce::MessageBoxOptions& options)
{
    // When messageBoxHook is set, it receives the options instead of an async alert window being
    // shown.
    if (messageBoxHook)
        messageBoxHook (options);
    else
        juce::AlertWindow::showAsync (options, nullptr);
}

//==============================================================================
void MidiSettingsPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();

    g.fillAll (juce::Colour (0xff202020));
    g.setColour (juce::Colours::white.withAlpha (0.3f));
    g.drawRect (getLocalBounds(), 2);
    g.setColour (juce::Colour (0xff303030));
    // A 50 px header band sits behind the title and buttons, with a one-line hint just below it.
    g.fillRect (0, 0, w, 50);

    g.setColour (juce::Colours::white.withAlpha (0.7f));
    g.setFont (12.0f);
    g.drawText ("Select loopMIDI ports for each track. Create ports in loopMIDI named 'loopMIDI Port 1', 'loopMIDI Port 2', etc.",
                10, 52, w - 20, 20, juce::Justification::centredLeft, true);
}

void MidiSettingsPanel::resized()
{
    const auto w = getWidth();

    // Left of the header's buttons, which would otherwise cut it.
    title.setBounds (10, 10, juce::jmax (0, w - 320), 30);
    // The three header buttons are 90 px wide with 10 px gaps, the rightmost ending 20 px from the
    // edge; the title's width ends exactly where refreshButton starts.
    refreshButton.setBounds (w - 310, 10, 90, 25);
    applyButton.setBounds (w - 210, 10, 90, 25);
    closeButton.setBounds (w - 110, 10, 90, 25);

    // Two columns of eight rows.
    const auto c = (w - 40) / 2;

    // Rows 0 to 7 fill the left column and rows 8 onward the right, 28 px apart from y 80. At
    // width 640 the column width c is 300, so row 9's label sits at x 320, y 108, and its box at x
    // 390 is 220 px wide.
    for (int i = 0; i < numRows; ++i)
    {
        const auto column = i / 8;
        const auto y = (i % 8) * 28 + 80;
        rows[(size_t) i].label->setBounds (column * c + 20, y, 70, 24);
        rows[(size_t) i].box->setBounds (column * c + 90, y, c - 80, 24);
    }

    // Pinned 34 px above the bottom edge, so it follows the panel's height.
    virtualPortsButton.setBounds (20, getHeight() - 34, 160, 24);
}
} // namespace morvane

#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace morvane
{
class MorvaneVSTEditor;
class MidiOutputBackend;

/** Chooses the MIDI output device of each of the 16 tracks and hands the
    choice to the playback engine on "Apply".

    The choices live only here (they are not saved); every refresh looks each
    row's device up again by id. Message thread only: the engine's closePorts
    and openPorts keep the audio thread off the port bank they replace. */
class MidiSettingsPanel : public juce::Component,
                          public juce::ComboBox::Listener
{
public:
    static constexpr int numRows = 16;

    struct DeviceEntry
    {
        int deviceId = -1;
        juce::String name;
        bool isVirtual = false;
    };

    explicit MidiSettingsPanel (MorvaneVSTEditor& owner);
    ~MidiSettingsPanel() override;

    /** Re-reads the device list and refills every row, keeping its choice. */
    void refreshDevices();

    /** Reopens the output ports with the current choice and reports the result. */
    void applyRouting();

    /** Routes every track to a virtual output of its own ("Morvane Track N")
        and applies; does nothing where the system cannot make them. */
    void createVirtualPorts();

    void comboBoxChanged (juce::ComboBox* box) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** When set, called with the result box instead of showing it. */
    std::function<void (const juce::MessageBoxOptions&)> messageBoxHook;

    //==============================================================================
    const std::vector<DeviceEntry>& getDevices() const noexcept { return devices; }
    const std::array<int, numRows>& getSelection() const noexcept { return selection; }
    juce::ComboBox& getComboBox (int row) noexcept { return *rows[(size_t) row].box; }
    juce::Label& getRowLabel (int row) noexcept { return *rows[(size_t) row].label; }
    juce::Label& getTitleLabel() noexcept { return title; }
    juce::TextButton& getRefreshButton() noexcept { return refreshButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getApplyButton() noexcept { return applyButton; }
    juce::TextButton& getVirtualPortsButton() noexcept { return virtualPortsButton; }

    /** "[*] " marks the virtual cables a DAW is expected to record from. */
    static juce::String itemText (const DeviceEntry& entry);

private:
    struct Row
    {
        std::unique_ptr<juce::Label> label;
        std::unique_ptr<juce::ComboBox> box;
    };

    MidiOutputBackend* backend() const noexcept;
    void assignDefaultDevices();
    /** Selects, per row, the device named nameForRow (row); returns how many matched. */
    int selectByName (const std::function<juce::String (int)>& nameForRow);
    bool selectDevice (int row, int deviceId);
    void selectChoice (int row);
    void showMessage (const juce::MessageBoxOptions& options);

    MorvaneVSTEditor& editor;
    juce::Label title;
    juce::TextButton refreshButton { "Refresh Devices" };
    juce::TextButton closeButton { "Close" };
    juce::TextButton applyButton { "Apply" };
    juce::TextButton virtualPortsButton { "Create virtual ports" };
    std::array<Row, numRows> rows;
    std::vector<DeviceEntry> devices;
    std::array<int, numRows> selection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSettingsPanel)
};
} // namespace morvane

#pragma once

#include "app/standalone/CrashRecovery.h"

#include <optional>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// JUCE's standalone window is a header that expects the module headers above.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace morvane
{
/** The standalone app's window: JUCE's plug-in window with project files
    (".morvane") in its Options menu, the project's name in the title, a state
    loaded from the menu shown at once, and the crash-recovery copy of the
    document kept up to date.

    For tests, the environment variable MORVANE_FILE_CHOICE names the file
    that the file dialogs of the Options menu return without being shown. */
class StandaloneWindow : public juce::StandaloneFilterWindow, private juce::Timer
{
public:
    StandaloneWindow (const juce::String& appName, juce::PropertySet* settings);
    ~StandaloneWindow() override;

    /** Starts the crash-recovery session; after an abnormal end of the last
        one, offers its document back. Call once the window is shown. */
    void startRecovery();

    /** A clean quit: the recovery copy and its marker go. */
    void endRecovery();

    void openProject (const juce::File& file);
    void saveProject (const juce::File& file);

    juce::File getProjectFile() const { return projectFile; }

    enum MenuItem
    {
        // JUCE's own items keep their numbers.
        audioSettings = 1,
        saveState = 2,
        loadState = 3,
        resetState = 4,
        openProjectItem = 101,
        saveProjectItem,
        saveProjectAsItem
    };

private:
    void buttonClicked (juce::Button*) override;
    void handleItem (int item);
    void chooseFile (const juce::String& title, bool forSaving, const juce::String& patterns, std::function<void (const juce::File&)> onChosen);
    void loadStateFile (const juce::File& file);
    void rememberStateFile (const juce::File& file);
    juce::MemoryBlock currentState() const;
    void applyState (const juce::MemoryBlock& state);
    void setProjectFile (const juce::File& file);

    std::optional<juce::uint64> notedVersion;
    void showWarning (const juce::String& title, const juce::String& message);
    void timerCallback() override;

    const juce::String appName;
    juce::PropertySet* settings;
    juce::File projectFile;
    std::unique_ptr<juce::FileChooser> chooser;
    CrashRecovery recovery;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneWindow)
};
} // namespace morvane

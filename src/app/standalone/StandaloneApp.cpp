// The standalone app: JUCE's standalone plug-in application with our window
// (project files, crash recovery). Compiled into the standalone target only.
#include "app/standalone/ProjectFile.h"
#include "app/standalone/StandaloneWindow.h"

namespace morvane
{
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        // The same settings file as JUCE's own standalone app, so device
        // choices and the last document carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        mainWindow = std::make_unique<StandaloneWindow> (getApplicationName(), appProperties.getUserSettings());
        mainWindow->setVisible (true);

        // A project named on the command line (a file opened from a file
        // manager) replaces the last document; otherwise a crashed session's
        // document may be offered back.
        const auto args = juce::StringArray::fromTokens (commandLine, true);

        for (auto arg : args)
        {
            const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arg.unquoted());

            if (file.hasFileExtension (ProjectFile::extension))
            {
                mainWindow->openProject (file);
                break;
            }
        }

        mainWindow->startRecovery();
    }

    void shutdown() override
    {
        if (mainWindow != nullptr)
            mainWindow->endRecovery();

        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
                                         {
                                             if (auto app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit(); });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
};
} // namespace morvane

// With JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP the wrapper's main() asks for
// the application here.
juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new morvane::StandaloneApp();
}

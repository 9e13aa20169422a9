/*
 * Extends JUCE's standalone plug-in window with project files, a title that shows the open
 * project, and crash recovery. All document state passes through currentState and applyState,
 * which read and set the processor's state block. Project, state and save commands in the Options
 * menu go through chooseFile, then openProject, saveProject or loadStateFile. The project path is
 * kept in the settings and restored by the constructor. startRecovery either offers the last
 * session's document back or starts the timer at once; timerCallback then notes a new state only
 * when the document version changes, and endRecovery stops the timer before ending the session.
 */
#include "app/standalone/StandaloneWindow.h"

#include "app/standalone/ProjectFile.h"
#include "engine/processor/MorvaneVSTProcessor.h"

namespace morvane
{
namespace
{
    // Milliseconds between recovery polls, both after an answered offer and when there was nothing
    // to offer.
    constexpr int recoveryPollMs = 2000;
    // Settings key holding the open project's full path; an empty value means no project.
    constexpr const char* projectFileKey = "projectFile";
} // namespace

StandaloneWindow::StandaloneWindow (const juce::String& name, juce::PropertySet* settingsToUse)
    : juce::StandaloneFilterWindow (name,
                                    juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                                    settingsToUse,
                                    false)
    , appName (name)
    , settings (settingsToUse)
    , recovery (CrashRecovery::defaultFolder())
{
    // The document in the settings file is the one last worked on, so it
    // keeps the project it came from.
    if (settings != nullptr)
    {
        const juce::String path = settings->getValue (projectFileKey);
        // An empty or relative stored path gives no project file, and setProjectFile then writes
        // the empty path back to the settings.
        setProjectFile (path.isNotEmpty() && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File());
    }
    else
    {
        // Without settings the title still has to be set, here to the plain app name.
        setProjectFile ({});
    }
}

StandaloneWindow::~StandaloneWindow()
{
    // Stops polling before the members that timerCallback reads are destroyed; they go before the
    // Timer base.
    stopTimer();
}

void StandaloneWindow::startRecovery()
{
    // When startSession returns false there is nothing to offer, so polling starts now; otherwise
    // it starts only once the offer is answered.
    if (!recovery.startSession (currentState()))
    {
        startTimer (recoveryPollMs);
        return;
    }

    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::QuestionIcon)
                                      .withTitle ("Restore unsaved work?")
                                      .withMessage (appName + " did not close normally last time. Restore the document as it was a few seconds before that, or discard it?")
                                      .withButton ("Restore")
                                      .withButton ("Discard"),
                                  [safe = juce::Component::SafePointer<StandaloneWindow> (this)] (int result)
                                  {
                                      // The window may have been deleted while the box was open.
                                      if (safe == nullptr)
                                          return;

                                      // Only 1, the first button "Restore", restores; any other
                                      // result discards.
                                      const bool restore = result == 1;

                                      if (restore)
                                      {
                                          juce::MemoryBlock state;
                                          // A failed read shows a warning and leaves the current
                                          // document as it is.
                                          const auto read = safe->recovery.readRecoveredState (state);

                                          if (read.wasOk())
                                              safe->applyState (state);
                                          else
                                              safe->showWarning ("Could not restore", read.getErrorMessage());
                                      }

                                      // The offer is closed before polling resumes, so the next
                                      // poll can mark its version as noted.
                                      safe->recovery.finishOffer (restore);
                                      safe->startTimer (recoveryPollMs);
                                  });
}

void StandaloneWindow::endRecovery()
{
    // The timer stops first so that no poll writes a state after the session has ended.
    stopTimer();
    recovery.endSession();
}

void StandaloneWindow::timerCallback()
{
    // Serialising the whole document every poll costs CPU while the app sits
    // idle: only a new document version can give a new state. While recovery
    // is inactive or its offer is open, nothing is written, so the version is
    // not taken as noted.
    auto* processor = dynamic_cast<MorvaneVSTProcessor*> (getAudioProcessor());
    // Without a processor the version is 0 and the early return below is skipped, so every poll
    // notes a state.
    const auto version = processor != nullptr ? processor->getDocumentModel().getVersion() : 0;

    // notedVersion starts empty, so the first poll always notes; for example, with version 7
    // noted, a poll that still sees 7 returns without serialising.
    if (processor != nullptr && notedVersion == version)
        return;

    recovery.noteState (currentState());

    if (recovery.isActive() && ! recovery.isOfferOpen())
        notedVersion = version;
}

juce::MemoryBlock StandaloneWindow::currentState() const
{
    // Stays empty when there is no processor.
    juce::MemoryBlock state;

    if (auto* processor = getAudioProcessor())
        processor->getStateInformation (state);

    return state;
}

void StandaloneWindow::applyState (const juce::MemoryBlock& state)
{
    auto* processor = getAudioProcessor();

    if (processor == nullptr)
        return;

    // The processor applies the state at once and the open editor follows
    // its document.
    processor->setStateInformation (state.getData(), (int) state.getSize());
}

void StandaloneWindow::setProjectFile (const juce::File& file)
{
    projectFile = file;
    // With an app named "App", a project gives a title like "App - " followed by the project's
    // display name; no project gives just "App".
    setName (file == juce::File() ? appName : appName + " - " + ProjectFile::displayName (file));

    // An empty File stores an empty path, which the constructor reads back as no project.
    if (settings != nullptr)
        settings->setValue (projectFileKey, file.getFullPathName());
}

void StandaloneWindow::openProject (const juce::File& file)
{
    juce::MemoryBlock state;
    // On failure nothing is applied and the project file stays as it was.
    const auto result = ProjectFile::read (file, state);

    if (result.failed())
    {
        showWarning ("Could not open the project", result.getErrorMessage());
        return;
    }

    applyState (state);
    // The title and stored path change only after the state has been applied.
    setProjectFile (file);
}

void StandaloneWindow::saveProject (const juce::File& file)
{
    // A failed write keeps the previous project file, so Save still targets it.
    const auto result = ProjectFile::write (file, currentState());

    if (result.failed())
    {
        showWarning ("Could not save the project", result.getErrorMessage());
        return;
    }

    setProjectFile (file);
}

void StandaloneWindow::loadStateFile (const juce::File& file)
{
    juce::MemoryBlock state;

    // Loading a state file does not change the project file or the title.
    if (!file.loadFileAsData (state))
    {
        showWarning ("Error whilst loading", "Couldn't read from the specified file!");
        return;
    }

    // Only data in JUCE's XML-in-binary state form is passed on, so other files are refused before
    // the processor sees them.
    if (juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize()) == nullptr)
    {
        showWarning ("Error whilst loading", "\"" + file.getFullPathName() + "\" is not a saved state.");
        return;
    }

    applyState (state);
}

void StandaloneWindow::rememberStateFile (const juce::File& file)
{
    // Where JUCE's own state dialogs start next time.
    if (settings != nullptr)
        settings->setValue ("lastStateFile", file.getFullPathName());
}

void StandaloneWindow::showWarning (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK"),
                                  nullptr);
}

void StandaloneWindow::chooseFile (const juce::String& title, bool forSaving, const juce::String& patterns, std::function<void (const juce::File&)> onChosen)
{
    // When set, no dialog is shown and the name is resolved against the working directory.
    const auto preset = juce::SystemStats::getEnvironmentVariable ("MORVANE_FILE_CHOICE", {});

    if (preset.isNotEmpty())
    {
        onChosen (juce::File::getCurrentWorkingDirectory().getChildFile (preset));
        return;
    }

    // Dialogs start at the open project, or else at the file JUCE's plug-in holder remembers.
    const auto start = projectFile != juce::File() ? projectFile : pluginHolder->getLastFile();
    // Kept in a member because the async dialog needs its chooser alive until the callback runs; a
    // new call replaces it.
    chooser = std::make_unique<juce::FileChooser> (title, start, patterns);

    auto chooserFlags = juce::FileBrowserComponent::canSelectFiles
                 | (forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode);

    chooser->launchAsync (chooserFlags,
                          [safe = juce::Component::SafePointer<StandaloneWindow> (this), onChosen] (const juce::FileChooser& fc)
                          {
                              // A cancelled dialog gives an empty File, which is ignored.
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  onChosen (fc.getResult());
                          });
}

void StandaloneWindow::buttonClicked (juce::Button*)
{
    juce::PopupMenu m;
    // Project items are numbered from 101 so they cannot clash with JUCE's own items 1 to 4, which
    // go to handleMenuResult.
    m.addItem (openProjectItem, "Open Project...");
    m.addItem (saveProjectItem, "Save Project...");
    m.addItem (saveProjectAsItem, "Save Project As...");
    m.addSeparator();
    m.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
    m.addSeparator();
    m.addItem (saveState, TRANS ("Save current state..."));
    m.addItem (loadState, TRANS ("Load a saved state..."));
    m.addSeparator();
    m.addItem (resetState, TRANS ("Reset to default state"));

    m.showMenuAsync (juce::PopupMenu::Options(),
                     [safe = juce::Component::SafePointer<StandaloneWindow> (this)] (int item)
                     {
                         // Item 0 means the menu was dismissed.
                         if (safe != nullptr && item != 0)
                             safe->handleItem (item);
                     });
}

void StandaloneWindow::handleItem (int item)
{
    const auto projectPattern = juce::String ("*") + ProjectFile::extension;

    switch (item)
    {
        case openProjectItem:
            chooseFile ("Open Project", false, projectPattern, [this] (const juce::File& f)
                        { openProject (f); });
            break;

        case saveProjectItem:
            // Without a project file, Save falls through to Save As.
            if (projectFile != juce::File())
            {
                saveProject (projectFile);
                break;
            }
            [[fallthrough]];

        case saveProjectAsItem:
            chooseFile ("Save Project", true, projectPattern, [this] (const juce::File& f)
                        { saveProject (ProjectFile::withExtension (f)); });
            break;

        case saveState:
            chooseFile (TRANS ("Save current state"), true, {}, [this] (const juce::File& f)
                        {
                            rememberStateFile (f);
                            const auto state = currentState();

                            if (! f.replaceWithData (state.getData(), state.getSize()))
                                showWarning ("Error whilst saving", "Couldn't write to the specified file!"); });
            break;

        case loadState:
            chooseFile (TRANS ("Load a saved state"), false, {}, [this] (const juce::File& f)
                        {
                            rememberStateFile (f);
                            loadStateFile (f); });
            break;

        case resetState:
            // After JUCE resets the state the project is cleared, so the title loses its name and
            // Save asks for a file.
            handleMenuResult (item);
            setProjectFile ({});
            break;

        default:
            // Audio/MIDI settings and any other item are left to JUCE.
            handleMenuResult (item);
            break;
    }
}
} // namespace morvane

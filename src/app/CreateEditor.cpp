#include "engine/processor/MorvaneVSTProcessor.h"
#include "gui/editor/MorvaneVSTEditor.h"

// The processor's one link to the GUI layer lives in the app layer, so the
// engine compiles and tests without any editor code.
juce::AudioProcessorEditor* morvane::MorvaneVSTProcessor::createEditor()
{
    return new MorvaneVSTEditor (*this);
}

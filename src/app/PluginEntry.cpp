#include "engine/processor/MorvaneVSTProcessor.h"

// The plug-in factory the JUCE wrappers (standalone, VST3, LV2) call.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new morvane::MorvaneVSTProcessor();
}

// Built into the test binary of a RealtimeSanitizer build only. The engine
// tests run there pass trivially if the audio path is not really under the
// sanitizer (a macro that expands to nothing, a flag that went missing), so
// these check that it is: a blocking call made from inside processBlock and
// from inside renderBlock must be reported.

#include "TestHelpers.h"
#include "core/music/Arpeggiator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace morvane;
using namespace morvane::test;

#if ! (defined(__has_feature) && __has_feature(realtime_sanitizer))
 #error "this file belongs to a -fsanitize=realtime build"
#endif

namespace
{
/** A blocking call the sanitizer knows: a heap allocation, kept. */
void* volatile kept = nullptr;
void allocate() { kept = std::malloc (64); }
} // namespace

TEST (RealtimeSanitizerDeathTest, ProcessBlockIsChecked)
{
    // A host play head that allocates, reached from processBlock's tempo read.
    struct AllocatingHead : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            allocate();
            return PositionInfo();
        }
    } head;

    ProcessorFixture f;
    f.render (32); // a clean block is not reported
    f.processor->setPlayHead (&head);
    EXPECT_DEATH (f.render (32), "RealtimeSanitizer");
    f.processor->setPlayHead (nullptr);
}

TEST (RealtimeSanitizerDeathTest, RenderBlockIsChecked)
{
    // An arpeggiator provider that allocates, reached from renderBlock.
    ProcessorFixture f;
    Arpeggiator arp;
    arp.setMode (ArpeggiatorMode::up);
    f.engine().setArpeggiatorProvider ([&arp] (int) { allocate(); return &arp; });
    f.orchestrator().resetTracks (1);
    f.orchestrator().setMode (Orchestrator::orchestrator);
    f.engine().setSchedule ({ { 0, 1, 60, 100, 0.0, 1.0, true } }, {});

    juce::MidiBuffer midi;
    reserveLikeAHost (midi);
    f.orchestrator().noteOn (60, 1.0f);

    EXPECT_DEATH (
        {
            const PlaybackEngine::MessageScope scope (f.engine());
            f.engine().renderBlock (midi, 512, 0.0, 120.0);
        },
        "RealtimeSanitizer");
}

/*
 * Converts the document to a "MorvaneVSTState" XML element and back. write takes its Content by
 * value and releases the orchestrator and arpeggiator elements into the new tree. read fills a
 * Restored with defaults for each missing attribute and sanitises the timing. It keeps pointers
 * into the given root instead of copying those elements.
 */
#include "core/formats/SavedState.h"

#include "core/base/IntParse.h"

namespace morvane
{
namespace SavedState
{
namespace
{
    // The fallback applies only when the attribute is absent; a present attribute is always passed
    // to parseIntAtoi, whatever its text.
    int intOr (const juce::XmlElement& e, const char* name, int fallback)
    {
        return e.hasAttribute (name) ? parseIntAtoi (e.getStringAttribute (name)) : fallback;
    }

    // One child per point in vector order; read tells the two curves apart only by the tag passed
    // here.
    void writePoints (juce::XmlElement& clip, const char* tag, const std::vector<ControllerPoint>& points)
    {
        for (const auto& p : points)
        {
            auto* e = clip.createNewChildElement (tag);
            e->setAttribute ("tick", p.tick);
            e->setAttribute ("value", p.value);
        }
    }
} // namespace

std::unique_ptr<juce::XmlElement> write (Content content)
{
    auto root = std::make_unique<juce::XmlElement> ("MorvaneVSTState");
    root->setAttribute ("numTracks", content.numTracks);

    if (content.midiFolderPath.isNotEmpty())
        root->setAttribute ("midiFolderPath", content.midiFolderPath);

    root->setAttribute ("tempoBpm", content.timing.tempoBpm);
    root->setAttribute ("timeSigNumerator", content.timing.timeSigNumerator);
    root->setAttribute ("timeSigDenominator", content.timing.timeSigDenominator);

    for (const auto& clip : content.clips)
    {
        auto* c = root->createNewChildElement ("Clip");
        c->setAttribute ("track", clip.track);
        c->setAttribute ("startQ", clip.startQ);
        c->setAttribute ("lengthQ", clip.lengthQ);

        // Older readers skip it; absent reads as Linear.
        if (clip.curveMode == CurveMode::steps)
            c->setAttribute ("curveMode", (int) clip.curveMode);

        for (const auto& n : clip.notes)
        {
            auto* e = c->createNewChildElement ("Note");
            e->setAttribute ("pitch", n.pitch);
            e->setAttribute ("startTick", n.startTick);
            e->setAttribute ("lengthTicks", n.lengthTicks);
            e->setAttribute ("velocity", n.velocity);
        }

        writePoints (*c, "CC1", clip.cc1Points);
        writePoints (*c, "CC11", clip.cc11Points);
    }

    // Ownership moves into root, leaving content's pointer null.
    if (content.orchestrator != nullptr)
        root->addChildElement (content.orchestrator.release());

    // Written even when no track has an arpeggiator, so it may have no children.
    auto* arps = root->createNewChildElement ("Arpeggiators");

    for (size_t i = 0; i < content.arpeggiators.size(); ++i)
    {
        if (auto& arp = content.arpeggiators[i])
        {
            // The vector index becomes the track index so that read can pair each element with its
            // track; a null entry writes nothing and leaves a gap in the indices.
            arp->setAttribute ("trackIndex", (int) i);
            arps->addChildElement (arp.release());
        }
    }

    return root;
}

std::optional<Restored> read (const juce::XmlElement& root)
{
    if (! root.hasTagName ("MorvaneVSTState"))
        return std::nullopt;

    Restored r;
    r.numTracks = intOr (root, "numTracks", 4);

    if (root.hasAttribute ("midiFolderPath"))
        r.midiFolderPath = root.getStringAttribute ("midiFolderPath");

    r.timing.tempoBpm = root.getDoubleAttribute ("tempoBpm", Timing::defaultTempoBpm);
    r.timing.timeSigNumerator = intOr (root, "timeSigNumerator", 4);
    r.timing.timeSigDenominator = intOr (root, "timeSigDenominator", 4);
    // The defaults above cover only absent attributes; sanitised() deals with stored values that
    // are present but unusable.
    r.timing = r.timing.sanitised();

    for (auto* c : root.getChildWithTagNameIterator ("Clip"))
    {
        Clip clip;
        clip.track = intOr (*c, "track", 0);
        clip.startQ = intOr (*c, "startQ", 0);
        clip.lengthQ = intOr (*c, "lengthQ", 4);
        // Only 1 reads as steps; absent, 0 or any other number gives linear, and write stores the
        // attribute only for steps.
        clip.curveMode = intOr (*c, "curveMode", 0) == 1 ? CurveMode::steps : CurveMode::linear;

        // One pass in document order keeps notes and points in their saved order; children with
        // other tags are ignored.
        for (auto* child : c->getChildIterator())
        {
            if (child->hasTagName ("Note"))
                clip.notes.push_back ({ intOr (*child, "pitch", 60), intOr (*child, "startTick", 0),
                                        intOr (*child, "lengthTicks", 960), intOr (*child, "velocity", 100) });
            else if (child->hasTagName ("CC1"))
                clip.cc1Points.push_back ({ intOr (*child, "tick", 0), intOr (*child, "value", 0) });
            else if (child->hasTagName ("CC11"))
                clip.cc11Points.push_back ({ intOr (*child, "tick", 0), intOr (*child, "value", 0) });
        }

        r.clips.push_back (std::move (clip));
    }

    // nullptr when there is no such child, which matches the Restored default.
    r.orchestrator = root.getChildByName ("Orchestrator");

    // An Arpeggiator without "trackIndex" is dropped; two with the same index give two entries.
    if (auto* arps = root.getChildByName ("Arpeggiators"))
        for (auto* a : arps->getChildWithTagNameIterator ("Arpeggiator"))
            if (a->hasAttribute ("trackIndex"))
                r.arpeggiators.emplace_back (parseIntAtoi (a->getStringAttribute ("trackIndex")), a);

    return r;
}
} // namespace SavedState
} // namespace morvane

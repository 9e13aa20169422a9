#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace morvane::test
{
/** Finds visible, clickable controls that cover each other or stick out of
    their parent, through a component and our own components inside it.
    JUCE's composite widgets (boxes, sliders, scroll bars, text editors,
    buttons, labels) count as one control each. */
struct OverlapCheck
{
    /** Components allowed to lie over others (panels opened over the window). */
    std::vector<const juce::Component*> overlays;
    /** Names for the messages; a component's own name or its text otherwise. */
    std::function<juce::String (const juce::Component&)> nameOf;

    juce::StringArray problems;

    static bool isLeafWidget (const juce::Component& c)
    {
        return dynamic_cast<const juce::ComboBox*> (&c) != nullptr || dynamic_cast<const juce::Slider*> (&c) != nullptr
               || dynamic_cast<const juce::ScrollBar*> (&c) != nullptr || dynamic_cast<const juce::TextEditor*> (&c) != nullptr
               || dynamic_cast<const juce::Button*> (&c) != nullptr || dynamic_cast<const juce::Label*> (&c) != nullptr;
    }

    static bool isInteractive (const juce::Component& c)
    {
        bool self = false, children = false;
        c.getInterceptsMouseClicks (self, children);
        // A button that passes its presses on to its parent (DRAG MIDI) is still a control.
        const auto clickable = self || children || dynamic_cast<const juce::Button*> (&c) != nullptr;
        return c.isVisible() && clickable && ! c.getBounds().isEmpty();
    }

    juce::String describe (const juce::Component& c) const
    {
        juce::String n = nameOf ? nameOf (c) : juce::String();

        if (n.isEmpty())
            n = c.getName();
        if (n.isEmpty())
            if (auto* b = dynamic_cast<const juce::Button*> (&c))
                n = "\"" + b->getButtonText() + "\"";
        if (n.isEmpty())
            if (auto* l = dynamic_cast<const juce::Label*> (&c))
                n = "label \"" + l->getText() + "\"";
        if (n.isEmpty())
            n = typeid (c).name();

        return n + " " + c.getBounds().toString();
    }

    bool isOverlay (const juce::Component& c) const
    {
        return std::find (overlays.begin(), overlays.end(), &c) != overlays.end();
    }

    /** Checks the children of parent (and of our components inside it). */
    void check (const juce::Component& parent)
    {
        std::vector<const juce::Component*> shown;

        for (auto* child : parent.getChildren())
            if (isInteractive (*child) && ! isOverlay (*child))
                shown.push_back (child);

        for (size_t i = 0; i < shown.size(); ++i)
        {
            const auto& a = *shown[i];

            if (! parent.getLocalBounds().contains (a.getBounds()))
                problems.add (describe (parent) + ": " + describe (a) + " sticks out");

            for (size_t j = i + 1; j < shown.size(); ++j)
                if (a.getBounds().intersects (shown[j]->getBounds()))
                    problems.add (describe (parent) + ": " + describe (a) + " overlaps " + describe (*shown[j]));

            if (! isLeafWidget (a))
                check (a);
        }
    }

    /** A painted text or mark must not lie under a control. */
    void checkFree (const juce::Component& parent, juce::Rectangle<int> painted, const juce::String& what)
    {
        for (auto* child : parent.getChildren())
            if (isInteractive (*child) && ! isOverlay (*child) && child->getBounds().intersects (painted))
                problems.add (what + " " + painted.toString() + " is under " + describe (*child));
    }

    juce::String report() const { return problems.joinIntoString ("\n"); }
};
} // namespace morvane::test

/*
 * Adjusts LookAndFeel_V4 so narrow controls keep readable text and message boxes keep their icon
 * inside the frame. Combo box drawing and text placement both call arrowZoneWidth, so the label
 * ends where the arrow zone begins. Both also use the same 60 px threshold to pick the narrow
 * style. Button font and button text drawing share a 40 px threshold the same way. drawAlertBox
 * places its icon through alertIconArea and shifts the text right only when it draws an icon.
 */
#include "gui/editor/MorvaneLookAndFeel.h"

namespace morvane
{
void MorvaneLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<int> bounds (0, 0, width, height);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (bounds.toFloat().reduced (0.5f), 3.0f, 1.0f);

    // Narrow boxes get the 12 px zone at the right edge, less 2 px; wide boxes get a 20 px zone
    // starting 30 px from the right. Example: width 40 gives a zone at x 28 that is 10 px wide.
    const auto arrowWidth = arrowZoneWidth (width);
    const auto zone = width < 60 ? juce::Rectangle<int> (width - arrowWidth, 0, arrowWidth - 2, height)
                                 : juce::Rectangle<int> (width - 30, 0, 20, height);
    juce::Path path;
    const auto inset = width < 60 ? 1.5f : 3.0f;
    // A chevron 4 px tall, centred vertically in the zone and inset from its sides.
    path.startNewSubPath ((float) zone.getX() + inset, (float) zone.getCentreY() - 2.0f);
    path.lineTo ((float) zone.getCentreX(), (float) zone.getCentreY() + 2.0f);
    path.lineTo ((float) zone.getRight() - inset, (float) zone.getCentreY() - 2.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (path, juce::PathStrokeType (width < 60 ? 1.5f : 2.0f));
}

void MorvaneLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label runs from x 1 up to the arrow zone; e.g. width 100 gives 100 − 30 − 1 = 69 px.
    // jmax stops a negative width in very small boxes.
    label.setBounds (1, 1, juce::jmax (0, box.getWidth() - arrowZoneWidth (box.getWidth()) - 1), box.getHeight() - 2);
    // Narrow boxes use 1 px left and right borders (the narrow set's right border is 1 px) instead
    // of 5 px.
    label.setBorderSize (box.getWidth() < 60 ? juce::BorderSize<int> (1, 2, 1, 1) : juce::BorderSize<int> (1, 5, 1, 5));
    label.setFont (getComboBoxFont (box));
}

juce::Font MorvaneLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // The font is at most 60 % of the button height and at most 13 or 15 px; e.g. a 22 px high
    // button gets 13.2.
    return { juce::jmin (button.getWidth() < 40 ? 13.0f : 15.0f, (float) buttonHeight * 0.6f) };
}

void MorvaneLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));

    // Narrow buttons keep almost all of their width for the text.
    const auto indent = button.getWidth() < 40 ? 1 : 4;
    // One line only; the text may be squeezed to 60 % of its width before it is shortened.
    g.drawFittedText (button.getButtonText(), button.getLocalBounds().reduced (indent, 0), juce::Justification::centred, 1, 0.6f);
}

juce::Rectangle<int> MorvaneLookAndFeel::alertIconArea (juce::Rectangle<int> box) noexcept
{
    // In the 80 px that V4 keeps free for the icon left of the text.
    const auto size = juce::jmin (48, box.getHeight() - 24);
    return { box.getX() + 16, box.getY() + 20, juce::jmax (0, size), juce::jmax (0, size) };
}

void MorvaneLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>&, juce::TextLayout& textLayout)
{
    constexpr float cornerSize = 4.0f;
    constexpr int iconSpace = 80;

    g.setColour (alert.findColour (juce::AlertWindow::outlineColourId));
    // The outline is drawn at the full bounds first. The clip region is then narrowed to the 1 px
    // inset, so the fill, icon and text all stay inside the outline.
    g.drawRoundedRectangle (alert.getLocalBounds().toFloat(), cornerSize, 2.0f);

    const auto bounds = alert.getLocalBounds().reduced (1);
    g.reduceClipRegion (bounds);
    g.setColour (alert.findColour (juce::AlertWindow::backgroundColourId));
    g.fillRoundedRectangle (bounds.toFloat(), cornerSize);

    auto used = 0;
    const auto type = alert.getAlertType();

    if (type != juce::MessageBoxIconType::NoIcon)
    {
        const auto r = alertIconArea (bounds).toFloat();
        juce::Path icon;
        juce::juce_wchar character = '?';
        juce::Colour colour (0xff00b0b9);

        if (type == juce::MessageBoxIconType::WarningIcon)
        {
            character = '!';
            icon.addTriangle (r.getCentreX(), r.getY(), r.getRight(), r.getBottom(), r.getX(), r.getBottom());
            // Rounds the triangle's corners so the warning sign matches the rounded box.
            icon = icon.createPathWithRoundedCorners (4.0f);
            colour = juce::Colour (0xffff6a00);
        }
        else
        {
            character = type == juce::MessageBoxIconType::InfoIcon ? 'i' : '?';
            icon.addEllipse (r);
        }

        g.setColour (colour.withAlpha (0.6f));
        g.fillPath (icon);
        g.setColour (juce::Colours::white);
        g.setFont (juce::Font (r.getHeight() * 0.6f, juce::Font::bold));
        // The warning glyph drops by a quarter of the icon height so it sits in the wide lower
        // part of the triangle.
        g.drawText (juce::String::charToString (character), r.withTrimmedTop (type == juce::MessageBoxIconType::WarningIcon ? r.getHeight() * 0.25f : 0.0f), juce::Justification::centred, false);
        // The text is indented by 80 px only when an icon was drawn.
        used = iconSpace;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // The text starts 30 px down and ends above the button row plus 20 px.
    const juce::Rectangle<int> text (bounds.getX() + used, 30, bounds.getWidth(), bounds.getHeight() - getAlertWindowButtonHeight() - 20);
    textLayout.draw (g, text.toFloat());
}
} // namespace morvane

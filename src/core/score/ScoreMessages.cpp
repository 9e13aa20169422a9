/*
 * Keeps one score's warnings and errors in a vector alongside a running error count, and formats
 * each message as text for the logs. warningOnce folds repeats that share a key into the first
 * message with that key, through byKey, which maps each key to that message's index in items.
 * truncate drops the keys whose index no longer exists, and sortByLine drops all of them because
 * sorting moves the messages.
 */
#include "core/score/ScoreMessages.h"

#include <algorithm>

namespace morvane
{
namespace
{
    // Once a message lists eight folded lines, further repeats only count up in moreLines.
    constexpr int maxAlsoLines = 8;
}

juce::String ScoreMessage::toString() const
{
    juce::String s;

    if (line > 0)
    {
        s << "line " << line;
        if (cell > 0)
            s << ", cell " << cell;
        s << ": ";
    }

    s << message;

    if (! alsoLines.empty())
    {
        juce::StringArray numbers;
        for (auto l : alsoLines)
            numbers.add (juce::String (l));

        s << " (same on line" << (alsoLines.size() + (size_t) moreLines > 1 ? "s " : " ") << numbers.joinIntoString (", ");
        if (moreLines > 0)
            s << " and " << moreLines << " more";
        s << ")";
    }

    return s;
}

juce::String ScoreMessage::logLine() const
{
    return (isError() ? "ERROR: " : "WARNING: ") + toString();
}

int ScoreMessage::lineOfLogLine (const juce::String& logLine)
{
    for (auto prefix : { "ERROR: line ", "WARNING: line " })
        if (logLine.startsWith (prefix))
            return logLine.substring ((int) std::strlen (prefix)).getIntValue();

    return 0;
}

void ScoreMessages::add (ScoreMessage::Severity severity, int line, const juce::String& text, int cell)
{
    ScoreMessage m;
    m.severity = severity;
    m.line = line;
    m.cell = cell;
    m.message = text;
    items.push_back (std::move (m));

    if (severity == ScoreMessage::Severity::error)
        ++errorCount;
}

void ScoreMessages::error (int line, const juce::String& text, int cell)
{
    add (ScoreMessage::Severity::error, line, text, cell);
}

void ScoreMessages::warning (int line, const juce::String& text, int cell)
{
    add (ScoreMessage::Severity::warning, line, text, cell);
}

void ScoreMessages::warningOnce (const juce::String& key, int line, const juce::String& text, int cell)
{
    // The index is taken before warning() appends, so it is the position where the new message
    // lands.
    const auto [it, isNew] = byKey.emplace (key.toStdString(), items.size());

    if (isNew)
    {
        warning (line, text, cell);
        return;
    }

    auto& first = items[it->second];

    if (line == first.line || (! first.alsoLines.empty() && first.alsoLines.back() == line))
        return;

    if ((int) first.alsoLines.size() < maxAlsoLines)
        first.alsoLines.push_back (line);
    else
        ++first.moreLines;
}

const ScoreMessage* ScoreMessages::firstError() const noexcept
{
    for (const auto& m : items)
        if (m.isError())
            return &m;

    return nullptr;
}

void ScoreMessages::truncate (int count)
{
    while ((int) items.size() > count)
    {
        errorCount -= items.back().isError() ? 1 : 0;
        items.pop_back();
    }

    // Keys that point at removed messages are dropped, so a later warningOnce starts a new message
    // instead of indexing past the end.
    for (auto it = byKey.begin(); it != byKey.end();)
        it = it->second >= items.size() ? byKey.erase (it) : std::next (it);
}

void ScoreMessages::sortByLine()
{
    std::stable_sort (items.begin(), items.end(), [] (const ScoreMessage& a, const ScoreMessage& b)
                      { return a.line < b.line; });
    // After sorting, the stored indexes no longer match the messages, so a later warningOnce with
    // an old key starts a new message.
    byKey.clear();
}

void ScoreMessages::clear()
{
    items.clear();
    byKey.clear();
    errorCount = 0;
}
} // namespace morvane

/*
 * Checks ProjectFile, which saves the processor's binary state blob as a readable UTF-8 XML
 * project file and loads it back. Random documents, shaped like saved states, must round-trip byte
 * for byte. Failed writes, caused by a size limit, bad blobs, folders or missing folders, must
 * keep the old file and leave no siblings. Reads must refuse anything that is not a project,
 * naming the file and leaving the caller's blob unchanged. The name helpers add or strip the
 * project extension.
 */
#include "app/standalone/ProjectFile.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>

using morvane::ProjectFile;

namespace
{
// holder must stay declared before dir, because dir is initialised from holder's unique path and
// then made into a directory that is removed with its contents on destruction.
struct TempFolder
{
    juce::TemporaryFile holder;
    juce::File dir = holder.getFile();
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

// Produces the binary form that copyXmlToBinary writes, the same form write takes and read hands
// back.
juce::MemoryBlock blobOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (xml, blob);
    return blob;
}

juce::String randomText (juce::Random& rng)
{
    // Characters that XML must escape, non-ASCII ones, and plain digits.
    static const juce::String pool = juce::String::fromUTF8 ("abcXYZ0123456789 <>&\"'/\\=-_.:;\xc3\xa9\xc3\x9f\xe2\x99\xaf\xe6\x97\xa5");
    juce::String s;
    // Lengths run from 0 to 11 characters, so empty attribute values are covered too.
    const int n = rng.nextInt (12);
    for (int i = 0; i < n; ++i)
        s += pool[rng.nextInt (pool.length())];
    return s;
}

/** A document shaped like a saved state: the root, clips with notes and
    controller points, the orchestrator and arpeggiator elements, with
    random values and some random text attributes. */
std::unique_ptr<juce::XmlElement> randomDocument (juce::Random& rng)
{
    // The root carries ProjectFile::rootTag, which the file text below shows as the
    // MorvaneVSTState element.
    auto root = std::make_unique<juce::XmlElement> (ProjectFile::rootTag);
    root->setAttribute ("numTracks", 1 + rng.nextInt (16));

    if (rng.nextBool())
        root->setAttribute ("midiFolderPath", "/home/" + randomText (rng));

    const int clips = rng.nextInt (6);
    for (int c = 0; c < clips; ++c)
    {
        auto* clip = root->createNewChildElement ("Clip");
        clip->setAttribute ("track", 1 + rng.nextInt (16));
        clip->setAttribute ("startQ", rng.nextInt (132));
        clip->setAttribute ("lengthQ", 1 + rng.nextInt (16));

        for (int n = rng.nextInt (20); --n >= 0;)
        {
            auto* note = clip->createNewChildElement ("Note");
            note->setAttribute ("pitch", rng.nextInt (128));
            note->setAttribute ("startTick", rng.nextInt (960 * 16));
            note->setAttribute ("lengthTicks", 1 + rng.nextInt (3840));
            note->setAttribute ("velocity", 1 + rng.nextInt (127));
        }

        for (const char* tag : { "CC1", "CC11" })
            for (int p = rng.nextInt (5); --p >= 0;)
            {
                auto* point = clip->createNewChildElement (tag);
                point->setAttribute ("tick", rng.nextInt (960 * 16));
                point->setAttribute ("value", rng.nextInt (128));
            }
    }

    auto* orchestrator = root->createNewChildElement ("Orchestrator");
    orchestrator->setAttribute ("mode", rng.nextInt (2));
    orchestrator->setAttribute ("rootNote", rng.nextInt (12));
    orchestrator->setAttribute ("scaleMode", rng.nextInt (10));

    auto* arps = root->createNewChildElement ("Arpeggiators");
    for (int a = rng.nextInt (4); --a >= 0;)
    {
        auto* arp = arps->createNewChildElement ("Arpeggiator");
        arp->setAttribute ("mode", rng.nextInt (7));
        arp->setAttribute ("voices", randomText (rng));
        arp->setAttribute ("trackIndex", a);
    }

    return root;
}

juce::MemoryBlock bytesOf (const char* text)
{
    return juce::MemoryBlock (text, std::strlen (text));
}

juce::StringArray filesIn (const juce::File& dir)
{
    juce::StringArray names;
    // The first pass skips hidden entries, and the second catches names beginning with a dot, so
    // hidden temporary siblings are also listed. addIfNotAlreadyThere avoids listing an entry
    // twice.
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, false))
        names.add (f.getFileName());
    for (const auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, ".*"))
        names.addIfNotAlreadyThere (f.getFileName());
    // Sorting makes the comparison independent of the order the directory is read in.
    names.sort (false);
    return names;
}
} // namespace

// What is saved is what loads back: blob -> file -> blob is the same blob, and
// saving the loaded blob again writes the same bytes.
TEST (ProjectFile, RoundTripsByteForByte)
{
    TempFolder tmp;
    // A fresh seed each run widens coverage, and the traced seed lets a failing run be repeated.
    const auto seed = juce::Random::getSystemRandom().nextInt64();
    juce::Random rng (seed);
    SCOPED_TRACE ("seed " + std::to_string (seed));

    for (int i = 0; i < 400; ++i)
    {
        const auto blob = blobOf (*randomDocument (rng));
        // The same two names are reused, so each iteration also overwrites the files from the one
        // before.
        const auto first = tmp.dir.getChildFile ("song.morvane");
        const auto second = tmp.dir.getChildFile ("again.morvane");

        ASSERT_TRUE (ProjectFile::write (first, blob).wasOk());

        juce::MemoryBlock loaded;
        ASSERT_TRUE (ProjectFile::read (first, loaded).wasOk());
        ASSERT_EQ (loaded, blob) << "case " << i;

        // Writing the loaded blob must produce identical file bytes, so the file contents depend
        // only on the blob.
        ASSERT_TRUE (ProjectFile::write (second, loaded).wasOk());
        juce::MemoryBlock a, b;
        first.loadFileAsData (a);
        second.loadFileAsData (b);
        ASSERT_EQ (a, b) << "case " << i;
    }

    // No temporary siblings are left behind.
    EXPECT_EQ (filesIn (tmp.dir), juce::StringArray ({ "again.morvane", "song.morvane" }));
}

TEST (ProjectFile, IsReadableUtf8XmlText)
{
    TempFolder tmp;
    juce::XmlElement root (ProjectFile::rootTag);
    root.setAttribute ("numTracks", 3);
    const auto path = juce::String::fromUTF8 ("/home/b\xc3\xa9la/\xe6\x97\xa5");
    root.setAttribute ("midiFolderPath", path);
    const auto file = tmp.dir.getChildFile ("x.morvane");

    ASSERT_TRUE (ProjectFile::write (file, blobOf (root)).wasOk());

    juce::MemoryBlock raw;
    file.loadFileAsData (raw);
    // The whole file must be valid UTF-8 text, not the binary blob written as is.
    EXPECT_TRUE (juce::CharPointer_UTF8::isValidString (static_cast<const char*> (raw.getData()), (int) raw.getSize()));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    EXPECT_TRUE (text.contains ("<MorvaneVSTState numTracks=\"3\""));

    juce::MemoryBlock blob;
    ASSERT_TRUE (ProjectFile::read (file, blob).wasOk());
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
    ASSERT_NE (xml, nullptr);
    // The non-ASCII path must come back unchanged through the file and the blob.
    EXPECT_EQ (xml->getStringAttribute ("midiFolderPath"), path);
}

// A write that cannot finish leaves the old file exactly as it was and no
// temporary file beside it; the message names the file.
TEST (ProjectFile, FailedWriteLeavesOldFileUntouched)
{
    TempFolder tmp;
    const auto target = tmp.dir.getChildFile ("song.morvane");
    const auto oldBytes = bytesOf ("<?xml version=\"1.0\"?>\n<MorvaneVSTState numTracks=\"2\"/>\n");

    juce::Random rng (7);
    auto big = randomDocument (rng);
    // Three hundred extra clips make the blob far larger than the 1024-byte limit of the first
    // case.
    for (int i = 0; i < 300; ++i)
        big->createNewChildElement ("Clip")->setAttribute ("track", i);
    const auto bigBlob = blobOf (*big);

    struct Case
    {
        const char* what;
        std::function<juce::Result()> attempt;
    };

    const std::vector<Case> cases = {
        { "the disk refuses the bytes part-way",
          [&]
          {
              // A file size limit makes the write fail after 1 KB, as a full
              // disk would.
              const auto oldHandler = std::signal (SIGXFSZ, SIG_IGN);
              rlimit old{};
              getrlimit (RLIMIT_FSIZE, &old);
              rlimit limited = old;
              limited.rlim_cur = 1024;
              setrlimit (RLIMIT_FSIZE, &limited);
              const auto result = ProjectFile::write (target, bigBlob);
              setrlimit (RLIMIT_FSIZE, &old);
              std::signal (SIGXFSZ, oldHandler);
              return result;
          } },
        { "the blob holds no document", [&]
          { return ProjectFile::write (target, bytesOf ("garbage")); } },
        { "the blob is empty", [&]
          { return ProjectFile::write (target, {}); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Every case starts from the same old file, so a change made by an earlier case cannot
        // hide one made by a later case.
        ASSERT_TRUE (target.replaceWithData (oldBytes.getData(), oldBytes.getSize()));

        const auto result = c.attempt();
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName())) << result.getErrorMessage();
        juce::MemoryBlock now;
        target.loadFileAsData (now);
        EXPECT_EQ (now, oldBytes);
        // Only the original file may remain; any leftover temporary file, hidden or not, would
        // appear in this listing.
        EXPECT_EQ (filesIn (tmp.dir), juce::StringArray ({ "song.morvane" }));
    }
}

TEST (ProjectFile, WriteRefusesFoldersAndMissingFolders)
{
    TempFolder tmp;
    juce::XmlElement root (ProjectFile::rootTag);
    const auto blob = blobOf (root);

    // A folder occupies the target name, with a file inside that must survive the refused write.
    const auto folder = tmp.dir.getChildFile ("taken.morvane");
    folder.createDirectory();
    folder.getChildFile ("inside").replaceWithText ("kept");

    // The second target sits inside a folder that does not exist.
    for (const auto& target : { folder, tmp.dir.getChildFile ("missing/song.morvane") })
    {
        const auto result = ProjectFile::write (target, blob);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (target.getFullPathName())) << result.getErrorMessage();
    }

    EXPECT_EQ (folder.getChildFile ("inside").loadFileAsString(), "kept");
    EXPECT_EQ (filesIn (tmp.dir), juce::StringArray ({ "taken.morvane" }));
}

// Nothing that is not a project is loaded silently: each refusal names the
// file and leaves the caller's blob alone.
TEST (ProjectFile, RefusesWhatIsNotAProject)
{
    TempFolder tmp;
    juce::XmlElement other ("PluginState");
    juce::MemoryBlock stateBlob;
    // A valid state in its binary blob form is refused when stored as is, so only the XML text
    // form counts as a project.
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement (ProjectFile::rootTag), stateBlob);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* reason;
    };

    const std::vector<Case> cases = {
        { "empty.morvane", {}, "not XML" },
        { "text.morvane", bytesOf ("hello world"), "not XML" },
        { "broken.morvane", bytesOf ("<MorvaneVSTState numTracks=\"4\"><Clip"), "not XML" },
        { "other.morvane", bytesOf ("<PluginState a=\"1\"/>"), "<PluginState>" },
        { "blob.morvane", stateBlob, "not XML" },
        { "junk.morvane", bytesOf ("junk<?xml version=\"1.0\"?><MorvaneVSTState/>"), "not XML" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = tmp.dir.getChildFile (c.name);
        // (replaceWithData deletes the file when given no bytes)
        ASSERT_TRUE (c.bytes.isEmpty() ? file.create().wasOk() : file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        // Pre-filled so the test can check that a failed read leaves the caller's blob unchanged.
        juce::MemoryBlock blob ("untouched", 9);
        const auto result = ProjectFile::read (file, blob);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (file.getFullPathName())) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_EQ (blob, bytesOf ("untouched"));
    }

    // A file that does not exist fails too, and its message also names the path.
    juce::MemoryBlock blob;
    const auto missing = tmp.dir.getChildFile ("missing.morvane");
    const auto result = ProjectFile::read (missing, blob);
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains (missing.getFullPathName()));
}

TEST (ProjectFile, NamesAndExtension)
{
    // Only paths are built, so the folder need not exist.
    const juce::File dir ("/tmp/songs");
    const struct
    {
        const char* typed;
        const char* file;
        const char* name;
    } cases[] = {
        { "mysong", "mysong.morvane", "mysong" },
        { "mysong.morvane", "mysong.morvane", "mysong" },
        { "op.27", "op.27.morvane", "op.27" },
        { "notes.txt", "notes.txt.morvane", "notes.txt" },
    };

    for (const auto& c : cases)
    {
        const auto file = ProjectFile::withExtension (dir.getChildFile (c.typed));
        EXPECT_EQ (file, dir.getChildFile (c.file));
        EXPECT_EQ (ProjectFile::displayName (file), c.name);
    }
}

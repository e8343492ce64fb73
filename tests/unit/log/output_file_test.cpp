// The files the program writes its outputs to: written under a temporary name beside the
// target, put in place only when kept, the target left as it was otherwise (also through
// a symbolic link, also when a write fails); devices written in place; the reason of a
// failed write named from the system, whoever wrote into the stream.
#include "log/output_file.h"
#include "support/temp_dir.h"
#include "support/test_state.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;

class OutputFileTest : public CoreTest {
protected:
    TempDir dir{"tessarok-output"};

    fs::path File(const char* name) const { return dir.path() / name; }
    static std::string Slurp(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    // Every name in the folder: the target and whatever else the output left there.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::vector<std::string> Messages() const
    {
        std::vector<std::string> texts;
        for (const auto& m : ui.messages)
            texts.push_back(m.text);
        return texts;
    }
};

TEST_F(OutputFileTest, AReplacementTakesThePlaceOfTheTargetOnlyWhenKept)
{
    for (bool existed : {false, true}) {
        SCOPED_TRACE(existed ? "over a file" : "a new file");
        ui.messages.clear();
        const fs::path target = File("out.sql");
        fs::remove(target);
        if (existed) {
            Put(target, "before\n");
            ::chmod(target.c_str(), 0640);
        }
        for (bool keep : {false, true}) {
            SCOPED_TRACE(keep ? "kept" : "not kept");
            auto file = cOutputFile::CreateReplacement(target.string());
            ASSERT_TRUE(file);
            EXPECT_TRUE(file->Replaces());
            ASSERT_TRUE(file->Write("go\n"));
            // Until the end the target is untouched and the output lies beside it.
            EXPECT_EQ(fs::exists(target), existed);
            if (existed) {
                EXPECT_EQ(Slurp(target), "before\n");
            }
            EXPECT_EQ(Names().size(), existed ? 2u : 1u);
            EXPECT_TRUE(FinishOutputFile(*file, keep));
            file.reset();
            EXPECT_EQ(Names(), existed || keep ? std::vector<std::string>{"out.sql"} : std::vector<std::string>{});
            if (keep) {
                EXPECT_EQ(Slurp(target), "go\n");
                struct stat st {};
                ASSERT_EQ(::stat(target.c_str(), &st), 0);
                if (existed) {
                    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the permission bits of the file it replaced";
                }
            } else if (existed) {
                EXPECT_EQ(Slurp(target), "before\n");
            }
        }
        // Not kept, it held output: a message says the target is left as it was.
        EXPECT_EQ(Messages(), std::vector<std::string>{"The output is removed: " + target.string() +
                                                       " is left as it was.\n"});
    }
    // A replacement that goes without an end is removed too; one that held nothing
    // leaves without a word.
    ui.messages.clear();
    {
        auto file = cOutputFile::CreateReplacement(File("never.sql").string());
        ASSERT_TRUE(file);
        FinishOutputFile(*file, false);
        auto dropped = cOutputFile::CreateReplacement(File("dropped.sql").string());
        ASSERT_TRUE(dropped);
        dropped->Write("lost");
    }
    EXPECT_EQ(Names(), std::vector<std::string>{"out.sql"});
    EXPECT_TRUE(ui.messages.empty());
}

// A symbolic link is followed to the file it names, which is replaced, never written
// over: whoever holds the old file (here a second link to it) keeps its bytes, and the
// link stays a link.
TEST_F(OutputFileTest, ASymbolicLinksFileIsReplacedNotWrittenOver)
{
    fs::create_directory(File("real"));
    const fs::path real = File("real") / "report.rpt", held = File("held.rpt"), link = File("latest.rpt");
    Put(real, "the report of yesterday\n");
    fs::create_hard_link(real, held);
    fs::create_symlink(real, link);
    for (bool keep : {false, true}) {
        auto file = cOutputFile::CreateReplacement(link.string());
        ASSERT_TRUE(file);
        file->Write("the report of today\n");
        FinishOutputFile(*file, keep);
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_EQ(fs::read_symlink(link), real);
        EXPECT_EQ(Slurp(real), keep ? "the report of today\n" : "the report of yesterday\n");
        EXPECT_EQ(Slurp(held), "the report of yesterday\n");
        EXPECT_EQ(fs::hard_link_count(real), keep ? 1u : 2u);
    }
    std::vector<std::string> inReal;
    for (const auto& e : fs::directory_iterator(File("real")))
        inReal.push_back(e.path().filename().string());
    EXPECT_EQ(inReal, std::vector<std::string>{"report.rpt"});
}

// A device cannot be replaced: it is written in place, and its failure says that the
// output is incomplete. A file that cannot be written is not replaced either.
TEST_F(OutputFileTest, DevicesAreWrittenInPlaceAndReadOnlyFilesAreNotReplaced)
{
    auto null = cOutputFile::CreateReplacement("/dev/null");
    ASSERT_TRUE(null);
    EXPECT_FALSE(null->Replaces());
    EXPECT_TRUE(null->Write("nothing"));
    EXPECT_TRUE(FinishOutputFile(*null, true));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    auto full = cOutputFile::CreateReplacement("/dev/full");
    ASSERT_TRUE(full);
    full->Write(std::string(100000, 'x'));
    EXPECT_FALSE(FinishOutputFile(*full, true));
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "Writing /dev/full failed: No space left on device\nThe output is incomplete.\n"});

    if (::geteuid() != 0) {  // (permissions do not stop root)
        const fs::path readOnly = File("locked.rpt");
        Put(readOnly, "locked\n");
        ::chmod(readOnly.c_str(), 0444);
        EXPECT_FALSE(cOutputFile::CreateReplacement(readOnly.string()));
        EXPECT_EQ(Slurp(readOnly), "locked\n");
    }
}

// The listings write into the stream directly; the reason of their failed write is the
// system's all the same, and a replacement that could not be written is removed.
TEST_F(OutputFileTest, AFailedWriteNamesTheSystemsReasonAndLeavesTheTarget)
{
    auto full = cOutputFile::CreateReplacement("/dev/full");
    ASSERT_TRUE(full);
    const std::string block(70000, 'y');
    std::fwrite(block.data(), 1, block.size(), full->Stream());
    EXPECT_FALSE(full->Close());
    EXPECT_EQ(full->FailureText(), "Writing /dev/full failed: No space left on device\nThe output is incomplete.\n");

    // A file past the size limit (the write fails with EFBIG, as one on a full disk
    // fails with ENOSPC; in a child, which the limit holds alone): the kept replacement
    // fails and goes, the target is left as it was. The write that fails is one text,
    // or a gathered one of texts taken.
    const fs::path target = File("out.bcp"), messages = File("messages.txt");
    Put(target, "yesterday\n");
    const auto pastTheLimit = [&](rlim_t size, const std::function<void(cOutputFile&)>& write) {
        const pid_t child = ::fork();
        if (child == 0) {
            const struct rlimit limit {size, size};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_IGN);
            ui.messages.clear();
            auto file = cOutputFile::CreateReplacement(target.string());
            if (!file)
                ::_exit(2);
            write(*file);
            const bool kept = FinishOutputFile(*file, true);
            std::string texts;
            for (const std::string& m : Messages())
                texts += m;
            std::ofstream(messages, std::ios::binary) << texts;
            ::_exit(kept ? 1 : 0);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(Slurp(messages), "Writing " + target.string() + " failed: File too large\nThe output is removed: " +
                                       target.string() + " is left as it was.\n");
        EXPECT_EQ(Slurp(target), "yesterday\n");
        fs::remove(messages);
        EXPECT_EQ(Names(), std::vector<std::string>{"out.bcp"});
    };
    pastTheLimit(4096, [&](cOutputFile& file) { file.Write(block); });
    pastTheLimit(8192, [](cOutputFile& file) {
        if (!file.Write("first\n"))
            ::_exit(2);
        for (int i = 0; i < 20; ++i)
            file.WriteTaken(std::string(1000, 'z'));
    });
}

// Texts put into the room the output gives, texts it takes and texts written go out in
// the order they came, across the pending buffer's end (1 MiB), the most texts taken at
// once, and when the output has no room to give.
TEST_F(OutputFileTest, TextsPutIntoItsRoomOrTakenGoOutInOrderWithTheTextsWritten)
{
    // The number of texts put into the room given.
    const auto fill = [](cOutputFile& file, std::string& expected) {
        int rooms = 0;
        for (int i = 0; i < 10000; ++i) {
            const std::string text(static_cast<std::size_t>(i % 7 == 0 ? 1500 : 20 + i % 50), static_cast<char>('a' + i % 26));
            expected += text;
            if (i % 3 == 0) {
                EXPECT_TRUE(i % 2 == 0 ? file.Write(text) : file.WriteTaken(std::string(text)));
            } else if (char* room = file.Room(text.size())) {
                std::copy(text.begin(), text.end(), room);
                ++rooms;
            } else {
                EXPECT_TRUE(file.Write(text));
            }
        }
        return rooms;
    };
    std::string memory, expected;
    cOutputFile inMemory(memory);
    EXPECT_EQ(fill(inMemory, expected), 6666);
    EXPECT_EQ(memory, expected);

    const fs::path target = File("out.sql");
    auto file = cOutputFile::CreateReplacement(target.string());
    ASSERT_TRUE(file);
    std::string written;
    EXPECT_GT(fill(*file, written), 6000);  // all but those that met the buffer's end or came first
    ASSERT_GT(written.size(), std::size_t{2} << 20);
    ASSERT_TRUE(FinishOutputFile(*file, true));
    EXPECT_EQ(Slurp(target), written);

    // Nothing but long texts taken: many gathered writes of the most texts each.
    const fs::path taken = File("taken.sql");
    auto longTexts = cOutputFile::CreateReplacement(taken.string());
    ASSERT_TRUE(longTexts);
    std::string all;
    for (int i = 0; i < 3000; ++i) {
        std::string text(600 + static_cast<std::size_t>(i % 3), static_cast<char>('A' + i % 26));
        all += text;
        EXPECT_TRUE(longTexts->WriteTaken(std::move(text)));
    }
    ASSERT_TRUE(FinishOutputFile(*longTexts, true));
    EXPECT_EQ(Slurp(taken), all);

    // A device that is no terminal gathers its texts as a file does; a pipe, read as it
    // is written, has no room to give: everything goes through Write.
    auto device = cOutputFile::CreateReplacement("/dev/null");
    ASSERT_TRUE(device);
    ASSERT_TRUE(device->Write("first"));
    EXPECT_NE(device->Room(10), nullptr);
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    auto pipe = cOutputFile::ForDescriptor(ends[1], "pipe");
    ASSERT_TRUE(pipe);
    ASSERT_TRUE(pipe->Write("first"));
    EXPECT_EQ(pipe->Room(10), nullptr);
    EXPECT_TRUE(pipe->Close());
    ::close(ends[1]);
    char read[8] = {};
    EXPECT_EQ(::read(ends[0], read, sizeof read), 5);
    ::close(ends[0]);
}

}  // namespace

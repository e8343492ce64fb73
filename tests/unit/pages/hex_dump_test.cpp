// The hex dump command: the current page's 2048 bytes appended to page.bin.
#include "pages/hex_dump.h"
#include "support/temp_dir.h"
#include "unit/pages/chain_fixture.h"

#include <fstream>
#include <iterator>

namespace {

using Strings = std::vector<std::string>;

// Dumps the page on show to a file in a temporary folder and reads the file back, so that its
// bytes can be compared with the page the stub server holds. The path is handed to
// HexDumpCurrentPage, whose result is 1 for a dump written and 0 for a failure told in a message.
class HexDumpTest : public ChainTest {
protected:
    std::vector<uint8_t> FileBytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Must stay above path: members are initialised in order of declaration, and path is built
    // from dir.
    TempDir dir{"tessarok-hexdump"};
    std::string path = (dir.path() / "page.bin").string();
};

TEST_F(HexDumpTest, TwoDumpsOfAPageAppendItTwice)
{
    PutLog(100, 101, 0);
    Show(100);
    ASSERT_EQ(HexDumpCurrentPage(path), 1);
    ASSERT_EQ(HexDumpCurrentPage(path), 1);
    std::vector<uint8_t> expected(server->pages[100].begin(), server->pages[100].end());
    expected.insert(expected.end(), server->pages[100].begin(), server->pages[100].end());
    EXPECT_EQ(FileBytes(), expected);
    EXPECT_EQ(Messages(), (Strings{"wrote 800h bytes to ./page.bin", "wrote 800h bytes to ./page.bin"}));
    EXPECT_EQ(server->reads, (std::vector<int32_t>{100, 100})) << "the page is read each time";
}

TEST_F(HexDumpTest, NothingIsWrittenWhenTheFileOrThePageFails)
{
    PutLog(100, 101, 0);
    Show(100);
    EXPECT_EQ(HexDumpCurrentPage(dir.path().string()), 0) << "a folder cannot be opened for appending";
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "File page.bin failed to open .               \nIs a directory\n");
    EXPECT_EQ(ui.messages[0].caption, "");
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::Warning);
    // No page was read, so the file is opened before the page is asked for.
    EXPECT_TRUE(server->reads.empty());

    ui.messages.clear();
    SharedBlock().currentPage = 999;  // not on the server
    EXPECT_EQ(HexDumpCurrentPage(path), 0);
    EXPECT_EQ(Messages(), Strings{"Failed do_readpage"});
    // A file that does not exist also reads as empty here.
    EXPECT_TRUE(FileBytes().empty());
}

}  // namespace

// The text and image pages of a generated image saved by the program itself (in this
// process, on a connection to the image): a value's first page saved alone gives the
// bytes of the value that page holds, and Save to End from it gives the whole value,
// byte for byte, as the ground truth has it.
#include "e2e/log/expected_report.h"
#include "e2e/log/report_tools.h"
#include "log/save_data.h"
#include "pages/page.h"
#include "server/binding.h"
#include "server/connection.h"
#include "base/document.h"
#include "support/test_state.h"
#include "support/scoped_env.h"

#include <gtest/gtest.h>


namespace report_e2e {
namespace {

using nlohmann::json;

class TextPagesTest : public CoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(TextPagesTest, ValuesOfTextAndImageColumnsByteForByte)
{
    GeneratedImage image;
    const std::string vendor = GetParam();
    ASSERT_TRUE(Generate(image, {"--vendor", vendor, "--seed", "9", "--transactions", "30", "--initial-rows", "30"}));
    const ScopedEnv imagePath("TESSAROK_IMAGE_PATH", image.image.parent_path().string());
    if (image.microsoft)
        PreferMicrosoftLibrary();
    ASSERT_TRUE(FillSharedBlock(image.image.filename().string(), "sa", image.database, ""));
    ASSERT_EQ(Connect(), 1);

    const std::filesystem::path out = image.File("text.bin");
    constexpr std::size_t kPerPage = 1800;  // what the generator puts on one text page
    int values = 0, longValues = 0;
    for (const json& page : image.truth["data_rows"]) {
        for (const json& row : page["rows"]) {
            for (const json& v : row["values"]) {
                if (!v.contains("content_length") || v["null"].get<bool>())
                    continue;
                const std::string content = v.contains("content")
                                                ? v["content"].get<std::string>()
                                                : [&] {
                                                      const std::vector<uint8_t> b = FromHex(v["content_hex"]);
                                                      return std::string(b.begin(), b.end());
                                                  }();
                ASSERT_EQ(content.size(), v["content_length"].get<std::size_t>());
                const int32_t first = std::stoi(v["text"].get<std::string>());
                const std::string where = page["table"].get<std::string>() + " text page " + std::to_string(first);

                Document().selectedObjectNames.clear();
                SharedBlock().currentPage = first;
                ASSERT_EQ(CurrentPage().ReadPage(Connection(), SharedBlock().database.c_str(), first), 1) << where;
                ASSERT_EQ(SaveCurrentPage(out.string(), {kOutputBulkCopy, false}), 1) << where;
                EXPECT_EQ(Slurp(out), content.substr(0, kPerPage)) << where;

                ASSERT_EQ(SaveToEnd(out.string(), {kOutputBulkCopy, false}), 1) << where;
                EXPECT_EQ(Slurp(out), content) << where << ": the whole chain";
                ++values;
                longValues += content.size() > kPerPage;
            }
        }
    }
    EXPECT_GT(values, 10);
    EXPECT_GT(longValues, 0) << "a value over more than one page";
    EXPECT_TRUE(ui.messages.empty()) << ui.messages.front().text;
}

INSTANTIATE_TEST_SUITE_P(Vendors, TextPagesTest, ::testing::Values("sybase", "microsoft"));

}  // namespace
}  // namespace report_e2e

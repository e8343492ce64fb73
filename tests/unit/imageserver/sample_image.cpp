// The sample image of the image server tests.
#include "unit/imageserver/sample_image.h"

#include <cstdlib>
#include <map>
#include <memory>

namespace imageserver_test {

// Builds the fixed server image the tests read and provides what is needed to serve it: one shared
// library per flavour, a scoped environment variable and the fixture. The fixture makes a folder,
// places the image in it under the sample server name, points the image path at the folder and
// then fills the image. A test connects by that name and sends batches through MustRun, which
// turns a failed batch into a test failure.
void BuildSampleImage(ServerImageBuilder& image) {
    image.SetServer("SQL Server/11.0.3/P/Sun_svr4/OS 5.5.1/1/OPT", "2026-12-18 09:33:00");
    image.Insert("master", "sysconfigures", {"Upgrade version", 1100});
    image.Insert("master", "sysconfigures", {"max connections", 25});
    image.AddLogin(1, "sa", "secret", true);
    image.AddLogin(3, "alice", "wonder", false, "pepper");
    image.AddLogin(4, "bob", "builder", false);
    image.AddDatabase("master", 1, {1024});
    image.Insert("master", "sysusers", {1, 1, "dbo"});
    // The false leaves model listed without a file of its own.
    image.AddDatabase("model", 3, {100}, false);
    // Two fragments, 512 + 256 = 768 pages, the value of kSalesPages.
    image.AddDatabase("sales", 4, {512, 256});
    image.Insert("sales", "sysusers", {1, 1, "dbo"});
    image.Insert("sales", "sysusers", {3, 5, "alice"});
    image.Insert("sales", "sysobjects", {8, 1, "syslogs", "S "});
    image.Insert("sales", "sysobjects", {1001, 1, "orders", "U "});
    image.Insert("sales", "sysobjects", {1002, 5, "Customer", "U "});
    image.Insert("sales", "sysindexes", {8, 0, "syslogs", 24, 30, 8, 0, 0});
    image.Insert("sales", "sysindexes", {1001, 1, "orders_pk", 100, 110, 120, 121, 20});
    image.Insert("sales", "sysindexes", {1001, 2, "orders_date", 130, 140, 150, 151, 12});
    image.Insert("sales", "sysindexes", {1002, 0, "Customer", 200, 0, 210, 0, 16});
    // Columns go in as 3, 1, 2 and the partitions below as 2, 1, so a query that relies on
    // insertion order instead of sorting is noticed.
    image.Insert("sales", "syscolumns", {1001, 3, "note", 39, 40, -1, nullptr, nullptr});
    image.Insert("sales", "syscolumns", {1001, 1, "id", 56, 4, 2, nullptr, nullptr});
    image.Insert("sales", "syscolumns", {1001, 2, "amount", 63, 9, 6, 12, 2});
    image.Insert("sales", "syspartitions", {1, 1001, 2, 500, 501});
    image.Insert("sales", "syspartitions", {1, 1001, 1, 400, 401});
    image.PutPage("sales", 24, SamplePage24());
}

std::vector<uint8_t> SamplePage24() {
    std::vector<uint8_t> page(2048);
    for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i & 0xff);
    // Must follow the fill, which left 0, 1, 2, 3 in these bytes.
    page[0] = 0, page[1] = 0, page[2] = 0, page[3] = 24;  // thispage, big-endian
    return page;
}

const ImageServerLibrary& LoadedLibrary(Flavour flavour) {
    static std::map<Flavour, std::unique_ptr<ImageServerLibrary>> libraries;
    // A new flavour gets a null pointer here, so the library is loaded on first use and later
    // calls return the same object.
    auto& slot = libraries[flavour];
    if (!slot) slot = std::make_unique<ImageServerLibrary>(flavour);
    return *slot;
}

std::string FlavourParamName(const ::testing::TestParamInfo<Flavour>& info) { return FlavourName(info.param); }

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // Read and copied before the variable changes. An unset variable leaves previous_ empty, which
    // the destructor tells apart from one set to "".
    if (const char* old = std::getenv(name)) previous_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (previous_)
        setenv(name_.c_str(), previous_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

SampleImageTest::SampleImageTest()
    : dir_("tessarok-imgsrv"),
      image_(dir_.path() / kSampleServer),
      imagePath_("TESSAROK_IMAGE_PATH", dir_.path().c_str()) {
    BuildSampleImage(image_);
}

std::vector<Result> SampleImageTest::MustRun(DBPROCESS* connection, const std::vector<std::string>& pieces) const {
    std::optional<std::vector<Result>> results = lib().Run(connection, pieces);
    if (!results) {
        std::string why = MessageCalls().empty() ? "no message" : MessageCalls().back().text;
        // Does not stop the test. The caller gets an empty vector, so it should check the size or
        // use at() before reading a result.
        ADD_FAILURE() << "batch failed: " << why;
        return {};
    }
    return *results;
}

}  // namespace imageserver_test

// `show` and `show --json` print a card exactly as the golden files hold it:
// scripts parse this output, so a field, an order or a format never changes
// unnoticed.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

#include "support/temp_dir.h"
#include "db/storage/card_file.h"
#include "db/card/day_count.h"
#include "support/run_process.h"
#include "support/test_cards.h"

namespace {

std::string Golden(const char* name) {
    std::ifstream file(std::string(UOO9KT_GOLDEN_DIR) + "/" + name, std::ios::binary);
    EXPECT_TRUE(file) << name;
    return {std::istreambuf_iterator<char>(file), {}};
}

class ShowGoldenTest : public TempDirTest {};

TEST_F(ShowGoldenTest, TextAndJsonAreByteForByteTheGoldenOnes) {
    auto db = std::make_unique<CardTables>();
    db->cards[12] = DistinctCard();
    ErrorReport none = [](const std::string&, const std::string&) {};
    ASSERT_TRUE(SaveCardFile(kDatabaseFileName, db->cards.data(), kCardSlots, db->templ, none));

    const ProcessResult text = RunProcess(UOO9KT_CLI, {"show", "4000000001"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, Golden("show.txt"));
    const ProcessResult json = RunProcess(UOO9KT_CLI, {"show", "4000000001", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out, Golden("show.json"));
}

}  // namespace

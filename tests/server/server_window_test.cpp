// Two windows on one server, as two operators at their desks: each sees the
// other's saves in its list, a card one edits is read-only to the other with
// its holder named, a save that crosses another's change keeps the edit, and
// a connection cut off comes back by itself with nothing lost.
#include <QLabel>
#include <QSettings>
#include <QTableView>
#include <gtest/gtest.h>

#include "db/card/cp1251.h"
#include "db/platform/local_system.h"
#include "db/server/server_database.h"
#include "editor/main_window/card_list_model.h"
#include "editor/main_window/tform1.h"
#include "locale/cp1251_text.h"
#include "own_cluster_test.h"
#include "scripted_prompts.h"
#include "server_test.h"
#include "support/test_cards.h"
#include "tform1_fixture.h"

namespace {

constexpr std::uint32_t kCodes[] = {101, 202, 303};
constexpr int kObjectColumn = 3;  // as CardListModel::Cell counts

// One operator's window with the prompts it answers through.
struct Desk {
    ScriptedPrompts prompts;
    std::unique_ptr<TForm1> form;

    template <class T = QWidget>
    T* W(const char* name) {
        T* w = form->findChild<T*>(QString::fromUtf8(name));
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    void Select(int slot) {
        auto* grid = W<QTableView>("SetsGrid");
        grid->setCurrentIndex(grid->model()->index(slot, 1));
    }
    void Press(const char* name) { W<QAbstractButton>(name)->click(); }
    void SetObject(const QString& text) { W<QLineEdit>("Edit1")->setText(text); }
    QString Object(int slot) { return form->cardList().Cell(slot, kObjectColumn); }
};

// For the reviewer's eye: a picture of `desk`'s window when UOO9KT_SCREENSHOTS names a folder.
void Picture(Desk& desk, const char* name) {
    const QString folder = qEnvironmentVariable("UOO9KT_SCREENSHOTS");
    if (!folder.isEmpty()) desk.form->grab().save(folder + QLatin1Char('/') + QLatin1String(name));
}

class ServerWindowTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString((dir_ / "config").string()));
        Init();
        for (std::size_t slot = 0; slot < std::size(kCodes); ++slot)
            db_->cards[slot] = RealisticCard(kCodes[slot], static_cast<std::uint8_t>(slot + 1));
        SaveDb("pushed.9KT");
        ASSERT_EQ(ServerCli({"server", "push", "pushed.9KT"}).status, 0);
    }
    // A window on the test's server as `role` (the superuser when empty),
    // typing `password` when the server asks for one.
    void Open(Desk& desk, const std::string& role = {}, const QString& password = {}) {
        if (!password.isEmpty()) desk.prompts.lines.push_back(password);
        ServerOpening opening =
            OpenServerSession(role.empty() ? Conninfo() : Conninfo() + " user=" + role, desk.prompts);
        ASSERT_TRUE(opening.session);
        desk.form = std::make_unique<TForm1>(desk.prompts, std::move(*opening.session), [] { return kFixedNow; });
        desk.form->show();
    }
    std::string ObjectOnServer(int slot) {
        const PgResult row = Admin().Exec("SELECT settings FROM uoo9kt.cards WHERE slot = $1",
                                          {PgParam::Text(std::to_string(slot))}, true);
        SettingsEntry_v20 card{};
        std::memcpy(&card, row.Value(0, 0).data(), sizeof card);
        return FromCp1251(CardText(card.Object)).toStdString();
    }
};

TEST_F(ServerWindowTest, TwoWindowsSeeEachOthersSavesAndWhoHoldsACard) {
    const std::string ivanov = MakeRole("uoo9kt_operator", "pw-ivanov");
    Desk first, second;
    Open(first, ivanov, "pw-ivanov");
    ASSERT_EQ(first.prompts.lineSecret, std::vector<bool>{true}) << "the password is typed unseen";
    EXPECT_TRUE(first.prompts.lineQuestions[0].text.contains(QString::fromStdString(ivanov)));
    Open(second);
    EXPECT_TRUE(first.form->serverStatus().contains(QString::fromStdString(ivanov)));

    // The first edits card 202: the second is told who holds it and stays read-only.
    first.Select(1);
    first.Press("BitBtn1");
    ASSERT_TRUE(first.form->editMode());
    second.Select(1);
    const QString held = QString::fromStdString("Карточку 202 редактирует " + ivanov + " (ПК " + HostName() + ") с ");
    EXPECT_TRUE(WaitUntil([&] { return second.form->serverStatus().contains(held); }))
        << second.form->serverStatus().toStdString();
    second.Press("BitBtn1");
    EXPECT_FALSE(second.form->editMode());
    ASSERT_EQ(second.prompts.messages.size(), 1u);
    EXPECT_TRUE(second.prompts.messages[0].text.startsWith(held)) << second.prompts.messages[0].text.toStdString();
    Picture(first, "server-editing.png");
    Picture(second, "server-held.png");

    // Both edit at once, each another card; each sees the other's save.
    second.Select(2);
    second.Press("BitBtn1");
    second.SetObject("Склад второго");
    second.Press("BitBtn2");
    EXPECT_FALSE(second.form->editMode());
    EXPECT_TRUE(WaitUntil([&] { return first.Object(2) == "Склад второго"; }));
    EXPECT_TRUE(first.form->editMode()) << "the edit in the first window is not disturbed";

    first.SetObject("Магазин первого");
    first.Press("BitBtn2");
    EXPECT_FALSE(first.form->editMode());
    EXPECT_TRUE(WaitUntil([&] { return second.Object(1) == "Магазин первого"; }));
    EXPECT_TRUE(WaitUntil([&] { return !second.form->serverStatus().contains(held); })) << "let go with the save";
    EXPECT_EQ(ObjectOnServer(1), "Магазин первого");
    EXPECT_EQ(ObjectOnServer(2), "Склад второго");
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.journal WHERE username = '" + ivanov + "'"), "1");
}

TEST_F(ServerWindowTest, ASaveThatCrossesAnothersChangeKeepsTheEditAndShowsTheirs) {
    Desk desk;
    Open(desk);
    desk.Select(0);
    desk.Press("BitBtn1");
    desk.SetObject("моё");

    // Meanwhile the card's device is programmed from another computer: the stamp is no edit, and goes through.
    const auto bench = ServerCardDatabase::Read(std::make_unique<PgConnection>(Conninfo(), "uoo9kt-tests"), Conninfo());
    bench->StampProgrammed(0, 0x4321, kFixedNow + 0.1);
    ASSERT_TRUE(bench->Save({}));

    desk.prompts.answers = {true};  // "Показать их изменения"
    desk.Press("BitBtn2");
    ASSERT_EQ(desk.prompts.confirmButtons.size(), 1u);
    EXPECT_EQ(desk.prompts.confirmButtons[0].first, QString("Показать их изменения"));
    EXPECT_TRUE(desk.prompts.questions[0].text.startsWith("Карточку 101 изменил uoo9kt_test (ПК "))
        << desk.prompts.questions[0].text.toStdString();
    ASSERT_EQ(desk.prompts.messages.size(), 1u);
    EXPECT_TRUE(desk.prompts.messages[0].text.contains("ID")) << desk.prompts.messages[0].text.toStdString();
    EXPECT_TRUE(desk.form->editMode());
    EXPECT_EQ(desk.W<QLineEdit>("Edit1")->text(), QString("моё"));
    EXPECT_NE(ObjectOnServer(0), "моё");

    // Saved again, knowingly over theirs: their stamp stays.
    desk.Press("BitBtn2");
    EXPECT_FALSE(desk.form->editMode());
    EXPECT_EQ(ObjectOnServer(0), "моё");
    const std::uint16_t progId = desk.form->database().cards[0].ProgID;  // the record is packed
    EXPECT_EQ(progId, 0x4321);
}

// The server restarted under a window in edit mode (on a cluster of the
// test's own): the window takes its card again by itself, and the edit is saved.
class ServerWindowRestartTest : public OnOwnCluster<ServerWindowTest> {
protected:
    bool HeldAgain(int slot) {
        return Query(
                   "SELECT count(*) FROM uoo9kt.editing e JOIN pg_locks l ON l.pid = e.pid AND l.locktype = "
                   "'advisory' AND l.objid = e.slot::oid WHERE e.slot = " +
                   std::to_string(slot)) == "1";
    }
};

TEST_F(ServerWindowRestartTest, AServerRestartedDuringAnEditLosesNothing) {
    Desk desk;
    Open(desk);
    desk.Select(2);
    desk.Press("BitBtn1");
    desk.SetObject("после перезапуска");
    RestartServer();
    EXPECT_TRUE(WaitUntil([&] { return HeldAgain(2); }));
    EXPECT_TRUE(desk.form->serverStatus().startsWith("Сервер «")) << desk.form->serverStatus().toStdString();
    desk.Press("BitBtn2");
    EXPECT_FALSE(desk.form->editMode());
    EXPECT_TRUE(desk.prompts.messages.empty());
    EXPECT_EQ(ObjectOnServer(2), "после перезапуска");
}

// The server ends the window's sessions (as a restart does): the window says
// so, comes back by itself, takes its card again, and the edit is saved.
TEST_F(ServerWindowTest, AConnectionCutOffComesBackWithTheEditKept) {
    Desk desk;
    Open(desk);
    desk.Select(2);
    desk.Press("BitBtn1");
    desk.SetObject("после обрыва");
    Admin().Exec(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() "
        "AND application_name = 'uoo9kt'");
    EXPECT_TRUE(WaitUntil([&] { return desk.form->serverStatus().startsWith("Соединение с сервером потеряно"); }));
    EXPECT_TRUE(WaitUntil([&] { return desk.form->serverStatus().startsWith("Сервер «"); }));
    EXPECT_EQ(Query("SELECT count(*) FROM uoo9kt.editing e JOIN pg_locks l ON l.pid = e.pid WHERE e.slot = 2 "
                    "AND l.locktype = 'advisory'"),
              "1")
        << "the card is held again";
    desk.Press("BitBtn2");
    EXPECT_FALSE(desk.form->editMode());
    EXPECT_TRUE(desk.prompts.messages.empty());
    EXPECT_EQ(ObjectOnServer(2), "после обрыва");
}

}  // namespace

/*
 * Opens the two connections a server session needs, one for the cards and one for notices, and
 * remembers the last server in the user's settings. OpenServerSession repeats Connect until it
 * succeeds or the operator gives up, asking for a password or a decision after each ServerError.
 * Connect either returns a complete session or throws, so no half-open session gets out.
 */
#include "editor/main_window/server_session.h"

#include "db/server/server_conninfo.h"
#include "editor/main_window/tform1.h"
#include "editor/shared/prompts.h"
#include "editor/shared/user_settings.h"

namespace {

constexpr const char* kLastServerKey = "server/last";

// Both connections with the password typed, if any; the listener listens
// before the cards are read, so no change falls between.
ServerSession Connect(const std::string& conninfo, const std::string& password) {
    ServerSession session;
    session.conninfo = conninfo;
    session.listener = std::make_unique<PgConnection>(conninfo, "uoo9kt", password);
    session.listener->Exec("LISTEN uoo9kt");
    session.db = ServerCardDatabase::Read(std::make_unique<PgConnection>(conninfo, "uoo9kt", password), conninfo, true);
    return session;
}

}  // namespace

// Stays silent when no stamps were sent, so it can be called after every connection.
void TellSentStamps(const std::vector<std::uint32_t>& codes, Prompts& prompts) {
    if (codes.empty()) return;
    QStringList named;
    for (const std::uint32_t code : codes) named << QString::number(code);
    prompts.message(QString::fromUtf8(kServerCaption),
                    QStringLiteral("Отметки о программировании, сохранённые на этом компьютере, отправлены на "
                                   "сервер: карточки %1")
                        .arg(named.join(QStringLiteral(", "))));
}

ServerOpening OpenServerSession(const std::string& conninfo, Prompts& prompts) {
    const QString caption = QString::fromUtf8(kServerCaption);
    // A refused connection string would be refused again, so there is no offer to retry.
    if (const std::optional<std::string> refused = ConninfoRefusal(conninfo)) {
        prompts.message(caption, QString::fromStdString(*refused));
        return {};
    }
    std::string password;
    for (;;) {
        try {
            ServerSession session = Connect(conninfo, password);
            TellSentStamps(session.db->SentPending(), prompts);
            return {std::move(session), {}};
        } catch (const ServerError& e) {
            if (e.needsPassword) {
                QString label = QStringLiteral("Пароль роли «%1» на сервере «%2»:")
                                    .arg(QString::fromStdString(e.role), QString::fromStdString(e.server));
                // A password that is not empty was typed in an earlier round and did not do, so
                // the server's error goes above the question.
                if (!password.empty()) label = QString::fromStdString(e.text) + QStringLiteral("\n\n") + label;
                const QString typed = prompts.line(caption, label, QString(), true);
                // A null string means the operator cancelled, and the retry question below
                // follows. An empty but non-null string counts as an answer and is tried.
                if (!typed.isNull()) {
                    password = typed.toStdString();
                    continue;
                }
            }
            // The next attempt starts without the earlier password, so if one is needed the
            // question comes up afresh, without an old error above it.
            password.clear();
            if (prompts.confirm(caption, QString::fromStdString(e.text), QStringLiteral("Повторить"),
                                QStringLiteral("Открыть файл базы...")))
                continue;
            // An empty file name together with no session is the "gave up" outcome.
            return {std::nullopt, prompts.openFileName(QString::fromUtf8(kOpenDialogTitle))};
        }
    }
}

// Empty when no server has been remembered yet.
QString RememberedServer() { return UserSettings()->value(QLatin1String(kLastServerKey)).toString(); }

void RememberServer(const QString& conninfo) {
    const std::unique_ptr<QSettings> settings = WritableUserSettings();
    // Without writable settings the server is simply not remembered.
    if (!settings) return;
    settings->setValue(QLatin1String(kLastServerKey), conninfo);
    settings->sync();
}

#include "features/import/widgets/import_refused_banner.h"

#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/import/widgets/import_dialogs.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace kelvanto {

#define S(x) QStringLiteral(x)

QString ImportRefusedBanner::textFor(int refused) {
    return countOf(refused, u"change", u"changes") +
           pluralWord(refused, u" the server refused is kept on this computer and goes again",
                      u" the server refused are kept on this computer and go again") +
           S(" when the import resumes.");
}

ImportRefusedBanner::ImportRefusedBanner(QPointer<BackendOracleImportRepository> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)) {
    setObjectName(S("refusedBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 4, 4, 4);
    const QColor color = velmora::VelmoraThemes::current().scheme.error;
    auto* icon = new QLabel(this);
    icon->setPixmap(velmora::icon(S("cloud_off"), color).pixmap(18, 18));
    row->addWidget(icon, 0, Qt::AlignTop);
    m_text = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, nullptr, this);
    m_text->setObjectName(S("refusedText"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
    QPushButton* again = velmora::makeButton(S("Send again"), velmora::ButtonKind::text, QString(), this);
    again->setObjectName(S("sendRefusedAgain"));
    connect(again, &QPushButton::clicked, this, [this] { spawn(sendAgain(), S("Import")); });
    row->addWidget(again);
    QPushButton* drop = velmora::makeButton(S("Discard"), velmora::ButtonKind::text, QString(), this);
    drop->setObjectName(S("discardRefused"));
    connect(drop, &QPushButton::clicked, this, [this] { spawn(discard(), S("Import")); });
    row->addWidget(drop);
    if (m_store)
        connect(m_store.data(), &BackendOracleImportRepository::pendingChanged, this,
                &ImportRefusedBanner::refresh);
    refresh();
}

void ImportRefusedBanner::refresh() {
    const int refused = m_store ? m_store->refusedCount() : 0;
    setVisible(refused > 0);
    m_text->setText(textFor(refused));
    for (QPushButton* b : findChildren<QPushButton*>()) b->setEnabled(!m_sending);
}

QCoro::Task<void> ImportRefusedBanner::sendAgain() {
    QPointer<ImportRefusedBanner> self(this);
    if (!m_store || m_sending) co_return;
    m_sending = true;
    refresh();
    QPointer<BackendOracleImportRepository> store = m_store;
    try {
        co_await store->resendPending(true);
    } catch (...) {
        // What is refused again stays kept, and the count says so.
    }
    if (!self) co_return;
    m_sending = false;
    refresh();
}

QCoro::Task<void> ImportRefusedBanner::discard() {
    QPointer<ImportRefusedBanner> self(this);
    const QStringList actions{S("Cancel"), S("Discard")};
    const QString title = S("Discard the refused changes?");
    const QString text =
        S("This computer stops sending them, and the server keeps its own copy of those rows. "
          "The next time the import is reloaded from the server, this computer takes the "
          "server's copy.");
    const QString answer = co_await askChoice(this, title, text, actions);
    if (!self || answer != u"Discard" || !m_store) co_return;
    m_store->discardRefused();
}

}  // namespace kelvanto

#include "moc_import_refused_banner.cpp"

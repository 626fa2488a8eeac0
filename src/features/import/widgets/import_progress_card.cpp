#include "features/import/widgets/import_progress_card.h"

#include "core/diagnostics/spawn.h"
#include "core/widgets/chip_flow_layout.h"
#include "features/import/import_count_texts.h"
#include "features/import/import_screen_controller.h"
#include "features/import/widgets/import_refused_banner.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

#define S(x) QStringLiteral(x)

namespace {
bool unfinished(const ImportProgress& p) {
    return p.total < 1 || p.processed < p.total;
}

QString rgba(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return S("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}
}  // namespace

QString ImportProgressCard::titleFor(const ImportProgress& p) {
    if (!unfinished(p)) return S("Import complete");
    if (p.running)
        return p.waiting ? S("Waiting out the Companies House rate limit — resumes automatically (or Pause to stop)")
                         : S("Looking up companies…");
    return S("Paused");
}

QString ImportProgressCard::summaryFor(const ImportProgress& p) {
    QString s = S("%1 done · %2 to review · %3 failed")
                    .arg(import_texts::number(p.done), import_texts::number(p.needsReview),
                         import_texts::number(p.failed));
    if (p.duplicate > 0) s += S(" · %1 already added").arg(import_texts::number(p.duplicate));
    // Rows without a name count as processed: named here, the figures add up to the count.
    if (p.skipped > 0) s += S(" · %1 skipped").arg(import_texts::number(p.skipped));
    if (p.retriable > 0) s += S(" · %1 will retry").arg(import_texts::number(p.retriable));
    if (p.creditsUsed > 0) s += S(" · ") + import_texts::creditsUsed(p.creditsUsed);
    if (p.running && p.currentName && !p.currentName->isEmpty()) s += S(" · ") + *p.currentName;
    return s;
}

QString ImportProgressCard::bannerFor(const ImportProgress& p) {
    if (p.stoppedError)
        return S("Import stopped: ") + *p.stoppedError + S(". Your progress is saved — press Resume to continue.");
    if (p.running && p.stalled)
        return S(
            "No progress for a few minutes. The import keeps trying — check your internet connection. Your "
            "progress is saved.");
    return {};
}

QString ImportProgressCard::domainBannerText(int done, int total, int found) {
    QString s = S("Fetching domains  %1/%2").arg(import_texts::number(done), import_texts::number(total));
    if (found >= 1) s += S("  ·  %1 found").arg(import_texts::number(found));
    return s;
}

ImportProgressCard::ImportProgressCard(ImportScreenController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(S("importProgressCard"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_card = new velmora::Card(this, velmora::CardKind::outlined);
    column->addWidget(m_card);
    auto* titleRow = new QHBoxLayout;
    m_title = velmora::makeLabel(QString(), velmora::TextStyle::titleSmall, nullptr, m_card);
    m_title->setObjectName(S("progressTitle"));
    m_title->setWordWrap(true);
    m_count = velmora::makeLabel(QString(), velmora::TextStyle::labelLarge, nullptr, m_card);
    m_count->setObjectName(S("progressCount"));
    titleRow->addWidget(m_title, 1);
    titleRow->addWidget(m_count, 0, Qt::AlignTop);
    m_card->body()->addLayout(titleRow);
    m_bar = new velmora::LinearProgress(m_card);
    m_bar->setObjectName(S("progressBar"));
    m_card->body()->addWidget(m_bar);
    m_summary = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "onSurfaceVariant", m_card);
    m_summary->setObjectName(S("progressSummary"));
    m_summary->setWordWrap(true);
    m_card->body()->addWidget(m_summary);
    m_banner = new QFrame(m_card);
    m_banner->setObjectName(S("progressBanner"));
    auto* bannerRow = new QHBoxLayout(m_banner);
    m_bannerIcon = new QLabel(m_banner);
    m_bannerText = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, nullptr, m_banner);
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerIcon, 0, Qt::AlignTop);
    bannerRow->addWidget(m_bannerText, 1);
    m_card->body()->addWidget(m_banner);
    m_actions = new QWidget(m_card);
    m_actionFlow = new ChipFlowLayout(m_actions, 8);
    m_card->body()->addWidget(m_actions);

    column->addWidget(new ImportRefusedBanner(m_controller->services().store, this));

    m_domainBanner = new QFrame(this);
    m_domainBanner->setObjectName(S("domainBanner"));
    auto* domainRow = new QHBoxLayout(m_domainBanner);
    domainRow->setContentsMargins(12, 4, 4, 4);
    domainRow->addWidget(new velmora::BusyIndicator(m_domainBanner, 16));
    m_domainText = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, nullptr, m_domainBanner);
    m_domainText->setObjectName(S("domainBannerText"));
    domainRow->addWidget(m_domainText, 1);
    QPushButton* stop = velmora::makeButton(S("Stop"), velmora::ButtonKind::text, QString(), m_domainBanner);
    stop->setObjectName(S("stopDomains"));
    connect(stop, &QPushButton::clicked, m_controller, &ImportScreenController::stopFetchDomains);
    domainRow->addWidget(stop);
    column->addWidget(m_domainBanner);
    refresh();
}

void ImportProgressCard::refresh() {
    const ImportProgress& p = m_controller->progress();
    const std::optional<ImportScreenController::Starting>& starting = m_controller->starting();
    if (starting && !m_controller->stopping()) {
        // The sheet's rows are prepared and stored before the run starts: nothing to count or
        // press yet.
        m_title->setText(import_texts::startingTitle(starting->rows, starting->adding));
        m_count->clear();
        m_bar->setRange(0, 0);
        m_summary->setText(S("Preparing the rows — the look-ups start once they are saved."));
        m_banner->hide();
        m_domainBanner->hide();
        rebuildActions();
        return;
    }
    m_title->setText(m_controller->stopping() ? S("Stopping the current run…") : titleFor(p));
    m_count->setText(S("%1 / %2").arg(import_texts::number(p.processed), import_texts::number(p.total)));
    if (p.total <= 0) {
        m_bar->setRange(0, 0);
    } else {
        m_bar->setRange(0, 1000);
        m_bar->setValue(int(std::clamp(double(p.processed) / double(p.total), 0.0, 1.0) * 1000));
    }
    m_summary->setText(summaryFor(p));
    const QString banner = bannerFor(p);
    m_banner->setVisible(!banner.isEmpty());
    if (!banner.isEmpty()) {
        const velmora::VelmoraColorScheme& scheme = velmora::VelmoraThemes::current().scheme;
        const QColor color = p.stoppedError ? scheme.error : scheme.soft();
        m_bannerText->setText(banner);
        m_bannerText->setStyleSheet(S("color: %1;").arg(color.name()));
        m_bannerIcon->setPixmap(velmora::icon(p.stoppedError ? S("error") : S("warning"), color).pixmap(18, 18));
        m_banner->setStyleSheet(S("QFrame#progressBanner { background: %1; border-radius: 8px; }").arg(rgba(color, 0.1)));
    }
    m_domainBanner->setVisible(m_controller->fetching());
    m_domainText->setText(
        domainBannerText(m_controller->fetchDone(), m_controller->fetchTotal(), m_controller->fetchFound()));
    rebuildActions();
}

void ImportProgressCard::rebuildActions() {
    ImportScreenController* c = m_controller;
    const ImportProgress& p = c->progress();
    const bool stopping = c->stopping();
    struct Item {
        QString text;
        velmora::ButtonKind kind = velmora::ButtonKind::text;
        QString icon;
        std::function<void()> action;  // none: a spinner with `text`
    };
    QList<Item> items;
    const auto add = [&](const QString& text, velmora::ButtonKind kind, const QString& icon,
                         std::function<void()> action) {
        items.append({text, kind, icon, std::move(action)});
    };
    const auto spinner = [&](const QString& text = {}) { items.append({text, {}, {}, {}}); };
    const bool open = unfinished(p);
    if (open && p.running) add(S("Pause"), velmora::ButtonKind::outlined, S("pause"), [c] { c->pause(); });
    if (open && !p.running) add(S("Resume"), velmora::ButtonKind::filled, S("play_arrow"), [c] { c->resume(); });
    if (c->rematching()) spinner();
    else if (!p.running && p.needsReview > 0)
        add(S("Re-match %1 review rows").arg(import_texts::number(p.needsReview)),
            velmora::ButtonKind::outlined, S("auto_fix_high"),
            [c] { spawn(c->rematchReview(), S("Import")); });
    if (c->retrying()) spinner();
    else if (!p.running && p.failed > 0)
        add(S("Retry %1 failed").arg(import_texts::number(p.failed)), velmora::ButtonKind::outlined,
            S("refresh"), [c] { spawn(c->retryFailed(), S("Import")); });
    if (!p.running && !c->fetching()) {
        const int missing = c->starting() ? 0 : c->missingDomainCount();
        if (missing > 0)
            add(S("Fetch domains (%1)").arg(import_texts::number(missing)), velmora::ButtonKind::outlined,
                S("language"), [c] { spawn(c->fetchDomains(), S("Import")); });
    }
    if (c->exporting())
        spinner(c->exportTotal() > 0
                    ? S("Exporting %1/%2")
                          .arg(import_texts::number(c->exportDone()), import_texts::number(c->exportTotal()))
                    : QString());
    else {
        add(S("Export Excel"), velmora::ButtonKind::outlined, S("grid_on"), [c] { spawn(c->exportRows(true), S("Import")); });
        add(S("Export CSV"), velmora::ButtonKind::outlined, S("description"),
            [c] { spawn(c->exportRows(false), S("Import")); });
    }
    if (c->busy()) spinner(c->busyText());
    else
        add(S("Upload to server"), velmora::ButtonKind::outlined, S("cloud_upload"),
            [c] { spawn(c->uploadToServer(), S("Import")); });
    add(S("Clear"), velmora::ButtonKind::text, S("delete"), [c] { spawn(c->clear(), S("Import")); });
    if (c->starting() && !stopping) {
        // The sheet's rows are still being prepared: nothing on the import to act on yet.
        items.clear();
        spinner();
    }

    // Built again only when what they show changed, not on every snapshot of a run.
    QString key = stopping ? S("stopping") : S("open");
    for (const Item& item : items) key += (item.action ? S("\nbutton:") : S("\nspinner:")) + item.text;
    if (key == m_actionsKey) return;
    m_actionsKey = key;
    m_actionFlow->clear();
    for (const Item& item : items) {
        if (!item.action) {
            auto* box = new QWidget(m_actions);
            auto* row = new QHBoxLayout(box);
            row->setContentsMargins(4, 0, 4, 0);
            row->addWidget(new velmora::BusyIndicator(box, 18));
            if (!item.text.isEmpty())
                row->addWidget(velmora::makeLabel(item.text, velmora::TextStyle::bodySmall, nullptr, box));
            m_actionFlow->addWidget(box);
            continue;
        }
        QPushButton* b = velmora::makeButton(item.text, item.kind, item.icon, m_actions);
        b->setEnabled(!stopping);
        connect(b, &QPushButton::clicked, c, item.action);
        m_actionFlow->addWidget(b);
    }
}

QStringList ImportProgressCard::actionTexts() const {
    QStringList out;
    for (int i = 0; i < m_actionFlow->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(m_actionFlow->itemAt(i)->widget())) out.append(b->text());
    return out;
}

}  // namespace kelvanto

#include "moc_import_progress_card.cpp"

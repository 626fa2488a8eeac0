/*
 * Looks up companies by name or number and writes the chosen one onto a lead. Typing goes through
 * a timer before it searches, while Return, Retry and the opening query search directly; all of
 * them end in runSearch(), whose generation counter lets only the newest search change the sheet.
 * A chosen row goes to saveMatch(), which hands the write to runWrite() as a set of steps. The
 * page on show and the busy state change together in showFace(). showMatchCompanySheet() wraps the
 * sheet in one awaitable call that gives back the matched company number.
 */
#include "features/leads/lead_page/match_company_sheet.h"

#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/backend_company_repository.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/data/leads_write.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// Handed to spawn() with both the search and the save, so the two share one source label.
const QString kMatchCompanySheetSource = QStringLiteral("Leads");

// Gives back the label it was passed, so a makeLabel() call can be wrapped in place and its result
// still be stored or added to a layout.
QLabel* centred(QLabel* label) {
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

QLabel* bigIcon(const QString& name, ColorRole role, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setPixmap(icon(name, role).pixmap(40, 40));
    l->setAlignment(Qt::AlignCenter);
    return l;
}

}  // namespace

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Entries must be whole domains in lower case: initialQueryFor() lowers the address's
// domain and compares it exactly, so a subdomain of an entry does not count as free mail.
const QStringList& freeMailDomains() {
    static const QStringList domains{
        QStringLiteral("gmail.com"),      QStringLiteral("googlemail.com"), QStringLiteral("hotmail.com"),
        QStringLiteral("hotmail.co.uk"),  QStringLiteral("outlook.com"),    QStringLiteral("live.co.uk"),
        QStringLiteral("yahoo.com"),      QStringLiteral("yahoo.co.uk"),    QStringLiteral("icloud.com"),
        QStringLiteral("me.com"),         QStringLiteral("aol.com"),        QStringLiteral("aol.co.uk"),
        QStringLiteral("btinternet.com"), QStringLiteral("sky.com")};
    return domains;
}

QString initialQueryFor(const Lead& lead) {
    const QString organisation = lead.organisation.value_or(QString()).trimmed();
    if (!organisation.isEmpty()) return organisation;
    const QString email = lead.contactEmail.value_or(QString()).trimmed();
    const qsizetype at = email.lastIndexOf(QLatin1Char('@'));
    if (at < 0) return {};
    const QString domain = email.mid(at + 1).toLower();
    if (domain.isEmpty() || freeMailDomains().contains(domain)) return {};
    return domain.section(QLatin1Char('.'), 0, 0);
}

// Builds every face up front; later code only switches between them, so showFace() can be called
// at any time without making or deleting widgets. No search runs inside the constructor itself.
MatchCompanySheet::MatchCompanySheet(QWidget* context, QPointer<ApiClient> api,
                                     QPointer<BackendCompanyRepository> companies, Lead lead,
                                     std::chrono::milliseconds typingPause)
    : BottomSheet(context),
      m_api(std::move(api)),
      m_companies(std::move(companies)),
      m_lead(std::move(lead)) {
    setObjectName(QStringLiteral("matchCompanySheet"));
    // Single shot, so one pause in typing leads to one search instead of a repeating one.
    m_pause.setSingleShot(true);
    m_pause.setInterval(typingPause);

    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(8);
    col->addWidget(makeLabel(QStringLiteral("Match to a company"), TextStyle::titleLarge, nullptr, content));
    auto* line =
        makeLabel(QStringLiteral("A deal needs a company. Search Companies House and pick the match."),
                  TextStyle::bodySmall, "onSurfaceVariant", content);
    line->setWordWrap(true);
    col->addWidget(line);
    col->addWidget(makeLabel(QStringLiteral("Company name or number"), TextStyle::labelLarge,
                             "onSurfaceVariant", content));
    m_field = new QLineEdit(content);
    m_field->setObjectName(QStringLiteral("companySearch"));
    m_field->setClearButtonEnabled(false);
    m_field->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    QAction* clear = m_field->addAction(icon(QStringLiteral("close")), QLineEdit::TrailingPosition);
    clear->setToolTip(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("clearQuery"));
    connect(clear, &QAction::triggered, this, [this] {
        m_pause.stop();
        const QSignalBlocker block(m_field);
        m_field->clear();
        m_results.clear();
        m_searched = false;
        showFace(m_error ? QStringLiteral("error") : QStringLiteral("hint"));
    });
    // textChanged also fires when code sets the text, so code that fills the field has to block
    // signals or it would start the typing pause.
    connect(m_field, &QLineEdit::textChanged, this, [this, clear](const QString& t) {
        clear->setVisible(!t.isEmpty());
        onEdited(t);
    });
    // Return does not wait for the pause and skips the two-character minimum that onEdited() puts
    // on typing.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(m_field->text()); });
    connect(&m_pause, &QTimer::timeout, this, [this] { search(m_field->text().trimmed()); });
    col->addWidget(m_field);

    auto* bodyHost = new QWidget(content);
    m_body = new QStackedLayout(bodyHost);
    // The hint.
    m_hint = centred(makeLabel(QStringLiteral("Type at least two characters to search."),
                               TextStyle::bodySmall, "onSurfaceVariant", bodyHost));
    m_body->addWidget(m_hint);
    // A spinner, while searching or saving.
    m_spinner = new QWidget(bodyHost);
    auto* spinCol = new QVBoxLayout(m_spinner);
    spinCol->addWidget(new BusyIndicator(m_spinner, 32), 0, Qt::AlignCenter);
    m_body->addWidget(m_spinner);
    // The error.
    m_errorView = new QWidget(bodyHost);
    auto* errCol = new QVBoxLayout(m_errorView);
    errCol->addStretch(1);
    errCol->addWidget(bigIcon(QStringLiteral("error_outline"), ColorRole::error, m_errorView));
    m_errorText = centred(makeLabel(QString(), TextStyle::bodyMedium, nullptr, m_errorView));
    m_errorText->setObjectName(QStringLiteral("matchError"));
    errCol->addWidget(m_errorText);
    m_retry = makeButton(QStringLiteral("Retry"), ButtonKind::tonal, {}, m_errorView);
    // The error face serves failed searches and failed matches alike; from either one, Retry runs
    // a search with the text now in the field.
    connect(m_retry, &QPushButton::clicked, this, [this] { search(m_field->text()); });
    errCol->addWidget(m_retry, 0, Qt::AlignCenter);
    errCol->addStretch(2);
    m_body->addWidget(m_errorView);
    // No results.
    m_noneView = new QWidget(bodyHost);
    auto* noneCol = new QVBoxLayout(m_noneView);
    noneCol->addStretch(1);
    noneCol->addWidget(bigIcon(QStringLiteral("search_off"), ColorRole::onSurfaceVariant, m_noneView));
    m_noneText = centred(makeLabel(QString(), TextStyle::bodyMedium, nullptr, m_noneView));
    m_noneText->setObjectName(QStringLiteral("noCompanies"));
    noneCol->addWidget(m_noneText);
    noneCol->addWidget(
        centred(makeLabel(QStringLiteral("Try the registered name rather than a trading name."),
                          TextStyle::bodySmall, "onSurfaceVariant", m_noneView)));
    noneCol->addStretch(2);
    m_body->addWidget(m_noneView);
    // Results.
    m_list = new QListWidget(bodyHost);
    m_list->setObjectName(QStringLiteral("companyResults"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWordWrap(true);
    // Keyboard activation and mouse clicks arrive by different signals, and on some platforms a
    // single click raises both. choose() turns the second one away once m_saving is set.
    connect(m_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(m_list->row(item)); });
    m_body->addWidget(m_list);
    // Gives the results three quarters of the window's height less 200 pixels, but at least 260. A
    // window 900 high gives 675 - 200 = 475; one 600 high would give 250 and so gets 260, as does
    // a sheet without a context.
    bodyHost->setMinimumHeight(
        qMax(260, context && context->window() ? context->window()->height() * 3 / 4 - 200 : 260));
    col->addWidget(bodyHost, 1);
    setContent(content);

    // The start query is searched through a zero timer with the sheet as its context: it runs once
    // the event loop is reached, after the constructor has returned, and is dropped if the sheet
    // is destroyed before that.
    const QString initial = initialQueryFor(m_lead);
    {
        // Blocked so that the start text does not reach onEdited(), which would start the pause
        // and search the same text a second time. The clear icon depends on the same signal, so
        // its visibility is set by hand below.
        const QSignalBlocker block(m_field);
        m_field->setText(initial);
    }
    clear->setVisible(!initial.isEmpty());
    showFace(QStringLiteral("hint"));
    // A start query is searched at once, whatever its length.
    if (!initial.isEmpty()) QTimer::singleShot(0, this, [this, initial] { search(initial); });
    QTimer::singleShot(0, m_field, [f = m_field] { f->setFocus(); });
}

// Each edit cancels the pending search before deciding on a new one. With the default pause of 400
// ms, "acme" typed at 100 ms a letter gives one search, 400 ms after the "e". Spaces at the ends
// do not count, so "a " is still too short.
void MatchCompanySheet::onEdited(const QString& text) {
    m_pause.stop();
    if (text.trimmed().size() >= 2) {
        m_pause.start();
        return;
    }
    // Emptying the data is enough to make rows still held by the list widget unchoosable, since
    // choose() checks its row number against m_results.
    m_results.clear();
    m_searched = false;
    // An error stays until the next search starts.
    if (!m_saving) showFace(m_error ? QStringLiteral("error") : QStringLiteral("hint"));
}

// Stopping the pause keeps a Return pressed while it runs from being followed by a second search
// for the same text.
void MatchCompanySheet::search(const QString& text) {
    m_pause.stop();
    spawn(runSearch(text.trimmed()), kMatchCompanySheetSource);
}

// Takes the text by value because the coroutine goes on after the caller's string is gone. The
// sheet can be closed during the wait, so self is tested before any member is touched again.
QCoro::Task<void> MatchCompanySheet::runSearch(QString text) {
    QPointer<MatchCompanySheet> self(this);
    // Only the latest search's answer, spinner and error are shown.
    const int generation = ++m_searchGeneration;
    // onEdited() goes back to the error face for as long as m_error is set, so the old error has
    // to be dropped here, not only covered by the spinner.
    m_error.reset();
    showFace(QStringLiteral("searching"));
    QPointer<BackendCompanyRepository> companies = m_companies;
    try {
        // Thrown inside the try, so a missing repository ends on the error face just as a failed
        // request does.
        if (!companies) throw std::runtime_error("Company search is not available.");
        QList<CompanySearchResult> found = co_await companies->search(text);
        // If search 1 for "ac" answers after search 2 for "acme" has begun, it compares 1 with 2
        // and leaves: it changes no face and emits no searchFinished().
        if (!self || generation != m_searchGeneration) co_return;
        m_results = std::move(found);
        m_searched = true;
        m_noneText->setText(QStringLiteral("No companies found for “") + text + QStringLiteral("”."));
        fillResults();
        showFace(m_results.isEmpty() ? QStringLiteral("none") : QStringLiteral("results"));
    } catch (...) {
        const QString failure = failureDetail(std::current_exception());
        if (!self || generation != m_searchGeneration) co_return;
        m_error = QStringLiteral("Search failed: ") + failure + u'.';
        m_errorText->setText(*m_error);
        showFace(QStringLiteral("error"));
    }
    emit searchFinished();
}

// Adds one item for each entry of m_results, in the same order and skipping none. That must stay
// so, because choose() uses the list's row number as an index into m_results.
void MatchCompanySheet::fillResults() {
    m_list->clear();
    for (const CompanySearchResult& r : m_results) {
        // Absent or empty parts are left out so that no stray separator appears: a company with no
        // address snippet reads "01234567 · active".
        QStringList parts{r.companyNumber};
        if (r.status && !r.status->isEmpty()) parts << *r.status;
        if (r.addressSnippet && !r.addressSnippet->isEmpty()) parts << *r.addressSnippet;
        // Matches the word anywhere in the lower-cased status. A dissolved company gets the chip
        // in place of the chevron, but its row can still be chosen.
        const bool dissolved = r.status.value_or(QString()).toLower().contains(QStringLiteral("dissolved"));
        auto* item = new QListWidgetItem(m_list);
        auto* row = new QWidget();
        row->setObjectName(QStringLiteral("companyResult"));
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(8, 6, 8, 6);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(2);
        texts->addWidget(makeLabel(r.title, TextStyle::bodyLarge, nullptr, row));
        auto* sub = new ElidedLabel(parts.join(QStringLiteral(" · ")), row);
        sub->setObjectName(QStringLiteral("resultSubtitle"));
        texts->addWidget(sub);
        h->addLayout(texts, 1);
        if (dissolved) {
            auto* chip = makeLabel(QStringLiteral("Dissolved"), TextStyle::labelSmall, nullptr, row);
            chip->setObjectName(QStringLiteral("dissolvedChip"));
            chip->setStyleSheet(
                QStringLiteral("background: %1; color: %2; border-radius: 8px; padding: 2px 8px;")
                    .arg(VelmoraThemes::color(ColorRole::errorContainer).name(),
                         VelmoraThemes::color(ColorRole::onErrorContainer).name()));
            h->addWidget(chip);
        } else {
            auto* chevron = new QLabel(row);
            chevron->setPixmap(icon(QStringLiteral("chevron_right")).pixmap(20, 20));
            h->addWidget(chevron);
        }
        // A list item does not take its size from the widget set on it, so the hint is copied
        // over, and only after the row has all its parts.
        item->setSizeHint(row->sizeHint());
        m_list->setItemWidget(item, row);
    }
}

// The row can be out of range when the results were cleared under a list still holding rows. The
// record is passed by value, so a later search may replace m_results while the save runs.
void MatchCompanySheet::choose(int row) {
    if (m_saving || row < 0 || row >= m_results.size()) return;
    spawn(saveMatch(m_results.at(row)), kMatchCompanySheetSource);
}

QCoro::Task<void> MatchCompanySheet::saveMatch(CompanySearchResult result) {
    QPointer<MatchCompanySheet> self(this);
    const qint64 leadId = m_lead.leadId;
    const QString number = result.companyNumber;
    const QString title = result.title;
    // Captures plain copies and not the sheet, so the change can be sent whether or not the sheet
    // still exists. The steps below that do touch the sheet test a QPointer first.
    const LeadsChange change = [leadId, number, title](LeadsRepository& repo, WriteTicket ticket) {
        return repo.updateLead(ticket, leadId, number, title);
    };
    QPointer<MatchCompanySheet> sheet(this);
    WriteSteps steps;
    steps.show = [sheet] {
        if (!sheet) return;
        sheet->m_saving = true;
        sheet->showFace(QStringLiteral("saving"));
    };
    steps.send = [api = m_api, change](WriteTicket ticket) { return sendLeadsChange(ticket, api, change); };
    steps.reread = m_pageReread;
    // The number is stored before done(), because showMatchCompanySheet() reads it once the
    // dialog's result arrives.
    steps.onDone = [sheet, number] {
        if (!sheet) return;
        sheet->m_saving = false;
        sheet->m_chosen = number;
        sheet->done(QDialog::Accepted);
    };
    steps.words = WriteWords{QStringLiteral("Couldn’t match this lead"), QStringLiteral("the match"),
                             QStringLiteral("saved")};
    // What came of it is said in the sheet's own error face.
    const SayText sayInSheet = [sheet](const QString& text) {
        if (!sheet) return;
        // Kept in m_error as well as in the label, so that a short edit afterwards leaves this
        // message on show as it would a search error.
        sheet->m_error = text;
        sheet->m_errorText->setText(text);
        sheet->showFace(QStringLiteral("error"));
    };
    // The page behind reads itself again once the server answers, when it said how.
    QObject* owner = m_pageReread && parentWidget() ? static_cast<QObject*>(parentWidget()) : this;
    const WriteOutcome outcome = co_await runWrite(owner, sayInSheet, std::move(steps));
    // After done nothing is left to do, since onDone closes the sheet. Otherwise the sheet stays
    // open, and lowering m_saving lets choose() accept a row again.
    if (!self || outcome == WriteOutcome::done) co_return;
    m_saving = false;
    emit matchFailed();
}

// Searching and saving share the spinner, but only "saving" makes the sheet busy, and moving to
// another face lifts that. A name without a branch of its own, such as "results", shows the list.
void MatchCompanySheet::showFace(const QString& face) {
    m_face = face;
    setBusy(face == QStringLiteral("saving"));
    if (face == QStringLiteral("hint"))
        m_body->setCurrentWidget(m_hint);
    else if (face == QStringLiteral("searching") || face == QStringLiteral("saving"))
        m_body->setCurrentWidget(m_spinner);
    else if (face == QStringLiteral("error"))
        m_body->setCurrentWidget(m_errorView);
    else if (face == QStringLiteral("none"))
        m_body->setCurrentWidget(m_noneView);
    else
        m_body->setCurrentWidget(m_list);
}

// Holds the sheet in a QPointer because it may be deleted by the time the result arrives; the
// number is read only if it still exists, and otherwise the answer is none.
QCoro::Task<std::optional<QString>> showMatchCompanySheet(QWidget* context, QPointer<ApiClient> api,
                                                          QPointer<BackendCompanyRepository> companies,
                                                          Lead lead, std::chrono::milliseconds typingPause,
                                                          PageReread reread) {
    QPointer<MatchCompanySheet> sheet =
        new MatchCompanySheet(context, std::move(api), std::move(companies), std::move(lead), typingPause);
    // Set before open(), so it is in place before the user can choose a row; saveMatch() copies it
    // at that point.
    sheet->setPageReread(std::move(reread));
    sheet->open();
    const int result = co_await dialogResult(sheet.data());
    if (result == QDialog::Accepted && sheet) co_return sheet->chosenCompanyNumber();
    co_return std::nullopt;
}

}  // namespace kelvanto

#include "moc_match_company_sheet.cpp"

/*
 * Lets the administrator search the companies already held and pick the one a duplicate is merged
 * into. Typing restarts a short timer; the timer, Return, Retry and the clear button lead to
 * searchNow(), which starts the coroutine run(). Each run takes a new generation number, and only
 * the newest may change the list or the error. run() records its outcome in m_loading, m_searched,
 * m_error and the model, and refresh() alone turns these into the page on show. Choosing a row
 * stores the company and accepts the sheet, and showPickMergeTargetSheet() hands it to the caller.
 */
#include "features/admin/duplicates/pick_merge_target_sheet.h"

#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "features/admin/admin_services.h"
#include "features/admin/duplicates/held_company_rows.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

namespace {

const QString kPickMergeTargetSheetSource = QStringLiteral("Choose merge target");

// One value shared by all sheets, returned by reference so that setSearchDelay() can write to it.
std::chrono::milliseconds& delay() {
    static std::chrono::milliseconds d{350};
    return d;
}

QLabel* muted(const QString& text, QWidget* parent, bool centred = false) {
    QLabel* l = velmora::makeLabel(text, velmora::TextStyle::bodySmall, "onSurfaceVariant", parent);
    l->setWordWrap(true);
    if (centred) l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    return l;
}

}  // namespace

std::chrono::milliseconds PickMergeTargetSheet::searchDelay() {
    return delay();
}

void PickMergeTargetSheet::setSearchDelay(std::chrono::milliseconds d) {
    // The constructor copies the delay into its timer, so a change reaches only sheets built
    // afterwards.
    delay() = d;
}

PickMergeTargetSheet::PickMergeTargetSheet(QString duplicateName, QString initialQuery, QWidget* context)
    : velmora::BottomSheet(context) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("pickMergeTargetSheet"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(delay());

    auto* body = new QWidget(this);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(16, 4, 16, 16);
    col->setSpacing(10);
    col->addWidget(velmora::makeLabel(QStringLiteral("Merge into which company?"), TextStyle::titleLarge,
                                      "onSurface", body));
    QLabel* intro =
        muted(QStringLiteral("“") + duplicateName +
                  QStringLiteral("” will be merged into whichever company you pick. Only companies "
                                 "already in the system are listed — a merge moves records onto an "
                                 "existing company."),
              body);
    intro->setObjectName(QStringLiteral("pickIntro"));
    // The text contains a company name; plain text keeps characters such as < or & in it from
    // being read as markup.
    intro->setTextFormat(Qt::PlainText);
    col->addWidget(intro);

    // The initial text is set before textChanged is connected, so it does not start the timer.
    // showEvent() runs the first search instead.
    m_field = new QLineEdit(initialQuery, body);
    m_field->setObjectName(QStringLiteral("pickSearchField"));
    m_field->setPlaceholderText(QStringLiteral("Company name or number"));
    m_field->setAccessibleName(QStringLiteral("Company name or number"));
    m_field->addAction(velmora::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumHeight(44);
    m_field->setMaxLength(160);
    col->addWidget(m_field);
    col->addWidget(muted(
        QStringLiteral("Suffixes are ignored, so \"LG Energy\" finds \"LG ENERGY GROUP LIMITED\"."), body));
    m_progress = new velmora::LinearProgress(body);
    m_progress->setRange(0, 0);
    m_progress->setFixedHeight(4);
    // Keeps its place when hidden, so the list does not jump.
    QSizePolicy keep = m_progress->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_progress->setSizePolicy(keep);
    m_progress->hide();
    col->addWidget(m_progress);

    m_area = new QStackedWidget(body);
    m_errorPage = new QWidget(m_area);
    auto* errorCol = new QVBoxLayout(m_errorPage);
    errorCol->setContentsMargins(0, 8, 0, 8);
    m_errorLabel = velmora::makeLabel(QString(), TextStyle::bodyMedium, "error", m_errorPage);
    m_errorLabel->setObjectName(QStringLiteral("pickError"));
    m_errorLabel->setWordWrap(true);
    errorCol->addWidget(m_errorLabel);
    QPushButton* retry = velmora::makeButton(QStringLiteral("Retry"), velmora::ButtonKind::outlined,
                                             QStringLiteral("refresh"), m_errorPage);
    retry->setObjectName(QStringLiteral("pickRetry"));
    errorCol->addWidget(retry, 0, Qt::AlignLeft);
    errorCol->addStretch();

    m_promptPage = new QWidget(m_area);
    auto* promptCol = new QVBoxLayout(m_promptPage);
    promptCol->setContentsMargins(0, 16, 0, 16);
    QLabel* prompt = muted(QStringLiteral("Type at least two characters."), m_promptPage, true);
    prompt->setObjectName(QStringLiteral("pickPrompt"));
    promptCol->addWidget(prompt);
    promptCol->addStretch();

    m_nothingPage = new QWidget(m_area);
    auto* nothingCol = new QVBoxLayout(m_nothingPage);
    nothingCol->setContentsMargins(0, 16, 0, 16);
    nothingCol->setSpacing(6);
    QLabel* nothing = velmora::makeLabel(QStringLiteral("No company held under that name or number."),
                                         TextStyle::bodyMedium, "onSurface", m_nothingPage);
    nothing->setAlignment(Qt::AlignHCenter);
    nothing->setWordWrap(true);
    nothingCol->addWidget(nothing);
    nothingCol->addWidget(
        muted(QStringLiteral("If the right company genuinely is not in the system yet, add it to "
                             "your watch list first — then come back and merge."),
              m_nothingPage, true));
    nothingCol->addStretch();

    m_model = new HeldCompaniesModel(this);
    m_list = new QListView(m_area);
    m_list->setObjectName(QStringLiteral("pickResults"));
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is made its parent to have it
    // deleted along with the list.
    m_list->setItemDelegate(new HeldCompanyDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // The rows sit on the sheet's own surface.
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    m_list->setMouseTracking(true);
    // Holds because HeldCompanyDelegate gives every row the same height. Rows of differing heights
    // would be laid out wrongly with this on.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The stack makes the first page added its current one, which here is the error page; the
    // refresh() at the end of the constructor replaces it with the right one.
    for (QWidget* page : {m_errorPage, m_promptPage, m_nothingPage, static_cast<QWidget*>(m_list)})
        m_area->addWidget(page);
    col->addWidget(m_area, 1);
    setContent(body);
    // Results come and go as the user types: a set height keeps the sheet from jumping.
    setResizable(0.7, 0.85);

    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        // The clear button empties the field: back to the prompt at once.
        if (text.isEmpty()) {
            searchNow();
            return;
        }
        // Starting a running timer begins its wait again, so only a pause in typing searches. With
        // a 350 ms delay, keys at 0, 200 and 400 ms lead to one search at 750 ms.
        m_timer.start();
    });
    connect(&m_timer, &QTimer::timeout, this, &PickMergeTargetSheet::searchNow);
    connect(m_field, &QLineEdit::returnPressed, this, &PickMergeTargetSheet::searchNow);
    connect(retry, &QPushButton::clicked, this, &PickMergeTargetSheet::searchNow);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { choose(index.row()); });
    // Activation lets a row be chosen from the keyboard as well as by a click.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) { choose(index.row()); });
    // Without this, a wait still running when the sheet closes would start a search for a sheet
    // that is already finished.
    connect(this, &QDialog::finished, &m_timer, &QTimer::stop);
    refresh();
}

// Names the page from what the stack really shows, not from the state flags, so it reports what
// the last refresh() decided.
QString PickMergeTargetSheet::face() const {
    QWidget* shown = m_area->currentWidget();
    if (shown == m_errorPage) return QStringLiteral("error");
    if (shown == m_promptPage) return QStringLiteral("prompt");
    if (shown == m_nothingPage) return QStringLiteral("nothing");
    return QStringLiteral("results");
}

QString PickMergeTargetSheet::errorText() const {
    // The label keeps its last text after a later search succeeds, so m_error decides whether that
    // text still counts.
    return m_error ? m_errorLabel->text() : QString();
}

void PickMergeTargetSheet::showEvent(QShowEvent* event) {
    velmora::BottomSheet::showEvent(event);
    // A sheet can be shown more than once, for example after being hidden; the focus and the first
    // search belong to the first time only.
    if (m_started) return;
    m_started = true;
    m_field->setFocus();
    // A name long enough is searched once the sheet has been drawn.
    if (m_field->text().trimmed().size() >= 2) QTimer::singleShot(0, this, &PickMergeTargetSheet::searchNow);
}

void PickMergeTargetSheet::searchNow() {
    // Return or Retry may come while the timer is still waiting; stopping it prevents a second
    // search for the same text.
    m_timer.stop();
    spawn(run(m_field->text()), kPickMergeTargetSheetSource);
}

void PickMergeTargetSheet::choose(int row) {
    // Also covers an invalid index, whose row is -1.
    if (row < 0 || row >= m_model->companies().size()) return;
    // Must be stored before accept(), which emits finished; the handler in
    // showPickMergeTargetSheet() reads the choice at that point.
    m_chosen = m_model->companies().at(row);
    accept();
}

// Takes the text by value because the coroutine outlives the call that started it, and the field
// may change while it waits.
QCoro::Task<void> PickMergeTargetSheet::run(QString text) {
    const QString query = text.trimmed();
    // Any reply still on its way is out of date from here on.
    const quint64 generation = ++m_generation;
    // The generation has already been raised here, so shortening the text also outdates a search
    // in flight: its late reply cannot fill the list just emptied.
    if (query.size() < 2) {
        m_model->setCompanies({});
        m_searched = false;
        m_loading = false;
        refresh();
        emit searchFinished();
        co_return;
    }
    // The sheet may be destroyed during the wait below. This pointer then turns null, and no
    // member may be touched before it has been checked.
    QPointer<PickMergeTargetSheet> self(this);
    m_loading = true;
    // Clearing the old error takes a retry off the error page at once. The model is left alone, so
    // earlier results stay in view under the progress bar until the reply comes.
    m_error = nullptr;
    refresh();
    const QPointer<ApiClient> api = AdminServices::installed().api;
    std::optional<QList<HeldCompany>> found;
    // The failure is only kept here, because the checks after the try block must pass before it
    // may be written to the sheet.
    std::exception_ptr failure;
    try {
        // A missing client takes the same path as a failed search, so it too ends up as text on
        // the error page.
        if (!api) throw std::runtime_error("The program is closing.");
        CompanyMergeRepository merges(*api);
        found = co_await merges.searchHeld(query);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // If "ab" runs as generation 1 and "abc" as 2, a late reply to "ab" finds 1 != 2 and is
    // dropped. m_loading stays as it is, since it now belongs to the newer search. The signal is
    // still emitted, so each run that outlasts its wait reports its end.
    if (generation != m_generation) {
        emit searchFinished();
        co_return;
    }
    // An empty list is still a successful search and leads to the "nothing" page; only a missing
    // value means failure.
    if (found)
        m_model->setCompanies(std::move(*found));
    else
        m_error = failure;
    m_loading = false;
    m_searched = true;
    refresh();
    // Comes after refresh(), so a listener finds the final page already on show.
    emit searchFinished();
}

// The order of the tests matters. An error wins even if the model still holds older rows, and "not
// searched yet" comes before "no rows", so an untouched sheet prompts instead of claiming nothing
// was found. During the first search m_searched is still false, so the prompt stays under the
// progress bar.
void PickMergeTargetSheet::refresh() {
    m_progress->setVisible(m_loading);
    if (m_error) {
        m_errorLabel->setText(QStringLiteral("Couldn’t search: ") + failureDetail(m_error) + u'.');
        m_area->setCurrentWidget(m_errorPage);
    } else if (!m_searched) {
        m_area->setCurrentWidget(m_promptPage);
    } else if (m_model->rowCount() == 0) {
        m_area->setCurrentWidget(m_nothingPage);
    } else {
        m_area->setCurrentWidget(m_list);
    }
}

QCoro::Task<std::optional<HeldCompany>> showPickMergeTargetSheet(QWidget* context, QString duplicateName,
                                                                 QString initialQuery) {
    QPointer<PickMergeTargetSheet> sheet =
        new PickMergeTargetSheet(std::move(duplicateName), std::move(initialQuery), context);
    // The choice is read when the sheet finishes, before it goes.
    auto chosen = std::make_shared<std::optional<HeldCompany>>();
    // Connected before the sheet opens, so its finish cannot be missed. The shared pointer keeps
    // the result alive independently of the sheet, and the raw pointer in the handler is good
    // because the connection ends with the sheet. Closing without a choice leaves the result
    // empty.
    QObject::connect(sheet.data(), &QDialog::finished, sheet.data(),
                     [chosen, s = sheet.data()] { *chosen = s->chosen(); });
    sheet->open();
    co_await velmora::dialogResult(sheet.data());
    co_return *chosen;
}

}  // namespace kelvanto

#include "moc_pick_merge_target_sheet.cpp"

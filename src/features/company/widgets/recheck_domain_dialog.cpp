/*
 * Asks the user which website domain belongs to a company and hands the choice back without
 * storing it. Opening the dialog starts an asynchronous lookup by company name, while the field,
 * the search link and the buttons already work. The lookup's state lives in m_loading, m_error and
 * m_candidates, and showCandidates() rebuilds the middle section from those three. Tapping a
 * suggestion just fills the field, so typed and picked domains go through the same save(). Each
 * choice ends in finishWith(), which stores the outcome and closes; Cancel closes with no outcome
 * stored.
 */
#include "features/company/widgets/recheck_domain_dialog.h"

#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/link_launcher.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/widgets/web_link_dialog.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <exception>
#include <functional>
#include <stdexcept>

namespace kelvanto {

using namespace velmora;

namespace {

// Serves as window title, as heading and as the name under which the question is noted with
// DialogAnswers, so changing it changes all three.
const QString kTitle = QStringLiteral("Company domain");

// One suggested domain: tapping it fills the field.
class CandidateRow : public QFrame {
public:
    // May be left unset; a tap then does nothing.
    std::function<void()> onTap;

    CandidateRow(const DomainResult& candidate, QWidget* parent) : QFrame(parent) {
        setObjectName(QStringLiteral("domainCandidate"));
        setAccessibleName(candidate.domain);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground, true);
        setAttribute(Qt::WA_Hover, true);
        // The class has no Q_OBJECT, so style sheets know it as a QFrame; the selector has to name
        // QFrame with the object name.
        setStyleSheet(QStringLiteral("QFrame#domainCandidate { border-radius: 6px; }"
                                     "QFrame#domainCandidate:hover { background: %1; }")
                          .arg(cssColor(VelmoraThemes::color(ColorRole::onSurface), 0.08)));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 4, 8, 4);
        row->setSpacing(8);
        auto* texts = new QVBoxLayout();
        texts->setSpacing(0);
        auto* title = new ElidedLabel(candidate.domain, this);
        setTextStyle(title, TextStyle::bodyMedium);
        title->setObjectName(QStringLiteral("candidateDomain"));
        texts->addWidget(title);
        // A confidence of 87 and an organisation "Example Ltd" give "87% match · Example Ltd";
        // without an organisation the text ends after "match".
        QString subtitle = QStringLiteral("%1% match").arg(candidate.confidence);
        if (candidate.organisation && !candidate.organisation->isEmpty())
            subtitle += QStringLiteral(" · ") + *candidate.organisation;
        auto* sub = new ElidedLabel(subtitle, this);
        setTextStyle(sub, TextStyle::bodySmall);
        setTone(sub, "onSurfaceVariant");
        sub->setObjectName(QStringLiteral("candidateDetail"));
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        row->addWidget(new IconLabel(QStringLiteral("check"), 18, ColorRole::primary, this));
    }

protected:
    // Fires on release, and only while the pointer is still over the row, so a press can be called
    // off by dragging away.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
        event->accept();
    }
    // Accepting the press makes this row the receiver of the matching release. The default would
    // ignore the press and pass it to the parent, and the tap would never arrive.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

// As high as its content up to `maxHeight`; it scrolls beyond that.
class FittedScrollArea : public QScrollArea {
public:
    FittedScrollArea(int maxHeight, QWidget* parent) : QScrollArea(parent), m_max(maxHeight) {
        // A fixed vertical policy makes the layout take the hinted height as it is, which is what
        // makes the area fit its content.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // With no frame and a limit of 220, content 90 px high gives a height of 90 and content 400 px
    // high gives 220 with scrolling. Without a widget the content counts as 0.
    QSize sizeHint() const override {
        const int content = widget() ? widget()->sizeHint().height() : 0;
        return {QScrollArea::sizeHint().width(), qMin(m_max, content + 2 * frameWidth())};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_max;
};

}  // namespace

RecheckDomainDialog::RecheckDomainDialog(QPointer<BackendCompanyRepository> repository, QString companyName,
                                         std::optional<QString> currentDomain, QWidget* parent)
    : QDialog(parent),
      m_repository(std::move(repository)),
      m_companyName(std::move(companyName)),
      m_currentDomain(std::move(currentDomain)) {
    setObjectName(QStringLiteral("recheckDomainDialog"));
    setWindowTitle(kTitle);
    // The width is fixed, so when the section changes, adjustSize() alters the height alone.
    setFixedWidth(460);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(8);
    col->addWidget(makeLabel(kTitle, TextStyle::titleLarge, "onSurface", this));
    auto* intro =
        makeLabel(QStringLiteral("The automatic lookup uses the company name, so re-running it gives the "
                                 "same result. Pick the right domain below, type it in, or search Google "
                                 "— then Save. Or mark it as having no website."),
                  TextStyle::bodySmall, "onSurfaceVariant", this);
    intro->setWordWrap(true);
    col->addWidget(intro);
    col->addSpacing(4);

    auto* fieldLabel = makeLabel(QStringLiteral("Domain"), TextStyle::labelMedium, "onSurfaceVariant", this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("domainField"));
    m_field->setPlaceholderText(QStringLiteral("example.co.uk"));
    m_field->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_field->setMaxLength(2000);
    m_field->setText(m_currentDomain.value_or(QString()));
    fieldLabel->setBuddy(m_field);
    col->addWidget(fieldLabel);
    col->addWidget(m_field);
    m_fieldError = makeLabel(QString(), TextStyle::bodySmall, "error", this);
    m_fieldError->setObjectName(QStringLiteral("domainFieldError"));
    m_fieldError->setWordWrap(true);
    m_fieldError->hide();
    col->addWidget(m_fieldError);

    auto* search = makeButton(QStringLiteral("Search Google for the website"), ButtonKind::text,
                              QStringLiteral("search"), this);
    search->setObjectName(QStringLiteral("searchWebsite"));
    search->setAutoDefault(false);
    connect(search, &QPushButton::clicked, this, [this] {
        // The search hands back a message when there is something to tell the user; nothing is
        // shown otherwise. The dialog stays open either way.
        if (const auto message = searchCompanyDomain(m_companyName, m_currentDomain))
            showSnack(this, *message);
    });
    col->addWidget(search, 0, Qt::AlignLeft);
    col->addWidget(makeDivider(this));

    // A lasting slot in the middle of the dialog. showCandidates() swaps the single widget inside
    // it, so the field above and the buttons below stay untouched.
    m_section = new QVBoxLayout();
    m_section->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_section);

    auto* actions = new QHBoxLayout();
    actions->setSpacing(8);
    actions->addStretch(1);
    auto* cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, this);
    cancel->setObjectName(QStringLiteral("recheckCancel"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    actions->addWidget(cancel);
    auto* noDomain = makeButton(QStringLiteral("No domain"), ButtonKind::text, {}, this);
    noDomain->setObjectName(QStringLiteral("recheckNoDomain"));
    connect(noDomain, &QPushButton::clicked, this, [this] { finishWith(RecheckDomainOutcome::none()); });
    actions->addWidget(noDomain);
    // Stays null when there is no current domain to clear; the loop over the buttons below skips
    // it.
    QPushButton* clear = nullptr;
    if (!m_currentDomain.value_or(QString()).isEmpty()) {
        clear = makeButton(QStringLiteral("Clear"), ButtonKind::text, {}, this);
        clear->setObjectName(QStringLiteral("recheckClear"));
        connect(clear, &QPushButton::clicked, this, [this] { finishWith(RecheckDomainOutcome::cleared()); });
        actions->addWidget(clear);
    }
    auto* save = makeButton(QStringLiteral("Save"), ButtonKind::filled, {}, this);
    save->setObjectName(QStringLiteral("recheckSave"));
    connect(save, &QPushButton::clicked, this, &RecheckDomainDialog::save);
    actions->addWidget(save);
    // QDialog makes its push buttons auto-default, and Enter in the field would then also click
    // one of them. With that off, Enter reaches save() once, through returnPressed.
    for (QPushButton* b : {cancel, noDomain, clear, save})
        if (b) {
            b->setAutoDefault(false);
            b->setDefault(false);
        }
    col->addSpacing(8);
    col->addLayout(actions);

    connect(m_field, &QLineEdit::returnPressed, this, &RecheckDomainDialog::save);
    // Any change of the text takes the refusal message away, whether typed or filled in by a
    // suggestion.
    connect(m_field, &QLineEdit::textChanged, m_fieldError, &QWidget::hide);
    m_field->setFocus();
    showCandidates();
    // A QCoro task runs at once up to its first real wait, so the busy row is normally in place
    // before the constructor returns.
    spawn(loadCandidates(), QStringLiteral("RecheckDomainDialog"));
}

// Sets the loading state, waits for the repository and then publishes candidates or error
// together. The results stay in local variables until the dialog is known to be alive, because it
// may be closed and deleted during the wait.
QCoro::Task<void> RecheckDomainDialog::loadCandidates() {
    QPointer<RecheckDomainDialog> self(this);
    m_loading = true;
    m_error.reset();
    showCandidates();
    QList<DomainResult> found;
    std::optional<QString> error;
    try {
        // Thrown inside the try so that a missing repository ends like a failed lookup, with a
        // message in the section and the field still usable.
        if (!m_repository) throw std::runtime_error("no company repository");
        QPointer<BackendCompanyRepository> repository = m_repository;
        found = co_await repository->findDomainCandidates(m_companyName);
    } catch (...) {
        error = failureDetail(std::current_exception());
    }
    // Must come before any member is touched: after the wait `this` may be gone. The catch block
    // above keeps to locals for the same reason.
    if (!self) co_return;
    // A failure leaves an empty list, not an unset one; m_error is what tells it apart from a
    // lookup that found nothing.
    m_candidates = error ? QList<DomainResult>() : found;
    m_error = error;
    m_loading = false;
    showCandidates();
}

// Rebuilds the section from the current state: loading comes first, then the empty or failed case,
// then the list. Call it after each change of m_loading, m_error or m_candidates, since nothing
// else refreshes the section.
void RecheckDomainDialog::showCandidates() {
    if (m_sectionContent) {
        // deleteLater() acts only once control is back in the event loop. Hiding the old content
        // and taking it out of the layout keeps it from showing beside the new one until then.
        m_sectionContent->hide();
        m_section->removeWidget(m_sectionContent);
        m_sectionContent->deleteLater();
    }
    m_sectionContent = new QWidget(this);
    m_sectionContent->setObjectName(QStringLiteral("candidatesSection"));
    auto* col = new QVBoxLayout(m_sectionContent);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    const QList<DomainResult> candidates = m_candidates.value_or(QList<DomainResult>());
    if (m_loading) {
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(new BusyIndicator(m_sectionContent, 16));
        auto* l = makeLabel(QStringLiteral("Looking up domains…"), TextStyle::bodySmall, "onSurfaceVariant",
                            m_sectionContent);
        l->setObjectName(QStringLiteral("candidatesStatus"));
        row->addWidget(l, 1);
        col->addLayout(row);
    } else if (candidates.isEmpty()) {
        const QString text =
            m_error ? QStringLiteral("Couldn’t look up domains: ") + *m_error + u'.'
                    : QStringLiteral(
                          "No domains found for this company name. Type one in or search Google above.");
        auto* l =
            makeLabel(text, TextStyle::bodySmall, m_error ? "error" : "onSurfaceVariant", m_sectionContent);
        l->setObjectName(QStringLiteral("candidatesStatus"));
        l->setWordWrap(true);
        col->addWidget(l);
    } else {
        col->addWidget(makeLabel(QStringLiteral("Suggestions"), TextStyle::labelMedium, "onSurfaceVariant",
                                 m_sectionContent));
        auto* scroll = new FittedScrollArea(220, m_sectionContent);
        scroll->setObjectName(QStringLiteral("candidatesList"));
        scroll->setFrameShape(QFrame::NoFrame);
        // The list follows the viewport's width, so with the horizontal bar off, long domains are
        // elided instead of running out of view.
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* list = new QWidget(scroll);
        auto* rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const DomainResult& candidate : candidates) {
            auto* row = new CandidateRow(candidate, list);
            // Copied for the lambda, which outlives this loop and the local list of candidates.
            const QString domain = candidate.domain;
            // Fills the field without saving, so the user can still edit the domain. The focus
            // moves there too, and Enter then saves.
            row->onTap = [this, domain] {
                m_field->setText(domain);
                m_field->setCursorPosition(int(domain.size()));
                m_field->setFocus();
            };
            rows->addWidget(row);
        }
        rows->addStretch(1);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        col->addWidget(scroll);
    }
    m_section->addWidget(m_sectionContent);
    m_sectionContent->show();
    // Before the first show the dialog gets its size from the layout anyway; once visible it has
    // to be told to grow or shrink with the new content.
    if (isVisible()) adjustSize();
}

// Reached from the Save button and from Enter in the field. A refused scheme keeps the dialog open
// with the message under the field; the other paths close it.
void RecheckDomainDialog::save() {
    const QString text = m_field->text().trimmed();
    // Saving an emptied or blank field means the same as pressing Clear, also when there was no
    // domain to begin with.
    if (text.isEmpty()) return finishWith(RecheckDomainOutcome::cleared());
    if (linkSchemeRefused(text)) {
        m_fieldError->setText(refusedLinkMessage());
        m_fieldError->show();
        return;
    }
    // Where toWebsiteUrl() gives no address, the trimmed text goes out as typed.
    finishWith(RecheckDomainOutcome::forWebsite(DomainUtils::toWebsiteUrl(text).value_or(text)));
}

void RecheckDomainDialog::finishWith(RecheckDomainOutcome outcome) {
    // The outcome must be stored before accept(), which ends the wait of the caller that reads it.
    m_outcome = std::move(outcome);
    accept();
}

// The parameters are taken by value because a coroutine can outlive the call that started it;
// references could dangle after the first wait.
QCoro::Task<std::optional<RecheckDomainOutcome>> showRecheckDomainDialog(
    QWidget* parent, QPointer<BackendCompanyRepository> repository, QString companyName,
    std::optional<QString> currentDomain) {
    DialogAnswers::noteAsked(kTitle);
    if (std::optional<QVariant> queued = DialogAnswers::takeNextAnswer()) {
        // The type has to match exactly; a value that could merely be converted is treated as a
        // dismissal.
        if (!queued->canConvert<RecheckDomainOutcome>() ||
            queued->metaType() != QMetaType::fromType<RecheckDomainOutcome>())
            co_return std::nullopt;
        co_return queued->value<RecheckDomainOutcome>();
    }
    // Held through a QPointer because the parent owns the dialog and may delete it during the
    // wait. The outcome is then none.
    QPointer<RecheckDomainDialog> dialog = new RecheckDomainDialog(
        std::move(repository), std::move(companyName), std::move(currentDomain), parent);
    dialog->open();
    dialog->domainField()->setFocus();
    co_await dialogResult(dialog.data());
    std::optional<RecheckDomainOutcome> outcome = dialog ? dialog->outcome() : std::nullopt;
    // The outcome has been copied out by now, so the dialog can go; deleteLater() lets signal
    // handlers still running in it finish first.
    if (dialog) dialog->deleteLater();
    co_return outcome;
}

}  // namespace kelvanto

#include "moc_recheck_domain_dialog.cpp"

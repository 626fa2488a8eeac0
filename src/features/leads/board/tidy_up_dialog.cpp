/*
 * Turns the counts of a tidy-up dry run into a confirmation dialog. The constructor gets its
 * bullets from bulletLines and its button text from confirmLabel; both are static and depend only
 * on the result passed in, so the wording can be checked without a dialog. Nothing is deleted or
 * changed here: the two buttons only end the dialog as accepted or rejected, and acting on that is
 * left to whoever opened it.
 */
#include "features/leads/board/tidy_up_dialog.h"

#include "core/util/plural.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

QString leads(qint64 n) {
    return countOf(n, u"lead", u"leads");
}

// The opening "•  DELETE" is also what the constructor looks for to colour the line as an error,
// so change both together.
QString deleteLine(qint64 n) {
    return QStringLiteral("•  DELETE ") + leads(n) +
           QStringLiteral(" whose engagement was automated, not a person");
}

}  // namespace

QString TidyUpDialog::confirmLabel(const LeadTidyUpResult& r) {
    return r.deleted >= 1
               ? QStringLiteral("Delete ") + QString::number(r.deleted) + QStringLiteral(" & tidy up")
               : QStringLiteral("Tidy up");
}

// A count of zero gets no line. With deleted 3, created 0 and keptWorked 2 the list holds the
// DELETE line, then the Archive line.
QStringList TidyUpDialog::bulletLines(const LeadTidyUpResult& r) {
    QStringList lines;
    if (r.deleted > 0) lines << deleteLine(r.deleted);
    if (r.created > 0)
        lines << QStringLiteral("•  Add ") + leads(r.created) +
                     QStringLiteral(" for genuine engagement that was masked");
    if (r.keptWorked > 0)
        lines << QStringLiteral("•  Archive ") + QString::number(r.keptWorked) +
                     QStringLiteral(" you have worked (kept, not deleted)");
    return lines;
}

TidyUpDialog::TidyUpDialog(const LeadTidyUpResult& r, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("tidyUpDialog"));
    setWindowTitle(QStringLiteral("Tidy up mailshot leads?"));
    setModal(true);
    setMinimumWidth(440);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(12);
    auto* title = makeLabel(QStringLiteral("Tidy up mailshot leads?"), TextStyle::titleLarge, nullptr, this);
    col->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // With no sideways scrolling, long text has to wrap, which is why the bullets, samples and
    // note turn word wrap on.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    body->setProperty("velmoraTransparent", true);
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    lines->addWidget(makeLabel(QStringLiteral("This will:"), TextStyle::bodyMedium, nullptr, body));
    for (const QString& line : bulletLines(r)) {
        const bool danger = line.startsWith(QStringLiteral("•  DELETE"));
        auto* label = makeLabel(line, TextStyle::bodyMedium, danger ? "error" : nullptr, body);
        label->setWordWrap(true);
        lines->addWidget(label);
    }
    if (!r.samples.isEmpty()) {
        lines->addSpacing(4);
        lines->addWidget(
            makeLabel(QStringLiteral("To be removed, for example:"), TextStyle::bodyMedium, nullptr, body));
        for (const QString& sample : r.samples) {
            auto* label =
                makeLabel(QStringLiteral("   ") + sample, TextStyle::bodySmall, "onSurfaceVariant", body);
            label->setWordWrap(true);
            lines->addWidget(label);
        }
    }
    lines->addSpacing(4);
    auto* note = makeLabel(
        QStringLiteral("A lead already promoted to a deal is never touched. Deletion cannot be undone."),
        TextStyle::bodySmall, "onSurfaceVariant", body);
    note->setWordWrap(true);
    lines->addWidget(note);
    // The scroll area stretches the body to fill it, so this takes up spare height and keeps the
    // lines together at the top.
    lines->addStretch(1);
    scroll->setWidget(body);
    // A long list of samples scrolls inside this height, while the title and buttons sit outside
    // the scroll area and stay in view.
    scroll->setMaximumHeight(360);
    col->addWidget(scroll, 1);

    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, this);
    // "&" would be read as a shortcut mark.
    m_confirm =
        makeButton(confirmLabel(r), r.deleted >= 1 ? ButtonKind::danger : ButtonKind::filled, {}, this);
    m_confirm->setObjectName(QStringLiteral("tidyUpConfirm"));
    actions->addWidget(m_cancel);
    actions->addWidget(m_confirm);
    col->addLayout(actions);
    // Escape also ends in reject, so dismissing the dialog that way counts as Cancel.
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
}

}  // namespace kelvanto

#include "moc_tidy_up_dialog.cpp"

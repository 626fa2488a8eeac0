#include "core/widgets/lines_confirm_dialog.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

namespace kelvanto {

LinesConfirmDialog::LinesConfirmDialog(QWidget* parent, const LinesConfirmSpec& spec) : QDialog(parent) {
    setObjectName(spec.dialogName);
    // Must come before addQuestion(), which inserts into the column and the button row made there.
    build(spec.title, false, spec.cancelName);
    setMinimumWidth(400);
    addQuestion(spec);
}

LinesConfirmDialog::LinesConfirmDialog(QWidget* parent, const QString& title, QWidget* meanwhile,
                                       const QString& cancelName)
    : QDialog(parent), m_meanwhile(meanwhile) {
    // Its title is the question's, wrapped: the dialog may open narrower than the question.
    build(title, true, cancelName);
    setMinimumWidth(400);
    addAboveButtons(meanwhile);
}

void LinesConfirmDialog::build(const QString& title, bool wrapTitle, const QString& cancelName) {
    setWindowTitle(title);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(24, 24, 24, 18);
    m_column->setSpacing(12);
    QLabel* heading = velmora::makeLabel(title, velmora::TextStyle::titleLarge, "onSurface", this);
    heading->setWordWrap(wrapTitle);
    m_column->addWidget(heading);

    // The leading stretch pushes the buttons to the right; a confirm button added later lands to
    // the right of Cancel.
    m_buttons = new QHBoxLayout();
    m_buttons->setSpacing(8);
    m_buttons->addStretch();
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    m_cancel->setObjectName(cancelName);
    m_cancel->setAutoDefault(false);
    m_cancel->setDefault(false);
    m_buttons->addWidget(m_cancel);
    m_column->addLayout(m_buttons);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_cancel->setFocus();
}

// The button row is the column's last item, so count() - 1 is the place just before it: with a
// title and buttons the count is 2 and the widget goes in at index 1.
void LinesConfirmDialog::addAboveButtons(QWidget* widget) {
    m_column->insertWidget(m_column->count() - 1, widget);
}

// Each call adds a box of lines and a confirm button, so a dialog takes one question.
void LinesConfirmDialog::addQuestion(const LinesConfirmSpec& spec) {
    setMaximumWidth(spec.maxWidth);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The lines sit on the dialog's own surface.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    const QString holder = spec.dialogName + QStringLiteral("Lines");
    content->setObjectName(holder);
    content->setStyleSheet(QLatin1Char('#') + holder + QStringLiteral(" { background: transparent; }"));
    auto* body = new QVBoxLayout(content);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(8);
    for (const ConfirmLine& line : spec.lines) {
        QLabel* label = velmora::makeLabel(line.text, line.style, line.tone, content);
        label->setObjectName(line.objectName);
        label->setWordWrap(true);
        if (line.bold) label->setStyleSheet(QStringLiteral("font-weight: 600;"));
        body->addWidget(label);
    }
    body->addStretch();
    scroll->setWidget(content);
    // The stretch of 1 gives the box the extra height when the dialog is made taller.
    m_column->insertWidget(m_column->count() - 1, scroll, 1);
    m_lines = scroll;

    QPushButton* confirm =
        velmora::makeButton(spec.confirmText, velmora::ButtonKind::filled, spec.confirmIcon, this);
    confirm->setObjectName(spec.confirmName);
    confirm->setAutoDefault(false);
    confirm->setDefault(false);
    m_buttons->addWidget(confirm);
    // The flag is set before accept(), which ends the wait in askLinesConfirm() that reads it.
    connect(confirm, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    // Space then presses Cancel, not the button that confirms.
    m_cancel->setFocus();
}

void LinesConfirmDialog::showQuestion(const LinesConfirmSpec& spec) {
    if (m_meanwhile) m_meanwhile->hide();
    addQuestion(spec);
    fitQuestion();
}

// A dialog opened ahead of its question has no lines to fit yet; showQuestion() fits it later.
// Once fitted, showing it again keeps the size it has.
void LinesConfirmDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_fitted) fitQuestion();
}

void LinesConfirmDialog::fitQuestion() {
    if (!m_lines || !m_lines->widget() || !m_lines->widget()->layout()) return;
    m_fitted = true;
    // Measured in the fonts the theme gives them.
    ensurePolished();
    m_lines->widget()->ensurePolished();
    // As wide as the question asks, within the window it is asked over.
    const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr;
    const int room = over ? over->width() - 32 : maximumWidth();
    // The minimum wins over the window. With limits of 400 and 520, a window 900 wide leaves 868
    // and gives 520, while one 380 wide leaves 348 and still gives 400.
    const int width = qMax(minimumWidth(), qMin(maximumWidth(), room));
    const QMargins margins = m_column->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    // Every line whole: the scrolling box is as high as its lines, unless the window has no room
    // for them, when the rest scrolls.
    int others = margins.top() + margins.bottom();
    // Counts the visible items besides the lines. With the lines added there is one gap fewer than
    // items, so this count is also the number of gaps: title and buttons make 2 gaps, 24 pixels at
    // a spacing of 12.
    int shownItems = 0;
    for (int i = 0; i < m_column->count(); ++i) {
        QLayoutItem* item = m_column->itemAt(i);
        if (item->widget() == m_lines || (item->widget() && item->widget()->isHidden())) continue;
        others += item->hasHeightForWidth() ? item->heightForWidth(inner) : item->sizeHint().height();
        ++shownItems;
    }
    others += m_column->spacing() * shownItems;
    const int linesHeight = m_lines->widget()->layout()->totalHeightForWidth(inner);
    const int roomHeight = over ? over->height() - 48 : linesHeight + others;
    // With 500 pixels of lines, 140 for the rest and a window 600 high, 552 - 140 leaves 412, so
    // 412 show and the rest scrolls. In a very low window the box still gets 120, or less if its
    // lines need less.
    const int shown = qMin(linesHeight, qMax(120, roomHeight - others));
    m_lines->setMinimumHeight(shown);
    resize(width, others + shown);
    // A dialog that opened narrower (ahead of its question) grows from where it stood: placed
    // again over the window, so that it does not hang past the window's edge.
    if (over && isVisible()) {
        const QRect room = over->frameGeometry();
        QRect placed = frameGeometry();
        placed.moveCenter(room.center());
        // Right is corrected before left and bottom before top, so a dialog larger than the window
        // keeps its title and left edge in view and hangs over at the other side.
        if (placed.right() > room.right()) placed.moveRight(room.right());
        if (placed.left() < room.left()) placed.moveLeft(room.left());
        if (placed.bottom() > room.bottom()) placed.moveBottom(room.bottom());
        if (placed.top() < room.top()) placed.moveTop(room.top());
        move(placed.topLeft());
    }
}

// The title is passed separately so that a queued answer can be noted and given without calling
// make(). Otherwise make() must return a dialog, as it is opened unchecked.
QCoro::Task<bool> askLinesConfirm(QString title, std::function<LinesConfirmDialog*()> make) {
    velmora::DialogAnswers::noteAsked(title);
    if (auto answer = velmora::DialogAnswers::takeNextAnswer()) co_return answer->toBool();
    QPointer<LinesConfirmDialog> dialog = make();
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    // A dialog destroyed during the wait counts as a no.
    const bool yes = dialog && dialog->confirmed();
    if (dialog) dialog->deleteLater();
    co_return yes;
}

}  // namespace kelvanto

#include "moc_lines_confirm_dialog.cpp"

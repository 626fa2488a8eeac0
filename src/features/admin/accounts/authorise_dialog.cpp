/*
 * Lets an administrator pick what an account may use: one of a few fixed roles, or a custom set of
 * screens. The role and the list of screen names are the only state. Clicks change these two and
 * then call sync(), which redraws the tick boxes, the screens panel and the confirm button from
 * them, so no widget is read back for the answer. askAuthorisation() opens the dialog, waits for
 * it to close and returns the choice, or nothing when none was confirmed.
 */
#include "features/admin/accounts/authorise_dialog.h"

#include "core/nav/app_destination.h"
#include "velmora_design/dialog_frame.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/text_weight.h"
#include "velmora_design/velmora_kit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::TextStyle;

// The role strings are the keys the dialog compares, stores and names its radio buttons by;
// "custom" is the one it treats differently.
const QList<AdminRole>& adminRoles() {
    static const QList<AdminRole> roles{
        {QStringLiteral("admin"), QStringLiteral("Admin — full access"),
         QStringLiteral("Admin (full access)")},
        {QStringLiteral("marketing"), QStringLiteral("Marketing area"), QStringLiteral("Marketing")},
        {QStringLiteral("sales"), QStringLiteral("Sales area"), QStringLiteral("Sales")},
        {QStringLiteral("custom"), QStringLiteral("Custom — choose screens"), QString()}};
    return roles;
}

// Built from the navigation sections on the first call and kept from then on. The upper-cased
// heading is more than display text: toggleArea() and areaBox() find an area by exactly this
// string.
const QList<ScreenArea>& screenAreas() {
    static const QList<ScreenArea> areas = [] {
        QList<ScreenArea> out;
        for (const NavSection& section : navSections()) {
            ScreenArea area{section.title.toUpper(), {}};
            // Settings gets no box because everyone has it, as the note in the dialog says. Each
            // pair is the name kept in the choice, then the label shown.
            for (AppDestination d : section.destinations)
                if (d != AppDestination::settings)
                    area.screens.append({destinationName(d), destinationLabel(d)});
            // A section that held nothing but settings would leave a heading with no boxes under
            // it, so it is dropped.
            if (!area.screens.isEmpty()) out.append(area);
        }
        return out;
    }();
    return areas;
}

namespace {

// A header row that toggles its area when tapped anywhere but on its own tick box.
class AreaHeader : public QWidget {
public:
    AreaHeader(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // Qt passes a mouse event that a child leaves unhandled to its parent, so a click on the
    // heading text lands here. The tick box handles its own clicks, which keeps one click from
    // toggling the area twice.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

}  // namespace

AuthoriseDialog::AuthoriseDialog(const AppUser& user, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("authoriseDialog"));
    const QString who = user.email.value_or(user.uid);
    setWindowTitle(QStringLiteral("Authorise ") + who);
    m_role = user.role.value_or(QStringLiteral("marketing"));
    // Taken over whatever the role is, so an account's earlier screens are already ticked when
    // Custom is chosen.
    m_screens = user.screens;

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(24, 24, 24, 18);
    outer->setSpacing(12);
    auto* title =
        velmora::makeLabel(QStringLiteral("Authorise ") + who, TextStyle::titleLarge, "onSurface", this);
    title->setWordWrap(true);
    outer->addWidget(title);

    auto* content = new QWidget(this);
    content->setFixedWidth(400);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(
        velmora::makeLabel(QStringLiteral("Role"), TextStyle::labelLarge, "onSurfaceVariant", content));
    m_roles = new QButtonGroup(this);
    m_roles->setExclusive(true);
    for (const AdminRole& r : adminRoles()) {
        auto* radio = new QRadioButton(r.dialogLabel, content);
        radio->setObjectName(QStringLiteral("role_") + r.role);
        // Set before toggled is connected: otherwise selectRole() would run sync() while the panel
        // and the confirm button do not exist yet.
        radio->setChecked(r.role == m_role);
        m_roles->addButton(radio);
        col->addWidget(radio);
        connect(radio, &QRadioButton::toggled, this, [this, role = r.role](bool on) {
            // Changing role makes two buttons emit toggled, the one switched off and the one
            // switched on; only the latter names the new role.
            if (on) selectRole(role);
        });
    }

    // One widget holds everything about screens, so sync() shows or hides it in a single call.
    m_screensPanel = new QWidget(content);
    auto* screens = new QVBoxLayout(m_screensPanel);
    screens->setContentsMargins(0, 8, 0, 0);
    screens->setSpacing(2);
    screens->addWidget(velmora::makeDivider(m_screensPanel));
    screens->addWidget(velmora::makeLabel(QStringLiteral("Screens"), TextStyle::labelLarge,
                                          "onSurfaceVariant", m_screensPanel));
    for (const ScreenArea& area : screenAreas()) {
        auto* header = new AreaHeader([this, h = area.heading] { toggleArea(h); }, m_screensPanel);
        auto* headerRow = new QHBoxLayout(header);
        headerRow->setContentsMargins(0, 6, 0, 2);
        auto* areaBox = new QCheckBox(header);
        areaBox->setObjectName(QStringLiteral("area_") + area.heading);
        areaBox->setTristate(true);
        areaBox->setAccessibleName(area.heading);
        // The box itself toggles the whole area; its own three-state cycling is never used.
        connect(areaBox, &QCheckBox::clicked, this, [this, h = area.heading] { toggleArea(h); });
        headerRow->addWidget(areaBox);
        auto* heading = velmora::makeLabel(area.heading, TextStyle::labelMedium, "primary", header);
        velmora::setTextWeight(heading, 700);
        headerRow->addWidget(heading, 1);
        screens->addWidget(header);
        m_areaBoxes.append({area.heading, areaBox});
        for (const auto& [name, label] : area.screens) {
            auto* box = new QCheckBox(label, m_screensPanel);
            box->setObjectName(QStringLiteral("screen_") + name);
            auto* indented = new QHBoxLayout;
            indented->setContentsMargins(24, 0, 0, 0);
            indented->addWidget(box);
            screens->addLayout(indented);
            m_screenBoxes.append({name, box});
            // clicked comes from the user only, not from setChecked(), so the redraw in sync()
            // does not loop back into setScreen().
            connect(box, &QCheckBox::clicked, this, [this, n = name](bool on) { setScreen(n, on); });
        }
    }
    auto* note = velmora::makeLabel(QStringLiteral("Settings is always available to everyone."),
                                    TextStyle::bodySmall, "onSurfaceVariant", m_screensPanel);
    screens->addSpacing(6);
    screens->addWidget(note);
    col->addWidget(m_screensPanel);
    col->addStretch(1);
    // As tall as the roles, or the roles and the screens; the whole scrolls when the window is short.
    outer->addWidget(new velmora::DialogBody(content, this), 1);

    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    cancel->setObjectName(QStringLiteral("authoriseCancel"));
    m_authorise = velmora::makeButton(QStringLiteral("Authorise"), velmora::ButtonKind::filled, {}, this);
    m_authorise->setObjectName(QStringLiteral("authoriseConfirm"));
    // Push buttons in a QDialog are auto-default, which would let Enter press one of them from
    // elsewhere in the dialog.
    for (QPushButton* b : {cancel, m_authorise}) b->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(m_authorise);
    outer->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_authorise, &QPushButton::clicked, this, [this] {
        const bool custom = m_role == QLatin1String("custom");
        if (custom && m_screens.isEmpty()) return;
        // Screens ticked under Custom stay in m_screens when a named role is picked, so switching
        // back restores them; they are left out of the answer here. The answer is stored before
        // accept() because closing the dialog is what the waiting caller acts on.
        m_answer = AuthChoice{m_role, custom ? m_screens : QStringList()};
        accept();
    });
    // Has to come last, since it touches the panel, all the boxes and the confirm button.
    sync();
}

QRadioButton* AuthoriseDialog::roleButton(const QString& role) const {
    return findChild<QRadioButton*>(QStringLiteral("role_") + role);
}

// Null for a heading not in screenAreas(). sync() uses the result unchecked, which holds because
// the boxes were made from that same list.
QCheckBox* AuthoriseDialog::areaBox(const QString& heading) const {
    for (const auto& [h, box] : m_areaBoxes)
        if (h == heading) return box;
    return nullptr;
}

QCheckBox* AuthoriseDialog::screenBox(const QString& name) const {
    for (const auto& [n, box] : m_screenBoxes)
        if (n == name) return box;
    return nullptr;
}

void AuthoriseDialog::selectRole(const QString& role) {
    m_role = role;
    sync();
}

// Keeps each name at most once when adding, so the list stays in the order of ticking.
void AuthoriseDialog::setScreen(const QString& name, bool on) {
    if (on && !m_screens.contains(name)) m_screens.append(name);
    if (!on) m_screens.removeAll(name);
    sync();
}

void AuthoriseDialog::toggleArea(const QString& heading) {
    for (const ScreenArea& area : screenAreas()) {
        if (area.heading != heading) continue;
        // Decided before the list is changed. With 2 of 3 screens ticked, the first click adds the
        // missing one; the next finds all 3 and removes them.
        bool all = true;
        for (const auto& s : area.screens) all = all && m_screens.contains(s.first);
        for (const auto& s : area.screens) {
            if (all)
                m_screens.removeAll(s.first);
            else if (!m_screens.contains(s.first))
                m_screens.append(s.first);
        }
    }
    sync();
}

// Every change of role or screens must end here, or the widgets no longer match the state.
void AuthoriseDialog::sync() {
    const bool custom = m_role == QLatin1String("custom");
    m_screensPanel->setVisible(custom);
    for (const auto& [name, box] : m_screenBoxes) box->setChecked(m_screens.contains(name));
    for (const ScreenArea& area : screenAreas()) {
        // For an area of 4 screens, 0 ticked gives an empty box, 4 a full one, and 1 to 3 the
        // partial mark.
        int on = 0;
        for (const auto& s : area.screens) on += m_screens.contains(s.first) ? 1 : 0;
        QCheckBox* box = areaBox(area.heading);
        box->setCheckState(on == 0                     ? Qt::Unchecked
                           : on == area.screens.size() ? Qt::Checked
                                                       : Qt::PartiallyChecked);
    }
    m_authorise->setEnabled(!(custom && m_screens.isEmpty()));
    // Done after the panel is shown or hidden, as that changes the height the content needs.
    velmora::fitDialogToWindow(this);
}

// The user is taken by value because the coroutine can outlive the caller's argument.
QCoro::Task<std::optional<AuthChoice>> askAuthorisation(QWidget* parent, AppUser user) {
    // The dialog can be destroyed along with its parent during the wait; the guarded pointer then
    // turns null and the result is empty.
    QPointer<AuthoriseDialog> dialog = new AuthoriseDialog(user, parent);
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    std::optional<AuthChoice> answer = dialog ? dialog->answer() : std::nullopt;
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_authorise_dialog.cpp"

#include "app/kelvanto_app.h"

#include "core/auth/auth_service.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kelvanto {

KelvantoApp::KelvantoApp(AuthService& auth, QWidget* parent) : QWidget(parent), m_auth(auth) {
    setWindowTitle(QStringLiteral("Kelvanto"));
    setObjectName(QStringLiteral("kelvantoApp"));
    resize(1280, 800);
    setMinimumSize(480, 360);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Kelvanto"), this);
    title->setObjectName(QStringLiteral("placeholderTitle"));
    QFont f = title->font();
    f.setPointSizeF(f.pointSizeF() * 2);
    title->setFont(f);
    title->setAlignment(Qt::AlignCenter);
    layout->addStretch();
    layout->addWidget(title);
    auto* note = new QLabel(QStringLiteral("Starting…"), this);
    note->setAlignment(Qt::AlignCenter);
    layout->addWidget(note);
    layout->addStretch();
}

}  // namespace kelvanto

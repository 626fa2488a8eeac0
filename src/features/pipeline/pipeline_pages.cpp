#include "features/pipeline/pipeline_pages.h"

#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/empty_state.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_kit.h"

#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

PipelinePage::PipelinePage(const QString& title, const QString& icon, const QString& message, QWidget* parent)
    : QWidget(parent) {
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_topBar = new TopBar(title, this);
    m_back = makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 24);
    m_back->setObjectName(QStringLiteral("backButton"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
    });
    m_topBar->setLeading(m_back);
    column->addWidget(m_topBar);
    column->addWidget(new EmptyState(icon, title, message, {}, std::nullopt, {}, this), 1);
}

ImportDealsScreen::ImportDealsScreen(QWidget* parent)
    : PipelinePage(QStringLiteral("Import deals & leads"), QStringLiteral("upload_file"),
                   QStringLiteral("Importing deals and leads is not available in this build yet."), parent) {
    setObjectName(QStringLiteral("importDealsScreen"));
}

LeadContactsScreen::LeadContactsScreen(QWidget* parent)
    : PipelinePage(QStringLiteral("Lead contacts"), QStringLiteral("person_search"),
                   QStringLiteral("The lead contacts queue is not available in this build yet."), parent) {
    setObjectName(QStringLiteral("leadContactsScreen"));
}

}  // namespace kelvanto

#include "moc_pipeline_pages.cpp"

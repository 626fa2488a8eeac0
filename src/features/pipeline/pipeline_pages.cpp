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

QCoro::Task<bool> showCreateDealSheet(QWidget* context, QList<PipelineStage> stages,
                                      std::optional<QString> initialCompanyNumber,
                                      std::optional<QString> initialCompanyName) {
    Q_UNUSED(stages);
    Q_UNUSED(initialCompanyNumber);
    Q_UNUSED(initialCompanyName);
    if (!context) co_return false;
    QPointer<BottomSheet> sheet = new BottomSheet(context);
    sheet->setObjectName(QStringLiteral("createDealSheet"));
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 16, 24, 24);
    col->addWidget(makeLabel(QStringLiteral("New deal"), TextStyle::titleLarge, nullptr, content));
    auto* note = makeLabel(QStringLiteral("Raising deals is not available in this build yet."),
                           TextStyle::bodyMedium, "onSurfaceVariant", content);
    note->setWordWrap(true);
    col->addWidget(note);
    sheet->setContent(content);
    sheet->open();
    co_await dialogResult(sheet.data());
    co_return false;
}

}  // namespace kelvanto

#include "moc_pipeline_pages.cpp"

// The e-mail finder of the lead contacts queue: the lookup behind a progress dialog, the sheet of
// other people found at the company, and the finder's failure texts.
#include "core/api/api_client.h"

#include "core/api/api_exception.h"
#include "core/util/plural.h"
#include "core/widgets/write_runner.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_import/lead_contacts_screen.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

#include <memory>
#include <optional>
#include <stdexcept>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

// A lookup in progress: neither a click outside nor Escape closes it; the lookup does when done.
class LookupProgressDialog : public QDialog {
public:
    explicit LookupProgressDialog(QWidget* parent) : QDialog(parent) {
        setObjectName(u"hunterProgress"_s);
        setModal(true);
        setWindowTitle(u"Searching Hunter…"_s);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(24, 20, 24, 20);
        row->setSpacing(16);
        row->addWidget(new BusyIndicator(this, 28));
        row->addWidget(makeLabel(u"Searching Hunter…"_s, TextStyle::bodyLarge, nullptr, this));
    }
    // Escape and the window's close button both lead to reject(), so the empty body keeps the
    // dialog open; finish() goes through done() instead.
    void reject() override {}
    void finish() { QDialog::done(QDialog::Accepted); }
};

bool hasText(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

}  // namespace

// Gives a sentence for the three statuses it knows, and an empty string for a null pointer,
// another status or another kind of exception. The exception has to be rethrown to learn its type.
QString hunterRefusalReason(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        switch (e.statusCode()) {
            case 402:
                return u"no Hunter credits left this month — lookups resume when the allowance resets"_s;
            case 429:
                return u"Hunter is rate-limiting — try again in a moment"_s;
            case 451:
                return u"Hunter has this contact restricted — enter the email manually"_s;
            default:
                break;
        }
    } catch (...) {
    }
    return {};
}

namespace {

// The look-up, its answer kept for the screen.
QCoro::Task<void> lookUpEmail(WriteTicket ticket, QPointer<ApiClient> api, qint64 leadContactId,
                              std::shared_ptr<std::optional<LeadEmailLookupResult>> answer) {
    // The client may be gone by the time this runs. The throw reaches whoever awaits the task, as
    // a failed request would.
    if (!api) throw std::runtime_error("No connection to the server");
    // Kept in the coroutine's frame, so it lasts through the suspension in the next line.
    PipelineRepository repo(*api);
    *answer = co_await repo.findLeadContactEmail(ticket, leadContactId);
}

}  // namespace

// Looks up an address through runChange(), then reports the outcome or lets the user pick another
// person. The contact is taken by value because it is still read after the awaits, when the
// caller's copy may be gone.
QCoro::Task<void> LeadContactsScreen::runFindEmail(LeadContact contact) {
    QPointer<LeadContactsScreen> self(this);
    if (!hasText(contact.companyNumber)) {
        showSnack(this, u"Match this lead to a company first — Hunter needs a domain."_s);
        emit actionFinished();
        co_return;
    }
    // Owned by the screen: closing the page takes the dialog with it.
    QPointer<LookupProgressDialog> progress = new LookupProgressDialog(this);
    progress->open();
    QPointer<ApiClient> api = services().api;
    // Carries the result out of lookUpEmail(), because runChange() hands back only a bool. The
    // change holds its own copy of the pointer, so the slot stays valid even if this coroutine
    // ends first.
    auto answer = std::make_shared<std::optional<LeadEmailLookupResult>>();
    // The look-up may find and save an address (and spend a credit): a write. Left unanswered,
    // the contact stays marked and the queue is read again once the server answers.
    const qint64 id = contact.leadContactId;
    // Captures values and no screen pointer, so running it does not depend on the page still being
    // there.
    const Change change = [api, id, answer](PipelineRepository&, WriteTicket ticket) {
        return lookUpEmail(ticket, api, id, answer);
    };
    WriteWords words{u"Hunter lookup failed"_s, u"the look-up"_s, u"done"_s};
    words.reason = hunterRefusalReason;
    // The progress dialog is always closed before any message shows.
    const auto closeProgress = [progress] {
        // May be called twice, by a message and again after runChange(); the pointer is null once
        // the dialog has been deleted.
        if (!progress) return;
        progress->finish();
        progress->deleteLater();
    };
    const SayText say = sayOn(this);
    const SayText sayAfterProgress = [closeProgress, say](const QString& text) {
        closeProgress();
        say(text);
    };
    const bool stillShown = co_await runChange(id, change, words, sayAfterProgress);
    // The screen may be destroyed during the await, so self is tested before a member is touched
    // again. A false stillShown also ends here, without a signal from this method.
    if (!self || !stillShown) co_return;
    closeProgress();
    // The optional is still empty when lookUpEmail() stored no result, and there is then nothing
    // to read below.
    if (!*answer) {
        emit actionFinished();
        co_return;
    }
    const LeadEmailLookupResult result = **answer;
    // A look-up that used no credits adds no suffix; with 1 used and 24 remaining, the suffix
    // tells of the 24 left.
    const QString credits =
        result.creditsUsed < 1
            ? QString()
            : u" · "_s + countOf(result.creditsRemaining, u"credit", u"credits") + u" left"_s;
    // The order matters: a saved address comes first, other people next, and a missing domain must
    // be ruled out before the last branch reads *result.domain.
    if (result.saved && result.email) {
        showSnack(this, u"Found "_s + *result.email + u" — saved."_s + credits);
    } else if (!result.others.isEmpty()) {
        co_await pickFromCandidates(contact, result, credits);
        if (!self) co_return;
    } else if (!result.domain) {
        showSnack(this, u"Couldn’t find a web domain for this company."_s + credits);
    } else {
        showSnack(this, u"No email found for "_s + contact.displayName() + u" at "_s + *result.domain +
                            u"."_s + credits);
    }
    emit actionFinished();
}

QCoro::Task<void> LeadContactsScreen::pickFromCandidates(LeadContact contact, LeadEmailLookupResult result,
                                                         QString credits) {
    QPointer<LeadContactsScreen> self(this);
    QPointer<BottomSheet> sheet = new BottomSheet(this);
    sheet->setObjectName(u"candidatesSheet"_s);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(8);
    QLabel* heading = makeLabel(u"No exact name match for "_s + contact.displayName(), TextStyle::titleMedium,
                                nullptr, content);
    heading->setWordWrap(true);
    col->addWidget(heading);
    QLabel* text = makeLabel(u"Other people found at "_s + result.domain.value_or(u"this company"_s) +
                                 u" — pick one if it’s them."_s + credits,
                             TextStyle::bodySmall, "onSurfaceVariant", content);
    text->setWordWrap(true);
    col->addWidget(text);
    col->addWidget(makeDivider(content));
    auto* list = new QListWidget(content);
    list->setObjectName(u"candidateList"_s);
    list->setFrameShape(QFrame::NoFrame);
    // Room for at most six rows of 48 pixels before scrolling: 2 people give a minimum height of
    // 104, 10 people give 296.
    list->setMinimumHeight(std::min<int>(int(result.others.size()), 6) * 48 + 8);
    for (const LeadEmailCandidate& c : result.others) {
        QStringList about;
        if (hasText(c.name)) about.append(*c.name);
        if (hasText(c.position)) about.append(*c.position);
        const bool noSubtitle = !c.name && !c.position;
        auto* item =
            new QListWidgetItem(noSubtitle ? c.email : c.email + u"\n"_s + about.join(u" · "_s), list);
        // The item's text may have a second line with name and position, so the bare address is
        // stored apart for the click handler.
        item->setData(Qt::UserRole, c.email);
        item->setData(Qt::AccessibleTextRole, c.email);
    }
    col->addWidget(list, 1);
    sheet->setContent(content);
    auto chosen = std::make_shared<QString>();
    // With the sheet as context, the connection ends when the sheet is destroyed. The address is
    // stored before accept(), which ends the wait below.
    QObject::connect(list, &QListWidget::itemClicked, sheet.data(), [sheet, chosen](QListWidgetItem* item) {
        *chosen = item->data(Qt::UserRole).toString();
        if (sheet) sheet->accept();
    });
    sheet->open();
    const int answer = co_await dialogResult(sheet.data());
    // A dismissed sheet saves nothing; runFindEmail() still emits actionFinished as long as the
    // screen exists.
    if (!self || answer != QDialog::Accepted || chosen->isEmpty()) co_return;
    const QString email = *chosen;
    const QString success = u"Saved "_s + email + u" for "_s + contact.displayName() + u"."_s;
    co_await saveEmail(contact, email, success);
}

}  // namespace kelvanto

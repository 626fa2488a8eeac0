#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QStackedLayout;
class QTimer;

namespace kelvanto {

// The four faces a loading screen can show.
enum class StateFace { loading, error, content, empty };

// Which face is asked for, first match: loading; then an error; then the content when there is
// data and the caller says it is not empty; else the empty face. (A view that already shows what
// the data made keeps it through a reload and its failure: see StateView.)
StateFace chooseStateFace(bool loading, bool hasError, bool hasData, bool isEmpty);

// How an error is shown on the error face.
struct ErrorDescription {
    QString icon;  // velmora icon name
    QString title;
    QString message;
    bool softTone = false;  // drawn in the soft (tertiary) tone instead of the error colour
};
// ApiException status 0 → "Can’t reach the server", 404 → "Not found", 429 → "Companies House is
// busy" (soft), other statuses → "Something went wrong" with the exception's message; any other
// error → "Something went wrong" with its text.
ErrorDescription describeError(const std::exception_ptr& error);

// The one view through which screens show what they load. It keeps no state of its own: the screen
// holds the loading flag, the error and the data and calls setState() whenever one changes.
//
//     m_view->setState<LeadBoard>(m_loading, m_error, m_board, m_board && m_board->leads.isEmpty(),
//                                 [this](const LeadBoard& b) { return buildBoard(b); },
//                                 [this] { return new EmptyState(…); },
//                                 [this] { reload(); });
//
// The widget a builder returns belongs to the view and is deleted when another face replaces it,
// unless the builder hands back the same widget again (then nothing is rebuilt) or it was marked
// with keepAlive() (then it is only hidden, ready to be returned again).
//
// A read that gets no answer never empties what is shown: with data held, a reload keeps the
// content (or empty) face on show, and a note above it says so when the answer is slow ("Waiting
// for the server…"); a reload that fails keeps it too, the note saying why. One that got no answer
// (or a 502/503/504) is read again by itself once the server answers; another failure offers Retry.
// Only a 404 (the record is gone) takes the content away.
class StateView : public QWidget {
    Q_OBJECT
public:
    explicit StateView(QWidget* parent = nullptr);

    template <typename T>
    void setState(bool loading, std::exception_ptr error, const std::optional<T>& data, bool isEmpty,
                  const std::function<QWidget*(const T&)>& builder,
                  const std::function<QWidget*()>& emptyBuilder = {}, std::function<void()> onRetry = {}) {
        switch (chooseStateFace(loading, error != nullptr, data.has_value(), isEmpty)) {
            case StateFace::loading:
                if (data)
                    showReloading();
                else
                    showLoading();
                break;
            case StateFace::error:
                if (data)
                    showReloadFailed(error, std::move(onRetry));
                else
                    showError(error, std::move(onRetry));
                break;
            case StateFace::content:
                showContent(builder(*data));
                break;
            case StateFace::empty:
                showEmpty(emptyBuilder ? emptyBuilder() : nullptr);
                break;
        }
    }

    StateFace face() const { return m_face; }
    // The widget on show.
    QWidget* currentWidget() const { return m_current; }
    // Marks a content or empty widget to be hidden rather than deleted when replaced.
    static void keepAlive(QWidget* widget);
    // The title and message of the error face for a 404, for a screen whose record can be gone
    // (a deal or lead deleted meanwhile); without them the register's wording stands.
    void setNotFoundTexts(const QString& title, const QString& message);

    // The faces, also for screens that pick a face themselves.
    void showLoading();
    void showError(std::exception_ptr error, std::function<void()> onRetry);
    // `content` is shown (and any note above it goes), even when it is the widget on show already.
    void showContent(QWidget* content);
    // `empty` null gives the default empty face.
    void showEmpty(QWidget* empty);
    // A reload of what is on show: the content or empty face stays (the loading face when there is
    // none), with the waiting note once the answer is slow.
    void showReloading();
    // A reload that failed: the content or empty face stays with a note that says so (the error face
    // when there is none, or for a 404). A failure that passes is read again through `onRetry` by
    // itself once the server answers.
    void showReloadFailed(std::exception_ptr error, std::function<void()> onRetry);
    // What is on show stays, and the note says the server is waited for: `onRetry` (if any) runs
    // by itself once the server answers. For a screen that showed a copy of its own meanwhile.
    void showWaitingForServer(std::function<void()> onRetry);
    // The read answered: the note above what is shown goes.
    void clearNote();

    // The note above a kept face: none, waiting for the server, or a reload that failed.
    enum class Note { none, waiting, failed };
    Note note() const { return m_note; }
    // How long a reload runs before the note says it waits (2 s).
    static void setSlowReloadDelay(std::chrono::milliseconds delay);
    static void resetSlowReloadDelayForTests();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void install(QWidget* widget, StateFace face);
    bool keepsShown() const;
    void setNote(Note note, const QString& text = {}, std::function<void()> onRetry = {});
    void placeNote();

    QStackedLayout* m_stack;
    QPointer<QWidget> m_current;
    std::optional<std::pair<QString, QString>> m_notFound;
    StateFace m_face = StateFace::empty;
    QWidget* m_noteBar = nullptr;
    Note m_note = Note::none;
    QString m_noteText;
    bool m_noteRetry = false;
    QTimer* m_slow = nullptr;
};

}  // namespace kelvanto

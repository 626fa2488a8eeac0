#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QStackedLayout;

namespace kelvanto {

// The four faces a loading screen can show.
enum class StateFace { loading, error, content, empty };

// Which face wins, first match: loading; then an error (stale data stays hidden); then the content
// when there is data and the caller says it is not empty; else the empty face.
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
                showLoading();
                break;
            case StateFace::error:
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
    void showContent(QWidget* content);
    // `empty` null gives the default empty face.
    void showEmpty(QWidget* empty);

private:
    void install(QWidget* widget, StateFace face);

    QStackedLayout* m_stack;
    QPointer<QWidget> m_current;
    std::optional<std::pair<QString, QString>> m_notFound;
    StateFace m_face = StateFace::empty;
};

}  // namespace kelvanto

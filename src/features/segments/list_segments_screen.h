#pragma once

#include "core/help/help_content.h"
#include "features/contacts_lists/data/contact_list.h"
#include "features/segments/data/segment_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class QPushButton;
class QToolButton;

namespace kelvanto {

class ApiClient;
class SegmentTile;
class StateView;
class TopBar;

// The segments of one contact list, pushed from the list's page: the backend's automatic
// suppression segments first, then the user's own, each with its member count. From here the user
// opens a segment's members, builds a new segment, and edits or deletes their own.
class ListSegmentsScreen : public QWidget {
    Q_OBJECT
public:
    static const QString kHint;

    ListSegmentsScreen(ContactList list, ApiClient& api, QWidget* parent = nullptr);

    static HelpContent helpContent();

    void load();
    bool isLoading() const { return m_loading; }
    const QList<Segment>& segments() const { return m_segments; }
    StateView* stateView() const { return m_view; }
    TopBar* topBar() const { return m_bar; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* newButton() const { return m_new; }
    // The cards on show, in screen order.
    QList<SegmentTile*> tiles() const;

    // What the cards and the menu do, also for tests.
    void viewMembers(const Segment& segment);
    void newSegment();
    void editSegment(const Segment& segment);
    void deleteSegment(const Segment& segment);

signals:
    void loadFinished();
    // A delete was asked for and has ended, whatever its outcome.
    void deleteFinished();
    // A builder opened from here has closed; `saved` tells whether it saved.
    void builderClosed(bool saved);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> fetch();
    QCoro::Task<void> openBuilder(std::optional<Segment> segment);
    QCoro::Task<void> runDelete(Segment segment);
    QCoro::Task<bool> rereadQuietly();
    void readAgainAfterBuilder(const QString& said);
    QWidget* buildList();
    void render();
    void placeNewButton();

    ContactList m_list;
    QPointer<ApiClient> m_api;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    QList<Segment> m_segments;
    TopBar* m_bar = nullptr;
    QToolButton* m_refresh = nullptr;
    StateView* m_view = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_new = nullptr;
};

// Pushes the segments of `list` above the screen of `from`.
void pushListSegments(QWidget* from, const ContactList& list, ApiClient& api);

}  // namespace kelvanto

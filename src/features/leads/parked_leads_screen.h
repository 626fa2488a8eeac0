#pragma once

#include <QWidget>

namespace kelvanto {

class ApiClient;

// The snoozed and merged leads. Until that page is in this build it says so.
class ParkedLeadsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ParkedLeadsScreen(ApiClient& api, QWidget* parent = nullptr);
};

}  // namespace kelvanto

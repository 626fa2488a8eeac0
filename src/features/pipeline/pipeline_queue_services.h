#pragma once

#include <QPointer>

namespace kelvanto {

class ApiClient;
class ContactListsRepository;

// What the importer, the two review queues and the report reach. Start-up installs the program's
// services once; the screens are opened without arguments from the board and the imports hub and
// take the installed ones unless given their own (tests).
struct PipelineQueueServices {
    QPointer<ApiClient> api;
    QPointer<ContactListsRepository> contactLists;  // the companies a held deal row can be mapped to

    static PipelineQueueServices installed();
    static void install(PipelineQueueServices services);
};

}  // namespace kelvanto

#pragma once

#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/deal_import/import_deals_logic.h"

#include <functional>

class QWidget;

namespace kelvanto {

// The importer's cards that only show what they are given.

// The fields of a mode with their required marks and the keywords the suggestion looks for.
QWidget* makeExpectedFieldsCard(const QString& title, const QList<ImportField>& fields, QWidget* parent);

// "Import complete": the counts of a deal import; `review` opens the held rows (offered only when
// rows were held).
QWidget* makeDealResultCard(const DealImportResult& result, std::function<void()> review, QWidget* parent);

// "Leads imported": the counts of a lead import; `review` opens the lead contacts.
QWidget* makeLeadResultCard(const LeadImportResult& result, std::function<void()> review, QWidget* parent);

}  // namespace kelvanto

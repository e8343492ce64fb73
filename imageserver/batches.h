// The batches the image server understands: exactly those the program sends, each
// written below as the program builds it, and run against the views of a
// DatabaseSession with its parameters bound (no client text ever becomes SQL).
#pragma once

#include "batch_text.h"
#include "database_session.h"
#include "result_set.h"

#include <string_view>
#include <vector>

namespace imageserver {

// The results of a batch, in the order dbresults hands them out. Throws ServerFailure:
// kMsgBatchNotUnderstood for a batch of no known form, kMsgImageDefect when the image
// cannot answer it.
std::vector<ResultSet> RunBatch(const DatabaseSession& session, std::string_view batch);

}  // namespace imageserver

#pragma once

#include "organizer/tree/TreePlan.h"

namespace mivora::search {

/// The Find window's tree: the Organizer's tree, and below it the System entries that run a stored query
/// when they are the last node ticked (their own folder is a System folder no item tree shows).
tree::TreePlan searchTree(const ItemTables& tables, bool sharedInUse);

} // namespace mivora::search

/*
 * Builds the Find window's tree: the Organizer tree plus one root for each built-in plain entry in
 * the stored-query category, taken from the rows up to SystemItemBoundary.
 */
#include "search/SearchTree.h"

#include "common/Session.h"
#include "store/table/ItemTables.h"

namespace mivora::search {

tree::TreePlan searchTree(const ItemTables& tables, bool sharedInUse) {
    tree::TreePlan plan = tree::organizerTree(tables, sharedInUse);
    constexpr qint32 kCategoryStoredQuery = 14;
    const qint32 last = std::min<qint32>(tables.SystemItemBoundary, tables.clipRowsStored() - 1);
    for (qint32 row = 0; row <= last; ++row) {
        const ClipRecord& record = tables.clip(row);
        if (record.iTextOrTemplate == kCategoryStoredQuery && record.bMenuStyle == kStyleText)
            plan.addRoot(tables, record.lClipKey, kModeBuiltIn);
    }
    return plan;
}

} // namespace mivora::search

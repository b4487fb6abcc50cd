/*
 * Registers the four temporary-storage commands: two add the clipboard's text, as a knowledge item
 * or as a template, one merges the stored entries onto the clipboard and one clears them. Each
 * action only forwards to TemporaryStorage, and each lambda holds a reference to it, so the
 * storage must outlive the registered commands.
 */
#include "menus/temporary/TemporaryCommands.h"

#include "menus/construction/MenuKeys.h"
#include "menus/temporary/TemporaryStorage.h"
#include "store/table/ItemTables.h"

namespace mivora {

void registerTemporaryCommands(CommandRegistry& registry, TemporaryStorage& storage) {
    using namespace menukeys;
    // Each reads the clipboard itself: an entry is what it held, and nothing is written back.
    const QString add = QStringLiteral("AddToTemporaryFromClipboard");
    registry.add({kTemporaryAddKnowledge, QStringLiteral("AddTemporaryKX"), add, ClipboardUse::None,
                  Opens::Nothing,
                  doing([&storage] { storage.AddToTemporaryFromClipboard(kCategoryKnowledge); })});
    registry.add({kTemporaryAddTemplate, QStringLiteral("AddTemporaryTemplate"), add, ClipboardUse::None,
                  Opens::Nothing,
                  doing([&storage] { storage.AddToTemporaryFromClipboard(kCategoryTemplate); })});
    // Merge and clear leave the second name empty; only the two add commands share one procedure
    // name, and they differ by the category they pass.
    registry.add({kTemporaryMerge,
                  {},
                  QStringLiteral("MergeTemporaryEntries"),
                  ClipboardUse::None,
                  Opens::Nothing,
                  doing([&storage] { storage.MergeTemporaryEntries(); })});
    registry.add({kTemporaryClear,
                  {},
                  QStringLiteral("ClearTemporaryEntries"),
                  ClipboardUse::None,
                  Opens::Nothing,
                  doing([&storage] { storage.ClearTemporaryEntries(); })});
}

} // namespace mivora

#include "menus/temporary/TemporaryCommands.h"

#include "menus/construction/MenuKeys.h"
#include "menus/temporary/TemporaryStorage.h"
#include "store/table/ItemTables.h"

namespace mivora {

void registerTemporaryCommands(CommandRegistry& registry, TemporaryStorage& storage) {
    using namespace menukeys;
    // Each reads the clipboard itself: an entry is what it held, and nothing is written back.
    auto add = [&storage](qint32 category) {
        return [&storage, category](CommandCall&) {
            storage.AddToTemporaryFromClipboard(category);
            return CommandOutcome::Done;
        };
    };
    registry.add({kTemporaryAddKnowledge, QStringLiteral("AddTemporaryKX"),
                  QStringLiteral("AddToTemporaryFromClipboard"), ClipboardUse::None, Opens::Nothing,
                  add(kCategoryKnowledge)});
    registry.add({kTemporaryAddTemplate, QStringLiteral("AddTemporaryTemplate"),
                  QStringLiteral("AddToTemporaryFromClipboard"), ClipboardUse::None, Opens::Nothing,
                  add(kCategoryTemplate)});
    registry.add({kTemporaryMerge,
                  {},
                  QStringLiteral("MergeTemporaryEntries"),
                  ClipboardUse::None,
                  Opens::Nothing,
                  [&storage](CommandCall&) {
                      storage.MergeTemporaryEntries();
                      return CommandOutcome::Done;
                  }});
    registry.add({kTemporaryClear,
                  {},
                  QStringLiteral("ClearTemporaryEntries"),
                  ClipboardUse::None,
                  Opens::Nothing,
                  [&storage](CommandCall&) {
                      storage.ClearTemporaryEntries();
                      return CommandOutcome::Done;
                  }});
}

} // namespace mivora

#pragma once

#include "FakeDesktop.h"
#include "ScriptedMessages.h"
#include "menus/construction/MenuBuilder.h"
#include "menus/construction/MenuKeys.h"
#include "menus/execution/ItemExecution.h"
#include "menus/temporary/TemporaryStorage.h"
#include "platform/MenuStore.h"
#include "store/table/ItemTables.h"
#include "text/TextBuffer.h"

#include <QStringList>
#include <memory>

namespace mivora::test {

/// Temporary storage over a menu builder that has built the root and the temporary popup, as the program has
/// them after its start-up; notices and message boxes are recorded.
struct TemporaryParts {
    TemporaryParts(ItemTables& tables, MenuBuilder& builder, ItemDatabase& database)
        : tables(tables), builder(builder) {
        if (tables.ClipCount < 0) {
            builder.LoadRootMenuFromArray();
            tables.SystemItemBoundary = tables.ClipCount;
        }
        builder.BuildTemporaryMenus(0, tables.ClipCount, tables.clipRows());
        builder.LoadTemporaryMenusFromArray();
        builder.BuildTemporaryMenus(0, tables.TempCount, tables.tempRows());
        execution = std::make_unique<ItemExecution>(database, clipboard, buffers, [](const QString&) {});
        storage =
            std::make_unique<TemporaryStorage>(tables, builder, database, *execution, clipboard, messages,
                                               [this](const QString& text) { notices << text; });
    }

    /// Adds a knowledge item through the clipboard, as the hot key does.
    bool addFromClipboard(const QString& text, qint32 category = kCategoryKnowledge) {
        clipboard.holdText(text);
        return storage->AddToTemporaryFromClipboard(category);
    }
    /// The identifiers of the temporary popup's entries, in order.
    QList<qint32> popupIds() {
        QList<qint32> ids;
        for (const platform::MenuEntry& entry : builder.menus().entries(popup()))
            ids << entry.id;
        return ids;
    }
    platform::MenuHandle popup() { return builder.CreateMenuHandle(menukeys::kTemporaryItems, kModeBuiltIn); }

    ItemTables& tables;
    MenuBuilder& builder;
    FakeClipboard clipboard;
    ScriptedMessages messages;
    QStringList notices;
    WorkBuffers buffers;
    std::unique_ptr<ItemExecution> execution;
    std::unique_ptr<TemporaryStorage> storage;
};

} // namespace mivora::test

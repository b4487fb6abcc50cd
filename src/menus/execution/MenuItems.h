#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace mivora {

class ItemDatabase;
class ItemExecution;
class ItemTables;

/// The entries of the menus that are items rather than commands, as the dispatcher sees them.
class ItemChoices {
public:
    virtual ~ItemChoices() = default;
    /// What the notice shows while the entry of `key` is highlighted: a command's help line, a temporary
    /// entry's text, an item's path and text; none for an entry without one.
    virtual std::optional<QString> preview(qint32 key) = 0;
    /// Runs a chosen knowledge item, template or temporary entry; false when the key is none of them.
    virtual bool run(qint32 key) = 0;
    /// Whether a right click on the entry opens its properties (knowledge items and templates).
    virtual bool hasProperties(qint32 key) const = 0;
    /// Whether the temporary storage holds any entry.
    virtual bool hasTemporaryEntries() const = 0;
};

/// The item choices of the program's tables: bodies read on demand, chosen items run through `ItemExecution`.
class MenuItems : public ItemChoices {
public:
    MenuItems(ItemTables& tables, ItemDatabase& database, ItemExecution& execution,
              std::function<QString(qint32 key)> temporaryPreview);

    std::optional<QString> preview(qint32 key) override;
    bool run(qint32 key) override;
    bool hasProperties(qint32 key) const override;
    bool hasTemporaryEntries() const override;

private:
    ItemTables& m_tables;
    ItemDatabase& m_database;
    ItemExecution& m_execution;
    std::function<QString(qint32 key)> m_temporaryPreview;
};

} // namespace mivora

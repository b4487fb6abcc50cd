#pragma once

#include "platform/Clipboard.h"

#include <QByteArray>
#include <QStringList>
#include <list>
#include <map>
#include <memory>
#include <optional>

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace mivora::platform {

class WaylandConnection;

/// The clipboard through the compositor's data-control protocol, on the program's own connection: it reads
/// and sets the selection without any window of ours having the focus, as a clipboard manager does. A text
/// we set is served to every client that pastes until another client takes the clipboard, also after our
/// menu is gone.
///
/// Reading takes one format and destroys nothing: a picture or any other format stays as its owner offers
/// it. A read is kept until the compositor announces another selection.
class DataControlClipboard : public Clipboard {
public:
    /// `connection` must offer data control (`WaylandConnection::dataControl`) and a seat.
    explicit DataControlClipboard(std::shared_ptr<WaylandConnection> connection);
    ~DataControlClipboard() override;
    DataControlClipboard(const DataControlClipboard&) = delete;
    DataControlClipboard& operator=(const DataControlClipboard&) = delete;

    ClipboardContent read() const override;
    bool setText(const QString& text) override;
    bool setTextBytes(const QByteArray& bytes) override;
    void clear() override;

    /// The formats the clipboard holds now, as its owner offers them (for the tests and the log).
    QStringList formats() const;
    /// How long a read waits for an owner that sends nothing before it gives up.
    static constexpr int kSilentOwnerMs = 2000;

private:
    struct Served;
    struct Transfer;

    ClipboardContent readNow() const;
    bool publish(const QByteArray& bytes);
    void forget(zwlr_data_control_source_v1* source);
    void serve(int fd, const QByteArray& bytes);

    static void onDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer);
    static void onFinished(void* data, zwlr_data_control_device_v1*);
    static void onOfferedType(void* data, zwlr_data_control_offer_v1* offer, const char* type);
    static void onSend(void* data, zwlr_data_control_source_v1* source, const char* type, int32_t fd);
    static void onCancelled(void* data, zwlr_data_control_source_v1* source);

    std::shared_ptr<WaylandConnection> m_connection;
    zwlr_data_control_device_v1* m_device = nullptr;
    /// Offers the compositor introduced, with the formats each holds; the one of the selection is `m_offer`.
    std::map<zwlr_data_control_offer_v1*, QStringList> m_offers;
    zwlr_data_control_offer_v1* m_offer = nullptr;
    /// Our sources still alive: the one of the selection (`m_own`) and ones replaced but not yet cancelled.
    std::map<zwlr_data_control_source_v1*, std::unique_ptr<Served>> m_served;
    zwlr_data_control_source_v1* m_own = nullptr;
    /// Pastes still being written, each to a client that reads at its own pace.
    std::list<std::unique_ptr<Transfer>> m_transfers;
    mutable std::optional<ClipboardContent> m_last;
};

} // namespace mivora::platform

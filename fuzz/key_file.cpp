// The hot-key file, read and registered as at start-up, against a key service that refuses what the input
// tells it to.
#include "FuzzSupport.h"
#include "menus/hotkeys/clsKeyRegister.h"
#include "platform/HotKeyService.h"

#include <cstdlib>
#include <set>

using namespace mivora;

namespace {

class FakeHotKeys : public platform::HotKeyService {
public:
    explicit FakeHotKeys(std::uint32_t refusals) : m_refusals(refusals) {}
    bool registerHotKey(int id, quint32 modifiers, quint32 virtualKey, QString* error) override {
        if (modifiers & ~(kAlt | kControl) || virtualKey > 0xFFFF)
            std::abort(); // the grammar only knows CTRL and ALT, and key codes are 16-bit
        const bool refuse = (m_refusals >> (m_calls++ % 32)) & 1;
        if (refuse) {
            if (error)
                *error = QStringLiteral("refused");
            return false;
        }
        m_registered.insert(id);
        return true;
    }
    bool unregisterHotKey(int id) override { return m_registered.erase(id) > 0; }
    const std::set<int>& registered() const { return m_registered; }

private:
    std::uint32_t m_refusals;
    unsigned m_calls = 0;
    std::set<int> m_registered;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::usePrivateProfile();
    FuzzedDataProvider in(data, size);
    const auto refusals = in.ConsumeIntegral<std::uint32_t>();
    const QString probe = fuzz::takeText(in, 64);
    fuzz::writeDataFile(QStringLiteral("systemkeys.dat"), in.ConsumeRemainingBytesAsString());

    FakeHotKeys service(refusals);
    clsKeyRegister keys(service);
    if (keys.init() != clsKeyRegister::InitResult::Done)
        std::abort(); // the file is there and readable
    if (keys.entryCount() > clsKeyRegister::kMaxEntries)
        std::abort();
    for (int i = 1; i <= keys.entryCount(); ++i) {
        const clsKeyRegister::Entry& e = keys.entry(i);
        (void)keys.getProgramFunction(e.keyCode);
        if (e.line < 1 || (e.hotKeyId != -1 && e.combination.isEmpty()))
            std::abort();
    }
    (void)keys.getKeyCombo(probe);
    (void)keys.hotKeySummary(probe);
    const clsKeyRegister::Combination c = clsKeyRegister::parseCombination(probe.toUpper());
    if (c.valid != c.problem.isEmpty())
        std::abort(); // an invalid combination always says why, a valid one never complains
    keys.unregisterhotkeys();
    if (!service.registered().empty())
        std::abort(); // every registered combination is released again
    return 0;
}

/*
 * The Add Error Handling window: a tab strip over two pages, one with the procedure list and a
 * preview, the other with the header and footer boxes, each split by a draggable splitter. The
 * constructor finds the numbered controls by name, wires their clicks and calls `Form_Load`, which
 * restores the splitters and texts. `launch` gives the lines to `ErrorHandling` and fills the
 * list. The list's selection is copied into the records and enables the first action button, which
 * builds the text, passes it to `deliver` and closes. Splitter positions are held in pixels and
 * stored in twips.
 */
#include "text/source/gui/frmError.h"

#include "common/ErrorLog.h"
#include "platform/Clipboard.h"
#include "platform/gui/DialogKeys.h"
#include "platform/gui/WindowPlacement.h"
#include "text/source/ErrorWindowSettings.h"
#include "ui_frmError.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

namespace mivora {

namespace {

const QString kModule = QStringLiteral("frmError.");
// Pixels, unlike the twips constants below, which pass through `px`.
constexpr int kMargin = 6;
constexpr int kSplitterWidth = 5;
/// The panes and the buttons above them share the first 360 twips of their page.
constexpr qint32 kPaneTop = 360;
constexpr qint32 kMinimumWidth = 5300;
constexpr qint32 kMinimumHeight = 5000;
/// How close a splitter may come to the window's edges.
constexpr qint32 kSplitterMargin = 1000;
// The header/footer splitter stays this far above the window's bottom, so the footer box and the
// buttons keep room.
constexpr qint32 kFooterRoom = 2300;

/// Kept among the other settings of the program, as "ErrLeft", "ErrTop", ...
platform::WindowPlacement placement() {
    // The defaults come from `ErrorWindowSettings`, so a window with no stored placement opens
    // where the settings' defaults say.
    const ErrorWindowSettings defaults;
    return platform::WindowPlacement(QStringLiteral("Settings"), defaults.width, defaults.height)
        .withKeyPrefix(QStringLiteral("Err"))
        .withDefaultCorner(defaults.left, defaults.top);
}

// The failure is logged under "frmError." and the handler's name, and it does not leave the slot.
template <typename Handler> void guarded(const char* procedure, Handler&& handler) {
    try {
        handler();
    } catch (const std::exception& error) {
        logFailure(LogSite{kModule, procedure}, describe(error));
    }
}

// Collects name_0, name_1 and so on, stopping at the first missing number, so "Frame1_0" and
// "Frame1_2" without "Frame1_1" give one control.
template <typename T> QList<T*> controlArray(QWidget& window, const QString& name) {
    QList<T*> controls;
    while (T* control = window.findChild<T*>(name + QStringLiteral("_%1").arg(controls.size())))
        controls.append(control);
    return controls;
}

} // namespace

frmError::frmError(Parts parts, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::frmError>()), m_parts(std::move(parts)) {
    m_ui->setupUi(this);
    platform::bindDialogKeys(*this, m_ui->Command2_0, m_ui->Command2_1);
    // Later code indexes pages 0 and 1 and action button 0 without checks.
    m_pages = controlArray<QFrame>(*this, QStringLiteral("Frame1"));
    m_selectButtons = controlArray<QPushButton>(*this, QStringLiteral("Command1"));
    m_actionButtons = controlArray<QPushButton>(*this, QStringLiteral("Command2"));
    m_ui->TabStrip1->addTab(QStringLiteral("Select Procedures"));
    m_ui->TabStrip1->addTab(QStringLiteral("Procedure Text"));
    // The first tab is added before this connection exists, so `Form_Load` shows the first page by
    // calling the handler itself.
    connect(m_ui->TabStrip1, &QTabBar::currentChanged, this, &frmError::TabStrip1_Click);
    for (int index = 0; index < m_selectButtons.size(); ++index)
        connect(m_selectButtons[index], &QPushButton::clicked, this,
                [this, index] { Command1_Click(index); });
    for (int index = 0; index < m_actionButtons.size(); ++index)
        connect(m_actionButtons[index], &QPushButton::clicked, this,
                [this, index] { Command2_Click(index); });
    // A click shows the clicked procedure's preview; a selection change updates the records.
    connect(m_ui->List1, &QListWidget::itemClicked, this, &frmError::List1_Click);
    connect(m_ui->List1, &QListWidget::itemSelectionChanged, this, &frmError::selectionChanged);
    m_ui->imgSplitter->installEventFilter(this);
    m_ui->imgSplitter2->installEventFilter(this);
    Form_Load();
}

frmError::~frmError() = default;

// `px` and `tw` use the horizontal DPI for both axes.
int frmError::px(qint32 twips) const {
    return platform::twips::toPixels(twips, logicalDpiX());
}

qint32 frmError::tw(int pixels) const {
    return platform::twips::fromPixels(pixels, logicalDpiX());
}

void frmError::Form_Load() {
    guarded("Form_Load", [this] {
        const ErrorWindowSettings settings = ErrorWindowSettings::read();
        m_splitX = px(settings.column1);
        m_splitY = px(settings.column2);
        m_ui->Text1->setPlainText(settings.text1);
        m_ui->Text2->setPlainText(settings.text2);
        m_ui->Text3->clear();
        // Stays disabled until some procedure is selected.
        m_actionButtons[0]->setEnabled(false);
        setMinimumSize(px(kMinimumWidth), px(kMinimumHeight));
        platform::keepPlacement(*this, placement());
        // The entries name the placeholders `ErrorHandling::insertion` replaces.
        m_ui->Combo1->addItems({QStringLiteral("%1 Function Name"), QStringLiteral("%2 Sub or Function")});
        m_ui->Combo1->setCurrentIndex(0);
        m_ui->TabStrip1->setCurrentIndex(0);
        // `setCurrentIndex(0)` on a bar already at 0 emits nothing, so the page is shown by this
        // call.
        TabStrip1_Click(0);
    });
}

void frmError::launch(const QStringList& sAllLinesFound, qint32 lLinesFound) {
    guarded("launch", [&] {
        m_ui->List1->clear();
        m_ui->Text3->clear();
        m_handling.launch(sAllLinesFound, lLinesFound, m_parts.notice);
        const std::vector<ProcedureRecord>& records = m_handling.records();
        for (std::size_t i = 0; i < records.size(); ++i) {
            auto* item = new QListWidgetItem(records[i].name, m_ui->List1);
            // The item stores its record index plus 1; an item with no such data gives -1, which
            // as a size is out of range and is ignored by `setSelected` and `preview`.
            item->setData(Qt::UserRole, qint32(i + 1));
        }
        // Brings the fresh records and the button into line with the empty selection.
        selectionChanged();
    });
}

void frmError::TabStrip1_Click(int index) {
    guarded("TabStrip1_Click", [&] {
        for (QFrame* page : std::as_const(m_pages))
            page->hide();
        // An index outside the pages, such as -1, leaves every page hidden.
        if (index >= 0 && index < m_pages.size())
            m_pages[index]->show();
    });
}

void frmError::Command1_Click(int index) {
    // Button 0 clears, any other selects all; either change raises the selection signal, so the
    // records follow.
    guarded("Command1_Click", [&] { index == 0 ? m_ui->List1->clearSelection() : m_ui->List1->selectAll(); });
}

void frmError::selectionChanged() {
    guarded("List1_Click", [this] {
        for (int row = 0; row < m_ui->List1->count(); ++row) {
            const QListWidgetItem* item = m_ui->List1->item(row);
            // Every row is read because the signal does not say which items changed.
            m_handling.setSelected(std::size_t(item->data(Qt::UserRole).toInt() - 1), item->isSelected());
        }
        m_actionButtons[0]->setEnabled(m_handling.anySelected());
    });
}

void frmError::List1_Click(QListWidgetItem* item) {
    guarded("List1_Click", [&] {
        const QString lines =
            m_handling.preview(std::size_t(item->data(Qt::UserRole).toInt() - 1), m_parts.buffers.text);
        // The preview's CR LF line ends are converted for the text box.
        m_ui->Text3->setPlainText(platform::toSystemLineEnds(lines));
    });
}

void frmError::Command2_Click(int index) {
    guarded("Command2_Click", [&] {
        // Button 1 only closes; any other builds.
        if (index == 1) {
            close();
            return;
        }
        const std::optional<QString> text =
            m_handling.build(m_ui->Text1->toPlainText(), m_ui->Text2->toPlainText(), m_parts.buffers);
        if (!text)
            return; // logged; the window stays so that nothing typed is lost
        if (m_parts.deliver)
            m_parts.deliver(*text);
        close();
    });
}

void frmError::SizeControls(int x) {
    guarded("SizeControls", [&] {
        const QFrame& page = *m_pages[0];
        const int top = px(kPaneTop);
        // For a page 400 wide and x 150, the list gets width 150, the splitter 150 to 155, and the
        // preview starts at 155 with width 245.
        const int height = std::max(0, page.height() - top);
        m_ui->List1->setGeometry(0, top, x, height);
        m_ui->imgSplitter->setGeometry(x, top, kSplitterWidth, height);
        m_ui->Text3->setGeometry(x + kSplitterWidth, top, std::max(0, page.width() - x - kSplitterWidth),
                                 height);
    });
}

void frmError::SizeControls2(int y) {
    guarded("SizeControls2", [&] {
        const QFrame& page = *m_pages[1];
        const int top = px(kPaneTop);
        // Room for the action buttons' row at the page's bottom.
        const int buttons = m_actionButtons[0]->sizeHint().height() + kMargin;
        m_ui->Text1->setGeometry(0, top, page.width(), std::max(0, y - top));
        m_ui->imgSplitter2->setGeometry(0, y, page.width(), kSplitterWidth);
        // For a page 500 high, buttons 23 + 6 = 29 and y 200, the footer box is 500 - 29 - 200 - 5
        // = 266 high.
        m_ui->Text2->setGeometry(0, y + kSplitterWidth, page.width(),
                                 std::max(0, page.height() - buttons - y - kSplitterWidth));
    });
}

void frmError::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A minimized window's size would squeeze every control, so no layout is done.
    if (isMinimized())
        return;
    guarded("Form_Resize", [this] {
        const int tabHeight = m_ui->TabStrip1->sizeHint().height();
        m_ui->TabStrip1->setGeometry(kMargin, kMargin, width() - 2 * kMargin, tabHeight);
        const int pageTop = kMargin + tabHeight;
        // All pages share one rectangle under the tab strip; only the shown one is seen.
        for (QFrame* page : std::as_const(m_pages))
            page->setGeometry(kMargin, pageTop, width() - 2 * kMargin, height() - pageTop - kMargin);
        const int pageWidth = width() - 2 * kMargin;
        const int pageHeight = height() - pageTop - kMargin;
        const int rowHeight = px(kPaneTop) - 2;
        int x = 0;
        for (QPushButton* button : std::as_const(m_selectButtons)) {
            const int w = button->sizeHint().width();
            button->setGeometry(x, 0, w, rowHeight);
            x += w + kMargin;
        }
        const int labelWidth = m_ui->Label1->sizeHint().width();
        m_ui->Label1->setGeometry(0, 0, labelWidth, rowHeight);
        m_ui->Combo1->setGeometry(labelWidth + kMargin, 0, m_ui->Combo1->sizeHint().width(), rowHeight);
        int right = pageWidth;
        // Laid out from the right, so the last button ends at the page's right edge and each one
        // before it stands a margin further left.
        for (auto it = m_actionButtons.rbegin(); it != m_actionButtons.rend(); ++it) {
            const QSize size = (*it)->sizeHint();
            right -= size.width();
            (*it)->setGeometry(right, pageHeight - size.height(), size.width(), size.height());
            right -= kMargin;
        }
        // The panes are laid out again at the splitters' kept positions.
        SizeControls2(m_splitY);
        SizeControls(m_splitX);
    });
}

bool frmError::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->imgSplitter)
        return dragSplitter(*m_ui->picSplitter, true, event);
    if (watched == m_ui->imgSplitter2)
        return dragSplitter(*m_ui->picSplitter2, false, event);
    return QWidget::eventFilter(watched, event);
}

// `vertical` selects the left/right splitter, which follows x; the other follows y. A press shows
// the bar over the splitter, a move shifts it, and a release hides it and moves the panes.
bool frmError::dragSplitter(QFrame& bar, bool vertical, QEvent* event) {
    const QEvent::Type type = event->type();
    // Other events on the splitters go on as usual; these three are consumed even when the handler
    // logged a failure.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    guarded(vertical ? "imgSplitter_MouseMove" : "imgSplitter2_MouseMove", [&] {
        QFrame* splitter = vertical ? m_ui->imgSplitter : m_ui->imgSplitter2;
        const QPoint at = splitter->mapToParent(static_cast<QMouseEvent*>(event)->position().toPoint());
        const int lowest = px(kSplitterMargin);
        const int highest = vertical ? width() - px(kSplitterMargin) : height() - px(kFooterRoom);
        // When the window is too small and `highest` falls below `lowest`, both bounds become
        // `lowest`, so the position stays at `lowest`.
        const int position = std::clamp(vertical ? at.x() : at.y(), lowest, std::max(lowest, highest));
        if (type == QEvent::MouseButtonPress) {
            bar.setGeometry(splitter->geometry());
            bar.show();
            bar.raise();
        }
        // Moves or a release without an earlier press on this splitter change nothing.
        if (!bar.isVisible())
            return;
        QRect place = splitter->geometry();
        vertical ? place.moveLeft(position) : place.moveTop(position);
        bar.setGeometry(place);
        if (type == QEvent::MouseButtonRelease) {
            bar.hide();
            if (vertical) {
                m_splitX = position;
                SizeControls(m_splitX);
            } else {
                m_splitY = position;
                SizeControls2(m_splitY);
            }
        }
    });
    return true;
}

void frmError::closeEvent(QCloseEvent* event) {
    guarded("Form_Unload", [this] {
        // Built from the defaults; its placement fields are not written, because `write(false)`
        // skips them.
        ErrorWindowSettings settings;
        // Pixels go back to twips, the unit the settings store.
        settings.column1 = tw(m_splitX);
        settings.column2 = tw(m_splitY);
        settings.text1 = m_ui->Text1->toPlainText();
        settings.text2 = m_ui->Text2->toPlainText();
        // The placement is kept by keepPlacement.
        settings.write(false);
    });
    QWidget::closeEvent(event);
}

} // namespace mivora

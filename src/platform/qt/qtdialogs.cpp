// Qt backend: message boxes, beeps, file choosers, dialogs from templates, printing, help.
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCursor>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStyle>
#include <QTextBrowser>
#include <QStandardPaths>
#include <QUrl>
#include <QValidator>
#include <QBoxLayout>
#include <QGridLayout>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/qt/qtinternal.h"
#include "resources/dialogs.h"

namespace {

// Dialog frames: a title and a close button, neither minimise nor maximise.
void dialogFrame(QWidget* w) {
    w->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
}

int screenWidth(QWidget* w) {
    QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->availableGeometry().width() : 1024;
}

// What a title bar needs to show a caption whole: its text in a bold title font, and the
// frame's icon and buttons beside it.
int captionRoom(const QString& caption) {
    QFont f = QApplication::font();
    f.setBold(true);
    const QFontMetrics fm(f);
    return fm.horizontalAdvance(caption) + 8 * fm.height();
}

// Text that a label can wrap inside long names too: a zero-width break after each '/' and
// within every 24 characters without a break, so a path never runs past the label's edge.
QString breakable(const QString& text) {
    QString out;
    int run = 0;
    for (QChar c : text) {
        out += c;
        run = c.isSpace() ? 0 : run + 1;
        if (c == '/' || run >= 24) {
            out += QChar(0x200B);
            run = 0;
        }
    }
    return out;
}

// Keeps a layout at least `width` wide with a spacer below its contents, never beside them
// (in a row it would add its width to theirs): a row goes into a column first. Returns the
// layout to install.
QLayout* reserveWidth(QLayout* layout, int width) {
    auto* spacer = new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        grid->addItem(spacer, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
        return grid;
    }
    auto* column = qobject_cast<QVBoxLayout*>(layout);
    if (!column) {
        column = new QVBoxLayout;
        column->addLayout(layout);
    }
    column->addSpacerItem(spacer);
    return column;
}

void copyOut(const QString& s, char* out, int size) {
    if (!out || size <= 0) return;
    QByteArray b = s.toLocal8Bit();
    int n = std::min<int>(b.size(), size - 1);
    std::memcpy(out, b.constData(), n);
    out[n] = 0;
}

// ---- Dialogs ------------------------------------------------------------------------------
// A drawn area keeps an image the program paints into; clicks become mouse messages.
class DrawnArea : public QWidget {
public:
    DrawnArea(QWidget* parent, int dlg, int id) : QWidget(parent), dlg_(dlg), id_(id) {
        setMouseTracking(true);
    }
    QImage canvas;
    // The area grows to hold a picture drawn beyond its edges (a small dialog font).
    void fit(int right, int bottom) {
        if (right > width() || bottom > height())
            setFixedSize(std::max(right, width()), std::max(bottom, height()));
        ensureCanvas();
    }
    void ensureCanvas() {
        if (canvas.size() != size()) {
            QImage c(size(), QImage::Format_RGB32);
            c.fill(palette().color(QPalette::Window));
            if (!canvas.isNull()) {
                QPainter p(&c);
                p.drawImage(0, 0, canvas);
            }
            canvas = c;
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        ensureCanvas();
        QPainter p(this);
        p.drawImage(0, 0, canvas);
    }
    void mousePressEvent(QMouseEvent* e) override {
        QPoint pt = e->position().toPoint();
        sendMessage({dlg_, kMsgMouseDown, id_, static_cast<long>(pt.y()) << 16 | (pt.x() & 0xFFFF)});
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint pt = e->position().toPoint();
        sendMessage({dlg_, kMsgMouseMove, id_, static_cast<long>(pt.y()) << 16 | (pt.x() & 0xFFFF)});
    }

private:
    int dlg_, id_;
};

// A text limit on typing only: texts the program sets are shown whole, and a text longer
// than the limit may still be shortened.
class LimitValidator : public QValidator {
public:
    LimitValidator(QLineEdit* edit, int limit) : QValidator(edit), limit_(limit), shown_(edit->text().size()) {
        connect(edit, &QLineEdit::textChanged, this, [this](const QString& t) { shown_ = t.size(); });
    }
    State validate(QString& input, int&) const override {
        return input.size() <= limit_ || input.size() <= shown_ ? Acceptable : Invalid;
    }

private:
    int limit_;
    qsizetype shown_;  // length of the text last shown
};

// The width a control prefers: its template width when it keeps that width in a wider
// cell, nothing when it fills its cell (the grid's columns then give the template's widths).
struct PreferredWidth {
    virtual ~PreferredWidth() = default;
    int preferredWidth = 0;
};

template <class W>
class Sized : public W, public PreferredWidth {
public:
    template <class... A>
    explicit Sized(int width, A&&... args) : W(std::forward<A>(args)...) {
        preferredWidth = width;
    }
    QSize sizeHint() const override {
        QSize s = W::sizeHint();
        s.setWidth(std::max(preferredWidth, W::minimumSizeHint().width()));
        return s;
    }
};

// A label whose room does not follow its text.
class FixedWidthLabel : public QLabel {
public:
    FixedWidthLabel(int width, const QString& text, QWidget* parent) : QLabel(text, parent), width_(width) {}
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {width_, QLabel::minimumSizeHint().height()}; }

private:
    int width_;
};

// A button at least as wide as the template's, and never narrower than its text.
class WideButton : public QPushButton {
public:
    WideButton(int width, const QString& text, QWidget* parent) : QPushButton(text, parent), width_(width) {}
    QSize sizeHint() const override {
        QSize s = QPushButton::sizeHint();
        return {std::max(width_, s.width()), s.height()};
    }
    QSize minimumSizeHint() const override { return QPushButton::sizeHint(); }

private:
    int width_;
};

// A control as the template places it, with the widget made for it.
struct Placed {
    const ControlDef* def;
    QWidget* widget;
    int right() const { return def->x + def->w; }
    int bottom() const { return def->y + def->h; }
    bool isButton() const { return def->kind == kCtlButton || def->kind == kCtlDefButton; }
};

bool inside(const ControlDef& a, const ControlDef& box) {
    return a.x >= box.x && a.y >= box.y && a.x + a.w <= box.x + box.w && a.y + a.h <= box.y + box.h;
}

// Template positions become Qt layouts: controls whose edges line up share grid rows and
// columns, a row of nothing but buttons becomes a button row, buttons stacked at one place
// become a button column, and a group box holds the controls inside its frame.
class TemplateLayout {
public:
    explicit TemplateLayout(int unitWidth) : unit_(unitWidth) {}

    QLayout* arrange(std::vector<Placed> items) {
        items = takeGroups(std::move(items));
        std::vector<Placed> column = takeButtonColumn(items);
        QBoxLayout* grid = makeGrid(items);
        if (column.empty()) return grid;
        auto* box = new QHBoxLayout;
        auto* buttons = new QVBoxLayout;
        for (const Placed& p : column) buttons->addWidget(p.widget);
        buttons->addStretch(1);
        const bool leftOfRest = std::all_of(items.begin(), items.end(), [&](const Placed& p) {
            return column.front().def->x < p.def->x;
        }) && !items.empty();
        if (leftOfRest) box->addLayout(buttons);
        box->addLayout(grid, 1);
        if (!leftOfRest) box->addLayout(buttons);
        return box;
    }

private:
    struct Row {
        int top, bottom;
        std::vector<size_t> members;
        bool buttons = false;
    };

    // Each group box, largest first, takes the controls inside its frame into its own layout.
    std::vector<Placed> takeGroups(std::vector<Placed> items) {
        std::vector<size_t> order(items.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return items[a].def->w * items[a].def->h > items[b].def->w * items[b].def->h;
        });
        std::vector<bool> taken(items.size(), false);
        for (size_t g : order) {
            if (taken[g] || items[g].def->kind != kCtlGroup) continue;
            std::vector<Placed> members;
            for (size_t i = 0; i < items.size(); ++i)
                if (i != g && !taken[i] && inside(*items[i].def, *items[g].def)) {
                    members.push_back(items[i]);
                    taken[i] = true;
                }
            if (!members.empty()) items[g].widget->setLayout(TemplateLayout(unit_).arrange(members));
        }
        std::vector<Placed> rest;
        for (size_t i = 0; i < items.size(); ++i)
            if (!taken[i]) rest.push_back(items[i]);
        return rest;
    }

    // Three or more buttons at the same left edge, one above the other.
    static std::vector<Placed> takeButtonColumn(std::vector<Placed>& items) {
        std::map<int, int> atX;
        for (const Placed& p : items)
            if (p.isButton()) ++atX[p.def->x];
        for (const auto& [x, n] : atX) {
            if (n < 3) continue;
            std::vector<Placed> column, rest;
            for (const Placed& p : items) (p.isButton() && p.def->x == x ? column : rest).push_back(p);
            std::stable_sort(column.begin(), column.end(),
                             [](const Placed& a, const Placed& b) { return a.def->y < b.def->y; });
            items = rest;
            return column;
        }
        return {};
    }

    // Controls of ordinary height form the rows by overlapping one another; taller ones
    // (drawn areas, lists) span the rows they reach well into, or get a row of their own.
    static std::vector<Row> makeRows(const std::vector<Placed>& items) {
        constexpr int kTall = 16, kReach = 3;
        std::vector<size_t> order(items.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return items[a].def->y < items[b].def->y; });
        std::vector<Row> rows;
        for (size_t i : order) {
            const Placed& p = items[i];
            if (p.def->h > kTall) continue;
            if (!rows.empty() && p.def->y < rows.back().bottom) {
                rows.back().bottom = std::max(rows.back().bottom, p.bottom());
                rows.back().members.push_back(i);
            } else {
                rows.push_back({p.def->y, p.bottom(), {i}});
            }
        }
        for (size_t i : order) {
            const Placed& p = items[i];
            if (p.def->h <= kTall) continue;
            bool placed = false;
            for (Row& r : rows)
                if (std::min(r.bottom, p.bottom()) - std::max(r.top, p.def->y) >= kReach) {
                    r.members.push_back(i);
                    placed = true;
                }
            if (!placed) {
                auto at = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.top > p.def->y; });
                rows.insert(at, {p.def->y, p.bottom(), {i}});
            }
        }
        for (Row& r : rows) {
            r.buttons = std::all_of(r.members.begin(), r.members.end(),
                                    [&](size_t i) { return items[i].isButton(); });
            std::stable_sort(r.members.begin(), r.members.end(),
                             [&](size_t a, size_t b) { return items[a].def->x < items[b].def->x; });
        }
        return rows;
    }

    QBoxLayout* makeGrid(const std::vector<Placed>& items) {
        auto* bands = new QVBoxLayout;
        if (items.empty()) return bands;
        auto* grid = new QGridLayout;
        const std::vector<Row> rows = makeRows(items);

        // Columns start at the distinct left edges of the controls outside button rows.
        std::vector<int> starts;
        int left = INT_MAX, right = INT_MIN;
        for (const Row& r : rows)
            for (size_t i : r.members) {
                left = std::min(left, items[i].def->x);
                right = std::max(right, items[i].right());
                if (!r.buttons) starts.push_back(items[i].def->x);
            }
        std::sort(starts.begin(), starts.end());
        std::vector<int> columns;
        for (int x : starts)
            if (columns.empty() || x > columns.back() + 2) columns.push_back(x);
        if (columns.empty()) columns.push_back(left);
        auto columnAt = [&](int x) {
            int c = 0;
            while (c + 1 < static_cast<int>(columns.size()) && columns[c + 1] <= x + 2) ++c;
            return c;
        };
        const int ncols = static_cast<int>(columns.size());
        // Each column is at least as wide as the template's; longer texts widen it.
        const int gap = std::max(4, QApplication::style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing));
        grid->setHorizontalSpacing(gap);
        for (int c = 0; c < ncols; ++c) {
            const int end = c + 1 < ncols ? columns[c + 1] : right;
            grid->setColumnMinimumWidth(c, std::max(0, pixels(end - columns[c]) - gap));
        }

        // Rows each control is in, its column span and where its span's widest member ends.
        struct Cell { int row = -1, rows = 0, col = 0, cols = 1; };
        std::vector<Cell> cells(items.size());
        for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
            if (rows[r].buttons) continue;
            for (size_t i : rows[r].members) {
                if (cells[i].row < 0) cells[i].row = r;
                cells[i].rows = r - cells[i].row + 1;
            }
        }
        std::map<int, int> endRight;  // last column of a span -> rightmost edge ending there
        for (size_t i = 0; i < items.size(); ++i) {
            Cell& c = cells[i];
            if (c.row < 0) continue;
            const Placed& p = items[i];
            c.col = columnAt(p.def->x);
            // A control reaches to the next control right of it in its rows, else as far
            // as its own right edge.
            int next = INT_MAX;
            for (int r = c.row; r < c.row + c.rows; ++r)
                for (size_t j : rows[r].members)
                    if (items[j].def->x > p.def->x + 2) next = std::min(next, items[j].def->x);
            int last = next != INT_MAX ? columnAt(next) - 1 : columnAt(std::max(p.def->x, p.right() - 3));
            c.cols = std::max(1, last - c.col + 1);
            int& edge = endRight[c.col + c.cols - 1];
            edge = std::max(edge, p.right());
        }

        // Room the buttons or longer texts need beyond the template goes to the columns of
        // fields, not to those of labels or pictures.
        std::vector<int> stretch(ncols, 0);
        for (size_t i = 0; i < items.size(); ++i) {
            const int kind = items[i].def->kind;
            if (cells[i].row >= 0 && cells[i].cols == 1 &&
                (kind == kCtlEdit || kind == kCtlCombo || kind == kCtlList || kind == kCtlScroll))
                stretch[cells[i].col] = 1;
        }
        if (std::find(stretch.begin(), stretch.end(), 1) == stretch.end()) stretch.back() = 1;
        for (int c = 0; c < ncols; ++c) grid->setColumnStretch(c, stretch[c]);

        // Button rows go above or below the grid, so their widths do not spread its columns.
        bands->addLayout(grid);
        bool content = false;
        for (const Row& r : rows) {
            content = content || !r.buttons;
            if (r.buttons)
                bands->insertLayout(content ? bands->count() : bands->count() - 1,
                                    buttonRow(items, r, left, right));
        }
        for (size_t i = 0; i < items.size(); ++i) {
            const Cell& c = cells[i];
            if (c.row < 0) continue;
            const Placed& p = items[i];
            const int lastCol = c.col + c.cols - 1;
            const int reach = lastCol == ncols - 1 ? std::max(endRight[lastCol], right) : endRight[lastCol];
            const bool narrower = p.right() + 6 < reach;
            if (auto* sized = dynamic_cast<PreferredWidth*>(p.widget); sized && !narrower) sized->preferredWidth = 0;
            grid->addWidget(p.widget, c.row, c.col, c.rows, c.cols, alignment(p, narrower));
        }
        return bands;
    }

    static Qt::Alignment alignment(const Placed& p, bool narrower) {
        switch (p.def->kind) {
        case kCtlDrawn: return Qt::AlignLeft | Qt::AlignTop;
        case kCtlStatic: return Qt::AlignVCenter | (p.def->id >= 0 ? Qt::Alignment() : Qt::AlignLeft);
        case kCtlGroup:
        case kCtlList: return {};
        case kCtlCheck:
        case kCtlRadio: return Qt::AlignLeft | Qt::AlignVCenter;
        default: return narrower ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignVCenter;
        }
    }

    // Buttons side by side; the row keeps the template's lean: centred, to one side, or
    // spread across the width.
    QHBoxLayout* buttonRow(const std::vector<Placed>& items, const Row& row, int left, int right) const {
        auto* box = new QHBoxLayout;
        const int gapLeft = items[row.members.front()].def->x - left;
        const int gapRight = right - items[row.members.back()].right();
        if (gapLeft > gapRight + 4 || (gapLeft > 8 && gapRight > 8)) box->addStretch(1);
        for (size_t i : row.members) box->addWidget(items[i].widget);
        if (gapRight > gapLeft + 4 || (gapLeft > 8 && gapRight > 8)) box->addStretch(1);
        return box;
    }

    int pixels(int du) const { return (du * unit_ + 3) / 4; }

    int unit_;
};

// The statics the program writes numbers and names into, shown black on yellow.
bool isReadout(int id) {
    return id == kIdReadSize || id == kIdReadSector || id == kIdReadZLimit ||
           id == kIdExampleName;
}

class TemplateDialog : public QDialog {
public:
    TemplateDialog(int dlg, const DialogTemplate& t, WindowProc proc, bool modal)
        : QDialog(qtMainWidget()), dlg_(dlg), proc_(proc), modal_(modal) {
        dialogFrame(this);
        setWindowTitle(QString::fromLocal8Bit(t.caption ? t.caption : ""));
        dialogBaseUnits(charWidth_, charHeight_);
        setMouseTracking(true);
        std::vector<Placed> placed;
        for (int i = 0; i < t.count; ++i) placed.push_back({&t.controls[i], addControl(t.controls[i])});
        QLayout* layout = reserveWidth(TemplateLayout(charWidth_).arrange(placed),
                                       std::min(captionRoom(windowTitle()), screenWidth(this)));
        layout->setSizeConstraint(QLayout::SetFixedSize);
        setLayout(layout);
        // The window system's requests to redraw (first showing, uncovering) reach the
        // procedure as a paint message.
        create();
        windowHandle()->installEventFilter(this);
    }
    // Dialog units to pixels, rounded up.
    int px(int du) const { return (du * charWidth_ + 3) / 4; }
    int py(int du) const { return (du * charHeight_ + 7) / 8; }
    QWidget* control(int id) {
        auto it = controls_.find(id);
        return it == controls_.end() ? nullptr : it->second;
    }
    long call(int kind, long a, long b) { return proc_ ? proc_({dlg_, kind, a, b}) : 0; }
    int result = 0;
    bool ended = false;

    void reject() override {
        // Escape and the close button ask the procedure; without an answer the dialog cancels.
        if (!call(kMsgDlgClose, 0, 0)) dialogEnd(dlg_, 0);
    }

protected:
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint pt = e->position().toPoint();
        call(kMsgMouseMove, 0, static_cast<long>(pt.y()) << 16 | (pt.x() & 0xFFFF));
    }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == windowHandle() && e->type() == QEvent::Expose && !paintPending_) {
            // After Qt has handled the exposure, so the procedure's drawing is not nested in it.
            paintPending_ = true;
            QTimer::singleShot(0, this, [this] {
                paintPending_ = false;
                if (!ended && isVisible()) call(kMsgDlgPaint, 0, 0);
            });
        }
        return QDialog::eventFilter(o, e);
    }

private:
    QWidget* addControl(const ControlDef& c) {
        QString text = QString::fromLocal8Bit(c.text ? c.text : "");
        QWidget* w = nullptr;
        int id = c.id;
        switch (c.kind) {
        case kCtlEdit: {
            auto* e = new Sized<QLineEdit>(px(c.w), text, this);
            e->setReadOnly(c.style & kCtlReadOnly);
            connect(e, &QLineEdit::textEdited, this, [this, id] { call(kMsgCommand, id, kNotifyChanged); });
            w = e;
            break;
        }
        case kCtlButton:
        case kCtlDefButton: {
            auto* b = new WideButton(px(c.w), text, this);
            b->setAutoDefault(false);
            if (c.kind == kCtlDefButton) b->setDefault(true);
            connect(b, &QPushButton::clicked, this, [this, id] { call(kMsgCommand, id, kNotifyClicked); });
            w = b;
            break;
        }
        case kCtlCheck: {
            auto* b = new QCheckBox(text, this);
            connect(b, &QCheckBox::clicked, this, [this, id] { call(kMsgCommand, id, kNotifyClicked); });
            w = b;
            break;
        }
        case kCtlRadio: {
            auto* b = new QRadioButton(text, this);
            b->setAutoExclusive(false);
            connect(b, &QRadioButton::clicked, this, [this, id] { call(kMsgCommand, id, kNotifyClicked); });
            w = b;
            break;
        }
        case kCtlCombo: {
            auto* b = new Sized<QComboBox>(px(c.w), this);
            b->setEditable(true);
            b->setInsertPolicy(QComboBox::NoInsert);
            b->setCompleter(nullptr);  // the typed text stays as typed, not completed from the list
            b->view()->setTextElideMode(Qt::ElideNone);  // the list shows its entries whole
            b->setEditText(text);
            connect(b, QOverload<int>::of(&QComboBox::activated), this,
                    [this, id] { call(kMsgCommand, id, kNotifySelChange); });
            connect(b, &QComboBox::editTextChanged, this, [this, id] { call(kMsgCommand, id, kNotifyChanged); });
            w = b;
            break;
        }
        case kCtlList: {
            auto* l = new Sized<QListWidget>(px(c.w), this);
            l->setMinimumHeight(py(c.h));
            connect(l, &QListWidget::currentRowChanged, this, [this, id] { call(kMsgCommand, id, kNotifySelChange); });
            connect(l, &QListWidget::itemDoubleClicked, this, [this, id] { call(kMsgCommand, id, kNotifyDoubleClick); });
            w = l;
            break;
        }
        case kCtlScroll: {
            const bool vertical = c.style & kCtlVertical;
            auto* s = new Sized<QScrollBar>(vertical ? 0 : px(c.w), vertical ? Qt::Vertical : Qt::Horizontal, this);
            if (vertical) s->setMinimumHeight(py(c.h));
            s->setSizePolicy(vertical ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                             vertical ? QSizePolicy::Expanding : QSizePolicy::Fixed);
            connect(s, &QAbstractSlider::actionTriggered, this, [this, s, id](int action) {
                int code = action == QAbstractSlider::SliderSingleStepAdd ? kScrollLineDown
                           : action == QAbstractSlider::SliderSingleStepSub ? kScrollLineUp
                           : action == QAbstractSlider::SliderPageStepAdd   ? kScrollPageDown
                           : action == QAbstractSlider::SliderPageStepSub   ? kScrollPageUp
                           : action == QAbstractSlider::SliderMove          ? kScrollThumbTrack
                                                                             : kScrollEnd;
                call(kMsgDlgScroll, id, code | static_cast<long>(s->sliderPosition()) << 8);
            });
            connect(s, &QAbstractSlider::sliderReleased, this, [this, s, id] {
                call(kMsgDlgScroll, id, kScrollThumbPosition | static_cast<long>(s->sliderPosition()) << 8);
            });
            w = s;
            break;
        }
        case kCtlDrawn: {
            // The program paints and hit-tests these in pixels of the dialog font's units.
            auto* a = new DrawnArea(this, dlg_, id);
            a->setFixedSize(px(c.w), py(c.h));
            w = a;
            break;
        }
        case kCtlGroup:
            w = new QGroupBox(text, this);
            break;
        default: {
            // Texts the program writes later get the template's room, so a new text never
            // resizes the dialog.
            QLabel* l = id >= 0 ? new FixedWidthLabel(px(c.w), text, this) : new QLabel(text, this);
            if (isReadout(id)) {
                QPalette pal = l->palette();
                pal.setColor(QPalette::Window, QColor(255, 255, 0));
                pal.setColor(QPalette::WindowText, Qt::black);
                l->setPalette(pal);
                l->setAutoFillBackground(true);
                l->setFrameShape(QFrame::Box);
                l->setMargin(1);
            } else if (id == kIdMessageLine) {
                l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            }
            w = l;
            break;
        }
        }
        // A control the program hides keeps its room, so the others stay where they are.
        QSizePolicy policy = w->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        w->setSizePolicy(policy);
        if (id >= 0) controls_[id] = w;
        return w;
    }

    int dlg_;
    WindowProc proc_;
    bool modal_;
    int charWidth_ = 8, charHeight_ = 16;
    bool paintPending_ = false;
    std::map<int, QWidget*> controls_;
};

std::map<int, TemplateDialog*> g_dialogs;
int g_nextDialog = kFirstDialog;

TemplateDialog* dialog(int dlg) {
    auto it = g_dialogs.find(dlg);
    return it == g_dialogs.end() ? nullptr : it->second;
}

template <class T>
T* control(int dlg, int id) {
    TemplateDialog* d = dialog(dlg);
    return d ? dynamic_cast<T*>(d->control(id)) : nullptr;
}

int openDialog(const DialogTemplate& t, WindowProc proc, bool modal) {
    int dlg = g_nextDialog++;
    auto* d = new TemplateDialog(dlg, t, proc, modal);
    g_dialogs[dlg] = d;
    windowSetProc(dlg, proc);
    return dlg;
}

void closeDialog(int dlg) {
    TemplateDialog* d = dialog(dlg);
    if (!d) return;
    g_dialogs.erase(dlg);
    windowSetProc(dlg, nullptr);
    qtKeepHelpFrom(d);
    d->hide();
    // A modeless dialog ends from inside one of its own button or key handlers.
    d->deleteLater();
}

// ---- Printing -----------------------------------------------------------------------------
struct PrintJob {
    std::unique_ptr<QPrinter> printer;
    std::unique_ptr<QPainter> painter;
    int line = 0, lineHeight = 1, lines = 0;
} g_print;

// The PDF file print jobs go to instead of the printer (printToFile); empty for the printer.
QString g_printFile;

bool havePrinter() { return !g_printFile.isEmpty() || !QPrinterInfo::defaultPrinter().isNull(); }

std::unique_ptr<QPrinter> makePrinter() {
    auto p = std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!g_printFile.isEmpty()) {
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(g_printFile);
    }
    return p;
}

int measureLines(QPrinter& printer, int& lineHeight) {
    QFont f("Monospace", 10);
    f.setStyleHint(QFont::TypeWriter);
    QFontMetrics fm(f, &printer);
    lineHeight = std::max(1, fm.height() + fm.leading());
    return printer.pageLayout().paintRectPixels(printer.resolution()).height() / lineHeight;
}

// The window that was active before a modal window opened is activated again when it
// closes: without a window manager nothing else gives the keyboard back.
class ReturnFocus {
public:
    ReturnFocus() : before_(QApplication::activeWindow()) {}
    template <class F>
    int after(F run) {
        const int result = run();
        QWidget* back = before_ ? before_.data() : qtMainWidget();
        if (back && back->isVisible()) back->activateWindow();
        return result;
    }

private:
    QPointer<QWidget> before_;
};

}  // namespace

// ---- Boxes and beeps ------------------------------------------------------------------------
int messageBox(const char* text, const char* caption, int buttons, int icon) {
    if (!qApp) return buttons == kBoxYesNo || buttons == kBoxYesNoCancel ? kAnswerYes : kAnswerOk;
    QMessageBox box(qtMainWidget());
    dialogFrame(&box);
    box.setTextFormat(Qt::PlainText);
    box.setText(breakable(QString::fromLocal8Bit(text ? text : "")));
    const QString title = QString::fromLocal8Bit(caption ? caption : "");
    box.setWindowTitle(title);
    // The box is as wide as its caption needs; a caption (a file name) longer than the screen
    // is also shown whole inside the box.
    const int room = captionRoom(title);
    if (room > screenWidth(&box)) box.setInformativeText(breakable(title));
    box.setIcon(icon == kIconError     ? QMessageBox::Critical
                : icon == kIconWarning ? QMessageBox::Warning
                : icon == kIconInfo    ? QMessageBox::Information
                : icon == kIconQuestion ? QMessageBox::Question
                                        : QMessageBox::NoIcon);
    switch (buttons) {
    case kBoxOkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case kBoxYesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case kBoxYesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    reserveWidth(box.layout(), std::min(room, screenWidth(&box)));  // the layout is complete now
    switch (ReturnFocus().after([&] { return box.exec(); })) {
    case QMessageBox::Yes: return kAnswerYes;
    case QMessageBox::No: return kAnswerNo;
    case QMessageBox::Cancel: return kAnswerCancel;
    case QMessageBox::Ok: return kAnswerOk;
    default:
        return buttons == kBoxOk ? kAnswerOk : buttons == kBoxYesNo ? kAnswerNo : kAnswerCancel;
    }
}

void beep() {
    if (qApp) QApplication::beep();
}

// ---- File choosers --------------------------------------------------------------------------
namespace {

// A name with wildcards, given as the start text or typed into the name box, is a pattern for
// the list (until another kind is chosen), not a file.
bool isPattern(const QString& name) { return name.contains('*') || name.contains('?'); }

QStringList patternList(const QString& text) {
    QStringList out;
    for (QString p : text.split(QRegularExpression("[;\\s]+"), Qt::SkipEmptyParts))
        out << (p == "*.*" ? QString("*") : p);  // every file, with or without an extension
    return out;
}

// The toolkit's own chooser (the desktop's may not take a name that does not exist yet, nor
// a pattern): a typed name goes to the program as it stands, whether or not a file has it,
// so the program can add its extension and report a missing file itself.
class FileChooser : public QFileDialog {
public:
    FileChooser(QWidget* parent, const QString& title) : QFileDialog(parent, title) {
        dialogFrame(this);
        setOption(QFileDialog::DontUseNativeDialog);
        setOption(QFileDialog::DontConfirmOverwrite);  // the caller asks
        setFileMode(QFileDialog::AnyFile);
    }
    // Lists the files matching the pattern; a directory in front of it is opened.
    void usePattern(const QString& text) {
        QFileInfo fi(text);
        if (text.contains('/') && fi.dir().exists()) setDirectory(fi.absolutePath());
        if (auto* model = findChild<QFileSystemModel*>()) model->setNameFilters(patternList(fi.fileName()));
    }

protected:
    void accept() override {
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && isPattern(QFileInfo(files.first()).fileName())) {
            usePattern(files.first());
            return;
        }
        QFileDialog::accept();
    }
};

int chooseFile(bool save, const char* title, const FileFilter* filters, int nfilters, int& index,
               std::string& path) {
    if (!qApp) return 0;
    QStringList names;
    for (int i = 0; i < nfilters; ++i) {
        QString label = QString::fromLocal8Bit(filters[i].label);
        QString pattern = QString::fromLocal8Bit(filters[i].pattern).replace(';', ' ');
        // The chooser matches the patterns in the label's last parentheses, blank-separated:
        // a label's own "(*.bmp, *.kv)" gives way to the pattern.
        if (label.contains('(')) label = label.left(label.indexOf('(')).trimmed();
        names << label + " (" + pattern.simplified() + ")";
    }
    FileChooser fd(qtMainWidget(), QString::fromLocal8Bit(title ? title : ""));
    fd.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fd.setNameFilters(names);
    if (index >= 0 && index < names.size()) fd.selectNameFilter(names[index]);
    const QString start = QString::fromLocal8Bit(path.c_str()).trimmed();
    if (isPattern(start)) {
        fd.usePattern(start);
        fd.selectFile(QFileInfo(start).fileName());
    } else if (!start.isEmpty()) {
        QFileInfo fi(start);
        if (fi.dir().exists()) fd.setDirectory(fi.absolutePath());
        fd.selectFile(fi.fileName());
    }
    const int answer = ReturnFocus().after([&] { return fd.exec(); });
    if (answer != QDialog::Accepted || fd.selectedFiles().isEmpty()) return 0;
    index = std::max<qsizetype>(0, names.indexOf(fd.selectedNameFilter()));
    path = fd.selectedFiles().first().toLocal8Bit().toStdString();
    return 1;
}

}  // namespace

int fileChooseOpen(const char* title, const FileFilter* filters, int nfilters, int& index, std::string& path) {
    return chooseFile(false, title, filters, nfilters, index, path);
}

int fileChooseSave(const char* title, const FileFilter* filters, int nfilters, int& index, std::string& path) {
    return chooseFile(true, title, filters, nfilters, index, path);
}

// ---- Dialogs ----------------------------------------------------------------------------------
int dialogRun(const DialogTemplate& t, WindowProc proc, long param) {
    if (!qApp) return 0;
    int dlg = openDialog(t, proc, true);
    TemplateDialog* d = dialog(dlg);
    d->call(kMsgInitDialog, param, 0);
    return ReturnFocus().after([&] {
        if (!d->ended) d->exec();
        const int result = d->result;
        closeDialog(dlg);
        return result;
    });
}

int dialogCreate(const DialogTemplate& t, WindowProc proc, long param) {
    if (!qApp) return 0;
    int dlg = openDialog(t, proc, false);
    TemplateDialog* d = dialog(dlg);
    d->setModal(false);
    d->show();
    d->call(kMsgInitDialog, param, 0);
    return dlg;
}

void dialogEnd(int dlg, int result) {
    TemplateDialog* d = dialog(dlg);
    if (!d) return;
    d->result = result;
    d->ended = true;
    if (d->isModal() && d->isVisible())
        d->done(QDialog::Accepted);  // dialogRun reads the result and deletes it
    else if (!d->isModal())
        closeDialog(dlg);
}

void dialogActivate(int dlg) {
    if (TemplateDialog* d = dialog(dlg)) {
        d->raise();
        d->activateWindow();
    }
}

void dlgSetText(int dlg, int id, const char* text) {
    QString s = QString::fromLocal8Bit(text ? text : "");
    TemplateDialog* d = dialog(dlg);
    QWidget* w = d ? d->control(id) : nullptr;
    if (auto* e = dynamic_cast<QLineEdit*>(w)) e->setText(s);
    else if (auto* c = dynamic_cast<QComboBox*>(w)) c->setEditText(s);
    else if (auto* l = dynamic_cast<QLabel*>(w)) l->setText(s);
    else if (auto* b = dynamic_cast<QAbstractButton*>(w)) b->setText(s);
    else if (auto* g = dynamic_cast<QGroupBox*>(w)) g->setTitle(s);
}

void dlgGetText(int dlg, int id, char* text, int size) {
    TemplateDialog* d = dialog(dlg);
    QWidget* w = d ? d->control(id) : nullptr;
    QString s;
    if (auto* e = dynamic_cast<QLineEdit*>(w)) s = e->text();
    else if (auto* c = dynamic_cast<QComboBox*>(w)) s = c->currentText();
    else if (auto* l = dynamic_cast<QLabel*>(w)) s = l->text();
    else if (auto* b = dynamic_cast<QAbstractButton*>(w)) s = b->text();
    copyOut(s, text, size);
}

void dlgSetCheck(int dlg, int id, bool checked) {
    if (auto* b = control<QAbstractButton>(dlg, id)) {
        b->setCheckable(true);
        b->setChecked(checked);
    }
}

bool dlgGetCheck(int dlg, int id) {
    auto* b = control<QAbstractButton>(dlg, id);
    return b && b->isChecked();
}

void dlgEnable(int dlg, int id, bool enabled) {
    TemplateDialog* d = dialog(dlg);
    if (QWidget* w = d ? d->control(id) : nullptr) w->setEnabled(enabled);
}

void dlgShow(int dlg, int id, bool shown) {
    TemplateDialog* d = dialog(dlg);
    if (QWidget* w = d ? d->control(id) : nullptr) w->setVisible(shown);
}

void dlgFocus(int dlg, int id) {
    TemplateDialog* d = dialog(dlg);
    QWidget* w = d ? d->control(id) : nullptr;
    if (!w) return;
    w->setFocus();
    if (auto* e = dynamic_cast<QLineEdit*>(w)) e->selectAll();
}

void dlgComboClear(int dlg, int id) {
    if (auto* c = control<QComboBox>(dlg, id)) {
        c->clear();
        c->view()->setMinimumWidth(0);
    }
    else if (auto* l = control<QListWidget>(dlg, id)) l->clear();
}

void dlgComboAdd(int dlg, int id, const char* text) {
    QString s = QString::fromLocal8Bit(text ? text : "");
    if (auto* c = control<QComboBox>(dlg, id)) {
        c->addItem(s);
        // The open list is as wide as its longest entry, even beyond the box.
        QAbstractItemView* v = c->view();
        v->setMinimumWidth(v->sizeHintForColumn(0) + 2 * v->frameWidth() + v->verticalScrollBar()->sizeHint().width());
    }
    else if (auto* l = control<QListWidget>(dlg, id)) l->addItem(s);
}

void dlgComboSetSel(int dlg, int id, int index) {
    if (auto* c = control<QComboBox>(dlg, id)) c->setCurrentIndex(index);
    else if (auto* l = control<QListWidget>(dlg, id)) l->setCurrentRow(index);
}

int dlgComboGetSel(int dlg, int id) {
    if (auto* c = control<QComboBox>(dlg, id)) {
        int i = c->currentIndex();
        return i >= 0 && c->itemText(i) == c->currentText() ? i : -1;
    }
    if (auto* l = control<QListWidget>(dlg, id)) return l->currentRow();
    return -1;
}

void dlgScrollSet(int dlg, int id, int min, int max, int pos) {
    if (auto* s = control<QScrollBar>(dlg, id)) {
        QSignalBlocker block(s);
        s->setRange(min, max);
        s->setPageStep(4);  // the page the dialog procedures step by
        s->setValue(pos);
        // A horizontal bar of a few hundred values (a colour's 0..255) gives each value a pixel
        // of travel, so any of them can be set with the mouse.
        const int values = max - min;
        if (s->orientation() == Qt::Horizontal && values > 0 && values <= 256) {
            QStyle* st = s->style();
            const int arrows = 2 * st->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, s);
            const int thumb = std::max(st->pixelMetric(QStyle::PM_ScrollBarSliderMin, nullptr, s), 2 * s->pageStep());
            const int need = values + arrows + thumb + 4;
            if (s->minimumWidth() < need) s->setMinimumWidth(need);
        }
    }
}

int dlgScrollGet(int dlg, int id) {
    auto* s = control<QScrollBar>(dlg, id);
    return s ? s->value() : 0;
}

void dlgDrawFill(int dlg, int id, int x, int y, int w, int h, PalEntry colour) {
    auto* a = control<DrawnArea>(dlg, id);
    if (!a) return;
    a->ensureCanvas();
    QPainter p(&a->canvas);
    p.fillRect(x, y, w, h, QColor(colour.r, colour.g, colour.b));
    a->update(x, y, w, h);
}

void dlgDrawPicture(int dlg, int id, int x, int y, const uint8_t* bits, int w, int h,
                    const PalEntry palette[256]) {
    auto* a = control<DrawnArea>(dlg, id);
    if (!a || !bits || w <= 0 || h <= 0) return;
    a->fit(x + w, y + h);
    QImage img(w, h, QImage::Format_RGB32);
    for (int row = 0; row < h; ++row) {
        const uint8_t* src = bits + static_cast<size_t>(h - 1 - row) * w;
        auto* dst = reinterpret_cast<QRgb*>(img.scanLine(row));
        for (int col = 0; col < w; ++col) {
            const PalEntry& e = palette[src[col]];
            dst[col] = qRgb(e.r, e.g, e.b);
        }
    }
    QPainter p(&a->canvas);
    p.drawImage(x, y, img);
    a->update();
}

void dlgDrawFrame(int dlg, int id, int x, int y, int w, int h, bool shown) {
    auto* a = control<DrawnArea>(dlg, id);
    if (!a) return;
    a->ensureCanvas();
    QPainter p(&a->canvas);
    p.setPen(shown ? Qt::black : a->palette().color(QPalette::Window));
    p.drawRect(x, y, w - 1, h - 1);
    a->update();
}

void dlgLimitText(int dlg, int id, int limit) {
    QLineEdit* e = control<QLineEdit>(dlg, id);
    if (auto* c = control<QComboBox>(dlg, id)) e = c->lineEdit();
    if (e) e->setValidator(limit > 0 ? new LimitValidator(e, limit) : nullptr);
}

void dialogBaseUnits(int& charWidth, int& charHeight) {
    // The font template dialogs are laid out with (TemplateDialog's units).
    charWidth = 8;
    charHeight = 16;
    if (!qApp) return;
    QFontMetrics fm(QApplication::font("QDialog"));
    charWidth = std::max(4, fm.averageCharWidth());
    charHeight = std::max(8, fm.height());
}

void dlgSetCursor(int dlg, int kind) {
    if (TemplateDialog* d = dialog(dlg)) d->setCursor(qtCursor(kind));
}

// ---- Printing ---------------------------------------------------------------------------------
int printToFile(const char* path) {
    g_printFile = path ? QString::fromLocal8Bit(path) : QString();
    return 1;
}

int printLinesPerPage() {
    if (!qApp || !havePrinter()) return 0;
    auto p = makePrinter();
    int lh = 1;
    return measureLines(*p, lh);
}

int printBegin(const char* title) {
    if (!qApp || !havePrinter()) return 0;
    g_print.printer = makePrinter();
    g_print.printer->setDocName(QString::fromLocal8Bit(title ? title : "Korvo"));
    g_print.lines = measureLines(*g_print.printer, g_print.lineHeight);
    g_print.painter = std::make_unique<QPainter>();
    if (!g_print.painter->begin(g_print.printer.get())) {
        g_print.painter.reset();
        g_print.printer.reset();
        return 0;
    }
    QFont f("Monospace", 10);
    f.setStyleHint(QFont::TypeWriter);
    g_print.painter->setFont(f);
    g_print.line = 0;
    return 1;
}

int printLine(const char* text) {
    if (!g_print.painter) return 0;
    QFontMetrics fm(g_print.painter->font(), g_print.printer.get());
    g_print.painter->drawText(0, g_print.line * g_print.lineHeight + fm.ascent(),
                              QString::fromLocal8Bit(text ? text : ""));
    ++g_print.line;
    return 1;
}

int printNewPage() {
    if (!g_print.painter) return 0;
    g_print.line = 0;
    return g_print.printer->newPage() ? 1 : 0;
}

void printEnd() {
    if (g_print.painter) g_print.painter->end();
    g_print.painter.reset();
    g_print.printer.reset();
}

// ---- Help -------------------------------------------------------------------------------------
namespace {

// The help pages in a window of the program's own: links between pages, Back, Forward and
// the contents page, whatever the desktop offers for HTML files.
class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
        setObjectName("help");
        setWindowTitle("Korvo Help");
        auto* back = new QPushButton("&Back", this);
        auto* forward = new QPushButton("&Forward", this);
        auto* contents = new QPushButton("&Contents", this);
        back->setObjectName("back");
        forward->setObjectName("forward");
        contents->setObjectName("contents");
        back->setEnabled(false);
        forward->setEnabled(false);
        browser_ = new QTextBrowser(this);
        browser_->setOpenExternalLinks(true);
        connect(back, &QPushButton::clicked, browser_, &QTextBrowser::backward);
        connect(forward, &QPushButton::clicked, browser_, &QTextBrowser::forward);
        connect(browser_, &QTextBrowser::backwardAvailable, back, &QWidget::setEnabled);
        connect(browser_, &QTextBrowser::forwardAvailable, forward, &QWidget::setEnabled);
        connect(contents, &QPushButton::clicked, this, [this] { showPage(dir_, "index.html"); });
        connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
            const QString title = browser_->documentTitle();
            setWindowTitle(title.isEmpty() ? QString("Korvo Help") : title);
        });
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(back);
        buttons->addWidget(forward);
        buttons->addWidget(contents);
        buttons->addStretch(1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(buttons);
        layout->addWidget(browser_, 1);
        resize(680, 560);
    }
    void showPage(const QString& dir, const QString& file) {
        dir_ = dir;
        browser_->setSearchPaths({dir});
        browser_->setSource(QUrl::fromLocalFile(QDir(dir).absoluteFilePath(file)));
    }

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape) close();
        else QWidget::keyPressEvent(e);
    }

private:
    QTextBrowser* browser_;
    QString dir_;
};

QPointer<HelpWindow> g_help;

// The help window belongs to the modal dialog it was asked from (a window beside a modal
// dialog takes no input), else to the main window.
void moveHelpTo(QWidget* owner) {
    if (!g_help || g_help->parentWidget() == owner) return;
    const bool shown = g_help->isVisible();
    const QRect place = g_help->geometry();
    g_help->setParent(owner, Qt::Window);
    g_help->setGeometry(place);
    if (shown) g_help->show();
}

}  // namespace

// A dialog about to go hands its help window back to the main window.
void qtKeepHelpFrom(QWidget* closing) {
    if (g_help && closing && g_help->parentWidget() == closing) moveHelpTo(qtMainWidget());
}

void qtHelpEnd() { delete g_help.data(); }

int helpShow(const char* dir, int context) {
    if (!qApp || !dir) return 0;
    QString name = context == 0 ? QString("index.html") : QString("topic%1.html").arg(context);
    QFileInfo page(QDir(QString::fromLocal8Bit(dir)), name);
    if (!page.exists()) return 0;
    QWidget* owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : qtMainWidget();
    if (!g_help) g_help = new HelpWindow(owner);
    moveHelpTo(owner);
    g_help->showPage(page.absolutePath(), name);
    g_help->show();
    g_help->raise();
    g_help->activateWindow();
    return 1;
}

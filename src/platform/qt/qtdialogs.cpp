// Qt backend: message boxes, beeps, file choosers, dialogs from templates, printing, help.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QUrl>
#include <QValidator>

#include <cstring>
#include <map>
#include <memory>

#include "platform/platform.h"
#include "platform/qt/qtinternal.h"

namespace {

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

class TemplateDialog : public QDialog {
public:
    TemplateDialog(int dlg, const DialogTemplate& t, WindowProc proc, bool modal)
        : QDialog(qtMainWidget()), dlg_(dlg), proc_(proc), modal_(modal) {
        setWindowTitle(QString::fromLocal8Bit(t.caption ? t.caption : ""));
        QFontMetrics fm(font());
        ux_ = std::max(1.0, fm.averageCharWidth() / 4.0);
        uy_ = std::max(1.0, fm.height() / 8.0);
        setFixedSize(px(t.w), py(t.h));
        setMouseTracking(true);
        for (int i = 0; i < t.count; ++i) addControl(t.controls[i]);
    }
    int px(int du) const { return static_cast<int>(du * ux_); }
    int py(int du) const { return static_cast<int>(du * uy_); }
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

private:
    void addControl(const ControlDef& c) {
        QString text = QString::fromLocal8Bit(c.text ? c.text : "");
        QWidget* w = nullptr;
        int id = c.id;
        switch (c.kind) {
        case kCtlEdit: {
            auto* e = new QLineEdit(text, this);
            e->setReadOnly(c.style & kCtlReadOnly);
            connect(e, &QLineEdit::textEdited, this, [this, id] { call(kMsgCommand, id, kNotifyChanged); });
            w = e;
            break;
        }
        case kCtlButton:
        case kCtlDefButton: {
            auto* b = new QPushButton(text, this);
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
            auto* b = new QComboBox(this);
            b->setEditable(true);
            b->setInsertPolicy(QComboBox::NoInsert);
            b->setEditText(text);
            connect(b, QOverload<int>::of(&QComboBox::activated), this,
                    [this, id] { call(kMsgCommand, id, kNotifySelChange); });
            connect(b, &QComboBox::editTextChanged, this, [this, id] { call(kMsgCommand, id, kNotifyChanged); });
            w = b;
            break;
        }
        case kCtlList: {
            auto* l = new QListWidget(this);
            connect(l, &QListWidget::currentRowChanged, this, [this, id] { call(kMsgCommand, id, kNotifySelChange); });
            connect(l, &QListWidget::itemDoubleClicked, this, [this, id] { call(kMsgCommand, id, kNotifyDoubleClick); });
            w = l;
            break;
        }
        case kCtlScroll: {
            auto* s = new QScrollBar(c.style & kCtlVertical ? Qt::Vertical : Qt::Horizontal, this);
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
        case kCtlDrawn:
            w = new DrawnArea(this, dlg_, id);
            break;
        case kCtlGroup:
            w = new QGroupBox(text, this);
            w->lower();
            break;
        default: {
            auto* l = new QLabel(text, this);
            l->setWordWrap(c.h > 12);
            w = l;
            break;
        }
        }
        w->setGeometry(px(c.x), py(c.y), px(c.w), py(c.h));
        if (id >= 0) controls_[id] = w;
    }

    int dlg_;
    WindowProc proc_;
    bool modal_;
    double ux_ = 2, uy_ = 2;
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

}  // namespace

// ---- Boxes and beeps ------------------------------------------------------------------------
int messageBox(const char* text, const char* caption, int buttons, int icon) {
    if (!qApp) return buttons == kBoxYesNo || buttons == kBoxYesNoCancel ? kAnswerYes : kAnswerOk;
    QMessageBox box(qtMainWidget());
    box.setText(QString::fromLocal8Bit(text ? text : ""));
    box.setWindowTitle(QString::fromLocal8Bit(caption ? caption : ""));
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
    switch (box.exec()) {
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
static int chooseFile(bool save, const char* title, const FileFilter* filters, int nfilters,
                      int& index, char* path, int size) {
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
    QFileDialog fd(qtMainWidget(), QString::fromLocal8Bit(title ? title : ""));
    fd.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    fd.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    fd.setOption(QFileDialog::DontConfirmOverwrite);  // the caller asks
    fd.setNameFilters(names);
    if (index >= 0 && index < names.size()) fd.selectNameFilter(names[index]);
    QString start = QString::fromLocal8Bit(path ? path : "");
    if (!start.isEmpty() && !start.contains('*')) {
        QFileInfo fi(start);
        if (fi.dir().exists()) fd.setDirectory(fi.absolutePath());
        fd.selectFile(fi.fileName());
    }
    if (fd.exec() != QDialog::Accepted || fd.selectedFiles().isEmpty()) return 0;
    index = std::max<qsizetype>(0, names.indexOf(fd.selectedNameFilter()));
    copyOut(fd.selectedFiles().first(), path, size);
    return 1;
}

int fileChooseOpen(const char* title, const FileFilter* filters, int nfilters, int& index,
                   char* path, int size) {
    return chooseFile(false, title, filters, nfilters, index, path, size);
}

int fileChooseSave(const char* title, const FileFilter* filters, int nfilters, int& index,
                   char* path, int size) {
    return chooseFile(true, title, filters, nfilters, index, path, size);
}

// ---- Dialogs ----------------------------------------------------------------------------------
int dialogRun(const DialogTemplate& t, WindowProc proc, long param) {
    if (!qApp) return 0;
    int dlg = openDialog(t, proc, true);
    TemplateDialog* d = dialog(dlg);
    d->call(kMsgInitDialog, param, 0);
    if (!d->ended) d->exec();
    int result = d->result;
    closeDialog(dlg);
    return result;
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
    if (auto* c = control<QComboBox>(dlg, id)) c->clear();
    else if (auto* l = control<QListWidget>(dlg, id)) l->clear();
}

void dlgComboAdd(int dlg, int id, const char* text) {
    QString s = QString::fromLocal8Bit(text ? text : "");
    if (auto* c = control<QComboBox>(dlg, id)) c->addItem(s);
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
    a->ensureCanvas();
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
int helpShow(const char* dir, int context) {
    if (!qApp || !dir) return 0;
    QString name = context == 0 ? QString("index.html") : QString("topic%1.html").arg(context);
    QFileInfo page(QDir(QString::fromLocal8Bit(dir)), name);
    if (!page.exists()) return 0;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(page.absoluteFilePath())) ? 1 : 0;
}

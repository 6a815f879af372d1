// Qt backend: the application, the main window with its menu bar, picture view, scroll
// bars and status line, the full-screen view, timers and cursors.
#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>
#include <vector>

#include "platform/backend.h"
#include "platform/platform.h"
#include "platform/qt/qtinternal.h"
#include "resources/cursors.h"

namespace {

QApplication* g_app = nullptr;

// The picture and its colour table, shared by the main view and the full-screen view.
struct Picture {
    const uint8_t* bits = nullptr;
    int width = 0, height = 0;
    QImage image;  // Format_Indexed8 over bits (rows bottom-up as stored)
    QVector<QRgb> colours = QVector<QRgb>(256, qRgb(0, 0, 0));
    int offx = 0, offy = 0;
    std::vector<OutlineLine> outline;
} g_pic;

int keyCode(const QKeyEvent* e) {
    int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return kKeyF1 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return kKeyBackspace;
    case Qt::Key_Tab: case Qt::Key_Backtab: return kKeyTab;
    case Qt::Key_Return: case Qt::Key_Enter: return kKeyEnter;
    case Qt::Key_Escape: return kKeyEscape;
    case Qt::Key_Space: return kKeySpace;
    case Qt::Key_PageUp: return kKeyPageUp;
    case Qt::Key_PageDown: return kKeyPageDown;
    case Qt::Key_End: return kKeyEnd;
    case Qt::Key_Home: return kKeyHome;
    case Qt::Key_Left: return kKeyLeft;
    case Qt::Key_Up: return kKeyUp;
    case Qt::Key_Right: return kKeyRight;
    case Qt::Key_Down: return kKeyDown;
    case Qt::Key_Insert: return kKeyInsert;
    case Qt::Key_Delete: return kKeyDelete;
    default: return k == 0 || k == Qt::Key_unknown ? 0 : kKeyOther;
    }
}

int modifierBits(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? kModShift : 0) | (m & Qt::ControlModifier ? kModCtrl : 0) |
           (m & Qt::AltModifier ? kModAlt : 0);
}

// Posts the key and, for printable text, the character typed.
void postKey(int window, QKeyEvent* e) {
    int code = keyCode(e);
    if (code) postMessage({window, kMsgKeyDown, code, modifierBits(e->modifiers())});
    QString t = e->text();
    if (t.size() == 1 && t[0].unicode() >= 32 && t[0].unicode() < 127 &&
        !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        postMessage({window, kMsgChar, t[0].unicode(), 0});
}

// Paints the picture from (offx, offy) at one picture pixel per device pixel. Only the
// exposed part is converted to screen colours, so the small updates of a running plot stay cheap.
void paintPicture(QWidget* w, QPainter& p, const QRect& exposed, int offx, int offy, bool outline) {
    qreal dpr = w->devicePixelRatioF();
    p.fillRect(exposed, Qt::white);
    if (!g_pic.bits || g_pic.image.isNull()) return;
    // The exposed area in picture pixels (rows from the top), clipped to the picture.
    QRect dev(QPoint(static_cast<int>(std::floor(exposed.left() * dpr)), static_cast<int>(std::floor(exposed.top() * dpr))),
              QPoint(static_cast<int>(std::ceil((exposed.right() + 1) * dpr)) - 1,
                     static_cast<int>(std::ceil((exposed.bottom() + 1) * dpr)) - 1));
    QRect src = dev.translated(offx, offy).intersected(QRect(0, 0, g_pic.width, g_pic.height));
    if (!src.isEmpty()) {
        // Stored rows run bottom-up: picture row y is image row height - 1 - y.
        QImage part = g_pic.image.copy(src.x(), g_pic.height - 1 - src.bottom(), src.width(), src.height());
        p.save();
        p.scale(1 / dpr, 1 / dpr);  // device pixels from here on
        p.translate(src.x() - offx, src.bottom() + 1 - offy);
        p.scale(1, -1);
        p.drawImage(0, 0, part);
        p.restore();
    }
    if (!outline || g_pic.outline.empty()) return;
    p.save();
    p.scale(1 / dpr, 1 / dpr);
    p.translate(-offx, -offy);
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    p.setPen(QPen(Qt::black, 0));
    for (const OutlineLine& l : g_pic.outline) {
        if (l.x0 == l.x1 && l.y0 == l.y1)
            p.drawPoint(l.x0, l.y0);
        else
            p.drawLine(QPointF(l.x0 + 0.5, l.y0 + 0.5), QPointF(l.x1 + 0.5, l.y1 + 0.5));
    }
    p.restore();
}

QPoint devicePos(QWidget* w, const QPointF& pos) {
    qreal dpr = w->devicePixelRatioF();
    return QPoint(static_cast<int>(std::floor(pos.x() * dpr)),
                  static_cast<int>(std::floor(pos.y() * dpr)));
}

class PictureView : public QWidget {
public:
    explicit PictureView(QWidget* parent) : QWidget(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMouseTracking(true);
        setMinimumSize(64, 48);
    }
    QSize deviceSize() const {
        qreal dpr = devicePixelRatioF();
        return QSize(static_cast<int>(std::lround(width() * dpr)),
                     static_cast<int>(std::lround(height() * dpr)));
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        paintPicture(this, p, e->rect(), g_pic.offx, g_pic.offy, true);
    }
    void resizeEvent(QResizeEvent*) override {
        QSize s = deviceSize();
        postMessage({kMainWindow, kMsgSize, s.width(), s.height()});
    }
    void keyPressEvent(QKeyEvent* e) override { postKey(kMainWindow, e); }
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a cycling key
    void mousePressEvent(QMouseEvent* e) override {
        QPoint d = devicePos(this, e->position());
        if (e->button() == Qt::LeftButton) postMessage({kMainWindow, kMsgMouseDown, d.x(), d.y()});
        if (e->button() == Qt::RightButton) postMessage({kMainWindow, kMsgRightDown, d.x(), d.y()});
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        QPoint d = devicePos(this, e->position());
        if (e->button() == Qt::LeftButton) postMessage({kMainWindow, kMsgMouseUp, d.x(), d.y()});
        if (e->button() == Qt::RightButton) postMessage({kMainWindow, kMsgRightUp, d.x(), d.y()});
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        QPoint d = devicePos(this, e->position());
        postMessage({kMainWindow, kMsgMouseMove, d.x(), d.y()});
    }
    // Whole notches of the wheel go to the program with the pointer and the modifiers held.
    // Shift turns a vertical wheel sideways on some systems: a sideways turn counts only
    // with Shift, so a touchpad's sideways swipe does nothing.
    void wheelEvent(QWheelEvent* e) override {
        const QPoint delta = e->angleDelta();
        const bool shift = e->modifiers() & Qt::ShiftModifier;
        wheelRest_ += delta.y() != 0 ? delta.y() : shift ? delta.x() : 0;
        const int notches = wheelRest_ / 120;
        wheelRest_ -= notches * 120;
        if (notches != 0) {
            const QPoint d = devicePos(this, e->position());
            postMessage(wheelMessage(kMainWindow, d.x(), d.y(), notches, modifierBits(e->modifiers())));
        }
        e->accept();
    }

private:
    int wheelRest_ = 0;  // part of a notch left over from fine-grained wheels
};

// A scroll bar whose position only the program sets: user actions become messages.
class ProgramScrollBar : public QScrollBar {
public:
    ProgramScrollBar(Qt::Orientation o, int bar, QWidget* parent) : QScrollBar(o, parent), bar_(bar) {
        setFocusPolicy(Qt::NoFocus);
        setRange(0, 0);
        setEnabled(false);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
            int code = -1;
            switch (action) {
            case SliderSingleStepAdd: code = kScrollLineDown; break;
            case SliderSingleStepSub: code = kScrollLineUp; break;
            case SliderPageStepAdd: code = kScrollPageDown; break;
            case SliderPageStepSub: code = kScrollPageUp; break;
            case SliderToMinimum: code = kScrollTop; break;
            case SliderToMaximum: code = kScrollBottom; break;
            case SliderMove: code = kScrollThumbTrack; break;
            default: break;
            }
            if (code >= 0) post(code, sliderPosition());
        });
        connect(this, &QAbstractSlider::sliderReleased, this,
                [this] { post(kScrollThumbPosition, sliderPosition()); });
        connect(this, &QAbstractSlider::valueChanged, this, [this](int v) {
            if (!setting_ && !isSliderDown() && v != pos_) QTimer::singleShot(0, this, [this] { restore(); });
        });
    }
    void setProgramRange(int min, int max) {
        setting_ = true;
        setRange(min, max);
        setEnabled(max > min);
        setting_ = false;
        restore();
    }
    void setProgramPos(int pos) {
        pos_ = pos;
        restore();
    }

private:
    void post(int code, int pos) {
        postMessage({kMainWindow, bar_ == kScrollH ? kMsgHScroll : kMsgVScroll, code, pos});
    }
    void restore() {
        setting_ = true;
        setSliderPosition(pos_);
        setValue(pos_);
        setting_ = false;
    }
    int bar_;
    int pos_ = 0;
    bool setting_ = false;
};

// Once the bar has no highlighted item (Escape, a click elsewhere, the pointer leaving it)
// the menu is closed for the program too: a popup's own hiding does not tell that when the
// popup was closed first and its bar item stayed highlighted.
class MenuBar : public QMenuBar {
public:
    using QMenuBar::QMenuBar;

protected:
    bool event(QEvent* e) override {
        const bool active = activeAction() != nullptr;
        const bool done = QMenuBar::event(e);
        if (active && !activeAction()) postMessage({kMainWindow, kMsgMenuSelect, 0, kMenuClosed});
        return done;
    }
};

class MainWindow : public QMainWindow {
public:
    MainWindow() {
        setMenuBar(new MenuBar(this));
        auto* central = new QWidget(this);
        auto* grid = new QGridLayout(central);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(0);
        view = new PictureView(central);
        hbar = new ProgramScrollBar(Qt::Horizontal, kScrollH, central);
        vbar = new ProgramScrollBar(Qt::Vertical, kScrollV, central);
        grid->addWidget(view, 0, 0);
        grid->addWidget(vbar, 0, 1);
        grid->addWidget(hbar, 1, 0);
        setCentralWidget(central);
        status = new QLabel(" ", this);
        status->setContentsMargins(4, 0, 4, 0);
        statusBar()->addWidget(status, 1);
        statusBar()->setSizeGripEnabled(false);
        view->setFocus();
    }
    PictureView* view;
    ProgramScrollBar *hbar, *vbar;
    QLabel* status;
    std::map<int, QAction*> actions;  // items by command id
    std::map<int, QMenu*> popups;     // popups by id
    std::map<int, QString> keys;      // accelerator keys shown beside items, by command id

protected:
    // A press that reaches the window itself fell outside the picture view: on the menu bar
    // while it takes no commands, the status line or a frozen scroll bar.
    void mousePressEvent(QMouseEvent* e) override {
        postMessage({kMainWindow, kMsgFrameClick, 0, 0});
        QMainWindow::mousePressEvent(e);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::NonClientAreaMouseButtonPress) postMessage({kMainWindow, kMsgFrameClick, 0, 0});
        return QMainWindow::event(e);
    }
    void closeEvent(QCloseEvent* e) override {
        // The program decides: it destroys the window itself when it agrees.
        e->ignore();
        postMessage({kMainWindow, kMsgSysCommand, kSysClose, 0});
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::WindowStateChange) {
            Qt::WindowStates s = windowState();
            int cmd = s & Qt::WindowMinimized ? kSysMinimize
                      : s & Qt::WindowMaximized ? kSysMaximize : kSysRestore;
            postMessage({kMainWindow, kMsgSysCommand, cmd, 1});
        }
        if (e->type() == QEvent::ActivationChange)
            postMessage({kMainWindow, kMsgActivate, isActiveWindow() ? 1 : 0, 0});
        QMainWindow::changeEvent(e);
    }
};

MainWindow* g_main = nullptr;

class FullView : public QWidget {
public:
    FullView() : QWidget(nullptr, Qt::FramelessWindowHint) {
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        paintPicture(this, p, e->rect(), 0, 0, false);
    }
    void keyPressEvent(QKeyEvent* e) override {
        int code = keyCode(e);
        postMessage({kPictureWindow, kMsgKeyDown, code ? code : kKeyOther, modifierBits(e->modifiers())});
    }
    bool focusNextPrevChild(bool) override { return false; }
    void mousePressEvent(QMouseEvent* e) override {
        QPoint d = devicePos(this, e->position());
        postMessage({kPictureWindow, kMsgMouseDown, d.x(), d.y()});
    }
    void closeEvent(QCloseEvent* e) override {
        e->ignore();
        postMessage({kPictureWindow, kMsgSysCommand, kSysClose, 0});
    }
};

FullView* g_full = nullptr;

// F1 on an open menu asks for the highlighted item's help; the menu stays open. The toolkit
// highlights neither a greyed item nor the room between items, so the pointer over those is
// told here: a greyed item by its id, no item by the popup's own id.
class MenuHelpFilter : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F1) {
            postMessage({kMainWindow, kMsgMenuHelp, 0, 0});
            return true;
        }
        auto* menu = qobject_cast<QMenu*>(o);
        if (menu && e->type() == QEvent::Show) under_ = nullptr;
        if (menu && e->type() == QEvent::MouseMove)
            pointerAt(menu, static_cast<QMouseEvent*>(e)->position().toPoint());
        return QObject::eventFilter(o, e);
    }

private:
    void pointerAt(QMenu* menu, const QPoint& pos) {
        if (!menu->rect().contains(pos)) return;  // over another menu or the bar
        QAction* a = menu->actionAt(pos);
        if (a && a->isSeparator()) a = nullptr;
        QObject* under = a ? static_cast<QObject*>(a) : menu;
        if (under == under_) return;
        under_ = under;
        if (!a)
            postMessage({kMainWindow, kMsgMenuSelect, menu->menuAction()->data().toInt(), kMenuFlagPopup});
        else if (!a->isEnabled())
            postMessage({kMainWindow, kMsgMenuSelect, a->data().toInt(), kMenuGreyed});
        // An item that can be chosen is highlighted and tells itself.
    }
    QPointer<QObject> under_;
};
MenuHelpFilter* g_menuHelp = nullptr;

std::map<long, QTimer*> g_timers;
QCursor g_cursors[kCursorTo + 1];
int g_cursor = kCursorArrow;

QCursor makeCursor(const CursorImage& c) {
    QImage img(c.size, c.size, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < c.size; ++y)
        for (int x = 0; x < c.size; ++x) {
            char ch = c.rows[y][x];
            if (ch == 'X') img.setPixel(x, y, qRgb(0, 0, 0));
            if (ch == '.') img.setPixel(x, y, qRgb(255, 255, 255));
        }
    return QCursor(QPixmap::fromImage(img), c.hotx, c.hoty);
}

void applyCursor() {
    if (!g_main) return;
    g_main->view->setCursor(g_cursors[g_cursor]);
}

QImage makeIcon() {
    // A small picture of the default figure: escape counts of z^2+c in grey-blue bands.
    const int n = 64;
    QImage img(n, n, QImage::Format_RGB32);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double cr = -2.2 + 3.0 * x / n, ci = -1.5 + 3.0 * y / n, zr = 0, zi = 0;
            int i = 0;
            for (; i < 40 && zr * zr + zi * zi < 4; ++i) {
                double t = zr * zr - zi * zi + cr;
                zi = 2 * zr * zi + ci;
                zr = t;
            }
            img.setPixel(x, y, i == 40 ? qRgb(10, 10, 40) : qRgb(40 + i * 5, 80 + i * 4, 200));
        }
    return img;
}

// Qt ends the process when its display cannot be opened. Only the X display is at stake
// (no Wayland or other platform asked for): a local one ":N" must have its socket.
bool localDisplayReachable() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.startsWith(':')) return true;  // a remote or unusual display: Qt decides
    QByteArray number = display.mid(1);
    if (int dot = number.indexOf('.'); dot >= 0) number.truncate(dot);
    bool ok = false;
    number.toInt(&ok);
    if (!ok) return true;
    // The server listens on the abstract socket, the socket file, or both (as the X client
    // library tries them).
    const QByteArray path = "/tmp/.X11-unix/X" + number;
    for (bool abstract : {true, false}) {
        int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) return true;
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const size_t at = abstract ? 1 : 0;  // an abstract name starts with a zero byte
        std::memcpy(addr.sun_path + at, path.constData(), std::min(sizeof addr.sun_path - at - 1, size_t(path.size())));
        socklen_t len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + path.size());
        const bool reached = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0;
        close(fd);
        if (reached) return true;
    }
    return false;
}

}  // namespace

// An item's label with its accelerator keys after a tab, which menus show right-aligned.
static void setItemLabel(QAction* a, int id, const QString& label) {
    if (g_main && g_main->keys.count(id)) a->setText(label + '\t' + g_main->keys[id]);
    else a->setText(label);
}

static QString keyText(const Accelerator& k) {
    int key = 0;
    if (k.key >= kKeyF1 && k.key <= kKeyF12) key = Qt::Key_F1 + (k.key - kKeyF1);
    else if (k.key >= 'A' && k.key <= 'Z') key = Qt::Key_A + (k.key - 'A');
    else if (k.key >= '0' && k.key <= '9') key = Qt::Key_0 + (k.key - '0');
    if (!key) return QString();
    const int mods = (k.modifiers & kModShift ? int(Qt::SHIFT) : 0) | (k.modifiers & kModCtrl ? int(Qt::CTRL) : 0) |
                     (k.modifiers & kModAlt ? int(Qt::ALT) : 0);
    return QKeySequence(key | mods).toString(QKeySequence::NativeText);
}

// ---- Shared with the other Qt files ------------------------------------------------------
QWidget* qtMainWidget() { return g_main; }

// ---- Start and queue ---------------------------------------------------------------------
int platformStart(int& argc, char** argv) {
    if (g_app) return 1;
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return 0;
    if (!localDisplayReachable()) return 0;
    g_app = new QApplication(argc, argv);
    // The user's locale for everything but numbers: numbers in C functions (printf, strtod,
    // MPFR's decimal texts) stay in the C form, so files and texts read the same whoever wrote
    // them. Set here rather than left to the toolkit, which takes the locale only once a process.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    g_app->setApplicationName("korvo");
    g_app->setDesktopFileName("korvo");
    g_app->setQuitOnLastWindowClosed(false);
    // The installed icon when the desktop has it, else a small picture drawn here.
    g_app->setWindowIcon(QIcon::fromTheme("korvo", QIcon(QPixmap::fromImage(makeIcon()))));
    g_cursors[kCursorArrow] = QCursor(Qt::ArrowCursor);
    g_cursors[kCursorWait] = QCursor(Qt::WaitCursor);
    g_cursors[kCursorPlot] = makeCursor(kPlotCursor);
    g_cursors[kCursorSelect] = makeCursor(kSelectCursor);
    g_cursors[kCursorHelp] = makeCursor(kHelpCursor);
    g_cursors[kCursorCopy] = makeCursor(kCopyCursor);
    g_cursors[kCursorTo] = makeCursor(kToCursor);
    return 1;
}

void platformEnd() {
    for (auto& [k, t] : g_timers) delete t;
    g_timers.clear();
    delete g_full;
    g_full = nullptr;
    qtHelpEnd();
    delete g_main;
    g_main = nullptr;
    delete g_menuHelp;
    g_menuHelp = nullptr;
    delete g_app;
    g_app = nullptr;
}

void backendShowAccelerators(const Accelerator* table, int n) {
    if (!g_main) return;
    for (int i = 0; i < n; ++i) {
        const QString text = keyText(table[i]);
        if (text.isEmpty() || g_main->keys.count(table[i].command)) continue;  // the first keys of a command
        g_main->keys[table[i].command] = text;
        auto it = g_main->actions.find(table[i].command);
        if (it != g_main->actions.end()) setItemLabel(it->second, it->first, it->second->text());
    }
}

void backendPoll() {
    if (g_app) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

int backendWait() {
    if (!g_app) return 0;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return 1;
}

// ---- Timers ------------------------------------------------------------------------------
int timerStart(int window, int id, int millis) {
    if (!g_app) return 0;
    long key = static_cast<long>(window) << 16 | id;
    QTimer*& t = g_timers[key];
    if (!t) {
        t = new QTimer;
        QObject::connect(t, &QTimer::timeout, [window, id] { postMessage({window, kMsgTimer, id, 0}); });
    }
    t->start(millis);
    return 1;
}

void timerStop(int window, int id) {
    auto it = g_timers.find(static_cast<long>(window) << 16 | id);
    if (it == g_timers.end()) return;
    delete it->second;
    g_timers.erase(it);
}

// ---- Main window -------------------------------------------------------------------------
int windowCreateMain(const char* caption, const MenuEntry* menu, int menuCount, int& statusHeight) {
    statusHeight = 0;
    if (!g_app || g_main) return 0;
    g_main = new MainWindow;
    g_main->setWindowTitle(QString::fromLocal8Bit(caption));
    if (!g_menuHelp) g_menuHelp = new MenuHelpFilter;
    QMenuBar* bar = g_main->menuBar();
    std::vector<QMenu*> stack;
    auto hookMenu = [](QMenu* m, int id) {
        m->installEventFilter(g_menuHelp);
        m->menuAction()->setData(id);
        m->setToolTipsVisible(false);
        QObject::connect(m->menuAction(), &QAction::hovered,
                         [id] { postMessage({kMainWindow, kMsgMenuSelect, id, kMenuFlagPopup}); });
        QObject::connect(m, &QMenu::aboutToShow,
                         [id] { postMessage({kMainWindow, kMsgMenuSelect, id, kMenuFlagPopup}); });
    };
    for (int i = 0; i < menuCount; ++i) {
        const MenuEntry& e = menu[i];
        QString label = QString::fromLocal8Bit(e.label ? e.label : "");
        switch (e.kind) {
        case kMenuPopup: {
            QMenu* m = stack.empty() ? bar->addMenu(label) : stack.back()->addMenu(label);
            hookMenu(m, e.id);
            if (stack.empty())
                QObject::connect(m, &QMenu::aboutToHide,
                                 [] { postMessage({kMainWindow, kMsgMenuSelect, 0, kMenuClosed}); });
            g_main->popups[e.id] = m;
            stack.push_back(m);
            break;
        }
        case kMenuEnd:
            if (!stack.empty()) stack.pop_back();
            break;
        case kMenuSeparator:
            if (!stack.empty()) stack.back()->addSeparator();
            break;
        default: {
            if (stack.empty()) break;
            QAction* a = stack.back()->addAction(label);
            int id = e.id;
            a->setData(id);
            a->setCheckable(e.flags & kMenuChecked);
            a->setChecked(e.flags & kMenuChecked);
            a->setEnabled(!(e.flags & kMenuGreyed));
            QObject::connect(a, &QAction::triggered, [a, id] {
                a->setChecked(!a->isChecked());  // marks are the program's to set
                postMessage({kMainWindow, kMsgCommand, id, 0});
            });
            QObject::connect(a, &QAction::hovered, [a, id] {
                postMessage({kMainWindow, kMsgMenuSelect, id, a->isEnabled() ? 0 : kMenuGreyed});
            });
            g_main->actions[id] = a;
            break;
        }
        }
    }
    statusHeight = g_main->statusBar()->sizeHint().height();
    if (statusHeight <= 0) statusHeight = g_main->fontMetrics().height() + 2;
    applyCursor();
    return 1;
}

void windowDestroyMain() {
    if (!g_main) return;
    g_main->hide();
    fullViewClose();
}

void windowSetCaption(const char* caption) {
    if (g_main) g_main->setWindowTitle(QString::fromLocal8Bit(caption));
}

void windowShow(int state) {
    if (!g_main) return;
    switch (state) {
    case kShowHidden: g_main->hide(); break;
    case kShowMinimized: g_main->showMinimized(); break;
    case kShowMaximized: {
        // Without a window manager nothing maximises: take the screen's free area first.
        QScreen* s = g_main->screen() ? g_main->screen() : QGuiApplication::primaryScreen();
        if (s && !g_main->isMaximized()) g_main->setGeometry(s->availableGeometry());
        g_main->showMaximized();
        break;
    }
    case kShowNoActivate:
        g_main->setAttribute(Qt::WA_ShowWithoutActivating);
        g_main->show();
        g_main->setAttribute(Qt::WA_ShowWithoutActivating, false);
        break;
    default: g_main->showNormal(); break;
    }
    g_main->view->setFocus();
}

void windowClientSize(int& width, int& height) {
    if (!g_main) {
        width = height = 0;
        return;
    }
    QSize s = g_main->view->deviceSize();
    width = s.width();
    height = s.height();
}

// The view shows 8-bit pictures through its own 256-entry colour table whatever the screen's
// depth, so the program always sees a palette display of 8 bits.
void displayCaps(bool& palette, int& bitsPerPixel) {
    palette = true;
    bitsPerPixel = 8;
}

void screenSize(int& width, int& height) {
    QScreen* s = g_main && g_main->windowHandle() ? g_main->windowHandle()->screen()
                                                  : QGuiApplication::primaryScreen();
    if (!s) {
        width = 1024;
        height = 768;
        return;
    }
    qreal dpr = s->devicePixelRatio();
    width = static_cast<int>(std::lround(s->geometry().width() * dpr));
    height = static_cast<int>(std::lround(s->geometry().height() * dpr));
}

void scrollSetRange(int bar, int min, int max, bool) {
    if (!g_main) return;
    ProgramScrollBar* b = bar == kScrollH ? g_main->hbar : g_main->vbar;
    QSize s = g_main->view->deviceSize();
    b->setPageStep(std::max(1, bar == kScrollH ? s.width() : s.height()));
    b->setSingleStep(5);
    b->setProgramRange(min, max);
}

void scrollSetPos(int bar, int pos, bool) {
    if (!g_main) return;
    (bar == kScrollH ? g_main->hbar : g_main->vbar)->setProgramPos(pos);
}

const QCursor& qtCursor(int kind) {
    return g_cursors[kind < kCursorArrow || kind > kCursorTo ? kCursorArrow : kind];
}

void cursorSet(int kind) {
    if (kind < kCursorArrow || kind > kCursorTo) kind = kCursorArrow;
    g_cursor = kind;
    applyCursor();
    if (kind == kCursorWait) {
        if (!QApplication::overrideCursor()) QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    }
}

// ---- View --------------------------------------------------------------------------------
static void repaintAll() {
    if (g_main) g_main->view->update();
    if (g_full) g_full->update();
}

void viewSetPalette(const PalEntry entries[256]) {
    for (int i = 0; i < 256; ++i) g_pic.colours[i] = qRgb(entries[i].r, entries[i].g, entries[i].b);
    if (!g_pic.image.isNull()) g_pic.image.setColorTable(g_pic.colours);
    repaintAll();
}

void viewSetPicture(const uint8_t* bits, int width, int height) {
    g_pic.bits = bits;
    g_pic.width = width;
    g_pic.height = height;
    if (bits && width > 0 && height > 0) {
        // Shares the bytes: repaints read the picture as it is now.
        g_pic.image = QImage(const_cast<uchar*>(bits), width, height, width, QImage::Format_Indexed8);
        g_pic.image.setColorTable(g_pic.colours);
    } else {
        g_pic.image = QImage();
    }
    repaintAll();
}

void viewUpdate(int x, int y, int w, int h) {
    if (g_full) g_full->update();
    if (!g_main) return;
    qreal dpr = g_main->view->devicePixelRatioF();
    QRectF r((x - g_pic.offx) / dpr, (y - g_pic.offy) / dpr, w / dpr, h / dpr);
    g_main->view->update(r.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void viewSetOffset(int x, int y) {
    g_pic.offx = x;
    g_pic.offy = y;
    if (g_main) g_main->view->update();
}

void viewSetOutline(const OutlineLine* lines, int n) {
    g_pic.outline.assign(lines, lines + (n > 0 ? n : 0));
    if (g_main) {
        g_main->view->repaint();
    }
}

int viewSave(const char* path) {
    if (!g_main || !path) return 0;
    // Renders the view as it paints itself, at device resolution.
    QPixmap shot = g_main->view->grab();
    return shot.save(QString::fromLocal8Bit(path), "PNG") ? 1 : 0;
}

void statusSetText(const char* text) {
    if (!g_main) return;
    g_main->status->setText(QString::fromLocal8Bit(text && *text ? text : " "));
    g_main->status->repaint();
}

void statusShow(bool shown) {
    if (!g_main) return;
    // Hiding keeps the line's room, so the picture area does not change size.
    g_main->status->setVisible(true);
    g_main->status->setEnabled(shown);
    if (!shown) g_main->status->setText(" ");
}

int fullViewOpen() {
    if (!g_app) return 0;
    if (!g_full) g_full = new FullView;
    // The whole screen even where no window manager makes a full-screen window so.
    QScreen* s = g_main && g_main->screen() ? g_main->screen() : QGuiApplication::primaryScreen();
    if (s) g_full->setGeometry(s->geometry());
    g_full->showFullScreen();
    g_full->activateWindow();
    g_full->setFocus();
    return 1;
}

void fullViewClose() {
    if (!g_full) return;
    g_full->hide();
    delete g_full;
    g_full = nullptr;
    if (g_main) g_main->activateWindow();
}

// ---- Menus -------------------------------------------------------------------------------
static QAction* action(int id) {
    if (!g_main) return nullptr;
    auto it = g_main->actions.find(id);
    return it == g_main->actions.end() ? nullptr : it->second;
}

// Only a checked item shows a mark: an unchecked one is not checkable, so no empty box is drawn.
void menuCheck(int id, bool checked) {
    if (QAction* a = action(id)) {
        a->setCheckable(checked);
        a->setChecked(checked);
    }
}

void menuGrey(int id, bool greyed) {
    if (QAction* a = action(id)) a->setEnabled(!greyed);
}

void menuRelabel(int id, const char* label) {
    if (QAction* a = action(id)) setItemLabel(a, id, QString::fromLocal8Bit(label ? label : ""));
}

void menuShow(int id, bool shown) {
    if (QAction* a = action(id)) a->setVisible(shown);
}

void menuAppend(int popup, int id, const char* label) {
    if (!g_main || action(id)) return;
    auto it = g_main->popups.find(popup);
    if (it == g_main->popups.end()) return;
    QAction* a = it->second->addAction(QString::fromLocal8Bit(label ? label : ""));
    a->setData(id);
    QObject::connect(a, &QAction::triggered, [a, id] {
        a->setChecked(!a->isChecked());
        postMessage({kMainWindow, kMsgCommand, id, 0});
    });
    QObject::connect(a, &QAction::hovered, [a, id] {
        postMessage({kMainWindow, kMsgMenuSelect, id, a->isEnabled() ? 0 : kMenuGreyed});
    });
    g_main->actions[id] = a;
}

void menuDelete(int id) {
    QAction* a = action(id);
    if (!a) return;
    g_main->actions.erase(id);
    delete a;
}

static bool g_attached = true;

void menuAttach(bool attached) {
    g_attached = attached;
    // The bar stays in place (the picture area keeps its size) but takes no commands.
    if (g_main) g_main->menuBar()->setEnabled(attached);
}

bool menuAttached() { return g_attached; }

int menuChooseHighlighted() {
    auto* m = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!m) return 0;
    QAction* a = m->activeAction();
    if (!a || a->menu() || !a->isEnabled()) return 0;
    // Close every open popup, then choose the item.
    while (QWidget* w = QApplication::activePopupWidget()) w->close();
    a->trigger();
    return 1;
}

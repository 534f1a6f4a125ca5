// A small window with a focused text field that records what reaches it, for tests that insert
// text into "the focused application". Lines written to the report file (one per event, hex for
// the payloads so any text survives):
//   ready <window id>              the window is shown and the text field has the focus
//   text <hex of the UTF-8 text> <ns>   the field's whole text after every change, and when
//                                       (CLOCK_MONOTONIC, which the test's steady clock reads)
//   key <key name> <modifiers>     a key press the field received ("V" "control+shift")
//   up <key name> <modifiers>      a key release the field received (auto-repeat left out)
// Arguments:
//   --report FILE         where the lines go (required)
//   --class NAME:CLASS    the window's WM_CLASS (instance and class)
//   --terminal            behave like a terminal: Ctrl+Shift+V pastes the clipboard, Shift+Insert
//                         the primary selection, Ctrl+V pastes nothing
//   --clipboard TYPE=FILE own the clipboard at start with this type (repeatable)
//   --fetch-apart         fetch a paste on an X connection of its own, apart from the window's
//                         (as alacritty and the common Rust clipboard libraries do)
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ApartConnection.h"

namespace {

class Report {
  public:
    explicit Report(const QString& path) : file_(path) {
        file_.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    void line(const QByteArray& text) {
        file_.write(text + "\n");
        file_.flush();
    }

  private:
    QFile file_;
};

QByteArray modifierNames(Qt::KeyboardModifiers modifiers) {
    QByteArrayList names;
    if (modifiers & Qt::ShiftModifier)
        names << "shift";
    if (modifiers & Qt::ControlModifier)
        names << "control";
    if (modifiers & Qt::AltModifier)
        names << "option";
    if (modifiers & Qt::MetaModifier)
        names << "command";
    return names.isEmpty() ? QByteArray("none") : names.join('+');
}

class KeyRecorder : public QObject {
  public:
    KeyRecorder(QPlainTextEdit* edit, Report* report, bool terminal, ApartConnection* apart)
        : edit_(edit), report_(report), terminal_(terminal), apart_(apart) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyRelease) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (!key->isAutoRepeat()) {
                report_->line("up " + keyName(key) + " " + modifierNames(key->modifiers()));
            }
            return QObject::eventFilter(watched, event);
        }
        if (event->type() != QEvent::KeyPress) {
            return QObject::eventFilter(watched, event);
        }
        auto* key = static_cast<QKeyEvent*>(event);
        report_->line("key " + keyName(key) + " " + modifierNames(key->modifiers()));
        const auto modifiers = key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier |
                                                   Qt::AltModifier | Qt::MetaModifier);
        const auto pasteModifiers = terminal_ ? (Qt::ControlModifier | Qt::ShiftModifier)
                                              : Qt::KeyboardModifiers(Qt::ControlModifier);
        const bool paste = key->key() == Qt::Key_V && modifiers == pasteModifiers;
        if (paste && apart_ != nullptr) {
            if (const auto text = apart_->clipboardText()) {
                edit_->insertPlainText(
                    QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())));
            }
            return true;
        }
        if (!terminal_) {
            return false;
        }
        if (paste) {
            edit_->insertPlainText(QApplication::clipboard()->text(QClipboard::Clipboard));
            return true;
        }
        if (key->key() == Qt::Key_Insert && modifiers == Qt::ShiftModifier) {
            edit_->insertPlainText(QApplication::clipboard()->text(QClipboard::Selection));
            return true;
        }
        // A terminal hands Ctrl+V to the program running in it; nothing is pasted.
        return key->key() == Qt::Key_V && modifiers == Qt::ControlModifier;
    }

  private:
    static QByteArray keyName(const QKeyEvent* key) {
        QByteArray name = QKeySequence(key->key()).toString(QKeySequence::PortableText).toUtf8();
        if (name.isEmpty() || name.contains(' ')) {
            name = QByteArray::number(key->key(), 16);
        }
        return name;
    }

    QPlainTextEdit* edit_;
    Report* report_;
    bool terminal_;
    ApartConnection* apart_;
};

}  // namespace

int main(int argc, char** argv) {
    QString reportPath;
    QString className;
    bool terminal = false;
    bool fetchApart = false;
    std::vector<std::pair<QString, QString>> clipboard;
    for (int index = 1; index < argc; ++index) {
        const QString argument = QString::fromLocal8Bit(argv[index]);
        const bool hasValue = index + 1 < argc;
        if (argument == "--report" && hasValue) {
            reportPath = QString::fromLocal8Bit(argv[++index]);
        } else if (argument == "--class" && hasValue) {
            const QString value = QString::fromLocal8Bit(argv[++index]);
            const auto colon = value.indexOf(':');
            // Qt names the window's instance after RESOURCE_NAME and its class after the
            // application name.
            qputenv("RESOURCE_NAME", value.left(colon).toLocal8Bit());
            className = colon >= 0 ? value.mid(colon + 1) : value;
        } else if (argument == "--terminal") {
            terminal = true;
        } else if (argument == "--fetch-apart") {
            fetchApart = true;
        } else if (argument == "--clipboard" && hasValue) {
            const QString value = QString::fromLocal8Bit(argv[++index]);
            const auto equals = value.indexOf('=');
            clipboard.emplace_back(value.left(equals), value.mid(equals + 1));
        }
    }
    if (reportPath.isEmpty()) {
        std::fprintf(stderr,
                     "usage: %s --report FILE [--class NAME:CLASS] [--terminal] "
                     "[--fetch-apart] [--clipboard TYPE=FILE]...\n",
                     argv[0]);
        return 2;
    }

    QApplication app(argc, argv);
    if (!className.isEmpty()) {
        QCoreApplication::setApplicationName(className);
    }
    Report report(reportPath);

    QWidget window;
    window.setWindowTitle("Dictova text probe");
    QVBoxLayout layout(&window);
    QPlainTextEdit field(&window);
    QPlainTextEdit* edit = &field;
    edit->setAccessibleName("probe text");
    layout.addWidget(edit);
    std::unique_ptr<ApartConnection> apart;
    if (fetchApart) {
        apart = std::make_unique<ApartConnection>();
    }
    KeyRecorder recorder(edit, &report, terminal, apart.get());
    edit->installEventFilter(&recorder);
    QObject::connect(edit, &QPlainTextEdit::textChanged, [&] {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        report.line("text " + edit->toPlainText().toUtf8().toHex() + " " +
                    QByteArray::number(static_cast<qlonglong>(
                        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())));
    });

    if (!clipboard.empty()) {
        auto data = std::make_unique<QMimeData>();
        for (const auto& [type, path] : clipboard) {
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            data->setData(type, file.readAll());
        }
        QApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
    }

    window.resize(320, 200);
    window.show();
    window.activateWindow();
    edit->setFocus();

    bool ready = false;
    QTimer focusWatch;
    QObject::connect(&focusWatch, &QTimer::timeout, [&] {
        if (ready) {
            return;
        }
        if (window.isActiveWindow() && edit->hasFocus()) {
            ready = true;
            report.line("ready " + QByteArray::number(static_cast<qulonglong>(window.winId())));
            return;
        }
        window.activateWindow();
        edit->setFocus();
    });
    focusWatch.start(50);
    return app.exec();
}

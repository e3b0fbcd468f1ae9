// Renders the main window's sections to PNG files for the README:
//   tandrel-screenshots OUTPUT_FOLDER [FUNNEL.funnel.json [ARTICLE.txt [--cover]]]
// With --cover it also makes a cover in the cover creator, uses it and builds
// the funnel into the output folder, as a user would, and names the folder it
// was asked to open. It chooses its folders as the program does, so a copy
// beside an installed tandrel runs installed. TANDREL_SCREENSHOT_DARK=1 gives the
// application a dark palette first, as a dark desktop does, and adds the dialogs;
// TANDREL_SCREENSHOT_SIZE=WIDTHxHEIGHT sizes the main window (else its smallest).
#include "controls.h"
#include "desktop.h"
#include "dialogs.h"
#include "frmcovercreator.h"
#include "frmmass.h"
#include "frmquickspinner.h"
#include "funnelfile.h"
#include "livepreview.h"
#include "scripteddesktop.h"
#include "themegallery.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextStream>
#include <QTimer>

#include <functional>

namespace {

// A modal dialog as the window opens it, taken once it is up.
void takeModal(const QDir& out, const QString& name, const std::function<void()>& open) {
    QTimer::singleShot(300, [&out, name] {
        QWidget* shown = QApplication::activeModalWidget();
        if (shown) {
            shown->grab().save(out.filePath(name + QStringLiteral(".png")));
            shown->close();
        }
    });
    open();
}

void takeDialogs(frmMass& window, const QDir& out) {
    const auto take = [&](const QString& name, const std::function<void()>& open) {
        takeModal(out, name, open);
    };
    take(QStringLiteral("dark-message"), [&] {
        tandrel::desktop().askToSave(&window, QStringLiteral("Save changes to my.funnel.json?"),
                                     QStringLiteral("Unsaved Changes"));
    });
    take(QStringLiteral("dark-pro"), [&] { window.cmdPro_Click(); });
    take(QStringLiteral("dark-free-hosting"), [&] { window.Label63_Click(); });
    take(QStringLiteral("dark-head"), [&] { window.lblHead_Click(); });
    take(QStringLiteral("dark-my-funnels"), [&] { window.cmdMyFunnels_Click(); });
    take(QStringLiteral("dark-split-test"), [&] { window.cmdSplitTest_Click(); });
}

void takeSpinner(frmMass& window, const QDir& out, const QString& article, bool dark) {
    // Message boxes answer themselves so nothing waits for a click.
    tandrel::ScriptedDesktop quiet;
    window.findChild<tandrel::TagLabel*>(QStringLiteral("lblSelected[0]"))
        ->setTag(QFileInfo(article).absoluteFilePath());
    window.cmdSpinner_Click();
    auto* spinner = window.findChild<frmQuickSpinner*>();
    spinner->optArticles_Click(0);
    spinner->findChild<QRadioButton*>(QStringLiteral("optCareful"))->click();
    spinner->vbtnConvert_Click();
    // Careful first, then bold: the line under the result shows both.
    spinner->findChild<QRadioButton*>(QStringLiteral("optBold"))->click();
    spinner->vbtnConvert_Click();
    spinner->vbtnPreview_Click(); // a second variant: the spin text stays
    // Both boxes show the paragraph of the first group with a choice.
    auto* spun = spinner->findChild<QPlainTextEdit*>(QStringLiteral("txtRewritten"));
    auto* preview = spinner->findChild<QPlainTextEdit*>(QStringLiteral("txtPreview"));
    const qsizetype choice =
        spun->toPlainText().indexOf(QRegularExpression(QStringLiteral("\\{[^{}|]*\\|")));
    if (choice >= 0) {
        const int block = spun->document()->findBlock(int(choice)).blockNumber();
        for (QPlainTextEdit* box : {spun, preview}) {
            box->setTextCursor(QTextCursor(box->document()->findBlockByNumber(block)));
            box->centerCursor();
        }
    }
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    spinner->grab().save(out.filePath(QStringLiteral("spinner.png")));
    if (qEnvironmentVariableIsSet("TANDREL_SHOT_SIZES")) {
        // At its smallest and on a 1280 x 720 screen, to check that everything fits.
        const QSize normal = spinner->size();
        spinner->resize(spinner->minimumSize());
        QApplication::processEvents();
        spinner->grab().save(out.filePath(QStringLiteral("spinner-smallest.png")));
        spinner->resize(1280, 720 - 60);
        QApplication::processEvents();
        spinner->grab().save(out.filePath(QStringLiteral("spinner-1280.png")));
        spinner->resize(normal);
    }
    if (dark) {
        // As the real desktop shows a question over the spinner.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Swiftword"),
                        QStringLiteral("The article holds changes that are not saved. "
                                       "Discard them?"),
                        QMessageBox::Yes | QMessageBox::No, spinner);
        box.show();
        QApplication::processEvents();
        box.grab().save(out.filePath(QStringLiteral("dark-spinner-question.png")));
    }
    spinner->close();
}

// Makes a cover in the cover creator and builds the funnel with it, as a user would.
void makeCoverAndBuild(frmMass& window, const QDir& out, QTextStream& err) {
    tandrel::ScriptedDesktop quiet;
    quiet.answers << true; // "open the output folder?"
    QTimer::singleShot(0, [&] {
        auto* creator = qobject_cast<frmCoverCreator*>(QApplication::activeModalWidget());
        auto* list = creator->findChild<QListWidget*>(QStringLiteral("FileCovers"));
        const auto set = [creator](const char* name, const QString& value) {
            creator->findChild<QLineEdit*>(QLatin1String(name))->setText(value);
        };
        // The creator's defaults: a centred, shadowed title that wraps by itself.
        set("txtAdText[0]", QStringLiteral("The 7-Day List Building Plan"));
        set("txtAdText[1]", QStringLiteral("Your free step-by-step guide"));
        // TANDREL_COVER_SHEET=DIR: the same cover on every library picture, to look at.
        if (const QString sheet = qEnvironmentVariable("TANDREL_COVER_SHEET"); !sheet.isEmpty())
            for (int row = 0; row < list->count(); ++row) {
                list->setCurrentRow(row);
                creator->canvas().image().save(
                    QDir(sheet).filePath(list->item(row)->text() + ".png"));
            }
        list->setCurrentRow(std::max(0, list->count() - 1));
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        creator->grab().save(out.filePath(QStringLiteral("cover-creator.png")));
        QMetaObject::invokeMethod(creator, "Command1_Click");
    });
    window.Command4_Click();
    window.cmdBuildFunnel_Click();
    for (const auto& shown : quiet.shown)
        err << shown.title << ": " << shown.text << '\n';
    takeModal(out, QStringLiteral("privacy-report"), [&] { window.cmdPrivacyReport_Click(); });
    for (const QString& folder : quiet.openedFolders)
        err << "Opened folder: " << folder << '\n';
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tandrel"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const bool dark = qEnvironmentVariableIntValue("TANDREL_SCREENSHOT_DARK") == 1;
    if (dark) {
        QPalette p;
        const QColor ground(0x2b, 0x2b, 0x2f), base(0x1e, 0x1e, 0x22), text(0xe8, 0xe8, 0xec);
        for (auto role : {QPalette::Window, QPalette::Button, QPalette::AlternateBase})
            p.setColor(role, ground);
        for (auto role : {QPalette::Base, QPalette::ToolTipBase})
            p.setColor(role, base);
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText,
                          QPalette::ToolTipText, QPalette::BrightText})
            p.setColor(role, text);
        p.setColor(QPalette::PlaceholderText, QColor(0x90, 0x90, 0x98));
        p.setColor(QPalette::Highlight, QColor(0x3d, 0x7a, 0xd6));
        p.setColor(QPalette::HighlightedText, Qt::white);
        QApplication::setPalette(p);
    }
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    if (args.size() < 2) {
        err << "usage: tandrel-screenshots OUTPUT_FOLDER [FUNNEL.funnel.json]\n";
        return 2;
    }
    QDir().mkpath(args[1]);
    const QDir out(args[1]);
    const tandrel::AppPaths paths = tandrel::AppPaths::atStart();
    if (const tandrel::Status ready = paths.prepare(); !ready) {
        err << ready.error() << '\n';
        return 1;
    }
    frmMass window(paths);
    if (args.size() > 2) {
        // Opened as a user opens it, so the window knows the saved page addresses.
        tandrel::ScriptedDesktop opening;
        opening.files << args[2];
        window.cmdOpenFunnel_Click();
        if (!opening.shown.isEmpty()) {
            err << opening.last().text << '\n';
            return 1;
        }
    }
    window.show();
    if (const QStringList size = qEnvironmentVariable("TANDREL_SCREENSHOT_SIZE").split(u'x');
        size.size() == 2)
        window.resize(size[0].toInt(), size[1].toInt());
    // Where the window has room for the live preview, its first page is in the pictures.
    if (auto* preview = window.findChild<LivePreview*>(); preview && preview->isVisible()) {
        QEventLoop wait;
        // Drawn a moment after it has loaded.
        QObject::connect(preview, &LivePreview::pageShown, &wait,
                         [&wait] { QTimer::singleShot(1500, &wait, &QEventLoop::quit); });
        QTimer::singleShot(20000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    // The theme gallery's pictures, drawn from the funnel while General Info is on screen.
    if (auto* gallery = window.findChild<ThemeGallery*>(); gallery && gallery->busy()) {
        QEventLoop wait;
        QObject::connect(gallery, &ThemeGallery::picturesDrawn, &wait, &QEventLoop::quit);
        QTimer::singleShot(90000, &wait, &QEventLoop::quit);
        wait.exec();
    }
    const char* names[] = {"general-info", "lead-magnet", "after-subscription", "thank-you",
                           "build"};
    for (int i = 0; i < int(std::size(names)); ++i) {
        window.ShowSection(i);
        // Layouts settle over a few rounds of posted events.
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        // No focus ring in the pictures: nothing was clicked yet.
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        const QString file =
            out.filePath(QStringLiteral("window-%1.png").arg(QLatin1String(names[i])));
        if (!window.grab().save(file)) {
            err << "Could not write " << file << '\n';
            return 1;
        }
    }
    // The storage's rows appear for an s3:// address only.
    auto* publishTo = window.findChild<QLineEdit*>(QStringLiteral("txtPublishTo"));
    const QString typed = publishTo->text();
    publishTo->setText(QStringLiteral("s3://AKIAIOSFODNN7EXAMPLE@my-bucket/guide"));
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
    window.grab().save(out.filePath(QStringLiteral("window-build-s3.png")));
    publishTo->setText(typed);
    window.findChild<QPushButton*>(QStringLiteral("cmdPublishHistory"))->click();
    if (auto* history = window.findChild<QDialog*>(QStringLiteral("dlgPublishHistory"))) {
        QApplication::processEvents();
        history->grab().save(out.filePath(QStringLiteral("publish-history.png")));
        history->close();
    }
    window.ShowSection(1);
    window.Label50_Click(1);
    QApplication::processEvents();
    window.grab().save(out.filePath(QStringLiteral("window-optin-form.png")));
    if (args.size() > 2) {
        // A moved funnel: the notice about the autoresponder's addresses.
        window.ShowSection(0);
        auto* address = window.findChild<QLineEdit*>(QStringLiteral("txtFunnelUrl"));
        const QString saved = address->text();
        address->setText(saved + QStringLiteral("-2"));
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        window.grab().save(out.filePath(QStringLiteral("window-address-notice.png")));
        address->setText(saved);
        window.findChild<QPushButton*>(QStringLiteral("cmdRestoreAddresses"))->click();
    }

    if (dark)
        takeDialogs(window, out);
    if (args.size() > 3)
        takeSpinner(window, out, args[3], dark);
    if (args.size() > 4 && args[4] == QLatin1String("--cover"))
        makeCoverAndBuild(window, out, err);
    return 0;
}

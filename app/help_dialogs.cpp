/*
 * Builds three help dialogs as trees of Qt widgets and returns them unshown, so the caller decides
 * when they open. The functions share no state between calls: versions, shortcuts and texts are
 * read once while a dialog is built, and a later change does not reach a dialog that already
 * exists. Wording that depends on the platform, and the keys that no menu names, come from the
 * help_texts functions, while the menu commands' keys are read from the QAction objects
 * themselves. Child widgets hang from their dialog, which frees them, and the dialog hangs from
 * the parent it was given.
 */
#include "app/help_dialogs.h"

#include "app/app_actions.h"
#include "app/app_info.h"
#include "app/help_texts.h"
#include "appearance/app_icon.h"
#include "appearance/palette.h"
#include "pedal/core/hid_device.h"
#include "playback/core/audio_decoder.h"
#include "playback/core/waveform_decoder.h"

#include <QAction>
#include <QDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace orvalis {

namespace {

// Settled when the program is built, not when it runs. Clang also defines __GNUC__, and can define
// _MSC_VER on Windows, so it must be tested first or it would be reported under another compiler's
// name. MSVC gives a single number, so _MSC_VER 1940 reads "MSVC 1940".
QString compiler_version() {
#if defined(__clang__)
    return QStringLiteral("Clang %1.%2.%3")
        .arg(__clang_major__)
        .arg(__clang_minor__)
        .arg(__clang_patchlevel__);
#elif defined(__GNUC__)
    return QStringLiteral("GCC %1.%2.%3")
        .arg(__GNUC__)
        .arg(__GNUC_MINOR__)
        .arg(__GNUC_PATCHLEVEL__);
#elif defined(_MSC_VER)
    return QStringLiteral("MSVC %1").arg(_MSC_VER);
#else
    return QStringLiteral("—");
#endif
}

// The captions' width, unless one of them needs more.
constexpr int MIN_CAPTION_WIDTH = 110;

} // namespace

// The width is fixed and the height follows from it, which sets the order of the work: rows first,
// then one common caption width, then the height. A row added after the captions are measured
// would keep the minimum caption width and fall out of line.
QDialog* make_about_dialog(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("about_dialog"));
    dialog->setWindowTitle(QStringLiteral("À propos de %1").arg(APP_NAME));
    dialog->setFixedWidth(440);
    dialog->setWindowIcon(_build_app_icon());
    auto* layout = new QVBoxLayout(dialog);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget(dialog);
    header->setObjectName(QStringLiteral("about_header"));
    header->setAttribute(Qt::WA_StyledBackground);
    // Scoped to the header itself: without a selector its underline would reach every label.
    header->setStyleSheet(
        QStringLiteral("#about_header { background:qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 "
                       "#3A6BD4, stop:1 #1A3B94);border-bottom:2px solid %1; }")
            .arg(COLORS.accent));
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(20, 18, 20, 18);
    header_layout->setSpacing(16);
    auto* icon = new QLabel(header);
    icon->setPixmap(_build_app_icon().pixmap(64, 64));
    icon->setFixedSize(64, 64);
    icon->setStyleSheet(QStringLiteral("background:transparent;border:none;"));
    header_layout->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* name = new QLabel(APP_NAME, header);
    name->setStyleSheet(
        QStringLiteral("color:white;font-size:22px;font-weight:700;background:transparent;"));
    titles->addWidget(name);
    auto* version = new QLabel(QStringLiteral("Version %1").arg(APP_VERSION), header);
    version->setStyleSheet(
        QStringLiteral("color:rgba(255,255,255,0.75);font-size:12px;background:transparent;"));
    titles->addWidget(version);
    header_layout->addLayout(titles);
    header_layout->addStretch();
    layout->addWidget(header);

    auto* body = new QWidget(dialog);
    body->setObjectName(QStringLiteral("about_body"));
    // Scoped as the header is: a parent's rule would outrank the application's accent button.
    body->setStyleSheet(QStringLiteral("#about_body { background:%1; }").arg(COLORS.bg));
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(24, 18, 24, 6);
    body_layout->setSpacing(10);

    // A function of the width because the sheet is applied twice: setStyleSheet replaces the whole
    // sheet, so the second pass has to repeat the colour and the font size too.
    auto caption_style = [](int min_width) {
        return QStringLiteral("color:%1;font-size:11px;min-width:%2px;")
            .arg(COLORS.text_dim)
            .arg(min_width);
    };
    // Filled by info_row, so that every caption can be measured and widened once the last row
    // exists.
    QList<QLabel*> captions;
    // Makes one caption and value pair and returns its layout, which has no owner until addLayout
    // takes it; the labels already belong to body. It captures locals by reference, so it must not
    // outlive this function.
    auto info_row = [&](const QString& label, const QString& value, bool link = false) {
        auto* row = new QHBoxLayout;
        auto* caption = new QLabel(label, body);
        caption->setStyleSheet(caption_style(MIN_CAPTION_WIDTH));
        // Level with the first line of a value that wraps.
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        captions << caption;
        row->addWidget(caption);
        auto* shown = new QLabel(body);
        shown->setStyleSheet(QStringLiteral("color:%1;font-size:11px;").arg(COLORS.text));
        // A link needs rich text, so its value is escaped before it enters the markup. The
        // two-argument arg() fills both markers in one pass: a "%2" inside an address would stay
        // as it is, where chained calls would replace it.
        if (link) {
            shown->setTextFormat(Qt::RichText);
            shown->setText(QStringLiteral("<a href=\"%1\" style=\"color:%2\">%1</a>")
                               .arg(value.toHtmlEscaped(), COLORS.accent));
            // Without this a click would only emit linkActivated, to which nothing is connected
            // here.
            shown->setOpenExternalLinks(true);
        } else {
            // Plain text is set outright, since a label left to itself guesses the format and
            // could take a value for markup.
            shown->setTextFormat(Qt::PlainText);
            shown->setText(value);
            // The dialog's width is fixed: a long value (the HID install hint) wraps.
            shown->setWordWrap(true);
        }
        // The value takes the room left, so it wraps only where the room runs out.
        row->addWidget(shown, 1);
        row->addStretch();
        return row;
    };

    body_layout->addLayout(info_row(QStringLiteral("Description :"),
                                    QStringLiteral("Gestionnaire de transcription audio")));
    body_layout->addLayout(info_row(
        QStringLiteral("Pédaliers supportés :"),
        QStringLiteral("RS27H/N · RS28H/N · RS31H/N · OM Digital RS · VEC Infinity IN-USB-2/3 · "
                       "Philips ACC2310/ACC2320/ACC2330")));
    body_layout->addLayout(info_row(
        QStringLiteral("Commandes :"),
        QStringLiteral("pédalier, contrôles multimédia du bureau (MPRIS), raccourcis clavier "
                       "globaux")));
    body_layout->addLayout(info_row(QStringLiteral("Organisation :"), APP_AUTHOR));
    body_layout->addLayout(
        info_row(QStringLiteral("Auteur :"), QStringLiteral("L'équipe Orvalis")));
    body_layout->addLayout(info_row(QStringLiteral("Année :"), APP_YEAR));
    body_layout->addLayout(info_row(QStringLiteral("Code source :"), APP_URL, true));
    body_layout->addSpacing(4);
    auto* line = new QWidget(body);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background:%1;").arg(COLORS.border));
    body_layout->addWidget(line);
    body_layout->addSpacing(4);
    body_layout->addLayout(info_row(QStringLiteral("C++ :"), compiler_version()));
    // qVersion() names the Qt library loaded at run time, which can differ from the one the
    // program was built with; the compiler row above tells about the build.
    const QString qt_version = QString::fromLatin1(qVersion());
    body_layout->addLayout(
        info_row(QStringLiteral("Qt :"), qt_version.isEmpty() ? QStringLiteral("—") : qt_version));
    body_layout->addLayout(info_row(QStringLiteral("libsndfile :"),
                                    WAVEFORM_AVAILABLE ? QStringLiteral("disponible")
                                                       : QStringLiteral("non installé")));
    body_layout->addLayout(info_row(QStringLiteral("FFmpeg :"), AudioDecoder::library_version()));
    // The hint is shown only when support is missing. With a HOST_PLATFORM other than Windows the
    // row then reads "non installé (paquet libhidapi-hidraw0)".
    body_layout->addLayout(info_row(
        QStringLiteral("Support HID :"),
        HID_AVAILABLE ? QStringLiteral("disponible")
                      : QStringLiteral("non installé (%1)").arg(hid_install_hint(HOST_PLATFORM))));
    // A caption wider than the minimum would push its value right of the others.
    dialog->ensurePolished();
    // Starts from the minimum, so the captions can only grow. If the widest one needs 134 pixels,
    // all get 134; if none needs more than 110, they stay at 110.
    int caption_width = MIN_CAPTION_WIDTH;
    // All are measured before any is changed: the widest may be in the last row, and the first row
    // has to match it.
    for (QLabel* caption : captions)
        caption_width = qMax(caption_width, caption->sizeHint().width());
    for (QLabel* caption : captions)
        caption->setStyleSheet(caption_style(caption_width));

    body_layout->addSpacing(8);
    auto* close_button = new QPushButton(QStringLiteral("Fermer"), body);
    close_button->setObjectName(QStringLiteral("accent"));
    close_button->setFixedWidth(100);
    // accept() hides the dialog and does not delete it. As delete-on-close is not set here, the
    // dialog lives until its parent goes or the caller deletes it.
    QObject::connect(close_button, &QPushButton::clicked, dialog, &QDialog::accept);
    body_layout->addWidget(close_button, 0, Qt::AlignRight);
    body_layout->addSpacing(4);
    layout->addWidget(body);
    // The height the values need at the fixed width: sized by its hint instead, the dialog
    // would leave room for a wrapped line that the width does not need.
    if (const int height = dialog->heightForWidth(dialog->width()); height > 0)
        dialog->resize(dialog->width(), height);
    // heightForWidth() gives -1 when the layout's height does not depend on its width; the test
    // above then leaves the size to Qt. It comes last because the final caption width decides how
    // much room the values have, and so where they wrap.
    return dialog;
}

// The platform is a parameter rather than HOST_PLATFORM, so either text can be built on any
// machine. Title and text must be asked for with the same value, or they would describe different
// systems.
QDialog* make_device_help_dialog(QWidget* parent, Platform platform) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("device_help_dialog"));
    dialog->setWindowTitle(device_help_title(platform));
    dialog->setMinimumWidth(520);
    auto* layout = new QVBoxLayout(dialog);
    auto* text = new QLabel(device_help_text(platform), dialog);
    // Keeps the text's line breaks and leading spaces, which rich text would collapse.
    text->setTextFormat(Qt::PlainText);
    text->setFont(QFont(QStringLiteral("Monospace"), 10));
    text->setWordWrap(true);
    // Lets the user copy the udev rules and the commands instead of typing them again.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text);
    auto* close_button = new QPushButton(QStringLiteral("Fermer"), dialog);
    QObject::connect(close_button, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close_button);
    return dialog;
}

namespace {

// An action's keys as its menu entry names the first one; the keypad's Enter is not named
// beside the main one, since both read "Entrée".
QString action_keys(const QAction& action) {
    // Holds every key bound to the action, not just the first one that a menu displays. An action
    // with no shortcut gives an empty list, and so an empty cell.
    const QList<QKeySequence> shortcuts = action.shortcuts();
    QStringList names;
    for (const QKeySequence& keys : shortcuts) {
        // The count is tested first because a sequence may hold several chords and keys[0] is only
        // the first; such a sequence is always listed whole. The modifiers are part of the
        // comparison: Ctrl with one key and Shift with the other are two different shortcuts, and
        // both are named.
        if (keys.count() == 1 && keys[0].key() == Qt::Key_Return &&
            shortcuts.contains(QKeySequence(keys[0].keyboardModifiers() | Qt::Key_Enter)))
            continue;
        names << keys.toString(QKeySequence::NativeText);
    }
    // Two keys, say F5 and Ctrl+P, come out as "F5 ou Ctrl+P".
    return names.join(QStringLiteral(" ou "));
}

} // namespace

QDialog* make_keyboard_help_dialog(QWidget* parent, const AppActions& actions) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("keyboard_help_dialog"));
    dialog->setWindowTitle(QStringLiteral("Raccourcis clavier"));
    auto* layout = new QVBoxLayout(dialog);
    // A list the arrows walk through, row by row, rather than one block of text.
    auto* keys = new QTreeWidget(dialog);
    keys->setObjectName(QStringLiteral("keyboard_help_keys"));
    keys->setColumnCount(2);
    keys->setHeaderLabels({QStringLiteral("Touches"), QStringLiteral("Commande")});
    // Hides the arrows beside the section titles, as the sections are all opened below.
    keys->setRootIsDecorated(false);
    keys->setSelectionBehavior(QAbstractItemView::SelectRows);
    keys->setEditTriggers(QAbstractItemView::NoEditTriggers);
    using Id = AppActions::Id;
    // Sets which commands are listed and in what order. It is kept by hand: a command added to
    // AppActions does not appear in the help until its Id is put here.
    const std::pair<const char*, std::vector<Id>> sections[] = {
        {"Fichier", {Id::OpenFolder, Id::AddFiles, Id::SaveList, Id::Quit}},
        {"Lecture",
         {Id::PlayPause, Id::Stop, Id::SkipBack, Id::SkipForward, Id::GoToStart, Id::GoToEnd,
          Id::VolumeUp, Id::VolumeDown, Id::Mute, Id::SpeedUp, Id::SpeedDown, Id::CopyTimeStamp,
          Id::PreviousFile, Id::NextFile, Id::FinishAndNext}},
        {"Outils", {Id::Settings}},
        {"Aide", {Id::KeyboardHelp}},
    };
    for (const auto& [title, ids] : sections) {
        auto* section = new QTreeWidgetItem(keys, {QString::fromUtf8(title)});
        // Has an effect only on an item already in a tree, which the constructor above sees to by
        // taking the tree as parent.
        section->setFirstColumnSpanned(true);
        for (const Id id : ids) {
            // Dereferenced at once, so each Id in the table must have its action by the time the
            // dialog is built.
            const QAction& action = *actions.action(id);
            new QTreeWidgetItem(section, {action_keys(action), action.text()});
        }
    }
    auto* window = new QTreeWidgetItem(keys, {QStringLiteral("Dans la fenêtre")});
    window->setFirstColumnSpanned(true);
    // These keys belong to no QAction, so their names are made here, in the same native format as
    // action_keys uses.
    for (const WindowKeyHelp& key : window_key_help())
        new QTreeWidgetItem(window, {key.keys.toString(QKeySequence::NativeText), key.what});
    // Must follow the filling, since it opens only the items that exist at that moment.
    keys->expandAll();
    // The key column takes the width of its longest entry and the descriptions get the rest,
    // wrapping there.
    keys->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    keys->header()->setStretchLastSection(true);
    keys->setWordWrap(true);
    layout->addWidget(keys);
    auto* close_button = new QPushButton(QStringLiteral("Fermer"), dialog);
    QObject::connect(close_button, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(close_button);
    // Within a 1024×600 screen, frame and panels included.
    dialog->resize(680, 480);
    // Qt remembers this while the dialog is hidden and gives the list the focus when the window
    // becomes active, so the arrows work at once.
    keys->setFocus();
    return dialog;
}

} // namespace orvalis

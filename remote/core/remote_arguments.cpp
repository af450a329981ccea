/*
 * Splits the command line in two: what the program handles itself goes into a RemoteArguments, and
 * the toolkit's options are moved to the front of argv. take() sorts the arguments in one pass,
 * asking toolkit_option about those it does not know, and then checks the collected paths against
 * the file system. A problem does not stop it but ends up in error as French text. usage() builds
 * its list of commands from REMOTE_COMMANDS and command_help.
 */
#include "remote/core/remote_arguments.h"

#include <QDir>
#include <QFileInfo>
#include <QLatin1String>

#include <array>

namespace orvalis {

namespace {

// The toolkit's own options (QGuiApplication, QApplication and the xcb platform), which
// also take a doubled dash; the first ones take a value as the next argument.
constexpr std::array<const char*, 15> TOOLKIT_WITH_VALUE{"platform",
                                                         "platformpluginpath",
                                                         "platformtheme",
                                                         "plugin",
                                                         "qwindowgeometry",
                                                         "qwindowicon",
                                                         "qwindowtitle",
                                                         "display",
                                                         "geometry",
                                                         "style",
                                                         "stylesheet",
                                                         "session",
                                                         "name",
                                                         "title",
                                                         "visual"};
// These stand alone, so take() keeps just the one argument and judges the next by itself.
constexpr std::array<const char*, 7> TOOLKIT_FLAGS{
    "reverse", "widgetcount", "nograb", "dograb", "sync", "qmljsdebugger", "testability"};

enum class Toolkit { No, Flag, WithValue };

// Strips one or two dashes and anything from the = on, then looks the name up. "-style" and
// "--style" give WithValue, "--style=fusion" gives Flag because its value is already inside, and
// "-styles" gives No since the whole name must match.
Toolkit toolkit_option(const QString& argument) {
    if (!argument.startsWith(QLatin1Char('-')))
        return Toolkit::No;
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    // -style=fusion, -qmljsdebugger=port:…
    const qsizetype equals = name.indexOf(QLatin1Char('='));
    const bool valued = equals >= 0;
    if (valued)
        name.truncate(equals);
    for (const char* known : TOOLKIT_WITH_VALUE) {
        if (name == QLatin1String(known))
            return valued ? Toolkit::Flag : Toolkit::WithValue;
    }
    for (const char* known : TOOLKIT_FLAGS) {
        if (name == QLatin1String(known))
            return Toolkit::Flag;
    }
    return Toolkit::No;
}

// Without a default case, a compiler that checks switches over enums can point out a command added
// without its text.
QString command_help(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::PlayPause:
        return QStringLiteral("lance ou met en pause la lecture");
    case RemoteCommand::Play:
        return QStringLiteral("lance la lecture");
    case RemoteCommand::Pause:
        return QStringLiteral("met la lecture en pause");
    case RemoteCommand::Back:
        return QStringLiteral("recule d'un saut");
    case RemoteCommand::Forward:
        return QStringLiteral("avance d'un saut");
    case RemoteCommand::BackStep:
        return QStringLiteral("recule un peu");
    case RemoteCommand::TimeStamp:
        return QStringLiteral("copie la position de lecture (horodatage)");
    case RemoteCommand::FinishNext:
        return QStringLiteral("termine la dictée et passe à la suivante");
    }
    return {};
}

const QString MORE = QStringLiteral(" « orvalis --help » donne les options.");

} // namespace

RemoteArguments RemoteArguments::take(int& argc, char** argv) {
    RemoteArguments result;
    // Keeps the first problem only. Parsing goes on after it, so argv is still fully reduced.
    auto fail = [&result](const QString& error) {
        if (result.error.isEmpty())
            result.error = error;
    };
    // The next free slot in argv. It never passes i, so moving entries down cannot overwrite one
    // that is still unread. With "orvalis -style fusion --new-window a.wav", -style and fusion
    // land in slots 1 and 2 and argc becomes 3.
    int kept = argc > 0 ? 1 : 0;
    bool options_ended = false;
    QStringList given;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        // A lone "-" counts as a path, and so does whatever follows "--".
        const bool option = !options_ended && argument.startsWith(QLatin1Char('-')) &&
                            argument != QLatin1String("-");
        if (!option) {
            given << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            options_ended = true;
            continue;
        }
        if (argument == QLatin1String("--new-window")) {
            result.new_window = true;
            continue;
        }
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            result.help = true;
            continue;
        }
        if (argument == QLatin1String("--version")) {
            result.version = true;
            continue;
        }
        if (const auto command = remote_command_from_option(argument)) {
            // Repeating the same command is accepted; only two different ones clash.
            if (result.command && *result.command != *command) {
                fail(QStringLiteral("Une seule commande à la fois : %1 ou %2.")
                         .arg(remote_command_option(*result.command), argument));
            }
            result.command = command;
            continue;
        }
        switch (toolkit_option(argument)) {
        case Toolkit::WithValue:
            argv[kept++] = argv[i];
            // The value goes along unexamined, even if it starts with a dash, so "-title --help"
            // does not ask for help. At the end of the line the option is kept without one.
            if (i + 1 < argc)
                argv[kept++] = argv[++i];
            continue;
        case Toolkit::Flag:
            argv[kept++] = argv[i];
            continue;
        case Toolkit::No:
            break;
        }
        fail(QStringLiteral("Option inconnue : %1.").arg(argument) + MORE);
    }
    // Slots past kept hold leftovers, so the list is closed again with the null that argv[argc]
    // must hold. kept is at most the old argc, so the write stays inside the array.
    if (argc > 0) {
        argc = kept;
        argv[argc] = nullptr;
    }

    if (result.command && !given.isEmpty()) {
        fail(QStringLiteral("La commande %1 ne prend pas d'argument : « %2 ».")
                 .arg(remote_command_option(*result.command), given.first()) +
             MORE);
    }
    QString folder;
    for (const QString& path : std::as_const(given)) {
        const QFileInfo info(path);
        if (!info.exists()) {
            fail(QStringLiteral("Aucun fichier ou dossier ne s'appelle « %1 ».")
                     .arg(QDir::toNativeSeparators(path)));
            continue;
        }
        // A relative path would mean something else to a window running in another directory.
        // Cleaning also makes "notes" and "notes/" compare equal below.
        const QString absolute = QDir::cleanPath(info.absoluteFilePath());
        if (info.isDir()) {
            // The same folder may be given twice, and files may stand beside a folder.
            if (!folder.isEmpty() && folder != absolute) {
                fail(QStringLiteral("Un seul dossier à la fois : « %1 » ou « %2 ».")
                         .arg(QDir::toNativeSeparators(folder), QDir::toNativeSeparators(path)));
            }
            folder = absolute;
        }
        result.paths << absolute;
    }
    return result;
}

QString RemoteArguments::usage() {
    QString text = QStringLiteral(
        "Usage : orvalis [--new-window] [DOSSIER | FICHIER…]\n"
        "        orvalis COMMANDE\n"
        "\n"
        "Ouvre un dossier de dictées ; pour des fichiers, le dossier du premier, qui est\n"
        "choisi, et ceux d'autres dossiers sont ajoutés à la liste. Une fenêtre d'Orvalis\n"
        "déjà ouverte les reçoit.\n"
        "\n"
        "Options :\n"
        "  --new-window      ouvre une autre fenêtre plutôt que d'utiliser celle qui est ouverte\n"
        "  --help            affiche cette aide\n"
        "  --version         affiche la version\n"
        "\n"
        "Commandes, envoyées à la fenêtre ouverte :\n");
    // The negative width pads the option on its right to 18 columns, in line with the fixed text
    // above, where "--new-window" is 12 characters and 6 spaces.
    for (const RemoteCommand command : REMOTE_COMMANDS)
        text += QStringLiteral("  %1%2\n")
                    .arg(remote_command_option(command), -18)
                    .arg(command_help(command));
    return text;
}

} // namespace orvalis

/*
 * Supplies the French wording of the help: the menu entry, title and text about access to the
 * pedal, the hint shown when HID support is missing, and the table of keys that no menu names. The
 * functions hold no state and build their result anew from constants, so they can be called in any
 * order. Those that take a platform choose between two fixed wordings, and the table of keys is
 * the same everywhere.
 */
#include "app/help_texts.h"

namespace orvalis {

// Here, as in the other functions that take a platform, only Windows is tested for. Any other
// value gets the Linux wording, so a platform added to the enum would be told about udev until
// each of these tests is changed.
QString device_help_menu_text(Platform platform) {
    return platform == Platform::Windows ? QStringLiteral("📋  Accès pédalier (Windows)")
                                         : QStringLiteral("📋  Règle udev pédalier");
}

// Makes the same choice as device_help_text, so a title and a text asked for with one platform
// belong together.
QString device_help_title(Platform platform) {
    return platform == Platform::Windows
               ? QStringLiteral("Accès pédalier – Windows 11")
               : QStringLiteral("Règle udev – Pédalier Olympus / OM Digital / VEC / Philips");
}

// Lines are broken and indented by hand for a fixed-width font, and the result is meant to be
// shown as plain text. In the udev part a rule must stay on one line of the file: where a rule is
// split over two literals, the first has no "\n", so the compiler joins them into one line. The
// same five device matches appear twice, once under hidraw to grant access and once under input to
// have libinput ignore the device. A pedal added to one group needs its line in the other, or it
// could be read but still act as a mouse.
QString device_help_text(Platform platform) {
    if (platform == Platform::Windows) {
        // The adjacent u"" literals form one UTF-16 string, which fromUtf16 reads up to its ending
        // null. The prefix keeps the accents, bullets and ruled lines independent of the
        // compiler's narrow character set. The second case is reached from the last bullet of the
        // first, so the headings' numbers and that reference must change together.
        return QString::fromUtf16(
            u"══ CAS 1 — Pédalier non détecté ══════════════════════════════\n"
            u"\n"
            u"Windows doit voir le pédalier sous 'Périphériques d'interface\n"
            u"utilisateur (HID)' dans le Gestionnaire de périphériques.\n"
            u"\n"
            u"  • Débranchez et rebranchez le câble USB\n"
            u"  • Essayez un autre port USB (USB 2.0 de préférence)\n"
            u"  • Si le pédalier apparaît sous 'Souris et autres dispositifs\n"
            u"    de pointage' → voir Cas 2 ci-dessous\n"
            u"\n"
            u"══ CAS 2 — Les touches déclenchent des clics souris ══════════\n"
            u"\n"
            u"Windows traite le pédalier comme une souris. Il faut remplacer\n"
            u"son pilote par le pilote HID générique via Zadig :\n"
            u"\n"
            u"  1. Télécharger Zadig : https://zadig.akeo.ie/\n"
            u"  2. Options → List All Devices\n"
            u"  3. Sélectionner le pédalier dans la liste\n"
            u"  4. Choisir le pilote 'HID (Human Interface Device)'\n"
            u"     (NE PAS choisir WinUSB ou libusb — incompatibles)\n"
            u"  5. Cliquer 'Replace Driver'\n"
            u"  6. Débrancher / rebrancher le pédalier\n"
            u"\n"
            u"══ INFORMATION ══════════════════════════════════════════════\n"
            u"\n"
            u"La bibliothèque hidapi.dll est incluse dans l'exécutable.\n"
            u"Aucune installation de driver supplémentaire n'est requise\n"
            u"si le périphérique est correctement reconnu en HID.");
    }
    // Only the plugdev group that the text asks the user to join may open the pedal, so
    // the node is 0660 rather than world-writable. VEC and Philips also make keyboards and
    // dictation microphones: only their pedals are named.
    return QString::fromUtf16(
        u"Créez le fichier suivant :\n"
        u"\n"
        u"/etc/udev/rules.d/99-olympus-pedal.rules\n"
        u"──────────────────────────────────────────────────────────\n"
        u"# Accès hidraw sans root\n"
        u"SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"07b4\", MODE=\"0660\", GROUP=\"plugdev\"\n"
        u"SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"33a2\", MODE=\"0660\", GROUP=\"plugdev\"\n"
        u"SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"05f3\", ATTRS{idProduct}==\"00ff\", "
        u"MODE=\"0660\", GROUP=\"plugdev\"\n"
        u"SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0911\", ATTRS{idProduct}==\"1844\", "
        u"MODE=\"0660\", GROUP=\"plugdev\"\n"
        u"SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0911\", ATTRS{idProduct}==\"091a\", "
        u"MODE=\"0660\", GROUP=\"plugdev\"\n"
        u"\n"
        u"# Empêcher le kernel de traiter le pédalier comme une souris\n"
        u"# (évite que les touches ouvrent un menu contextuel ou déplacent le curseur)\n"
        u"SUBSYSTEM==\"input\", ATTRS{idVendor}==\"07b4\", ENV{LIBINPUT_IGNORE_DEVICE}=\"1\"\n"
        u"SUBSYSTEM==\"input\", ATTRS{idVendor}==\"33a2\", ENV{LIBINPUT_IGNORE_DEVICE}=\"1\"\n"
        u"SUBSYSTEM==\"input\", ATTRS{idVendor}==\"05f3\", ATTRS{idProduct}==\"00ff\", "
        u"ENV{LIBINPUT_IGNORE_DEVICE}=\"1\"\n"
        u"SUBSYSTEM==\"input\", ATTRS{idVendor}==\"0911\", ATTRS{idProduct}==\"1844\", "
        u"ENV{LIBINPUT_IGNORE_DEVICE}=\"1\"\n"
        u"SUBSYSTEM==\"input\", ATTRS{idVendor}==\"0911\", ATTRS{idProduct}==\"091a\", "
        u"ENV{LIBINPUT_IGNORE_DEVICE}=\"1\"\n"
        u"──────────────────────────────────────────────────────────\n"
        u"\n"
        u"Rechargez udev :\n"
        u"  sudo udevadm control --reload-rules && sudo udevadm trigger\n"
        u"\n"
        u"Ajoutez votre utilisateur au groupe plugdev :\n"
        u"  sudo usermod -aG plugdev $USER\n"
        u"\n"
        u"Fermez ensuite la session et reconnectez-vous (le groupe ne compte\n"
        u"qu'à la connexion suivante), puis rebranchez le pédalier.");
}

// Written as a fragment, with neither a capital nor a full stop, because the About dialog puts it
// between brackets after "non installé". The Windows wording speaks of a file beside the program,
// the other of a package to install.
QString hid_install_hint(Platform platform) {
    return platform == Platform::Windows
               ? QStringLiteral("hidapi.dll introuvable à côté du programme")
               : QStringLiteral("paquet libhidapi-hidraw0");
}

// Describes the keys without binding them: changing a row here alters the help and not what the
// key does, so the two have to be kept in step by hand. Some keys act differently according to
// where the focus is, which is why their text goes through the places one by one.
QList<WindowKeyHelp> window_key_help() {
    // The order is the one shown: moving between parts first, then moving and acting within them,
    // then the menus, then closing. The Alt rows use the first letter of each menu's name, such as
    // Alt+F for Fichier, and must follow if a menu's access letter changes.
    return {
        {QKeySequence(Qt::Key_Tab),
         QStringLiteral("Passer de l'arbre des dossiers au tableau, puis au panneau de lecture "
                        "(position, volume, boutons, vitesse)")},
        {QKeySequence(Qt::SHIFT | Qt::Key_Tab), QStringLiteral("Revenir en arrière")},
        {QKeySequence(Qt::Key_Up),
         QStringLiteral("Dans le tableau, la dictée du dessus (elle se charge) ; dans l'arbre, "
                        "l'entrée du dessus ; sur le volume, plus fort ; sur la vitesse, plus "
                        "lent")},
        {QKeySequence(Qt::Key_Down),
         QStringLiteral("Dans le tableau, la dictée du dessous (elle se charge) ; dans l'arbre, "
                        "l'entrée du dessous ; sur le volume, moins fort ; sur la vitesse, plus "
                        "rapide")},
        {QKeySequence(Qt::Key_Enter), QStringLiteral("Dans l'arbre, ouvrir le dossier choisi")},
        {QKeySequence(Qt::Key_Space),
         QStringLiteral("Lecture / Pause, où que soit le curseur, sauf dans un champ de texte")},
        {QKeySequence(Qt::ALT | Qt::Key_F), QStringLiteral("Ouvrir le menu Fichier")},
        {QKeySequence(Qt::ALT | Qt::Key_L), QStringLiteral("Ouvrir le menu Lecture")},
        {QKeySequence(Qt::ALT | Qt::Key_P), QStringLiteral("Ouvrir le menu Périphérique")},
        {QKeySequence(Qt::ALT | Qt::Key_O), QStringLiteral("Ouvrir le menu Outils")},
        {QKeySequence(Qt::ALT | Qt::Key_A), QStringLiteral("Ouvrir le menu Aide")},
        {QKeySequence(Qt::Key_Escape),
         QStringLiteral("Fermer un menu ou une fenêtre (les paramètres sans les enregistrer)")},
    };
}

} // namespace orvalis

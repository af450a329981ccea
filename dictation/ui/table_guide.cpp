/*
 * Lays a title and a text over the viewport of a table while its model has no row. The model's
 * signals lead to _follow_rows, which reads the row count again, shows or hides the guide and
 * swaps the table's accessible description. set_shown changes the words and passes through the
 * same step, so the labels and the description stay in agreement. Resizes of the viewport arrive
 * through an event filter and refit the guide.
 */
#include "dictation/ui/table_guide.h"

#include "dictation/core/folder_listing.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace orvalis {

namespace {

// Wide enough for a sentence a line, narrow enough to be read at a glance.
constexpr int TEXT_WIDTH = 560;
constexpr int MARGIN = 24;

// The formats a folder is searched for, as the recorders' software names them.
QString read_formats() {
    QStringList names;
    // mid(1) drops the leading dot, so ".wav" is listed as "WAV".
    for (const QString& extension : AUDIO_EXTENSIONS())
        names << extension.mid(1).toUpper();
    return names.join(QStringLiteral(", "));
}

} // namespace

// The table must already have its model: the signals below are connected to the one it has now.
TableGuide::TableGuide(QAbstractItemView* table, const QString& open_key)
    : QWidget(table->viewport()), _table(table), _open_key(open_key), _title(new QLabel(this)),
      _text(new QLabel(this)) {
    setObjectName(QStringLiteral("table_guide"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _title->setObjectName(QStringLiteral("table_guide_title"));
    _text->setObjectName(QStringLiteral("table_guide_text"));
    for (QLabel* label : {_title, _text}) {
        // Plain text keeps a character such as "<" in the key's name from being read as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setAlignment(Qt::AlignCenter);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    // With stretches of 1 above and 2 below, the words sit a third of the way down the spare
    // height.
    layout->addStretch(1);
    layout->addWidget(_title);
    layout->addWidget(_text);
    layout->addStretch(2);

    _table->viewport()->installEventFilter(this);
    // Needs the layout installed above, whose margins it sets.
    _fit();
    QAbstractItemModel* model = _table->model();
    connect(model, &QAbstractItemModel::rowsInserted, this, &TableGuide::_follow_rows);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TableGuide::_follow_rows);
    connect(model, &QAbstractItemModel::modelReset, this, &TableGuide::_follow_rows);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TableGuide::_follow_rows);
    _fill();
}

void TableGuide::set_shown(Shown shown) {
    _shown = shown;
    _fill();
}

QString TableGuide::title() const {
    if (_shown == Shown::NoFolder)
        return QStringLiteral("Pour commencer, ouvrez le dossier de vos dictées");
    return QStringLiteral("Aucune dictée dans ce dossier");
}

QString TableGuide::text() const {
    // French typography: a no-break space before a colon and inside guillemets, a narrow
    // one before a semicolon.
    if (_shown == Shown::NoFolder)
        return QStringLiteral("Appuyez sur %1, ou choisissez «\u00a0📂  Ouvrir un dossier…\u00a0» "
                              "dans le menu «\u00a0Fichier\u00a0», ou le bouton 📂 de la barre "
                              "d’outils.\n\nVos dictées sont d’ordinaire dans le dossier où le "
                              "logiciel de votre enregistreur, ou de sa station d’accueil, les "
                              "télécharge\u00a0: ses réglages en donnent le chemin. Un "
                              "enregistreur branché en USB s’ouvre aussi comme une clé USB.")
            .arg(_open_key);
    return QStringLiteral("Formats lus\u00a0: %1.\n\nSes sous-dossiers sont dans l’arbre, à "
                          "gauche\u202f; %2 ouvre un autre dossier.")
        .arg(read_formats(), _open_key);
}

bool TableGuide::eventFilter(QObject* watched, QEvent* event) {
    // The viewport's resize is only observed; the event goes on to the viewport itself.
    if (watched == _table->viewport() && event->type() == QEvent::Resize)
        _fit();
    return QWidget::eventFilter(watched, event);
}

void TableGuide::_fit() {
    const QRect area = _table->viewport()->rect();
    // The words keep to a column in the middle; the labels span it, so that they wrap to it.
    const int side = std::max(MARGIN, (area.width() - TEXT_WIDTH) / 2);
    layout()->setContentsMargins(side, MARGIN, side, MARGIN);
    setGeometry(area);
}

void TableGuide::_fill() {
    _title->setText(title());
    _text->setText(text());
    _follow_rows();
}

void TableGuide::_follow_rows() {
    const bool empty = _table->model()->rowCount() == 0;
    setVisible(empty);
    // Rows are shown and the description is already the table's own, so nothing has to be given
    // back.
    if (!empty && !_describing)
        return;
    // Saved only on the change from rows to none. Saving again while the guide is describing would
    // store the guide's words as the table's own.
    if (empty && !_describing)
        _table_description = _table->accessibleDescription();
    _describing = empty;
    const QString description = empty ? title() + QLatin1Char('\n') + text() : _table_description;
    // An unchanged description is not set again, so repeated model signals announce nothing new.
    if (_table->accessibleDescription() == description)
        return;
    // The toolkit tells a listening reader of the change.
    _table->setAccessibleDescription(description);
}

} // namespace orvalis

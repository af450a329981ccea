/*
 * Builds a question whose button indexes follow the order of the labels, so an answer can be
 * matched back to its label.
 */
#include "base/prompter.h"

namespace orvalis {

Prompter::~Prompter() = default;

Prompter::Question Prompter::question(Icon icon, const QString& title, const QString& text,
                                      const QStringList& buttons, int escape, int default_button) {
    Question asked;
    asked.icon = icon;
    asked.title = title;
    asked.text = text;
    for (int i = 0; i < buttons.size(); ++i)
        asked.buttons.push_back({buttons[i], i == escape ? Role::Reject : Role::Accept});
    // Any negative value counts as not given; neither index is checked against the list.
    asked.default_button = default_button >= 0 ? default_button : escape;
    asked.escape_button = escape;
    return asked;
}

} // namespace orvalis
